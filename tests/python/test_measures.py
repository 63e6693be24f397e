# World's measures beyond size (symmetry, half, lz) against a computation of
# their own here: the shape from the runner's --dump, the growth from the
# colony's size read after every tick, on real seeds.
import numpy as np
import pytest

import fennowort
from conftest import parse_dump


def shape_grid(positions):
    """The bounding box as a bool array, rows from the smallest y."""
    low = positions.min(axis=0)
    width, height = positions.max(axis=0) - low + 1
    grid = np.zeros((height, width), dtype=bool)
    grid[positions[:, 1] - low[1], positions[:, 0] - low[0]] = True
    return grid


def symmetry_of(positions):
    grid = shape_grid(positions)
    images = [grid[:, ::-1], grid[::-1, :], grid[::-1, ::-1]]
    if grid.shape[0] == grid.shape[1]:
        images += [np.rot90(grid), np.rot90(grid, -1), grid.T, grid[::-1, ::-1].T]
    return max(int(np.count_nonzero(grid & image)) * 1000 // len(positions) for image in images)


def lz_of(positions):
    bits = "".join("1" if square else "0" for square in shape_grid(positions).ravel())
    phrases, start = set(), 0
    for end in range(1, len(bits) + 1):
        if bits[start:end] not in phrases:
            phrases.add(bits[start:end])
            start = end
    return len(phrases) + (start < len(bits))


def half_of(sizes):
    """sizes[t]: the cells after tick t of the run, sizes[0] the seed alone."""
    return next(t for t, cells in enumerate(sizes) if 2 * cells >= sizes[-1])


SEEDS = range(50)
TICKS = 150


@pytest.fixture(scope="module")
def dumps(runner):
    return {seed: parse_dump(runner("--seed", seed, "--ticks", TICKS, "--dump")) for seed in SEEDS}


@pytest.mark.parametrize("seed", SEEDS)
def test_measures_of_real_seeds(dumps, seed):
    counters, _, cells = dumps[seed]
    w = fennowort.World(seed)
    sizes = [len(w)]
    for _ in range(TICKS):
        w.tick()
        sizes = [len(w)] if w.tick_count == 0 else sizes + [len(w)]
        assert w.half() == half_of(sizes)
    assert len(sizes) == counters["run"] + 1 and sizes[-1] == counters["cells"]
    assert (w.symmetry(), w.lz()) == (symmetry_of(cells["positions"]), lz_of(cells["positions"]))


def test_measures_follow_restarts_and_copies():
    w = fennowort.World(1129)
    w.tick(120)
    grown = (w.symmetry(), w.half(), w.lz())
    assert grown[1] > 0 and grown[2] > 1
    copy = w.__copy__()
    w.restart()
    assert (w.symmetry(), w.half(), w.lz()) == (1000, 0, 1)
    assert (copy.symmetry(), copy.half(), copy.lz()) == grown


def test_survey_columns_are_the_measures(runner, dumps):
    """The runner's CSV and Python's survey rows carry the same values as the
    computation here."""
    lines = runner("--survey", f"{SEEDS[0]}-{SEEDS[-1]}", "--ticks", TICKS).splitlines()
    header = lines[0].split(",")
    assert header[-4:] == ["colours", "symmetry", "half", "lz"]
    rows = list(fennowort.survey(SEEDS[0], SEEDS[-1], ticks=TICKS, threads=3))
    for line, row in zip(lines[1:], rows, strict=True):
        printed = dict(zip(header, line.split(",")))
        seed = int(printed["seed"])
        w = fennowort.World(seed)
        w.tick(TICKS)
        positions = dumps[seed][2]["positions"]
        wanted = {"symmetry": symmetry_of(positions), "half": w.half(), "lz": lz_of(positions)}
        assert {name: int(printed[name]) for name in wanted} == wanted, f"seed {seed}"
        assert {name: row[name] for name in wanted} == wanted, f"seed {seed}"
