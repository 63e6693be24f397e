"""The README's first five minutes, run as written (fennowort-sim found on
PATH) in an empty folder: each console block's "$ " command prints the lines
shown under it, in that order, on standard output and standard error
together. A line "…" stands for any lines; a time in seconds ("in 0.8 s")
for any time. The files the commands name are checked to be there.

    readme_first_minutes_test.py README.md <folder of fennowort-sim> <scratch folder>
"""
import os
import re
import shutil
import subprocess
import sys

readme, bin_folder, work = sys.argv[1:4]
text = open(readme, encoding="utf-8").read()
section = text.split("## The first five minutes", 1)[1].split("\n## ", 1)[0]
blocks = re.findall(r"```console\n(.*?)```", section, re.S)
if len(blocks) != 3:
    sys.exit(f"FAIL: the first five minutes should hold 3 console blocks, not {len(blocks)}")
if shutil.which("ffmpeg") is None:
    print("SKIP: no ffmpeg (Debian: ffmpeg) for the film")
    sys.exit(0)

shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
env = dict(os.environ, PATH=bin_folder + os.pathsep + os.environ["PATH"])
failures = 0
for block in blocks:
    lines = block.rstrip("\n").split("\n")
    command, wanted = lines[0], lines[1:]
    assert command.startswith("$ "), command
    run = subprocess.run(command[2:], shell=True, cwd=work, env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    got = run.stdout.split("\n")
    # Each wanted line, in order; after "…" anywhere later, else next.
    at, skipping, missing = 0, False, None
    for line in wanted:
        if line.strip() == "…":
            skipping = True
            continue
        pattern = re.compile(r"in [0-9.]+ s".join(re.escape(part) for part in re.split(r"in [0-9.]+ s", line)) + "$")
        while at < len(got) and not pattern.match(got[at]) and skipping:
            at += 1
        if at >= len(got) or not pattern.match(got[at]):
            missing = line
            break
        at, skipping = at + 1, False
    if run.returncode != 0 or missing is not None:
        failures += 1
        print(f"FAIL: '{command[2:]}' (status {run.returncode}) should print '{missing}'; it printed:\n{run.stdout}")
    for name in re.findall(r"(?:--png|--film|--out) (\S+)", command) + re.findall(r"--report (\S+)", command):
        if not os.path.exists(os.path.join(work, name)):
            failures += 1
            print(f"FAIL: '{command[2:]}' wrote no {name}")
if failures:
    sys.exit(1)
print("the first five minutes run as written")
