#!/usr/bin/env python3
"""Draws the program's icons from a real colony.

    fennowort-sim --seed 1129 --ticks 200 --dump | packaging/icons/make-icons.py packaging/icons

reads the cells of a `--dump` from standard input and writes <size>.png into the
folder for every size below: the colony's bounding square, each pixel the mean
colour (state values 0 to 2) of the cells that cover it and as opaque as they
cover it, y upwards as in the window. The committed icons were made by the line
above; run it again only to change them. Needs nothing beyond python3.
"""
import math
import struct
import sys
import zlib

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def png(width, height, rows):
    """An 8-bit RGBA PNG from rows of (r, g, b, a) tuples."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    cells = []
    for line in sys.stdin:
        fields = line.split()
        if fields and fields[0] == "cell":
            x, y = int(fields[1]), int(fields[2])
            cells.append((x, y, [float(v) for v in fields[5:8]]))
    if not cells:
        sys.exit("make-icons.py: no cells on standard input (give it fennowort-sim --dump)")
    xs = [c[0] for c in cells]
    ys = [c[1] for c in cells]
    side = max(max(xs) - min(xs), max(ys) - min(ys)) + 1
    left = (min(xs) + max(xs) + 1 - side) / 2
    bottom = (min(ys) + max(ys) + 1 - side) / 2
    colours = {(x, y): colour for x, y, colour in cells}
    for size in SIZES:
        # Each pixel is sampled on a 4 x 4 grid: its colour is the mean of the
        # cells hit, its opacity the share of samples that hit one.
        samples = 4
        step = side / (size * samples)
        rows = []
        for row in range(size):
            pixels = []
            for col in range(size):
                total = [0.0, 0.0, 0.0]
                hits = 0
                for j in range(samples):
                    y = math.floor(bottom + (size - 1 - row) * side / size + (j + 0.5) * step)
                    for i in range(samples):
                        x = math.floor(left + col * side / size + (i + 0.5) * step)
                        colour = colours.get((x, y))
                        if colour:
                            hits += 1
                            for k in range(3):
                                total[k] += colour[k]
                if hits == 0:
                    pixels.append((0, 0, 0, 0))
                else:
                    pixels.append(tuple(round(v / hits * 255) for v in total) + (round(hits / samples**2 * 255),))
            rows.append(pixels)
        with open(f"{out}/{size}.png", "wb") as f:
            f.write(png(size, size, rows))


if __name__ == "__main__":
    main()
