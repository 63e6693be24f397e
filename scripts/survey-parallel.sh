#!/usr/bin/env bash
# A survey cut into shards and run by GNU parallel, on this machine or on
# other hosts, then merged.
#
#   scripts/survey-parallel.sh --survey FIRST-LAST --shards N --dir DIR [--ticks T] [--threads N] [--check]
#                              [-j JOBS] [--sshloginfile FILE] [--sim PATH] [--report REPORT]
#
# Shard K of N is `fennowort-sim --survey FIRST-LAST --shard K/N --out
# DIR/shard-K.csv --resume`, its messages in DIR/shard-K.log; parallel's job
# log of the last run is DIR/joblog. When every shard is whole, the shards are
# merged into DIR/survey.csv, which is byte for byte the survey run in one
# process, and the merge's note on the whole survey ends the output. Run the
# same command again after a failure (or after stopping it): only the shards
# whose files are missing, torn or short run again, each continuing its own
# file with --resume, and survey.csv is replaced only by a merge that succeeded.
#
#   --survey FIRST-LAST  seeds FIRST to LAST (0 to 4294967295), both included;
#                        one seed N is N or N-N
#   --shards N           how many shards (1 to 4294967295)
#   --dir DIR            the folder of this survey's files; one survey a folder
#   --ticks T            ticks of each seed (default 1000)
#   --check              fennowort-sim's --check for every seed
#   -j JOBS              shards at a time (on each host); default: this machine's
#                        hardware threads, at most the shards to run; on other hosts 1
#   --sshloginfile FILE  run the shards on the hosts listed in FILE (parallel's
#                        format; ":" is this machine). The program and DIR must
#                        have the same paths on every host: a shared file system.
#   --threads N          threads per shard (1 to 4096); default: the hardware
#                        threads / JOBS here, every hardware thread of the host
#                        with --sshloginfile
#   --sim PATH           the fennowort-sim to run; default: the one that
#                        `cmake -S . -B build/program` builds, else the one on PATH
#   --report REPORT      after the merge, the survey's page in the folder REPORT
#                        (fennowort-sim --report REPORT DIR/survey.csv)
#   --help               this help
#
# Exit status: 0 when merged (and reported); 1 when a shard failed (the message says how many)
# or the merge found the shards inconsistent; 2 for bad arguments.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=scripts/survey-common.sh
. "$here/scripts/survey-common.sh"

range="" shards="" dir="" ticks=1000 threads="" check="" jobs="" sshloginfile="" report="" sim=""
while [ $# -gt 0 ]; do
    case $1 in
    --help | -h) help_text && exit 0 ;;
    --survey | --shards | --dir | --ticks | --threads | -j | --sshloginfile | --sim | --report)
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
        --report) report=$2 ;;
        esac
        shift 2
        ;;
    --check) check=--check && shift ;;
    *) bad_argument "unknown option '$1'" ;;
    esac
done
check_survey_arguments
if [ -n "$jobs" ]; then
    value=$(positive_number "$jobs" 4294967295) || bad_argument "-j takes a whole number from 1, not '$jobs'"
    jobs=$value
fi
command -v parallel >/dev/null || die "needs GNU parallel, which is not installed (Debian package: parallel)"
if [ -z "$sim" ]; then sim=$(find_sim) || no_sim; fi
[ -x "$sim" ] || die "no fennowort-sim at $sim (build it, or give another --sim)"

claim_dir

# The shards to run: those whose files are not whole.
todo=()
for ((k = 0; k < shards; k++)); do shard_complete "$k" || todo+=("$k"); done

if [ ${#todo[@]} -gt 0 ]; then
    # The CPUs to share out: FENNOWORT_JOBS, or those this process may use
    # (nproc counts the affinity mask, as fennowort-sim does for its threads).
    hardware=${FENNOWORT_JOBS:-$(nproc 2>/dev/null || echo 1)}
    where=()
    if [ -n "$sshloginfile" ]; then
        where=(--sshloginfile "$sshloginfile")
        jobs=${jobs:-1}
    else
        jobs=${jobs:-$((hardware < ${#todo[@]} ? hardware : ${#todo[@]}))}
        threads=${threads:-$((hardware / jobs > 0 ? hardware / jobs : 1))}
    fi
    # One shell command per shard ({} is K); its messages, the shard's own
    # note among them, go to its log, so the output holds one note, the
    # merge's on the whole survey.
    q() { printf '%q' "$1"; }
    job="$(q "$sim") --survey $range --ticks $ticks --shard {}/$shards --out $(q "$dir")/shard-{}.csv --resume"
    job+="${threads:+ --threads $threads}${check:+ $check} 2>$(q "$dir")/shard-{}.log"
    # The job log is this run's alone: the shards are counted from it.
    rm -f "$dir/joblog"
    parallel --joblog "$dir/joblog" -j "$jobs" "${where[@]}" "$job" ::: "${todo[@]}" || true

    # parallel's exit status counts failed jobs only up to 100 and is 255 when
    # it was stopped, so the shards that succeeded are read from its job log
    # (tab-separated; Exitval and Signal are fields 7 and 8, the command 9).
    succeeded=$(awk -F '\t' 'NR > 1 && $7 == 0 && $8 == 0 && match($9, /--shard [0-9]+\//) {
        print substr($9, RSTART + 8, RLENGTH - 9) }' "$dir/joblog" 2>/dev/null || true)
    failed=()
    for k in "${todo[@]}"; do grep -qx "$k" <<<"$succeeded" || failed+=("$k"); done
    if [ ${#failed[@]} -gt 0 ]; then
        # The last message of the first few; the rest are in their logs.
        for k in "${failed[@]:0:3}"; do
            [ ! -s "$dir/shard-$k.log" ] || echo "$script: shard $k: $(tail -n 1 "$dir/shard-$k.log")" >&2
        done
        die "${#failed[@]} of $shards shards failed or were stopped (see $dir/joblog); run the same command again to redo them"
    fi
fi

# The merge goes to a file of its own and replaces survey.csv only once it has
# succeeded, so a merge that fails leaves the survey merged before.
mapfile -t files < <(shard_files)
rm -f "$dir/survey.csv.new"
"$sim" --merge "${files[@]}" --survey "$range" --ticks "$ticks" --out "$dir/survey.csv.new"
mv -f "$dir/survey.csv.new" "$dir/survey.csv"
echo "$script: $dir/survey.csv holds the survey" >&2
if [ -n "$report" ]; then
    "$sim" --report "$report" "$dir/survey.csv" --ticks "$ticks" ${threads:+--threads "$threads"}
fi
