#!/usr/bin/env bash
# The large soak, on demand: the headless simulation in the sanitized build
# over many seeds, each for many ticks, with the invariants and the stall
# check's shape checked after every tick. Prints the figures and the peak
# memory. Arguments go to fennowort_soak and replace the defaults below
# (1200 seeds from 1, 500 ticks each; seed 1129 grows past 30,000 cells).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" time

cmake --preset asan -DFENNOWORT_BUILD_TESTS=ON >/dev/null
cmake --build --preset asan -j "$(build_jobs)" --target fennowort_soak
if [ $# -eq 0 ]; then
    set -- --first-seed 1 --seeds 1200 --ticks 500 --threads "$(build_jobs)"
fi
/usr/bin/time -f "peak memory %M KB, %e s" build/asan/tools/fennowort_soak "$@"
