#!/usr/bin/env python3
"""Writes one set of cairn's default type trees (cairn/structs.dat for the
game's engine release, cairn/structs-<release>.dat for others): a
little-endian type metadata section in the layout of serialized-file format
15, holding one blob-encoded type tree for every class of the engine
release's type-tree dump. Type and field names found among the common strings point there
(offset with bit 31 set); the others go into the tree's own string buffer.

Layout: version text (zero-terminated), platform (u32), has-type-trees
(u8 = 1), type count (s32), then per class: class ID (s32), hash (16 zero
bytes: the dump has none, and the reader keeps but never interprets it),
node count (u32), string buffer size (u32), 24-byte node records, string
buffer."""

import json
import struct

from unity_data import OUTPUT_DIR, argument_parser, read_common_strings

ENGINE_RELEASE = "2018.4.36f1"
PLATFORM_WINDOWS_PLAYER = 2
COMMON_STRING_FLAG = 0x80000000
# version s16, depth u8, is_array s8, type offset u32, name offset u32,
# size s32, index u32, flags s32
NODE_RECORD = struct.Struct("<hBbIIiIi")


class StringTable:
    """Resolves a tree's names to string offsets: the common strings first,
    then a buffer of the tree's own, each name stored once."""

    def __init__(self, common_offsets):
        self.common_offsets = common_offsets
        self.own_offsets = {}
        self.buffer = bytearray()

    def offset(self, text):
        if text in self.common_offsets:
            return self.common_offsets[text] | COMMON_STRING_FLAG
        if text not in self.own_offsets:
            self.own_offsets[text] = len(self.buffer)
            self.buffer += text.encode("utf-8") + b"\0"
        return self.own_offsets[text]


def encode_tree(nodes, common_offsets):
    strings = StringTable(common_offsets)
    records = b"".join(
        NODE_RECORD.pack(node["version"], node["depth"], node["is_array"], strings.offset(node["type"]),
                         strings.offset(node["name"]), node["size"], node["index"], node["flags"])
        for node in nodes)
    return struct.pack("<II", len(nodes), len(strings.buffer)) + records + bytes(strings.buffer)


def encode_metadata(dump, common_offsets):
    out = bytearray(dump["unity_version"].encode("utf-8") + b"\0")
    out += struct.pack("<IBi", PLATFORM_WINDOWS_PLAYER, 1, len(dump["classes"]))
    for cls in dump["classes"]:
        hash_size = 32 if cls["class_id"] < 0 else 16
        out += struct.pack("<i", cls["class_id"]) + bytes(hash_size)
        out += encode_tree(cls["nodes"], common_offsets)
    return bytes(out)


def output_name(release):
    """The data file of a release's set, as cairn/default_trees.cpp names it:
    structs.dat for the game's release, structs-<release>.dat for others."""
    return "structs.dat" if release == ENGINE_RELEASE else f"structs-{release}.dat"


def main():
    parser = argument_parser(__doc__, None)
    parser.add_argument("--release", default=ENGINE_RELEASE,
                        help="engine release whose type-tree dump is used (default: %(default)s)")
    args = parser.parse_args()
    if args.output is None:
        args.output = OUTPUT_DIR / output_name(args.release)
    common_offsets = {text: offset for offset, text in read_common_strings(args.data_dir)}
    with open(args.data_dir / f"typetrees-{args.release}.json", encoding="utf-8") as f:
        dump = json.load(f)
    data = encode_metadata(dump, common_offsets)
    args.output.write_bytes(data)
    print(f"{args.output}: {len(data)} bytes, {len(dump['classes'])} classes")


if __name__ == "__main__":
    main()
