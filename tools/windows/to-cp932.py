#!/usr/bin/env python3
"""Writes a UTF-8 text file as code page 932 (Shift-JIS as Windows has it).

The zip's read-me is read by Notepad and by older Japanese editors alike; both take a Shift-JIS
file without a byte-order mark as Japanese text. A character that code page 932 lacks stops the
build rather than turning into "?".

    to-cp932.py SOURCE TARGET
"""
import os
import sys


def main():
    source, target = sys.argv[1:3]
    with open(source, encoding="utf-8", newline="") as f:
        text = f.read()
    text = text.removeprefix("\ufeff")
    try:
        data = text.encode("cp932")
    except UnicodeEncodeError as e:
        line = text.count("\n", 0, e.start) + 1
        sys.exit(f"{source}:{line}: {text[e.start]!r} has no code in code page 932")
    with open(target + ".part", "wb") as f:
        f.write(data)
    os.replace(target + ".part", target)


if __name__ == "__main__":
    main()
