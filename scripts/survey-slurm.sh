#!/usr/bin/env bash
# A survey as a Slurm job array, one task per shard, and a merge job that runs
# when every task has succeeded.
#
#   scripts/survey-slurm.sh --survey FIRST-LAST --shards N --dir DIR [--ticks T] [--threads N] [--check]
#                           [--sim PATH] [--report REPORT] [-- SBATCH-OPTIONS...]
#
# DIR and the program must be reachable from every node at the same paths (a
# shared file system). Task K runs scripts/survey.sbatch and writes
# DIR/shard-K.csv; the merge writes DIR/survey.csv, byte for byte the survey run
# in one process. Each task asks for --threads CPUs (default 1) and surveys
# with as many threads. Options after -- go to both sbatch calls (a partition,
# a time limit, an account). Prints the two job ids. If a task fails, the merge
# is cancelled with it; submit the same command again and each shard continues
# its file (--resume), the finished ones at once. The merge replaces
# DIR/survey.csv only once it has succeeded; its output (DIR/slurm-merge-*.out)
# ends with the note on the whole survey.
#
#   --survey FIRST-LAST  seeds FIRST to LAST (0 to 4294967295), both included;
#                        one seed N is N or N-N
#   --shards N           how many shards, one task each (1 to 4294967295)
#   --dir DIR            the folder of this survey's files; one survey a folder
#   --ticks T            ticks of each seed (default 1000)
#   --threads N          CPUs and threads of each task (1 to 4096; default 1)
#   --check              fennowort-sim's --check for every seed
#   --sim PATH           the fennowort-sim to run; default: the one that
#                        `cmake -S . -B build/program` builds, else the one on PATH
#   --report REPORT      the merge job then writes the survey's page in the
#                        folder REPORT (fennowort-sim --report), on --threads
#                        CPUs; REPORT must be reachable from the nodes too
#   --help               this help
#
# Exit status: 0 when both jobs were submitted; 1 when sbatch refused them;
# 2 for bad arguments.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=scripts/survey-common.sh
. "$here/scripts/survey-common.sh"

range="" shards="" dir="" ticks=1000 threads=1 check="" report="" sim=""
extra=()
while [ $# -gt 0 ]; do
    case $1 in
    --help | -h) help_text && exit 0 ;;
    --survey | --shards | --dir | --ticks | --threads | --sim | --report)
        [ $# -ge 2 ] || bad_argument "$1 needs a value"
        case $1 in
        --survey) range=$2 ;;
        --shards) shards=$2 ;;
        --dir) dir=$2 ;;
        --ticks) ticks=$2 ;;
        --threads) threads=$2 ;;
        --sim) sim=$2 ;;
        --report) report=$2 ;;
        esac
        shift 2
        ;;
    --check) check=--check && shift ;;
    --) shift && extra=("$@") && break ;;
    *) bad_argument "unknown option '$1'" ;;
    esac
done
check_survey_arguments
command -v sbatch >/dev/null || die "needs Slurm's sbatch, which is not installed (Debian package: slurm-client)"
if [ -z "$sim" ]; then sim=$(find_sim) || no_sim; fi
[ -x "$sim" ] || die "no fennowort-sim at $sim (build it, or give another --sim)"
sim=$(cd "$(dirname "$sim")" && pwd)/$(basename "$sim")

claim_dir
# The merge job runs elsewhere: the report's folder by its full path.
[ -z "$report" ] || [[ $report == /* ]] || report=$PWD/$report

array=$(sbatch --parsable --array="0-$((shards - 1))" --cpus-per-task="$threads" \
    --output="$dir/slurm-%A_%a.out" "${extra[@]}" \
    "$here/scripts/survey.sbatch" "$range" "$ticks" "$shards" "$dir" "$sim" $check)
array=${array%%;*}

# The merge runs /bin/sh: every file named, no brace expansion. It writes a
# file of its own and renames it over survey.csv only once it has succeeded.
out=$(printf '%q' "$dir/survey.csv")
merge="rm -f $out.new && $(printf '%q' "$sim") --merge"
for ((k = 0; k < shards; k++)); do merge+=" $(printf '%q' "$dir/shard-$k.csv")"; done
merge+=" --survey $range --ticks $ticks --out $out.new && mv -f $out.new $out"
merge_cpus=1
if [ -n "$report" ]; then
    merge+=" && $(printf '%q' "$sim") --report $(printf '%q' "$report") $out --ticks $ticks --threads $threads"
    merge_cpus=$threads
fi
merged=$(sbatch --parsable --dependency="afterok:$array" --kill-on-invalid-dep=yes --job-name=fennowort-survey-merge \
    --cpus-per-task="$merge_cpus" \
    --output="$dir/slurm-merge-%j.out" "${extra[@]}" --wrap "$merge")
merged=${merged%%;*}
echo "array job $array (shards 0-$((shards - 1))), merge job $merged: $dir/survey.csv"
