#!/usr/bin/env bash
# scripts/survey-parallel.sh on this machine: four shards under GNU parallel,
# merged, equal to the survey run in one process; a failed shard is redone
# alone on the next run and continues its own file.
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

bash "$SCRIPT" --survey 0-199 --ticks 100 --shards 4 -j 4 --threads 1 --dir run --sim "$SIM" 2>log ||
    fail "the script failed: $(cat log)"
cmp run/survey.csv single.csv || fail "the merge differs from the single-process survey"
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
echo "survey-parallel.sh checks passed"
