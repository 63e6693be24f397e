"""Reads a PNG file chunk by chunk with zlib and struct alone, checking every
chunk's CRC, for the tests of the runner's pictures:

    png_chunks.py texts FILE      the tEXt and iTXt chunks, one "keyword=text" a line
    png_chunks.py stripped FILE   the SHA-256 of the file without its text chunks
    png_chunks.py pixels FILE...  the SHA-256 of each file's RGB rows (8 bits, filter 0 on every
                                  row), one a line
    png_chunks.py raw WxH FILE    the SHA-256 of each frame of a stream of raw RGB frames of
                                  W x H pixels (a video decoded by ffmpeg -f rawvideo), one a line

Exits with status 1, naming the problem, on a file that breaks these rules.
"""
import hashlib
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunks(data):
    if not data.startswith(SIGNATURE):
        sys.exit("not a PNG file")
    at = len(SIGNATURE)
    while at < len(data):
        if at + 12 > len(data):
            sys.exit(f"a torn chunk at byte {at}")
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            sys.exit(f"the {kind.decode()} chunk at byte {at} fails its CRC")
        yield kind, body, data[at:at + 12 + length]
        at += 12 + length


def texts(data):
    for kind, body, _ in chunks(data):
        if kind == b"tEXt":
            keyword, text = body.split(b"\0", 1)
            print(f"{keyword.decode('latin-1')}={text.decode('latin-1')}")
        elif kind == b"iTXt":
            keyword, rest = body.split(b"\0", 1)
            if rest[0] != 0:
                sys.exit(f"the iTXt chunk {keyword!r} is compressed")
            _language, _translated, text = rest[2:].split(b"\0", 2)
            print(f"{keyword.decode('latin-1')}={text.decode('utf-8')}")


def stripped(data):
    kept = SIGNATURE + b"".join(whole for kind, _, whole in chunks(data) if kind not in (b"tEXt", b"iTXt"))
    print(hashlib.sha256(kept).hexdigest())


def pixels(data):
    header = next(body for kind, body, _ in chunks(data) if kind == b"IHDR")
    width, height, depth, colour = struct.unpack(">IIBB", header[:10])
    if (depth, colour) != (8, 2):
        sys.exit(f"not RGB at 8 bits: depth {depth}, colour type {colour}")
    rows = zlib.decompress(b"".join(body for kind, body, _ in chunks(data) if kind == b"IDAT"))
    stride = 3 * width + 1
    if len(rows) != stride * height or any(rows[y * stride] != 0 for y in range(height)):
        sys.exit("the rows are not one filter byte 0 and 3 bytes a pixel each")
    rgb = b"".join(rows[y * stride + 1:(y + 1) * stride] for y in range(height))
    print(hashlib.sha256(rgb).hexdigest())


def raw(size, data):
    width, height = (int(n) for n in size.split("x"))
    frame = 3 * width * height
    if len(data) % frame:
        sys.exit(f"{len(data)} bytes are not whole frames of {size}")
    for at in range(0, len(data), frame):
        print(hashlib.sha256(data[at:at + frame]).hexdigest())


def read(name):
    with open(name, "rb") as f:
        return f.read()


if __name__ == "__main__":
    what, names = sys.argv[1] if len(sys.argv) > 1 else "", sys.argv[2:]
    if what in ("texts", "stripped") and len(names) == 1:
        {"texts": texts, "stripped": stripped}[what](read(names[0]))
    elif what == "pixels" and names:
        for name in names:
            pixels(read(name))
    elif what == "raw" and len(names) == 2:
        raw(names[0], read(names[1]))
    else:
        sys.exit(__doc__)
