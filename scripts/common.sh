# shellcheck shell=bash
# Sourced first by every script: standard descriptors, the script's name, and
# its help, which is the comment block at the top of the script.

# A descriptor 0, 1 or 2 that the caller closed is opened on /dev/null, so
# that no file opened later (a shard, a log) takes its number and receives
# what was meant for the terminal.
{ true 9<&0; } 2>/dev/null || exec 0</dev/null
{ true 9>&1; } 2>/dev/null || exec 1>/dev/null
# A closed standard error has nowhere to report this test's failure.
true 9>&2 || exec 2>/dev/null

script=$(basename "$0")

# The comment block after the first line of the script, without its "# ".
help_text() {
    sed -n '2,/^[^#]/{/^#!/d;/^#SBATCH/d;/^#/!d;s/^# \{0,1\}//;p}' "$0"
}
# With --help or -h as the first argument: the help on standard output, exit 0.
answer_help() {
    case ${1:-} in
    --help | -h) help_text && exit 0 ;;
    esac
}
# One line naming a bad argument, then where the usage is; exit 2.
bad_argument() {
    echo "$script: $*" >&2
    echo "Try '$0 --help' for more information." >&2
    exit 2
}
die() {
    echo "$script: $*" >&2
    exit 1
}

# The fennowort-sim that the README's Install lines build, from the top of
# the tree (cmake -S . -B build/program: the program preset, scripts/run.sh's
# build).
program_sim=build/program/cli/fennowort-sim
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The fennowort-sim a script runs when it is not told which: the one the
# Install lines build, else the one on PATH (an installed package), by its
# full path. Fails, printing nothing, when there is neither.
find_sim() {
    if [ -x "$top/$program_sim" ]; then
        echo "$top/$program_sim"
    else
        local found
        found=$(command -v fennowort-sim) || return 1
        realpath -s "$found"
    fi
}
# The line a script stops with when find_sim finds none.
no_sim() {
    die "no fennowort-sim in build/program or on PATH (build it: cmake -S . -B build/program && cmake --build build/program -j; install it; or give --sim)"
}
