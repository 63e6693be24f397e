#!/usr/bin/env bash
# Benchmark of the browser page's module (figures, not a test): ticks per
# second of one seed from start-up in the WebAssembly core under node (V8, as
# in chromium), against fennowort-sim's generic path (the novector build: no
# vector instructions, no machine code) and its default; the milliseconds to
# draw the grown colony into an 1800 x 1000 frame; and the module's size.
# Each native figure is the median of 3 runs, pinned to one CPU.
#
#   scripts/web-bench.sh [SEED [TICKS [CPU]]]   (defaults 1129 1000 2)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/packages.sh
. scripts/packages.sh
answer_help "$@"
need_packages "${BUILD_PACKAGES[@]}" emscripten
seed=${1:-1129}
ticks=${2:-1000}
cpu=${3:-2}
for preset in web novector release; do
    cmake --preset "$preset" >/dev/null
done
cmake --build --preset web -j "$(build_jobs)" >/dev/null
cmake --build --preset novector -j "$(build_jobs)" --target fennowort-sim >/dev/null
cmake --build --preset release -j "$(build_jobs)" --target fennowort-sim >/dev/null

# Ticks per second of a native build: the median of 3 timed runs.
native_rate() { # SIM
    local runs=() start end
    for _ in 1 2 3; do
        start=$(date +%s%N)
        taskset -c "$cpu" "$1" --seed "$seed" --ticks "$ticks" >/dev/null
        end=$(date +%s%N)
        runs+=("$(awk -v t="$ticks" -v ns=$((end - start)) 'BEGIN { printf "%.1f", t / (ns / 1e9) }')")
    done
    printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p
}
taskset -c "$cpu" node bench/web_bench.js build/web/web/page "$seed" "$ticks"
echo "native generic (novector): $(native_rate build/novector/cli/fennowort-sim) ticks/s"
echo "native default: $(native_rate build/release/cli/fennowort-sim) ticks/s"
echo "module: $(stat -c %s build/web/web/page/fennowort.js) bytes (wasm inlined), $(gzip -9 -c build/web/web/page/fennowort.js | wc -c) gzipped"
