# fennowort.World against the runner: the same seed gives the same arrays as
# --dump to the bit, the same pixels as --png; restarts, copies, threads, the
# errors a caller can make, and the README's example.
import copy
import ctypes
import ctypes.util
import os
import pydoc
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import numpy as np
import pytest

import fennowort
from conftest import parse_dump, read_png, without_texts


def bits(array):
    return np.ascontiguousarray(array, dtype=np.float32).view(np.uint32)


# (seed, ticks): a lone seed cell; a run that restarts several times; a colony
# of about 8,000 cells.
RUNS = [(7, 0), (1, 100), (1129, 120)]


@pytest.mark.parametrize("seed, ticks", RUNS)
def test_arrays_equal_the_dump(runner, seed, ticks):
    printed = runner("--seed", seed, "--ticks", ticks, "--dump")
    counters, rules, cells = parse_dump(printed)
    w = fennowort.World(seed)
    assert w.tick(ticks) == counters["restarts"]
    assert printed.endswith("\n" + w.dump())
    assert (w.seed, w.tick_count, w.birth_count, len(w)) == (seed, counters["run"], counters["births"], counters["cells"])

    assert w.positions().dtype == np.int32 and w.positions().shape == (len(w), 2)
    assert w.states().dtype == np.float32 and w.states().shape == (len(w), 6)
    np.testing.assert_array_equal(w.positions(), cells["positions"])
    np.testing.assert_array_equal(w.generations_left(), cells["generations_left"])
    np.testing.assert_array_equal(w.has_divided(), cells["has_divided"])
    np.testing.assert_array_equal(bits(w.states()), bits(cells["states"]))
    # As drawn: clamped to [0, 1], times 255 in float32, rounded half to even.
    drawn = np.rint(np.clip(cells["states"][:, :3], 0, 1) * np.float32(255)).astype(np.uint8)
    np.testing.assert_array_equal(w.colours(), drawn)

    assert len(w.genome) == len(rules) == 90
    for rule, printed in zip(w.genome, rules):
        assert (rule.action, rule.direction, rule.state_index, rule.op) == (
            printed["action"], printed["direction"], printed["state_index"], printed["op"])
        assert bits([rule.amount]) == bits([printed["amount"]])
        np.testing.assert_array_equal(bits(rule.child_delta), bits(printed["child_delta"]))
        assert [(c.slot_a, c.slot_b, c.kind) for c in rule.conditions] == printed["conditions"]


def grown(seed, ticks):
    w = fennowort.World(seed)
    w.tick(ticks)
    return w


def test_arrays_are_copies():
    w = fennowort.World(1129)
    w.tick(20)
    positions = w.positions()
    positions[:] = 0
    w.tick(1)
    assert w.positions()[0].tolist() == [180, 100]
    assert positions[0].tolist() == [0, 0]


PICTURES = [
    {},
    {"fit": True},
    {"fit": True, "width": 640, "height": 480},
    {"fit": True, "width": 1, "height": 1},
    {"fit": True, "width": 700, "height": 500, "scale": 3},
    {"scale": 2},
]


@pytest.mark.parametrize("options", PICTURES, ids=lambda o: "-".join(f"{k}={v}" for k, v in o.items()) or "default")
def test_picture_equals_the_png(runner, tmp_path, options):
    arguments = []
    if options.get("fit"):
        arguments += ["--fit", "--size", f"{options.get('width', 1800)}x{options.get('height', 1000)}"]
    if "scale" in options:
        arguments += ["--scale", options["scale"]]
    runner("--seed", 1129, "--ticks", 80, "--png", tmp_path / "runner.png", *arguments)
    w = fennowort.World(1129)
    w.tick(80)
    picture = w.picture(**options)
    assert picture.dtype == np.uint8
    enlarged = 1 if options.get("fit") else options.get("scale", 1)
    assert picture.shape == (enlarged * options.get("height", 1000), enlarged * options.get("width", 1800), 3)
    np.testing.assert_array_equal(picture, read_png(tmp_path / "runner.png"))
    w.save_png(tmp_path / "module.png", **options)
    assert (tmp_path / "module.png").read_bytes() == without_texts(tmp_path / "runner.png")


def test_state_hash_follows_the_state():
    a, b = fennowort.World(1129), fennowort.World(1129)
    assert a.state_hash() == b.state_hash()
    a.tick(10)
    assert a.state_hash() != b.state_hash()
    b.tick(10)
    assert a.state_hash() == b.state_hash()
    assert fennowort.World(1130).state_hash() != fennowort.World(1129).state_hash()


def test_restart():
    w = fennowort.World(1129)
    w.tick(30)
    genome = [repr(r) + repr(r.conditions) + repr(r.child_delta) for r in w.genome]
    w.restart(same_genome=True)
    assert (len(w), w.tick_count, w.birth_count) == (1, 0, 0)
    assert [repr(r) + repr(r.conditions) + repr(r.child_delta) for r in w.genome] == genome
    w.restart()
    assert (len(w), w.tick_count, w.birth_count) == (1, 0, 0)
    assert [repr(r) + repr(r.conditions) + repr(r.child_delta) for r in w.genome] != genome


def test_genome_setter():
    w = fennowort.World(1129)
    before = copy.copy(w)
    # One rule, no conditions: every cell buds toward +x, and only the last
    # cell of the row the lone seed cell starts finds its square free.
    bud = fennowort.Rule(action=fennowort.DIVIDE, direction=5, child_delta=[0.01] * 6)
    w.genome = [bud]
    assert w.genome == [bud] and before.genome != w.genome
    w.tick(3)
    assert len(w) == 4 and sorted(x for x, _ in w.positions()) == [180, 181, 182, 183]
    assert len(before.genome) == 90

    # A rule changed in a copy of the list, and set: it acts, and the world
    # ticks as one that was never changed once the old rules are back.
    rules = before.genome
    again = copy.copy(before)
    rules[0].conditions = [fennowort.Condition(24, 24, fennowort.AT_MOST)]
    rules[0].amount = 0.5
    again.genome = rules
    assert again.genome[0].conditions == [fennowort.Condition(24, 24, 0)] and again.genome[0].amount == 0.5
    again.genome = before.genome
    again.tick(10), before.tick(10)
    assert again.state_hash() == before.state_hash()

    # An empty genome places nothing, so the stall check replaces it.
    empty = fennowort.World(3)
    empty.genome = []
    assert empty.tick(3) == 1 and len(empty.genome) == 90


GENOME_ERRORS = [
    (lambda: fennowort.Rule(conditions=[fennowort.Condition()] * 4), ValueError, "at most 3 conditions, got 4"),
    (lambda: setattr(fennowort.Rule(), "conditions", [fennowort.Condition()] * 5), ValueError, "at most 3 conditions"),
    (lambda: fennowort.Rule(child_delta=[0.0] * 5), ValueError, "child_delta holds 6 values, got 5"),
    (lambda: setattr(fennowort.World(1), "genome", [1, 2]), TypeError, ""),
    (lambda: fennowort.Rule(direction=2**31), TypeError, ""),
]


@pytest.mark.parametrize("call, error, words", GENOME_ERRORS)
def test_genome_errors(call, error, words):
    with pytest.raises(error, match=words):
        call()


def test_tick_counts_restarts():
    # Seed 1 is restarted 22 times in its first 100 ticks (its survey row says
    # so too: test_survey); each restart starts the run's ticks again.
    w = fennowort.World(1)
    assert sum(w.tick() for _ in range(50)) + w.tick(50) == 22
    assert w.tick(0) == 0


def test_copy_runs_on_its_own():
    w = fennowort.World(1129)
    w.tick(40)
    c = copy.copy(w)
    w.tick(5)
    assert c.state_hash() != w.state_hash()
    c.tick(5)
    assert c.state_hash() == w.state_hash()
    assert copy.deepcopy(c).state_hash() == c.state_hash()


def test_worlds_tick_side_by_side_in_threads():
    expected = {}
    for seed in (1129, 5):
        w = fennowort.World(seed)
        w.tick(150)
        expected[seed] = w.state_hash()
    worlds = {seed: fennowort.World(seed) for seed in expected}
    threads = [threading.Thread(target=w.tick, args=(150,)) for w in worlds.values()]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert {seed: w.state_hash() for seed, w in worlds.items()} == expected


def test_tick_lets_go_of_the_gil_and_stops_on_ctrl_c():
    # While the main thread ticks without end, another thread runs Python:
    # it sees the world busy, then presses Ctrl-C.
    w = fennowort.World(1129)
    seen = []

    def watch():
        while True:
            try:
                w.tick_count
            except RuntimeError as busy:
                seen.append(str(busy))
                break
        signal.raise_signal(signal.SIGINT)

    watcher = threading.Thread(target=watch)
    watcher.start()
    with pytest.raises(KeyboardInterrupt):
        w.tick(10**15)
    watcher.join()
    assert seen == ["this World is ticking in another thread"]
    # Stopped between two ticks: the world is whole and goes on.
    ticks = w.tick_count
    w.tick(1)
    assert w.tick_count in (ticks + 1, 1)


ERRORS = [
    (lambda: fennowort.World(-1), ValueError, "seed must not be negative"),
    (lambda: fennowort.World(2**32), ValueError, "seed must be at most 4294967295"),
    (lambda: fennowort.World(2**70), ValueError, "seed must be at most"),
    (lambda: fennowort.World("5"), TypeError, "seed must be an int, not str"),
    (lambda: fennowort.World(1.5), TypeError, "seed must be an int, not float"),
    (lambda: fennowort.World(True), TypeError, "seed must be an int, not bool"),
    (lambda: fennowort.World(np.int64(-3)), ValueError, "seed must not be negative, got -3"),
    (lambda: fennowort.World(1).tick(-1), ValueError, "the number of ticks must not be negative"),
    # The framing's rules are the command line's, in its words.
    (lambda: fennowort.World(1).picture(fit=True, width=0), ValueError,
     "--size takes WxH, each a whole number from 1 to 16384, not '0x1000'"),
    (lambda: fennowort.World(1).picture(fit=True, height=16385), ValueError, "not '1800x16385'"),
    (lambda: fennowort.World(1).picture(width=640, height=480), ValueError, "--size needs --fit"),
    (lambda: fennowort.World(1).picture(scale=10), ValueError, "without --fit, --scale takes 1 to 9"),
    (lambda: fennowort.World(1).picture(fit=True, scale=0), ValueError, "--scale takes a whole number from 1 to 1000, not '0'"),
    (lambda: fennowort.World(1).picture(fit=True, scale=1001), ValueError, "not '1001'"),
    (lambda: fennowort.World(1).picture(fit=True, width=-1), ValueError, "width must not be negative"),
    (lambda: grown(1129, 80).save_png("never.png", fit=True, scale=20), ValueError,
     r"the colony, \d+x\d+ squares, does not fit a 1800x1000 picture at 20 pixels a square"),
    (lambda: fennowort.World(1).save_png("/nonexistent-folder/a.png"), OSError, "cannot write /nonexistent-folder/a.png"),
]


@pytest.mark.parametrize("call, error, words", ERRORS, ids=[words for _, _, words in ERRORS])
def test_errors(call, error, words):
    with pytest.raises(error, match=words):
        call()


# A fresh interpreter each time, so that numpy is not imported yet: one
# thread ticks while the other copies the colony into an array.
THREAD_RACE = """
import threading, time, fennowort
w = fennowort.World(1129); w.tick(250)
def t():
    for _ in range(200):
        try: w.tick(1)
        except RuntimeError: pass
        time.sleep(0.002)
threading.Thread(target=t).start()
while True:
    try: w.positions(); break
    except RuntimeError: time.sleep(0.0005)
"""

# A tick that runs out of memory: it cannot go on from a tick done part way,
# and says so, not "ticking in another thread" for ever; other Worlds tick.
OUT_OF_MEMORY = """
import resource, fennowort
w = fennowort.World(1129)
size = int([l for l in open("/proc/self/status") if l.startswith("VmSize")][0].split()[1]) * 1024
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
resource.setrlimit(resource.RLIMIT_AS, (size // 2, hard))
try:
    w.tick(2000)
    raise SystemExit("no MemoryError")
except MemoryError:
    pass
resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
for use in (lambda: w.tick(1), lambda: w.tick_count, w.positions):
    try:
        use()
        raise SystemExit("a World that ran out of memory went on")
    except RuntimeError as error:
        assert "ran out of memory in the middle of a tick" in str(error), error
other = fennowort.World(1129)
other.tick(30)
assert len(other.positions()) == len(other) > 1
"""


@pytest.mark.parametrize("script, runs", [(THREAD_RACE, 20), (OUT_OF_MEMORY, 1)], ids=["thread race", "out of memory"])
def test_scripts_that_broke_a_world(script, runs):
    children = [subprocess.Popen([sys.executable, "-c", script], stderr=subprocess.PIPE, text=True)
                for _ in range(runs)]
    for child in children:
        _, error = child.communicate(timeout=120)
        assert (child.returncode, error) == (0, "")


def test_fork_while_a_world_ticks_and_a_survey_runs():
    # The child has neither the ticking thread nor the survey's threads: it
    # finds the World between two ticks and free to use, and the survey says
    # it belongs to the parent; new surveys run.
    w = fennowort.World(1129)
    w.tick(60)
    survey = fennowort.survey(0, 10**6, ticks=300, threads=2)
    assert next(survey)["seed"] == 0
    ticking = threading.Event()
    done = threading.Event()

    def tick():
        while not done.is_set():
            w.tick(5)
            ticking.set()

    thread = threading.Thread(target=tick)
    thread.start()
    ticking.wait()
    pid = os.fork()
    if pid == 0:
        status = 1
        try:
            ticks = w.tick_count
            w.tick(2)
            assert w.tick_count == ticks + 2 and len(w.positions()) == len(w)
            with pytest.raises(RuntimeError, match="started before os.fork"):
                next(survey)
            survey.close()
            assert [row["seed"] for row in fennowort.survey(3, 5, ticks=20)] == [3, 4, 5]
            status = 0
        finally:
            os._exit(status)
    done.set()
    thread.join()
    survey.close()
    deadline = time.monotonic() + 60
    while (waited := os.waitpid(pid, os.WNOHANG))[0] == 0 and time.monotonic() < deadline:
        time.sleep(0.05)
    if waited[0] == 0:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        pytest.fail("the child hung")
    assert os.waitstatus_to_exitcode(waited[1]) == 0


def test_the_callers_rounding_mode_changes_no_output(tmp_path):
    # The survey's threads inherit the mode of the thread that starts them.
    libm = ctypes.CDLL(ctypes.util.find_library("m"))
    towards_zero = {"x86_64": 0xC00, "i686": 0xC00, "aarch64": 0xC00000}.get(os.uname().machine)
    if towards_zero is None:
        pytest.skip("no rounding-mode code known for this processor")

    def outputs(name):
        w = grown(1129, 300)
        w.save_png(tmp_path / name, fit=True, width=640, height=480)
        colours = [row["colours"] for row in fennowort.survey(0, 39, ticks=150)]
        return w.dump(), (tmp_path / name).read_bytes(), w.colours().tobytes(), colours

    expected = outputs("default.png")
    assert libm.fesetround(towards_zero) == 0
    try:
        assert outputs("towards-zero.png") == expected
    finally:
        libm.fesetround(0)


def test_numpy_integers_are_whole_numbers():
    seeds = np.arange(1128, 1131, dtype=np.uint32)
    w = fennowort.World(seeds[1])
    w.tick(np.int64(20))
    assert (w.seed, w.state_hash()) == (1129, grown(1129, 20).state_hash())
    assert [row["seed"] for row in fennowort.survey(seeds[0], seeds[-1], ticks=np.int16(5))] == [1128, 1129, 1130]


def test_clock_seed():
    w = fennowort.World()
    again = fennowort.World(w.seed)
    assert again.state_hash() == w.state_hash()


def test_help_reads_well():
    text = pydoc.render_doc(fennowort, renderer=pydoc.plaintext)
    for name in ("World", "survey", "positions", "picture", "save_png", "state_hash", "restart", "genome"):
        assert name in text
    for name in ("World", "Rule", "Condition", "survey"):
        assert getattr(fennowort, name).__doc__
    undocumented = [name for name, value in vars(fennowort.World).items()
                    if not name.startswith("_") and not getattr(value, "__doc__", None)]
    assert undocumented == []


def test_the_readme_example_runs(tmp_path, monkeypatch, capsys):
    readme = (Path(__file__).parents[2] / "README.md").read_text()
    section = readme[readme.index("\n## Python\n"):]
    monkeypatch.chdir(tmp_path)
    examples = section.split("```python\n")[1:]
    assert len(examples) == 2
    for example in examples:
        exec(compile(example[:example.index("\n```")], "README.md", "exec"), {})
    assert read_png(tmp_path / "colony.png").shape == (800, 800, 3)
    assert capsys.readouterr().out.startswith("rule 0 action ")
