#!/usr/bin/env bash
# scripts/survey-slurm.sh on a one-machine Slurm cluster that this test starts
# and stops: munged, slurmctld and slurmd, with a slurm.conf written here for
# this machine's CPUs, no cgroups and no accounting. Runs a four-shard array
# and its merge and compares the result with the survey run in one process.
# One shard file is cut short before the submission, so its task has to
# continue it (--resume), as a requeued task does.
#   survey_slurm_test.sh <path to fennowort-sim> <scratch folder>
# Exits 77 (skipped) when not root or when Slurm or munge is not installed.
set -euo pipefail
SIM=$1
WORK=$2
SCRIPTS=$(cd "$(dirname "$0")/.." && pwd)/scripts

if [ "$(id -u)" -ne 0 ]; then echo "skipped: needs root to run munged and slurmd" >&2; exit 77; fi
for program in munged slurmctld slurmd sbatch setpriv; do
    command -v "$program" >/dev/null || { echo "skipped: $program is not installed" >&2; exit 77; }
done

rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK"
WORK=$(pwd)
pids=()
stop_daemons() {
    local pid
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for _ in $(seq 30); do
        local alive=0
        for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        [ "$alive" -eq 0 ] && return
        sleep 0.1
    done
    # slurmd ignores SIGTERM while it retries a controller that is gone.
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
}
trap stop_daemons EXIT
fail() {
    echo "FAIL: $*" >&2
    for log in slurmctld.log slurmd.log munged.log; do [ -f "$log" ] && { echo "--- $log"; tail -20 "$log"; } >&2; done
    exit 1
}

# munged refuses to run as root; it runs as munge with its socket, pid file
# and log here, so it does not meet another munged on this machine.
mkdir -p munge
chown munge:munge munge
chmod 711 munge
socket=$WORK/munge/munge.socket
setpriv --reuid=munge --regid=munge --init-groups munged --foreground --socket="$socket" \
    --pid-file="$WORK/munge/munged.pid" --log-file="$WORK/munge/munged.log" --seed-file="$WORK/munge/seed" \
    2>munged.log &
pids+=($!)
for _ in $(seq 50); do
    munge -n --socket="$socket" 2>/dev/null | unmunge --socket="$socket" >/dev/null 2>&1 && break
    sleep 0.1
done
munge -n --socket="$socket" | unmunge --socket="$socket" >/dev/null || fail "munged did not come up"

# Ports of their own, so two runs on one machine do not meet either.
port=$((20000 + $$ % 20000))
host=$(hostname -s)
mkdir -p state spool
cat >slurm.conf <<EOF
ClusterName=fennowort
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$WORK/state
SlurmdSpoolDir=$WORK/spool
SlurmctldPidFile=$WORK/slurmctld.pid
SlurmdPidFile=$WORK/slurmd.pid
SlurmctldLogFile=$WORK/slurmctld.log
SlurmdLogFile=$WORK/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MailProg=/bin/true
ReturnToService=2
SchedulerParameters=sched_interval=1
$(slurmd -C | head -1) NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=survey Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$WORK/slurm.conf
slurmctld -D -f "$SLURM_CONF" 2>slurmctld.err &
ctld=$!
pids+=($ctld)
slurmd -D -f "$SLURM_CONF" 2>slurmd.err &
pids+=($!)
for _ in $(seq 150); do
    kill -0 "$ctld" 2>/dev/null || fail "slurmctld ended: $(cat slurmctld.err)"
    [ "$(sinfo -h -o %T 2>/dev/null)" = idle ] && break
    sleep 0.2
done
[ "$(sinfo -h -o %T 2>/dev/null)" = idle ] || fail "the node did not come up: $(sinfo 2>&1)"

"$SIM" --survey 0-199 --ticks 100 --threads 4 >single.csv 2>/dev/null
mkdir -p out
# Shard 1 of 4 (seeds 50-99) as a task that was stopped after a few lines left it.
"$SIM" --survey 0-199 --ticks 100 --shard 1/4 >shard-1.csv 2>/dev/null
head -c 300 shard-1.csv >out/shard-1.csv

bash "$SCRIPTS/survey-slurm.sh" --survey 0-199 --ticks 100 --shards 4 --threads 2 --dir out --sim "$SIM" --report page >submitted ||
    fail "submitting failed"
for _ in $(seq 600); do
    [ -z "$(squeue -h 2>/dev/null)" ] && break
    sleep 0.2
done
[ -z "$(squeue -h)" ] || fail "the jobs did not finish: $(squeue)"
# Each job's slurmstepd outlives it for a moment; it removes its socket in
# the spool folder when it ends. The daemons stop only after those.
for _ in $(seq 300); do
    compgen -G "spool/${host}_*" >/dev/null || break
    sleep 0.1
done
# Then they end within moments: wait for the ones of this cluster (known by
# its slurm.conf in their environment), and stop any left with the daemons.
our_stepds() {
    local proc
    for proc in /proc/[0-9]*; do
        [ "$(cat "$proc/comm" 2>/dev/null)" = slurmstepd ] || continue
        # One that is ending may no longer show its environment: wait for it too.
        local environment
        environment=$(tr '\0' '\n' 2>/dev/null <"$proc/environ") || { echo "${proc#/proc/}"; continue; }
        grep -qxF "SLURM_CONF=$SLURM_CONF" <<<"$environment" && echo "${proc#/proc/}"
    done
    return 0
}
for _ in $(seq 100); do
    [ -z "$(our_stepds)" ] && break
    sleep 0.1
done
pids+=($(our_stepds))  # stopped by PID with the daemons
[ -f out/survey.csv ] || fail "no merged survey: $(cat out/slurm-*.out 2>/dev/null)"
cmp out/survey.csv single.csv || fail "the merge differs from the single-process survey"
grep -q 'id="largest-' page/index.html || fail "the merge job made no page: $(cat out/slurm-merge-*.out)"
echo "survey-slurm.sh checks passed ($(cat submitted))"
