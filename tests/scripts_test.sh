#!/usr/bin/env bash
# The scripts' command lines, without building or running a survey: every
# script's --help; the survey scripts' bad arguments, refused with status 2
# and a line pointing to --help, before the folder is claimed or a job
# started; the fennowort-sim the survey scripts find (build/program's, else
# the one on PATH); a missing parallel or sbatch named with its Debian package; scripts/run.sh without a
# display, stopped before any build; the bash completion's file operands.
#   scripts_test.sh <path to fennowort-sim> <scratch folder>
set -euo pipefail
SIM=$1
WORK=$2
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK"
WORK=$(pwd)
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The text without the spaces around it.
trim() {
    local text=${1#"${1%%[! ]*}"}
    echo "${text%"${text##*[! ]}"}"
}

# Stand-ins that record every call: a script that reaches one of them has
# gone further than it should.
mkdir bin
for program in cmake sbatch parallel apt-get; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/called"\n' "$program" "$WORK" >"bin/$program"
    chmod +x "bin/$program"
done
# A PATH with every program of the system but parallel and sbatch.
mkdir bare
# (ln goes on past a name it has linked already, as /bin's are with a merged /usr.)
for folder in /usr/bin /bin /usr/sbin; do ln -s "$folder"/* bare/ 2>/dev/null || true; done
rm -f bare/parallel bare/sbatch bare/fennowort-sim

# Every script answers --help on standard output with its usage, status 0,
# and does nothing else.
for name in run.sh test.sh package-test.sh soak.sh survey-bench.sh survey-parallel.sh survey-slurm.sh survey.sbatch; do
    rm -f called
    status=0
    PATH="$WORK/bin:$PATH" bash "$SOURCE/scripts/$name" --help >out 2>err || status=$?
    [ "$status" -eq 0 ] || fail "$name --help: status $status, $(cat err)"
    grep -q "scripts/$name" out || fail "$name --help: no usage on standard output: $(cat out)"
    [ ! -s err ] || fail "$name --help wrote to standard error: $(cat err)"
    [ ! -e called ] || fail "$name --help ran $(cat called)"
done

# Bad arguments: status 2, one line naming the problem, then one saying where
# the usage is; the folder is not made and no job is submitted.
#   script               arguments                                  the line says
bad_arguments=(
    "survey-parallel.sh | --survey 9-0 --shards 2                  | --survey takes FIRST-LAST"
    "survey-parallel.sh | --survey 0-4294967296 --shards 2         | --survey takes FIRST-LAST"
    "survey-parallel.sh | --survey 0-9- --shards 2                 | --survey takes FIRST-LAST"
    "survey-parallel.sh | --survey 0-9 --ticks x --shards 2        | --ticks takes a whole number"
    "survey-parallel.sh | --survey 0-9 --ticks 18446744073709551616 --shards 2 | --ticks takes a whole number"
    "survey-parallel.sh | --survey 0-9 --threads 0 --shards 2      | --threads takes a whole number from 1"
    "survey-parallel.sh | --survey 0-9 --threads 4097 --shards 2   | --threads takes a whole number from 1"
    "survey-parallel.sh | --survey 0-9 --shards 0                  | --shards takes a whole number from 1"
    "survey-parallel.sh | --survey 0-9 --shards 2 -j abc           | -j takes a whole number from 1"
    "survey-parallel.sh | --survey 0-9 --shards 2 -j 0             | -j takes a whole number from 1"
    "survey-parallel.sh | --survey 0-9 --shards 2 --bogus          | unknown option '--bogus'"
    "survey-parallel.sh | --survey 0-9 --shards                    | --shards needs a value"
    "survey-slurm.sh    | --survey 9-0 --shards 2                  | --survey takes FIRST-LAST"
    "survey-slurm.sh    | --survey 0-9 --ticks x --shards 2        | --ticks takes a whole number"
    "survey-slurm.sh    | --survey 0-9 --threads 0 --shards 2      | --threads takes a whole number from 1"
    "survey-slurm.sh    | --survey 0-9 --shards 1x                 | --shards takes a whole number from 1"
    "survey-slurm.sh    | --shards 2                               | --survey and --dir are needed"
)
for row in "${bad_arguments[@]}"; do
    IFS='|' read -r name arguments says <<<"$row"
    name=$(trim "$name") says=$(trim "$says")
    rm -rf called b
    status=0
    # shellcheck disable=SC2086 # the row's arguments are words
    PATH="$WORK/bin:$PATH" bash "$SOURCE/scripts/$name" --dir b --sim "$SIM" $arguments >out 2>err || status=$?
    [ "$status" -eq 2 ] || fail "$name $arguments: status $status, not 2"
    head -n 1 err | grep -qF -- "$name: $says" || fail "$name $arguments: the first line should say '$says': $(cat err)"
    [ "$(sed -n 2p err)" = "Try '$SOURCE/scripts/$name --help' for more information." ] && [ "$(wc -l <err)" -eq 2 ] ||
        fail "$name $arguments: the line should be followed by 'Try ... --help' alone: $(cat err)"
    [ ! -e b ] || fail "$name $arguments: the folder was made"
    [ ! -e called ] || fail "$name $arguments: $(cat called)"
done

# One seed, and numbers with leading zeros, are submitted as the runner reads them.
rm -rf called b
PATH="$WORK/bin:$PATH" bash "$SOURCE/scripts/survey-slurm.sh" --survey 005 --ticks 010 --shards 01 --dir b --sim "$SIM" \
    >out 2>err || fail "survey-slurm.sh --survey 005: $(cat err)"
grep -q "survey.sbatch 5-5 10 1 " called || fail "survey-slurm.sh --survey 005 should submit 5-5 at 10 ticks: $(cat called)"
[ "$(cat b/request)" = "survey 5-5 ticks 10 shards 1" ] || fail "the folder's request: $(cat b/request)"

# Without --sim, the survey scripts run the fennowort-sim that the Install
# lines build (build/program), else the one on PATH; with neither they stop
# with one line saying how to get one, before the folder is claimed. Run from
# a copy of the scripts, whose build folder each row fills or empties.
mkdir -p found/scripts found/path && cp "$SOURCE"/scripts/*.sh "$SOURCE"/scripts/survey.sbatch found/scripts/
built="$WORK/found/build/program/cli/fennowort-sim"
installed="$WORK/found/path/fennowort-sim"
#   script               built  on PATH  runs
finds=(
    "survey-slurm.sh    | yes  | yes    | $built"
    "survey-slurm.sh    | no   | yes    | $installed"
    "survey-parallel.sh | no   | yes    | $installed"
    "survey-slurm.sh    | no   | no     | "
    "survey-parallel.sh | no   | no     | "
)
for row in "${finds[@]}"; do
    IFS='|' read -r name in_build on_path runs <<<"$row"
    name=$(trim "$name") runs=$(trim "$runs")
    rm -rf found/build found/path/* called b
    for place in "$(trim "$in_build"):$built" "$(trim "$on_path"):$installed"; do
        [ "${place%%:*}" = yes ] || continue
        mkdir -p "$(dirname "${place#*:}")"
        printf '#!/bin/sh\necho "fennowort-sim $*" >>"%s/called"\n' "$WORK" >"${place#*:}"
        chmod +x "${place#*:}"
    done
    status=0
    PATH="$WORK/found/path:$WORK/bin:$WORK/bare" bash found/scripts/"$name" --survey 0-9 --shards 1 --dir b >out 2>err || status=$?
    if [ -n "$runs" ]; then
        grep -qF "$runs" called || fail "$name (built: $in_build, on PATH: $on_path) should run $runs: $(cat called err)"
    else
        [ "$status" -eq 1 ] && [ "$(wc -l <err)" -eq 1 ] &&
            grep -qF "no fennowort-sim in build/program or on PATH (build it: cmake -S . -B build/program" err ||
            fail "$name without a fennowort-sim: status $status, $(cat err)"
        [ ! -e b ] || fail "$name without a fennowort-sim: the folder was claimed"
    fi
done

# Without parallel or sbatch: one line naming the Debian package, status 1,
# and the folder is not claimed.
#   script               the line names
missing=(
    "survey-parallel.sh | (Debian package: parallel)"
    "survey-slurm.sh    | (Debian package: slurm-client)"
)
for row in "${missing[@]}"; do
    IFS='|' read -r name says <<<"$row"
    name=$(trim "$name") says=$(trim "$says")
    rm -rf b
    status=0
    PATH="$WORK/bare" bash "$SOURCE/scripts/$name" --survey 0-9 --shards 2 --dir b --sim "$SIM" >out 2>err || status=$?
    if [ "$status" -ne 1 ] || [ "$(wc -l <err)" -ne 1 ] || ! grep -qF "$says" err; then
        fail "$name without its program: status $status, $(cat err)"
    fi
    [ ! -e b ] || fail "$name without its program: the folder was claimed"
done

# scripts/run.sh without a display stops before any build or install, with
# one line saying why; with -display NAME it does not ask for DISPLAY. Run
# from a copy of the scripts, with no program built, so that a run.sh that
# goes on meets the cmake stand-in and then no window program.
mkdir -p tree && cp -r "$SOURCE/scripts" tree/
rm -f called
status=0
env -u DISPLAY PATH="$WORK/bin:$PATH" bash tree/scripts/run.sh >out 2>err || status=$?
[ "$status" -eq 1 ] || fail "run.sh without DISPLAY: status $status"
grep -q "^run.sh: fennowort opens a window and needs an X display, but DISPLAY is not set" err ||
    fail "run.sh without DISPLAY should say why it stops: $(cat err)"
[ ! -e called ] || fail "run.sh without DISPLAY went on to $(cat called)"
env -u DISPLAY PATH="$WORK/bin:$PATH" bash tree/scripts/run.sh -display :99 >out 2>err || true
! grep -q DISPLAY err || fail "run.sh -display :99 should not ask for DISPLAY: $(cat err)"
grep -q "^cmake --build" called || fail "run.sh -display :99 should build: $(cat err)"

# A user who is not root, in a tree it cannot write to, with no package
# installed: one line for each problem, the packages with sudo, and no build.
as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
mkdir -p nopackages && printf '#!/bin/sh\nexit 1\n' >nopackages/dpkg-query && chmod +x nopackages/dpkg-query
chmod -R a+rX "$WORK" && chmod a-w tree
rm -f called
status=0
env -u DISPLAY PATH="$WORK/nopackages:$WORK/bin:$PATH" "${as_user[@]}" bash tree/scripts/run.sh >out 2>err || status=$?
chmod u+w tree
#   the line says
problems=(
    "^run.sh: fennowort opens a window and needs an X display"
    "^run.sh: cannot write to $WORK/tree, which belongs to "
    "^run.sh: missing Debian packages cmake .*: sudo apt-get update && sudo apt-get install -y cmake "
)
for line in "${problems[@]}"; do grep -q "$line" err || fail "run.sh should say '$line': $(cat err)"; done
if [ "$status" -ne 1 ] || [ "$(wc -l <err)" -ne ${#problems[@]} ]; then fail "run.sh: status $status, $(cat err)"; fi
[ ! -e called ] || fail "run.sh with problems went on to $(cat called)"

# Bash completion: files and folders (with a slash) for every file operand.
mkdir -p files/sub && touch files/a.csv files/b.csv files/p.png
#   the words before the one completed            offered
completions=(
    "--merge                                      | sub/ a.csv b.csv p.png"
    "--merge a.csv                                | sub/ a.csv b.csv p.png"
    "--merge a.csv b.csv --survey 0-9 --out       | sub/ a.csv b.csv p.png"
    "--survey 0-9 --out                           | sub/ a.csv b.csv p.png"
    "--seed 3 --png                               | sub/ p.png"
    "--merge a.csv --                             | sub/ a.csv b.csv p.png"
    "--report                                     | sub/"
    "--report sub a.csv                           | sub/ a.csv b.csv p.png"
    "--seed                                       | "
    "--merge a.csv --survey                       | "
)
for row in "${completions[@]}"; do
    IFS='|' read -r before offered <<<"$row"
    # shellcheck disable=SC2086 # the row's words
    got=$(cd files && bash -c '. "$1"; shift; COMP_WORDS=(fennowort-sim "$@" ""); COMP_CWORD=$(($# + 1))
        _fennowort_sim; printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ \
        "$SOURCE/packaging/fennowort-sim.bash-completion" $before)
    # shellcheck disable=SC2086 # the row's names
    want=$(printf '%s\n' $offered | sort | tr '\n' ' ')
    [ "$got" = "$want" ] || fail "completion after 'fennowort-sim $(trim "$before")': [$got], not [$want]"
done

# The README's line to copy names the packages the build needs, and ffmpeg,
# which --film runs.
line=$(grep -m 1 '^sudo apt-get install ' "$SOURCE/README.md" || true)
# shellcheck source=scripts/packages.sh
want=$(. "$SOURCE/scripts/packages.sh" && printf '%s\n' "${BUILD_PACKAGES[@]}" ffmpeg | sort)
got=$(tr ' ' '\n' <<<"${line#sudo apt-get install }" | sort)
[ "$got" = "$want" ] || fail "the README's install line '$line' should name $(echo $want)"

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "scripts checks passed"
