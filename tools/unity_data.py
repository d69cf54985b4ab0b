"""Shared pieces of the generators of cairn's data files: where the engine
reference data and the outputs live, and reading the common-string table."""

import argparse
import pathlib

REPOSITORY = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_DATA_DIR = REPOSITORY.parent / "shared" / "data"
OUTPUT_DIR = REPOSITORY / "cairn"


def argument_parser(description, output_name):
    """A parser with --data-dir (engine reference data) and --output (no
    default when output_name is None: the caller then picks one)."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--data-dir", type=pathlib.Path, default=DEFAULT_DATA_DIR,
                        help="directory of the engine reference data (default: %(default)s)")
    default_output = OUTPUT_DIR / output_name if output_name else None
    parser.add_argument("--output", type=pathlib.Path, default=default_output,
                        help="file to write (default: %(default)s)")
    return parser


def read_tsv(path):
    """Rows of a tab-separated file as lists of fields (the last field may
    hold anything but a line end)."""
    with open(path, encoding="utf-8", newline="") as f:
        return [line.rstrip("\r\n").split("\t") for line in f if line.strip("\r\n")]


def read_common_strings(data_dir):
    """The common-string table as a list of (offset, text), in buffer order.
    Fails when an offset is not where the previous strings end, since the
    buffer built from the table must put every string at its offset."""
    table = []
    position = 0
    for offset_text, text in read_tsv(data_dir / "common-strings.tsv"):
        offset = int(offset_text)
        if offset != position:
            raise SystemExit(f"common-strings.tsv: {text!r} is listed at {offset}, but the strings "
                             f"before it end at {position}")
        table.append((offset, text))
        position += len(text.encode("utf-8")) + 1
    return table
