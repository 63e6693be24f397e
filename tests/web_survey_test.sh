#!/usr/bin/env bash
# The WebAssembly core against the native one: a survey of seeds 0-999 at 300
# ticks and seed 17 at 3,000 ticks (which passes through a subnormal state
# value), run under node through the browser's module, compared line for line
# with fennowort-sim's CSV, hashes included.
#   web_survey_test.sh <path to fennowort-sim> <page folder> <scratch folder>
# Without the page (the web preset not built) the test is skipped (status 77),
# except on CI, where that fails it.
set -uo pipefail
SIM=$1
PAGE=$2
WORK=$3
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/web_test_common.sh
. "$HERE/web_test_common.sh"
need_page "$PAGE"

rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK" || exit 1
status=0
for run in "0 999 300" "17 17 3000"; do
    read -r first last ticks <<<"$run"
    "$SIM" --survey "$first-$last" --ticks "$ticks" --threads 4 >native.csv 2>err || { cat err; exit 1; }
    # Four node processes, a quarter of the seeds each, joined in order.
    step=$(((last - first + 4) / 4))
    pids=()
    for part in 0 1 2 3; do
        from=$((first + part * step))
        to=$((from + step - 1 < last ? from + step - 1 : last))
        if [ "$from" -le "$last" ]; then
            node "$HERE/web_survey.js" "$PAGE" "$from" "$to" "$ticks" >"part$part.csv" &
            pids+=($!)
        else
            head -n 1 native.csv >"part$part.csv"
        fi
    done
    for pid in "${pids[@]}"; do wait "$pid" || exit 1; done
    { cat part0.csv; for part in 1 2 3; do tail -n +2 "part$part.csv"; done; } >wasm.csv
    if ! cmp -s native.csv wasm.csv; then
        echo "FAIL: seeds $first-$last at $ticks ticks differ (native <, WebAssembly >):"
        diff native.csv wasm.csv | head -n 20
        status=1
    else
        echo "seeds $first-$last at $ticks ticks: $(($(wc -l <wasm.csv) - 1)) lines the same"
    fi
done
exit "$status"
