#!/usr/bin/env bash
# scripts/survey-parallel.sh on this machine: four shards under GNU parallel,
# merged, equal to the survey run in one process; a failed shard is redone
# alone on the next run and continues its own file; a shard file that is
# missing, torn or short is redone whatever the job log says; a finished
# survey.csv outlives a rerun that fails; failed shards are counted from the
# job log; closed standard descriptors change nothing.
#   survey_parallel_test.sh <path to fennowort-sim> <scratch folder>
set -euo pipefail
SIM=$1
WORK=$2
SCRIPT=$(cd "$(dirname "$0")/.." && pwd)/scripts/survey-parallel.sh
rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$SIM" --survey 0-199 --ticks 100 --threads 4 >single.csv 2>/dev/null

bash "$SCRIPT" --survey 0-199 --ticks 100 --shards 4 -j 4 --threads 1 --dir run --sim "$SIM" --report page 2>log ||
    fail "the script failed: $(cat log)"
cmp run/survey.csv single.csv || fail "the merge differs from the single-process survey"
grep -q 'id="largest-' page/index.html || fail "--report made no page of the survey: $(cat log)"
[ "$(grep -c '^surveyed' log || true)" -le 1 ] || fail "the output should hold one note for the whole survey: $(cat log)"
[ "$(tail -n +2 run/joblog | wc -l)" -eq 4 ] || fail "the job log should hold four shards: $(cat run/joblog)"

# A wrapper that records each shard it runs and, while ./broken exists, lets
# shard 2 write only its first 1024 bytes (a file size limit: the write fails,
# the program exits 1 with whole lines on disk).
cat >sim-wrapper <<WRAPPER
#!/usr/bin/env bash
for arg; do case \$arg in */4) echo "\$arg" >>"$WORK/ran" ;; esac; done
if [ -e "$WORK/broken" ] && printf '%s\n' "\$@" | grep -qx 2/4; then
    ulimit -f 1
    trap '' XFSZ
fi
exec "$SIM" "\$@"
WRAPPER
chmod +x sim-wrapper
touch broken
if bash "$SCRIPT" --survey 0-199 --ticks 100 --shards 4 -j 2 --threads 2 --dir again --sim "$WORK/sim-wrapper" 2>log; then
    fail "a failed shard should fail the script"
fi
grep -q "1 of 4 shards failed" log || fail "the script should say how many shards failed: $(cat log)"
[ ! -e again/survey.csv ] || fail "nothing should be merged while a shard failed"
[ "$(stat -c %s again/shard-2.csv)" -le 1024 ] && [ -s again/shard-2.csv ] || fail "shard 2 should hold its first lines"
rm broken ran
bash "$SCRIPT" --survey 0-199 --ticks 100 --shards 4 -j 2 --threads 2 --dir again --sim "$WORK/sim-wrapper" 2>log ||
    fail "the second run failed: $(cat log)"
[ "$(cat ran)" = 2/4 ] || fail "the second run should redo shard 2 alone, not: $(cat ran)"
cmp again/survey.csv single.csv || fail "the merge after a redone shard differs from the single-process survey"

# Another survey in the same folder is refused.
if bash "$SCRIPT" --survey 0-59 --ticks 100 --shards 4 --dir again --sim "$SIM" 2>log; then fail "another survey in the folder"; fi
grep -q "holds another survey" log || fail "$(cat log)"

# A finished survey whose shard file is then damaged, run again: the shard
# is redone alone, though the job log says it succeeded.
#   damage            what is done to shard-1.csv
damages=(
    "rm run2/shard-1.csv"                                             # missing
    "truncate -s -7 run2/shard-1.csv"                                 # torn: cut inside its last line
    "sed -i '\$d' run2/shard-1.csv"                                   # short: whole lines, the last seed gone
    ": >run2/shard-1.csv"                                             # empty
)
for damage in "${damages[@]}"; do
    rm -rf run2 && cp -r run run2 && rm -f ran
    eval "$damage"
    bash "$SCRIPT" --survey 0-199 --ticks 100 --shards 4 -j 4 --threads 1 --dir run2 --sim "$WORK/sim-wrapper" 2>log ||
        fail "after '$damage' the rerun failed: $(cat log)"
    [ "$(cat ran)" = 1/4 ] || fail "after '$damage' the rerun should redo shard 1 alone, not: $(cat ran 2>/dev/null)"
    cmp run2/survey.csv single.csv || fail "after '$damage' the merge differs from the single-process survey"
done

# A rerun that fails keeps the survey merged before: shard 2 is cut and its
# redo fails (the wrapper's file size limit).
rm -rf run2 && cp -r run run2 && touch broken
truncate -s -7 run2/shard-2.csv
if bash "$SCRIPT" --survey 0-199 --ticks 100 --shards 4 -j 4 --threads 1 --dir run2 --sim "$WORK/sim-wrapper" 2>log; then
    fail "a rerun whose shard fails should fail"
fi
grep -q "1 of 4 shards failed" log || fail "the failed rerun should say one shard failed: $(cat log)"
grep -q "shard 2: " log || fail "the failed rerun should show shard 2's message: $(cat log)"
cmp run2/survey.csv single.csv || fail "a failed rerun should leave the survey merged before"
rm broken

# More shards fail than parallel's exit status can count (it stops at 101).
cat >fails <<'FAILS'
#!/bin/sh
echo "cannot run" >&2
exit 1
FAILS
chmod +x fails
if bash "$SCRIPT" --survey 0-199 --ticks 100 --shards 120 -j 8 --dir many --sim "$WORK/fails" 2>log; then
    fail "failing shards should fail the script"
fi
grep -q "120 of 120 shards failed" log || fail "the script should count 120 failed shards: $(tail -n 1 log)"

# parallel stopped by SIGINT (as by Ctrl-C) while its first shards run
# exits 255: the shards are counted from its job log, which holds none.
# Each shard waits for the file go, made only after the signal, so the
# signal always comes while the first shards run.
rm -f "$WORK/go"
cat >slow <<SLOW
#!/bin/sh
while [ ! -e "$WORK/go" ]; do sleep 0.02; done
exec "$SIM" "\$@"
SLOW
chmod +x slow
bash "$SCRIPT" --survey 0-199 --ticks 100 --shards 6 -j 2 --threads 1 --dir stopped --sim "$WORK/slow" 2>log &
script_pid=$!
parallel_pid=""
for _ in $(seq 1000); do
    parallel_pid=$(pgrep -P "$script_pid" -x parallel || true)
    [ -n "$parallel_pid" ] && [ "$(pgrep -f "^/bin/sh $WORK/slow" | wc -l)" -ge 2 ] && break
    sleep 0.02
done
[ -n "$parallel_pid" ] || fail "parallel did not start: $(cat log)"
[ "$(pgrep -f "^/bin/sh $WORK/slow" | wc -l)" -ge 2 ] || fail "parallel did not start its first shards: $(cat log)"
kill -INT "$parallel_pid"
touch "$WORK/go"
status=0
wait "$script_pid" || status=$?
[ "$status" -eq 1 ] || fail "a stopped run should exit 1, not $status"
grep -q "6 of 6 shards failed or were stopped" log || fail "the script should count the 6 unfinished shards: $(tail -n 1 log)"

# Standard input, output and error closed: the survey is the same.
(bash "$SCRIPT" --survey 0-199 --ticks 100 --shards 4 -j 4 --threads 1 --dir closed --sim "$SIM" <&- >&- 2>&-) ||
    fail "with closed descriptors the script failed"
cmp closed/survey.csv single.csv || fail "with closed descriptors the merge differs from the single-process survey"
echo "survey-parallel.sh checks passed"
