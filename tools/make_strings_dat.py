#!/usr/bin/env python3
"""Writes cairn/strings.dat, the engine's common-string buffer: every common
string in UTF-8 followed by a zero byte, each at the byte offset that
common-strings.tsv gives for it (blob type trees address them by offset)."""

from unity_data import argument_parser, read_common_strings


def main():
    args = argument_parser(__doc__, "strings.dat").parse_args()
    buffer = b"".join(text.encode("utf-8") + b"\0" for _, text in read_common_strings(args.data_dir))
    args.output.write_bytes(buffer)
    print(f"{args.output}: {len(buffer)} bytes")


if __name__ == "__main__":
    main()
