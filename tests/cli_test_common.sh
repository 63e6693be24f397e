# shellcheck shell=bash
# Sourced by the runner's command-line tests, which take
#   <path to fennowort-sim> <scratch folder>
# and run in a fresh scratch folder, counting their failures.
set -uo pipefail
SIM=$1
WORK=$2
rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK" || exit 1

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# sim ARGS...: runs fennowort-sim; sets status, and the output in out and err.
# shellcheck disable=SC2034 # status is read by the tests
sim() { "$SIM" "$@" >out 2>err; status=$?; }

# The end of a test: status 1 after any failure, else the line WHAT.
finish() { # WHAT
    if [ "$failures" -ne 0 ]; then
        echo "$failures failures" >&2
        exit 1
    fi
    echo "$1"
}
