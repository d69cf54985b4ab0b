#!/usr/bin/env python3
"""Writes cairn/classes.json, the class-name table: one JSON object mapping
each persistent class ID, as decimal text, to its class name, from
class-ids.tsv."""

import json

from unity_data import argument_parser, read_tsv


def main():
    args = argument_parser(__doc__, "classes.json").parse_args()
    names = {}
    for class_id, name in read_tsv(args.data_dir / "class-ids.tsv"):
        key = str(int(class_id))
        if key in names:
            raise SystemExit(f"class-ids.tsv: class ID {key} is listed twice")
        names[key] = name
    with open(args.output, "w", encoding="utf-8", newline="\n") as f:
        json.dump(names, f, indent=1, ensure_ascii=False)
        f.write("\n")
    print(f"{args.output}: {len(names)} classes")


if __name__ == "__main__":
    main()
