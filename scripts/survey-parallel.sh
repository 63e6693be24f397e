#!/usr/bin/env bash
# A survey cut into shards and run by GNU parallel, on this machine or on
# other hosts, then merged.
#
#   scripts/survey-parallel.sh --survey FIRST-LAST --shards N --dir DIR [--ticks T] [--threads N] [--check]
#                              [-j JOBS] [--sshloginfile FILE] [--sim PATH]
#
# Shard K of N is `fennowort-sim --survey FIRST-LAST --shard K/N --out
# DIR/shard-K.csv --resume`; parallel's job log (DIR/joblog) records each
# shard's exit status. When every shard has succeeded, the shards are merged
# into DIR/survey.csv, which is byte for byte the survey run in one process.
# Run the same command again after a failure (or after stopping it): parallel
# runs only the shards that failed or never finished, and each of them
# continues its own file with --resume.
#
#   -j JOBS              shards at a time (on each host); default: this machine's
#                        hardware threads, at most N; on other hosts 1
#   --sshloginfile FILE  run the shards on the hosts listed in FILE (parallel's
#                        format; ":" is this machine). The program and DIR must
#                        have the same paths on every host: a shared file system.
#   --threads N          threads per shard; default: the hardware threads / JOBS
#                        here, every hardware thread of the host with --sshloginfile
#   --sim PATH           the fennowort-sim to run; default: the release build's
#
# Exit status: 0 when merged; 1 when a shard failed (the message says how many)
# or the merge found the shards inconsistent; 2 for bad arguments.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

. "$here/scripts/survey-common.sh"

range="" shards="" dir="" ticks=1000 threads="" check="" jobs="" sshloginfile="" sim="$here/build/release/runner/fennowort-sim"
while [ $# -gt 0 ]; do
    case $1 in
    --survey | --shards | --dir | --ticks | --threads | -j | --sshloginfile | --sim)
        [ $# -ge 2 ] || bad_argument "$1 needs a value"
        case $1 in
        --survey) range=$2 ;;
        --shards) shards=$2 ;;
        --dir) dir=$2 ;;
        --ticks) ticks=$2 ;;
        --threads) threads=$2 ;;
        -j) jobs=$2 ;;
        --sshloginfile) sshloginfile=$2 ;;
        --sim) sim=$2 ;;
        esac
        shift 2
        ;;
    --check) check=--check && shift ;;
    *) bad_argument "unknown option '$1'" ;;
    esac
done
check_survey_arguments
command -v parallel >/dev/null || die "needs GNU parallel (Debian: parallel)"
[ -x "$sim" ] || die "no fennowort-sim at $sim (build it, or give --sim)"

claim_dir

hardware=$(nproc 2>/dev/null || echo 1)
where=()
if [ -n "$sshloginfile" ]; then
    where=(--sshloginfile "$sshloginfile")
    jobs=${jobs:-1}
else
    jobs=${jobs:-$((hardware < shards ? hardware : shards))}
    threads=${threads:-$((hardware / jobs > 0 ? hardware / jobs : 1))}
fi
threadArgs=()
[ -z "$threads" ] || threadArgs=(--threads "$threads")

# --resume-failed: with a job log from an earlier run, only the shards that
# failed or never ran are run. Each shard's own --resume continues its file.
status=0
parallel --joblog "$dir/joblog" --resume-failed -j "$jobs" "${where[@]}" -q \
    "$sim" --survey "$range" --ticks "$ticks" --shard "{}/$shards" --out "$dir/shard-{}.csv" --resume \
    "${threadArgs[@]}" $check ::: $(seq 0 $((shards - 1))) || status=$?
if [ "$status" -ne 0 ]; then
    die "$status of $shards shards failed (see $dir/joblog); run the same command again to redo them"
fi

files=()
for ((k = 0; k < shards; k++)); do files+=("$dir/shard-$k.csv"); done
rm -f "$dir/survey.csv"
"$sim" --merge "${files[@]}" --survey "$range" --ticks "$ticks" --out "$dir/survey.csv"
echo "survey-parallel.sh: $dir/survey.csv holds the survey" >&2
