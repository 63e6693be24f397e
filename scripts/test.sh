#!/usr/bin/env bash
# Builds everything and runs every test: release, novector, m32, asan, fuzz,
# and the package test. FENNOWORT_JOBS=N limits the parallel jobs.
#
#   scripts/test.sh
#
# Only the quick tests of the release build, once it is built:
#   ctest --preset release -LE 'soak|memcheck|window|slurm'
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/packages.sh
. scripts/packages.sh
answer_help "$@"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_TEST_PACKAGES[@]}"
clang_runtime=$(clang_runtime_package)
need_packages "$clang_runtime"

# On CI a compiler warning fails the build (the presets read this).
if [ "${CI:-}" = true ]; then export FENNOWORT_WARNINGS_AS_ERRORS=ON; fi

# The scripts, as shellcheck reads them.
shellcheck --severity=warning scripts/*.sh scripts/survey.sbatch

# The browser page, the core built with emscripten: the release build's web
# tests run it under node and in chromium.
cmake --preset web >/dev/null
cmake --build --preset web -j "$(build_jobs)"

# The release build has the Python module and its tests, built for Debian's
# interpreter (another python3 may come first on PATH): the preset says so.
cmake --preset release >/dev/null
cmake --build --preset release -j "$(build_jobs)"
ctest --preset release -j "$(build_jobs)"

# The core's tests again with the tick's vector code turned off: the portable
# code that stands in for it must give the same results.
cmake --preset novector >/dev/null
cmake --build --preset novector -j "$(build_jobs)" --target fennowort_tick_tests
ctest --preset novector -j "$(build_jobs)" -L tickpath

# The core, the runner and their tests in 32 bits, floats on the x87 unit.
need_i386_packages "${M32_PACKAGES[@]}"
cmake --preset m32 >/dev/null
cmake --build --preset m32 -j "$(build_jobs)"
ctest --preset m32 -j "$(build_jobs)"

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer:
# any report fails the test that caused it.
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$(build_jobs)"
ctest --preset asan -j "$(build_jobs)"

# The fuzz targets (clang, libFuzzer, ASan and UBSan), each for a bounded time.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(build_jobs)"
ctest --preset fuzz -j "$(build_jobs)"

# Built the way a user or a distribution builds it: a plain CMake build with
# the test libraries hidden, installed into a DESTDIR, validated and packaged;
# on CI the package is installed with apt-get, run and removed again.
scripts/package-test.sh
