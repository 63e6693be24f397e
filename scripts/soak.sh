#!/usr/bin/env bash
# The large soak, on demand: a survey with --check in the sanitized build
# (ASan and UBSan), which checks after every tick of every seed the
# invariants, the stall check's shape and the lineage bound, and stops at the
# first fault naming the seed and the tick. By default 100,000 seeds from 1,
# 500 ticks each, on every hardware thread; the CSV goes to
# build/asan/soak-FIRST-LAST-TICKS.csv, so a soak that was stopped (Ctrl-C) or
# killed continues where it ended when run again.
#
#   scripts/soak.sh [SEEDS [TICKS]]
#
# Ends with the survey's note (seeds, ticks, restarts, time, the largest
# colonies) and the peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/packages.sh
. scripts/packages.sh
answer_help "$@"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

seeds=${1:-100000}
ticks=${2:-500}
cmake --preset asan -DFENNOWORT_BUILD_TESTS=ON >/dev/null
cmake --build --preset asan -j "$(build_jobs)" --target fennowort-sim
out="build/asan/soak-1-$seeds-$ticks.csv"
/usr/bin/time -f "peak memory %M KB, %e s" \
    build/asan/cli/fennowort-sim --survey "1-$seeds" --ticks "$ticks" --check --out "$out" --resume
echo "the survey is in $out" >&2
