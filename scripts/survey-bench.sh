#!/usr/bin/env bash
# Benchmarks of the survey (figures, not tests), on the build of the Install
# lines (build/program):
#  1. seeds 0..SEEDS-1 at TICKS ticks with 1, 2, 4, ... threads up to MAX_THREADS
#     (default: every hardware thread): seeds per second, and the scaling
#     efficiency (rate / (threads x the one-thread rate));
#  2. the same seeds as one process per seed (fennowort-sim --seed S) under GNU
#     parallel with as many jobs, against the survey with as many threads;
#  3. peak memory of surveys of 10,000 and 100,000 seeds at MEMORY_TICKS ticks.
#
#   scripts/survey-bench.sh [SEEDS [TICKS [MAX_THREADS [MEMORY_TICKS]]]]   (defaults 10000 300 nproc 20)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/packages.sh
. scripts/packages.sh
answer_help "$@"
need_packages "${BUILD_PACKAGES[@]}" parallel time bc
seeds=${1:-10000}
ticks=${2:-300}
max=${3:-$(build_jobs)}
memoryTicks=${4:-20}
cmake --preset program >/dev/null
cmake --build --preset program -j "$(build_jobs)" --target fennowort-sim >/dev/null
sim=$PWD/$program_sim
range="0-$((seeds - 1))"

seconds() { # runs the command, prints its wall time in seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

echo "survey of seeds $range at $ticks ticks"
printf '%8s %10s %10s %11s\n' threads seconds seeds/s efficiency
counts=()
for ((t = 1; t < max; t *= 2)); do counts+=("$t"); done
counts+=("$max")
one=""
for t in "${counts[@]}"; do
    s=$(seconds "$sim" --survey "$range" --ticks "$ticks" --threads "$t")
    rate=$(echo "$seeds / $s" | bc -l)
    [ -n "$one" ] || one=$rate
    printf '%8d %10.2f %10.1f %10.1f%%\n' "$t" "$s" "$rate" "$(echo "100 * $rate / ($t * $one)" | bc -l)"
done

echo
echo "one process per seed under GNU parallel -j $max, against the survey with $max threads"
survey=$(seconds "$sim" --survey "$range" --ticks "$ticks" --threads "$max")
perSeed=$(seconds sh -c "seq 0 $((seeds - 1)) | parallel -j $max $sim --seed {} --ticks $ticks")
printf 'survey %.2f s, parallel %.2f s: the survey takes %.1f%% less time\n' "$survey" "$perSeed" \
    "$(echo "100 * ($perSeed - $survey) / $perSeed" | bc -l)"

echo
echo "peak memory at $memoryTicks ticks, $max threads"
for n in 10000 100000; do
    /usr/bin/time -f "$n seeds: peak memory %M KB, %e s" "$sim" --survey "0-$((n - 1))" --ticks "$memoryTicks" \
        --threads "$max" 2>&1 >/dev/null | grep 'peak memory'
done
