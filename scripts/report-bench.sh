#!/usr/bin/env bash
# Benchmark of fennowort-sim --report (figures, not a test), on the build of
# the Install lines (build/program): wall time and peak memory (GNU time's
# maximum resident set size) of the report of surveys of 10,000 and 1,000,000
# seeds, whose memory should be the same: the report keeps top-N selections
# and fixed bins, not the seeds.
#
# The surveys are synthetic past a real prefix: seeds 0..PREFIX-1 surveyed at
# TICKS ticks (at least 120), then every further seed a two-cell colony of one
# colour that restarted (seed mod 40) times, a line the reader's checks take.
# Only real seeds can enter the galleries (the report runs those again and
# checks them against their lines), so each report runs the same gallery seeds
# and what grows with the survey is only the reading and the counting.
#
#   scripts/report-bench.sh [PREFIX [TICKS [THREADS]]]   (defaults 1000 300 nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/packages.sh
. scripts/packages.sh
answer_help "$@"
need_packages "${BUILD_PACKAGES[@]}" time
prefix=${1:-1000}
ticks=${2:-300}
threads=${3:-$(build_jobs)}
cmake --preset program >/dev/null
cmake --build --preset program -j "$(build_jobs)" --target fennowort-sim >/dev/null
sim=$PWD/$program_sim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$sim" --survey "0-$((prefix - 1))" --ticks "$ticks" --threads "$threads" --out "$work/prefix.csv" 2>/dev/null
printf '%10s %10s %9s %12s\n' seeds "CSV MB" seconds "peak MB"
for seeds in 10000 1000000; do
    csv="$work/survey-$seeds.csv"
    { cat "$work/prefix.csv"
      awk -v from="$prefix" -v to="$seeds" -v ticks="$ticks" 'BEGIN {
          for (s = from; s < to; s++) printf "%d,%d,%d,%d,1,2,2,1,%016x,1,1000,0,2\n", s, ticks, s % 40, ticks - 3 * (s % 40), s }'
    } >"$csv"
    rm -rf "$work/page"
    /usr/bin/time -f '%e %M' -o "$work/time" "$sim" --report "$work/page" "$csv" --threads "$threads" 2>/dev/null
    read -r elapsed kilobytes <"$work/time"
    printf '%10s %10.1f %9s %12.1f\n' "$seeds" "$(($(stat -c %s "$csv") / 1000))e-3" "$elapsed" "$((kilobytes))e-3"
done
