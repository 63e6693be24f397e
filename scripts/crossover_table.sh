#!/usr/bin/env bash
# The crossover table of the tick's paths (figures, not a test): for each
# colony size of BM_Crossover (bench/tick_bench.cpp), one tick's instructions
# and warm time one cell at a time (one), eight cells at a time with the
# generic code (eight) and with the machine code made for the genome
# (emitted), and the time sixteen at a time with AVX-512 where the processor
# has it (us 16; valgrind runs no AVX-512 code, so it has no instruction
# count). Instructions are counted by callgrind inside the timed tick only,
# one benchmark per process, JOBS processes at once; they do not depend on the
# machine's load. Times are the medians of REPEATS runs with the benchmarks
# interleaved, on the CPUs of CORES (a taskset list), one benchmark process.
# Both run without malloc's fast bins: with them, the first large allocation
# of a tick after the benchmark has freed a world's copy merges every small
# block that the copy freed, a cost of the benchmark's copying that a run's
# ticks do not pay.
#
#   scripts/crossover_table.sh [BENCH [CORES [JOBS [REPEATS]]]]
#       (defaults build/release/bench/fennowort_bench, 0, 4, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/packages.sh
. scripts/packages.sh
answer_help "$@"
need_packages valgrind
bench=$(realpath "${1:-build/release/bench/fennowort_bench}")
cores=${2:-0}
jobs=${3:-4}
repeats=${4:-5}
[[ -x $bench ]] || die "no benchmark program at $bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GLIBC_TUNABLES=glibc.malloc.mxfast=0

# The benchmarks' names, from the program itself: BM_Crossover/SIZE/PATH.
"$bench" --benchmark_list_tests=true --benchmark_filter='^BM_Crossover/' >"$work/names"

count() {
    local name=$1 out
    out="$work/cg.${name//\//_}"
    valgrind --tool=callgrind --toggle-collect='*timedTick*' --callgrind-out-file="$out" \
        "$bench" --benchmark_filter="^$name\$" --benchmark_min_time=0.000001 >/dev/null 2>&1
    # The caller line of timedTick: "Ir (N x) ... BM_Crossover".
    callgrind_annotate --inclusive=yes --tree=caller "$out" 2>/dev/null |
        awk -v name="$name" '/< .*BM_Crossover.*\(([0-9]+)x\)/ && !done {
            gsub(",", "", $1); match($0, /\(([0-9]+)x\)/); calls = substr($0, RSTART + 1, RLENGTH - 3)
            printf "%s %.0f\n", name, $1 / calls; done = 1 }' >"$out.ir"
}
export -f count
export bench work
xargs -P "$jobs" -I{} bash -c 'count {}' <"$work/names"
cat "$work"/cg.*.ir >"$work/instructions"

taskset -c "$cores" "$bench" --benchmark_filter='^BM_Crossover/' --benchmark_repetitions="$repeats" \
    --benchmark_min_time=0.05 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null >"$work/times.csv"

# name -> cells and median microseconds (the CSV's real_time, in the unit of
# the benchmark: us).
awk -F, '$1 ~ /_median"?$/ { name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); print name, $3 }' \
    "$work/times.csv" >"$work/times"
awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "\"cells\"" || $i == "cells") c = i }
         $1 ~ /_median"?$/ { name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); print name, $c }' \
    "$work/times.csv" >"$work/cells"

awk 'FILENAME ~ /instructions$/ { ir[$1] = $2; next }
     FILENAME ~ /times$/ { us[$1] = $2; next }
     FILENAME ~ /cells$/ { cells[$1] = $2; next }
     { split($1, part, "/"); size = part[2]; if (!(size in seen)) { seen[size] = 1; order[++n] = size } }
     END {
         printf "%8s %7s | %9s %9s %9s | %9s %9s %9s %9s | %s\n", "size", "cells", "Ir one", "Ir eight", "Ir emit",
                "us one", "us eight", "us emit", "us 16", "fastest"
         for (i = 1; i <= n; i++) {
             s = order[i]; a = "BM_Crossover/" s "/0"; b = "BM_Crossover/" s "/1"; c = "BM_Crossover/" s "/2"
             d = "BM_Crossover/" s "/3"
             best = "one"; t = us[a]
             if (us[b] < t) { best = "eight"; t = us[b] }
             if (us[c] < t) { best = "emitted"; t = us[c] }
             sixteen = d in us ? sprintf("%9.2f", us[d]) : sprintf("%9s", "-")
             if ((d in us) && us[d] < t) { best = "sixteen"; t = us[d] }
             printf "%8s %7d | %9d %9d %9d | %9.2f %9.2f %9.2f %s | %s\n", s, cells[a], ir[a], ir[b], ir[c],
                    us[a], us[b], us[c], sixteen, best
         }
     }' "$work/instructions" "$work/times" "$work/cells" "$work/names"
