#!/bin/sh
# One shard of a survey as one task of a Slurm job array; submitted by
# scripts/survey-slurm.sh, which also submits the merge that waits for the
# whole array.
#
#   sbatch --array=0-(N-1) scripts/survey.sbatch FIRST-LAST TICKS N DIR SIM [--check]
#
# Task K writes DIR/shard-K.csv with --resume: a task that is requeued (after
# a node failure or preemption; Slurm sends SIGTERM first, and the survey then
# writes every finished line and exits) continues its own file where it ended.
# The survey uses the task's CPUs (--cpus-per-task; 1 when not given).
#SBATCH --job-name=fennowort-survey
#SBATCH --requeue
#SBATCH --open-mode=append
set -eu
case ${1:-} in
--help | -h)
    sed -n '2,/^[^#]/{/^#SBATCH/d;/^#/!d;s/^# \{0,1\}//;p}' "$0"
    exit 0
    ;;
esac
range=$1 ticks=$2 shards=$3 dir=$4 sim=$5
shift 5
k=$SLURM_ARRAY_TASK_ID
exec "$sim" --survey "$range" --ticks "$ticks" --shard "$k/$shards" --out "$dir/shard-$k.csv" --resume \
    --threads "${SLURM_CPUS_PER_TASK:-1}" "$@"
