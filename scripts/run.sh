#!/usr/bin/env bash
# Builds the release programs and runs the window program. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "fennowort opens a window and needs an X display; build/release/runner/fennowort-sim runs without one." >&2
. scripts/packages.sh
need_packages "${BUILD_PACKAGES[@]}"
cmake --preset release -DFENNOWORT_BUILD_TESTS=OFF -DFENNOWORT_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build --preset release -j "$(build_jobs)"
exec build/release/view/fennowort "$@"
