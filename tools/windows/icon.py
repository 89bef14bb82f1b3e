#!/usr/bin/env python3
"""Packs PNG pictures of one icon at several sizes into a Windows .ico file.

    icon.py --out vornik.ico logo_16.png logo_32.png ... logo_256.png

Each picture is stored as PNG inside the icon, which Windows reads since Vista; each must be
square, 1 to 256 pixels, and of a size no other picture has.
"""

import argparse
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data, name):
    if not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
        sys.exit(f"icon: {name} is not a PNG picture")
    return struct.unpack(">II", data[16:24])


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True)
    parser.add_argument("pictures", nargs="+")
    args = parser.parse_args()

    images = []
    for name in args.pictures:
        with open(name, "rb") as f:
            data = f.read()
        width, height = png_size(data, name)
        if width != height or not 1 <= width <= 256:
            sys.exit(f"icon: {name} is {width} x {height}; an icon picture is square, "
                     "at most 256 pixels")
        if any(size == width for size, _ in images):
            sys.exit(f"icon: two pictures of {width} pixels")
        images.append((width, data))
    images.sort()

    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, payload = b"", b""
    for size, data in images:
        # 256 is written as 0; no palette; one plane of 32-bit pixels.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data),
                               offset + len(payload))
        payload += data
    with open(args.out, "wb") as f:
        f.write(header + entries + payload)
    return 0


if __name__ == "__main__":
    sys.exit(main())
