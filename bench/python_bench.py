#!/usr/bin/python3
"""What the Python module's threads buy: two worlds ticked one after the other
and then side by side in two Python threads (World.tick lets the GIL go), and a
survey on one thread and on several. Figures are ratios within one run.

    PYTHONPATH=build/release/python bench/python_bench.py [--threads N]
"""
import argparse
import threading
import time

import fennowort


def seconds(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def tick_pair(seed, ticks, threaded):
    worlds = [fennowort.World(seed), fennowort.World(seed)]
    if not threaded:
        for w in worlds:
            w.tick(ticks)
        return
    threads = [threading.Thread(target=w.tick, args=(ticks,)) for w in worlds]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--threads", type=int, default=4, help="the survey's threads (default 4)")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each, the best kept (default 3)")
    args = parser.parse_args()

    # Seed 1129 grows past 25,000 cells in 300 ticks.
    one = min(seconds(lambda: tick_pair(1129, 300, False)) for _ in range(args.repeat))
    two = min(seconds(lambda: tick_pair(1129, 300, True)) for _ in range(args.repeat))
    print(f"two worlds, seed 1129 x 300 ticks: one after the other {one:.2f} s, in two threads {two:.2f} s, "
          f"speed-up {one / two:.2f}")

    serial = min(seconds(lambda: list(fennowort.survey(1, 200, ticks=300, threads=1))) for _ in range(args.repeat))
    parallel = min(seconds(lambda: list(fennowort.survey(1, 200, ticks=300, threads=args.threads)))
                   for _ in range(args.repeat))
    print(f"survey 1-200 x 300 ticks: 1 thread {serial:.2f} s, {args.threads} threads {parallel:.2f} s, "
          f"speed-up {serial / parallel:.2f}")


if __name__ == "__main__":
    main()
