#!/usr/bin/env python3
"""Draws an SVG picture into a Windows icon file holding one PNG image per size.

    make-icon.py DRAWING.svg OUTPUT.ico SIZE [SIZE...]

Each size is drawn from the SVG itself by rsvg-convert (Debian's librsvg2-bin), so small sizes
are as sharp as large ones. Windows (from Vista on) and Qt's icon reader both take PNG images
inside an icon file.
"""
import struct
import subprocess
import sys


def render(svg, size):
    png = subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size), svg],
                         check=True, stdout=subprocess.PIPE).stdout
    if not png.startswith(b"\x89PNG\r\n\x1a\n"):
        raise SystemExit(f"make-icon: rsvg-convert gave no PNG for {svg} at {size} px")
    return png


def pack(images):
    """images: (size, png bytes) pairs -> the bytes of an .ico file."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory, data = b"", b""
    for size, png in images:
        # Width and height 0 stand for 256; planes 1, 32 bits per pixel.
        dim = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    return header + directory + data


def main(argv):
    if len(argv) < 4:
        raise SystemExit(__doc__)
    svg, out = argv[1], argv[2]
    sizes = sorted({int(s) for s in argv[3:]})
    if any(s < 1 or s > 256 for s in sizes):
        raise SystemExit("make-icon: sizes are 1 to 256 pixels")
    icon = pack([(s, render(svg, s)) for s in sizes])
    with open(out, "wb") as f:
        f.write(icon)


if __name__ == "__main__":
    main(sys.argv)
