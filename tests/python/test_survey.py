# fennowort.survey against the runner's --survey CSV, and the errors a caller
# can make.
import gc
import signal
import threading

import pytest

import fennowort


def csv_rows(text):
    header, *lines = text.splitlines()
    names = header.split(",")
    return names, [{name: int(value, 16 if name == "hash" else 10) for name, value in zip(names, line.split(","))}
                   for line in lines]


@pytest.mark.parametrize("threads", [1, 3, None])
def test_rows_equal_the_csv(runner, threads):
    names, expected = csv_rows(runner("--survey", "1-40", "--ticks", 120, "--threads", 2))
    rows = list(fennowort.survey(1, 40, ticks=120, threads=threads))
    assert [list(row) for row in rows] == [names] * 40
    assert rows == expected


def test_a_row_is_the_world_after_its_ticks():
    row, = fennowort.survey(1129, 1129, ticks=60)
    w = fennowort.World(1129)
    restarts = w.tick(60)
    assert (row["restarts"], row["run"], row["births"], row["cells"], row["hash"]) == (
        restarts, w.tick_count, w.birth_count, len(w), w.state_hash())


def test_the_last_seeds():
    rows = list(fennowort.survey(2**32 - 2, 2**32 - 1, ticks=3))
    assert [row["seed"] for row in rows] == [2**32 - 2, 2**32 - 1]
    assert [row["ticks"] for row in rows] == [3, 3]


def test_stopping_early():
    # Read a few rows of a long survey, then stop it: by close(), by leaving a
    # with block, or by dropping it; none waits for the seeds not yet read.
    survey = fennowort.survey(1, 10**6, ticks=50, threads=2)
    assert next(survey)["seed"] == 1
    survey.close()
    assert list(survey) == []

    with fennowort.survey(1, 10**6, ticks=50, threads=2) as survey:
        assert [row["seed"] for _, row in zip(range(3), survey)] == [1, 2, 3]

    survey = fennowort.survey(1, 10**6, ticks=50, threads=2)
    next(survey)
    del survey
    gc.collect()

    # Seeds that would run for ever are left between two ticks.
    with fennowort.survey(1, 4, ticks=10**15, threads=2):
        pass


def test_ctrl_c_while_waiting_for_a_row():
    survey = fennowort.survey(1129, 1130, ticks=10**15, threads=1)
    with pytest.raises(KeyboardInterrupt):
        threading.Timer(0.3, signal.raise_signal, (signal.SIGINT,)).start()
        next(survey)
    survey.close()


def test_surveys_in_threads():
    expected = list(fennowort.survey(1, 12, ticks=80, threads=1))
    results = [None, None]

    def run(i):
        results[i] = list(fennowort.survey(1, 12, ticks=80, threads=2))

    threads = [threading.Thread(target=run, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [expected, expected]


ERRORS = [
    ((-1, 5), {}, ValueError, "first must not be negative"),
    ((0, 2**32), {}, ValueError, "last must be at most 4294967295"),
    ((5, 4), {}, ValueError, r"first \(5\) must not be after last \(4\)"),
    ((1, 2), {"ticks": -1}, ValueError, "ticks must not be negative"),
    ((1, 2), {"threads": 0}, ValueError, "threads must be at least 1"),
    ((1, 2), {"threads": 1.0}, TypeError, "threads must be an int"),
    (("1", 2), {}, TypeError, "first must be an int, not str"),
]


@pytest.mark.parametrize("args, kwargs, error, words", ERRORS, ids=[words for *_, words in ERRORS])
def test_errors(args, kwargs, error, words):
    with pytest.raises(error, match=words):
        fennowort.survey(*args, **kwargs)


def test_rows_read_from_several_threads():
    # Each row goes to one reader, and each reader gets its rows in seed
    # order; closing from one thread ends the others' reading.
    survey = fennowort.survey(1, 60, ticks=40, threads=2)
    taken = [[], [], []]

    def read(i):
        for row in survey:
            taken[i].append(row["seed"])
            if row["seed"] >= 50:
                survey.close()

    threads = [threading.Thread(target=read, args=(i,)) for i in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    seeds = sorted(sum(taken, []))
    assert seeds == list(range(1, len(seeds) + 1)) and 50 <= len(seeds) <= 60
    assert all(part == sorted(part) for part in taken)
