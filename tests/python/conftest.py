# What the module's tests share: the runner they compare with, and readers of
# what it prints and writes. CTest gives FENNOWORT_SIM (the runner) and puts
# the built module on PYTHONPATH.
import os
import struct
import subprocess
import zlib

import numpy as np
import pytest


@pytest.fixture(scope="session")
def runner():
    """Runs fennowort-sim with the arguments given; returns its standard output."""
    program = os.environ.get("FENNOWORT_SIM")
    if not program:
        pytest.fail("FENNOWORT_SIM names no runner (the tests are run by ctest)")

    def run(*args):
        return subprocess.run([program, *map(str, args)], check=True, capture_output=True, text=True).stdout

    return run


def parse_dump(text):
    """The summary line's counters (and the restarts announced before it), the
    rules and the cells of `--dump` output, every float as the float32 it
    prints."""
    lines = text.splitlines()
    restarts = 0
    while lines[restarts] == "Restarting simulation":
        restarts += 1
    summary = lines[restarts].split()
    counters = {summary[i]: int(summary[i + 1]) for i in range(0, len(summary), 2)}
    counters["restarts"] = restarts
    rules, cells = [], []
    for line in lines[restarts + 1:]:
        words = line.split()
        if words[0] == "rule":
            fields = dict(zip(words[2:12:2], words[3:12:2]))
            rules.append({
                "action": int(fields["action"]),
                "direction": int(fields["direction"]),
                "state_index": int(fields["stateIndex"]),
                "op": int(fields["op"]),
                "amount": np.float32(words[11]),
                "child_delta": np.array(words[13:19], dtype=np.float32),
                "conditions": [tuple(map(int, c.split(":"))) for c in words[20:]],
            })
        else:
            assert words[0] == "cell", line
            cells.append(words[1:])
    columns = np.array(cells, dtype=object).reshape(-1, 10)
    return counters, rules, {
        "positions": columns[:, 0:2].astype(np.int32),
        "generations_left": columns[:, 2].astype(np.int32),
        "has_divided": columns[:, 3].astype(np.int32).astype(bool),
        "states": columns[:, 4:10].astype(np.float32),
    }


def without_texts(path):
    """The bytes of a PNG file without its tEXt and iTXt chunks (the runner's
    name where the picture comes from; the module's pictures have none)."""
    data = open(path, "rb").read()
    at, kept = 8, data[:8]
    while at < len(data):
        (length,), kind = struct.unpack(">I", data[at:at + 4]), data[at + 4:at + 8]
        if kind not in (b"tEXt", b"iTXt"):
            kept += data[at:at + 12 + length]
        at += 12 + length
    return kept


def read_png(path):
    """The pixels of an 8-bit RGB PNG as a (height, width, 3) uint8 array."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        (length,), kind = struct.unpack(">I", data[at:at + 4]), data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 2, 0)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = np.frombuffer(zlib.decompress(idat), dtype=np.uint8).reshape(height, 1 + width * 3)
    rows = np.zeros((height, width * 3), dtype=np.int32)
    for y in range(height):
        kind, line = raw[y, 0], raw[y, 1:].astype(np.int32)
        up = rows[y - 1] if y else np.zeros(width * 3, dtype=np.int32)
        if kind == 0:
            rows[y] = line
        elif kind == 2:
            rows[y] = (line + up) % 256
        else:
            # Sub, Average and Paeth run left to right, a byte at a time.
            out = rows[y]
            for x in range(width * 3):
                left = out[x - 3] if x >= 3 else 0
                corner = up[x - 3] if x >= 3 else 0
                if kind == 1:
                    guess = left
                elif kind == 3:
                    guess = (left + up[x]) // 2
                else:
                    p = left + up[x] - corner
                    pa, pb, pc = abs(p - left), abs(p - up[x]), abs(p - corner)
                    guess = left if pa <= pb and pa <= pc else up[x] if pb <= pc else corner
                out[x] = (line[x] + guess) % 256
    return rows.astype(np.uint8).reshape(height, width, 3)
