#!/usr/bin/env bash
# fennowort-sim --survey and --merge end to end: what they write, their exit
# statuses, and that nothing is lost when a survey is killed, interrupted or
# runs out of room and is then resumed.
#   survey_cli_test.sh <path to fennowort-sim> <scratch folder>
# shellcheck source=tests/cli_test_common.sh
. "$(dirname "$0")/cli_test_common.sh"

# The bytes of a file, for error messages.
show() { echo "--- $1:"; head -c 2000 "$1"; echo "---"; }

# Only whole lines: the file is empty or ends in '\n'.
whole_lines() { [ ! -s "$1" ] || [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" = '\n' ]; }

# --- The CSV: a header, then one line per seed whose numbers are those of
# the single run, restarts counted as the single run announces them.
sim --survey 0-39 --ticks 150 --threads 4
[ "$status" -eq 0 ] || fail "a survey exited with $status: $(cat err)"
cp out reference.csv
[ "$(head -1 reference.csv)" = "seed,ticks,restarts,run,births,cells,width,height,hash,colours,symmetry,half,lz" ] || fail "header: $(head -1 reference.csv)"
[ "$(wc -l <reference.csv)" -eq 41 ] || fail "40 seeds should give 41 lines"
grep -Eqv '^[0-9]+,150,[0-9]+,[0-9]+,[0-9]+,[0-9]+,[0-9]+,[0-9]+,[0-9a-f]{16},[0-9]+,[0-9]+,[0-9]+,[0-9]+$' <(tail -n +2 reference.csv) &&
    fail "lines not of the survey's shape: $(show reference.csv)"
[ "$(tail -n +2 reference.csv | cut -d, -f1 | tr '\n' ' ')" = "$(seq -s ' ' 0 39) " ] || fail "seeds not 0..39 in order"
for seed in 0 1 8 17 39; do
    "$SIM" --seed "$seed" --ticks 150 >single
    summary=$(tail -1 single)
    restarts=$(grep -c '^Restarting simulation$' single)
    IFS=, read -r _ ticks rs run births cells _ <<<"$(grep "^$seed," reference.csv)"
    [ "$summary" = "ticks $ticks run $run births $births cells $cells" ] && [ "$rs" = "$restarts" ] ||
        fail "seed $seed: survey line $(grep "^$seed," reference.csv), single run '$summary' with $restarts restarts"
done

# colours: the different (red, green, blue) bytes among the dump's cells, each
# channel clamped to [0, 1], times 255 in single precision and rounded half to
# even, as the GL turns a colour into bytes.
for seed in 1 8 17 38; do
    "$SIM" --seed "$seed" --ticks 150 --dump >dump
    counted=$(/usr/bin/python3 -c '
import sys, numpy
cells = [line.split()[5:8] for line in open(sys.argv[1]) if line.startswith("cell ")]
c = numpy.clip(numpy.array(cells, dtype=numpy.float32), 0, 1) * numpy.float32(255)
print(len(set(map(tuple, numpy.rint(c).astype(int).tolist()))))' dump)
    [ "$(grep "^$seed," reference.csv | cut -d, -f10)" = "$counted" ] ||
        fail "seed $seed: colours $(grep "^$seed," reference.csv | cut -d, -f10), the dump's cells have $counted"
done

# The same bytes for any number of threads, with or without --check.
for threads in 1 2 7 16; do
    sim --survey 0-39 --ticks 150 --threads "$threads"
    cmp -s out reference.csv || fail "--threads $threads changed the output"
done
sim --survey 0-39 --ticks 150 --check
{ [ "$status" -eq 0 ] && cmp -s out reference.csv; } || fail "--check changed the survey: $status $(cat err)"

# --survey N is the one seed N.
sim --survey 17 --ticks 150
{ [ "$status" -eq 0 ] && [ "$(tail -n +2 out)" = "$(grep '^17,' reference.csv)" ]; } || fail "--survey 17: $(cat out err)"

# The ends of the seed range.
sim --survey 4294967293-4294967295 --ticks 5
{ [ "$status" -eq 0 ] && [ "$(tail -1 out | cut -d, -f1)" = 4294967295 ] && [ "$(wc -l <out)" -eq 4 ]; } ||
    fail "the last seeds of the range: $(cat out err)"

# --- --out never replaces a file; the message points at --resume.
echo "precious" >taken.csv
sim --survey 0-3 --ticks 10 --out taken.csv
{ [ "$status" -eq 1 ] && grep -q -- '--resume' err && [ "$(cat taken.csv)" = precious ] && [ "$(wc -l <err)" -eq 1 ]; } ||
    fail "--out over an existing file: status $status, $(cat err)"
sim --survey 0-39 --ticks 150 --out fresh.csv
{ [ "$status" -eq 0 ] && [ ! -s out ] && cmp -s fresh.csv reference.csv; } || fail "--out should write the survey"

# --- A second writer on one file is refused, and the file is left as it was:
# a requeued Slurm task may start while the first still runs. flock(1) holds
# the lock a running survey holds.
head -n 11 reference.csv >held.csv
status=0
flock held.csv "$SIM" --survey 0-39 --ticks 150 --out held.csv --resume >out 2>err || status=$?
{ [ "$status" -eq 1 ] && grep -q "^fennowort-sim: held.csv is being written by another survey" err &&
    cmp -s held.csv <(head -n 11 reference.csv); } || fail "a second writer: status $status, $(cat err)"

# --- --resume from every kind of cut: the header alone, part of it, every
# line boundary and points inside lines. The result is the straight run.
size=$(stat -c %s reference.csv)
cuts="0 1 20 55 56 57 $((size - 1)) $size"
for line in 2 3 10 25 40; do
    at=$(head -n "$line" reference.csv | wc -c)
    cuts+=" $at $((at + 1)) $((at + 7)) $((at - 2))"
done
for cut in $cuts; do
    head -c "$cut" reference.csv >cut.csv
    sim --survey 0-39 --ticks 150 --threads 3 --out cut.csv --resume
    { [ "$status" -eq 0 ] && cmp -s cut.csv reference.csv; } || fail "resumed after a cut at byte $cut: status $status $(cat err)"
done
# --resume on a file that does not exist starts it.
sim --survey 0-39 --ticks 150 --out new.csv --resume
cmp -s new.csv reference.csv || fail "--resume should start a missing file"

# --- --resume refuses a file that is not part of this survey and leaves it as it was.
head -n 11 reference.csv >part.csv
declare -A bad_files=(
    [other-header]="$(sed '1s/hash/digest/' part.csv)"
    [old-columns]="$(sed '1s/,colours,symmetry,half,lz$//; 2,$s/\(,[0-9]*\)\{4\}$//' part.csv)"
    [last-release]="$(sed '1s/,symmetry,half,lz$//; 2,$s/\(,[0-9]*\)\{3\}$//' part.csv)"
    [other-ticks]="$(sed '5s/,150,/,151,/' part.csv)"
    [gap]="$(sed '6d' part.csv)"
    [swapped]="$(awk 'NR == 4 { held = $0; next } NR == 5 { print; print held; next } 1' part.csv)"
    [leading-zero]="$(sed '4s/^2,/02,/' part.csv)"
    [garbage-tail]="$(cat part.csv; printf 'zz')"
    [binary]="$(printf '\001\002\377')"
    [long-line]="$(head -1 part.csv; head -c 400 /dev/zero | tr '\0' 7)"
    [impossible]="$(awk -F, -v OFS=, 'NR == 5 { $5 += 1 } 1' part.csv)"
    [field-too-large]="$(awk -F, -v OFS=, 'NR == 5 { $7 = 4294967296 } 1' part.csv)"
)
for name in "${!bad_files[@]}"; do
    printf '%s' "${bad_files[$name]}" >"bad-$name.csv"
    [ "$name" = garbage-tail ] || [ "$name" = binary ] || [ "$name" = long-line ] || echo >>"bad-$name.csv"
    cp "bad-$name.csv" before.csv
    sim --survey 0-39 --ticks 150 --out "bad-$name.csv" --resume
    { [ "$status" -eq 1 ] && grep -q "bad-$name.csv" err && [ "$(wc -l <err)" -eq 1 ]; } ||
        fail "resume of a $name file: status $status, $(cat err)"
    cmp -s "bad-$name.csv" before.csv || fail "resume of a $name file changed it"
done
grep -q "bad-old-columns.csv: line 1: the columns of an older fennowort-sim, without colours, symmetry, half and lz" <(
    "$SIM" --survey 0-39 --ticks 150 --out bad-old-columns.csv --resume 2>&1) || fail "old columns should be named"
grep -q "bad-last-release.csv: line 1: the columns of an older fennowort-sim, without symmetry, half and lz" <(
    "$SIM" --survey 0-39 --ticks 150 --out bad-last-release.csv --resume 2>&1) || fail "the last release's columns should be named"
# Seeds outside the range asked for, or another first seed.
for request in "5-39" "0-8" "0-39 --shard 1/2"; do
    read -ra args <<<"$request"
    cp part.csv range.csv
    sim --survey "${args[@]}" --ticks 150 --out range.csv --resume
    { [ "$status" -eq 1 ] && cmp -s range.csv part.csv; } || fail "resume of seeds 0-9 as --survey $request: $status $(cat err)"
done

# --- SIGKILL at several line counts (0: as soon as the file is there), then
# --resume: the straight run's bytes. Each kill must come before the survey
# ends, or the case would test nothing: the lines reach the file in batches
# of up to 16 kB (some hundred lines), so the survey is made several batches
# long.
sim --survey 0-119 --ticks 150 --threads 2 --out long-reference.csv
sim --survey 0-599 --ticks 150 --threads 2 --out stop-reference.csv
for at in 0 1 2 10 40 80; do
    rm -f killed.csv
    "$SIM" --survey 0-599 --ticks 150 --threads 2 --out killed.csv 2>/dev/null &
    pid=$!
    for _ in $(seq 2000); do
        [ -f killed.csv ] && [ "$(wc -l <killed.csv)" -ge "$at" ] && break
        sleep 0.005
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    [ "$(wc -l <killed.csv)" -lt 601 ] || fail "the survey ended before the kill at line $at"
    sim --survey 0-599 --ticks 150 --threads 3 --out killed.csv --resume
    { [ "$status" -eq 0 ] && cmp -s killed.csv stop-reference.csv; } || fail "killed at line $at and resumed: $status $(cat err)"
done

# --- On a terminal, the progress goes to standard error, standard output
# still holds only the CSV.
if command -v script >/dev/null; then
    script -qec "'$SIM' --survey 0-119 --ticks 150 --threads 2 >tty.csv" /dev/null >tty.log 2>&1
    cmp -s tty.csv long-reference.csv || fail "with a terminal on standard error, standard output changed"
    grep -aq 'seeds [0-9]* of 120 .*seeds/s.*largest: seed [0-9]*, [0-9]* cells' tty.log ||
        fail "no progress line on a terminal: $(head -c 500 tty.log)"
    grep -aq 'largest colonies:' tty.log || fail "no closing note on a terminal"
fi

# --- SIGINT and SIGTERM: the prefix written in whole lines, status 130 or
# 143, one line saying how to resume; resuming then finishes the same bytes.
# The survey is held still (SIGSTOP) once it has written a few lines, so the
# signal comes mid-survey: one that ended first is a failure.
for signal in INT TERM; do
    rm -f stopped.csv
    "$SIM" --survey 0-599 --ticks 150 --threads 2 --out stopped.csv 2>err &
    pid=$!
    for _ in $(seq 2000); do
        [ -f stopped.csv ] && [ "$(wc -l <stopped.csv)" -ge 4 ] && break
        sleep 0.005
    done
    kill -STOP "$pid"
    kill -"$signal" "$pid"
    kill -CONT "$pid"
    wait "$pid"
    status=$?
    expected=$([ "$signal" = INT ] && echo 130 || echo 143)
    lines=$(wc -l <stopped.csv)
    [ "$lines" -lt 601 ] || fail "SIG$signal came after the survey ended"
    { [ "$status" -eq "$expected" ] && [ "$(wc -l <err)" -eq 2 ] &&
        [ "$(head -1 err)" = "fennowort-sim: SIG$signal: the running seeds are finishing; a second signal stops at once" ] &&
        sed -n 2p err | grep -q -- "--resume" && sed -n 2p err | grep -q "stopped by SIG$signal"; } ||
        fail "SIG$signal: status $status, $(cat err)"
    whole_lines stopped.csv || fail "SIG$signal left a torn line"
    cmp -s stopped.csv <(head -n "$lines" stop-reference.csv) || fail "SIG$signal: not a prefix of the survey"
    sim --survey 0-599 --ticks 150 --out stopped.csv --resume
    cmp -s stopped.csv stop-reference.csv || fail "resumed after SIG$signal: $(cat err)"
done

# --- A failing write: one line naming the file and why, status 1, only whole
# lines left (the file size limit cuts a write short, as a full disk does).
rm -f limited.csv
(ulimit -f 2 && trap '' XFSZ && exec "$SIM" --survey 0-119 --ticks 150 --threads 2 --out limited.csv) 2>err
status=$?
{ [ "$status" -eq 1 ] && grep -q 'cannot write limited.csv: File too large' err && [ "$(wc -l <err)" -eq 1 ]; } ||
    fail "a write cut short: status $status, $(cat err)"
whole_lines limited.csv || fail "a failed write left a torn line: $(show limited.csv)"
[ "$(stat -c %s limited.csv)" -le 2048 ] || fail "the file grew past the size limit"
sim --survey 0-119 --ticks 150 --out limited.csv --resume
cmp -s limited.csv long-reference.csv || fail "resume after a failed write: $(cat err)"
"$SIM" --survey 0-3 --ticks 10 >/dev/full 2>err
status=$?
{ [ "$status" -eq 1 ] && grep -q 'cannot write standard output: No space left on device' err; } ||
    fail "standard output on a full device: status $status, $(cat err)"

# --- Shards and their merge: the unsharded survey's bytes, whatever the
# order of the files; every kind of mismatch is named and nothing is written.
for shards in 1 4 7; do
    files=()
    for ((k = shards - 1; k >= 0; k--)); do
        rm -f "shard-$k.csv"
        sim --survey 0-39 --ticks 150 --shard "$k/$shards" --out "shard-$k.csv"
        files+=("shard-$k.csv")
    done
    sim --merge "${files[@]}" --survey 0-39 --ticks 150
    { [ "$status" -eq 0 ] && cmp -s out reference.csv; } || fail "merge of $shards shards: $status $(cat err)"
    rm -f merged.csv
    sim --merge "${files[@]}" --out merged.csv
    { [ "$status" -eq 0 ] && cmp -s merged.csv reference.csv; } || fail "merge of $shards shards to a file: $(cat err)"
    # The merge ends with the note of the whole survey, as one process gives it.
    "$SIM" --survey 0-39 --ticks 150 2>whole.err >/dev/null
    diff <(sed 's/ (.*)//' err) <(sed 's/ (.*)//' whole.err) >/dev/null && grep -q "(merged from $shards files in " err ||
        fail "the merge of $shards shards should end with the survey's note: $(cat err)"
done
# The shards are near-equal: 40 seeds in 7 blocks are 6, 6, 6, 6, 6, 5, 5.
[ "$(for k in 0 1 2 3 4 5 6; do tail -n +2 "shard-$k.csv" | wc -l; done | tr '\n' ' ')" = "6 6 6 6 6 5 5 " ] ||
    fail "7 shards of 40 seeds are not near-equal"
# More shards than seeds: the extra ones are empty and still merge.
for k in 0 1 2 3 4; do rm -f "tiny-$k.csv"; "$SIM" --survey 7-9 --ticks 150 --shard "$k/5" --out "tiny-$k.csv" 2>/dev/null; done
sim --merge tiny-0.csv tiny-1.csv tiny-2.csv tiny-3.csv tiny-4.csv --survey 7-9
{ [ "$status" -eq 0 ] && cmp -s out <(sed -n '1p;9,11p' reference.csv); } || fail "merge with empty shards: $(cat err)"

head -c -9 shard-5.csv >torn-5.csv
# Files that are no shard, and lines that no run can give.
: >empty.csv
head -c 12 shard-0.csv >half-header.csv
awk -F, -v OFS=, 'NR == 3 { $6 += 1 } 1' shard-1.csv >more-cells.csv
awk -F, -v OFS=, 'NR == 4 { $4 = -5 } 1' shard-1.csv >negative-run.csv
awk -F, -v OFS=, 'NR == 2 { $7 = 202 } 1' shard-1.csv >too-wide.csv
awk -F, -v OFS=, 'NR == 2 { $4 = 2147483648 } 1' shard-1.csv >run-too-large.csv
{ head -1 shard-0.csv; echo 1,100,99999999999,-5,7,4294967296000,0,999999,ffffffffffffffff,1,1,1,1; } >absurd.csv
rm -f no-writer.fifo && mkfifo no-writer.fifo
sim --survey 0-39 --ticks 200 --shard 5/7 --out ticks200-5.csv
merge_cases=(
    "shard-0.csv shard-1.csv shard-3.csv shard-4.csv shard-5.csv shard-6.csv|seeds 12-17 are missing"
    "shard-0.csv shard-1.csv shard-2.csv shard-3.csv shard-4.csv shard-5.csv|seeds 35-39 are missing"
    "shard-1.csv shard-2.csv shard-3.csv shard-4.csv shard-5.csv shard-6.csv|seeds 0-5 are missing"
    "shard-0.csv shard-1.csv shard-2.csv shard-2.csv shard-3.csv shard-4.csv shard-5.csv shard-6.csv|seeds 12-17 are given twice (shard-2.csv)"
    "fresh.csv shard-3.csv|seeds 18-23 are in more than one file (fresh.csv and shard-3.csv)"
    "shard-0.csv shard-1.csv shard-2.csv shard-3.csv shard-4.csv torn-5.csv shard-6.csv|torn-5.csv ends in a torn line"
    "shard-0.csv shard-1.csv shard-2.csv shard-3.csv shard-4.csv ticks200-5.csv shard-6.csv|ticks200-5.csv holds runs of 200 ticks, not 150"
    "shard-0.csv no-such.csv|cannot read no-such.csv: No such file or directory"
    "shard-0.csv bad-gap.csv|bad-gap.csv: line 6: seed 5 follows seed 3"
    "bad-old-columns.csv|bad-old-columns.csv: line 1: the columns of an older fennowort-sim, without colours, symmetry, half and lz"
    "shard-0.csv bad-last-release.csv|bad-last-release.csv: line 1: the columns of an older fennowort-sim, without symmetry, half and lz"
    "shard-0.csv empty.csv|empty.csv is empty: not a survey shard"
    "shard-0.csv half-header.csv|half-header.csv holds only the start of a survey's header: not a shard"
    "shard-0.csv /dev/null|cannot read /dev/null: it is a character device, not a survey file"
    "shard-0.csv no-writer.fifo|no-writer.fifo is a pipe or FIFO that gave no bytes: not a survey shard"
    "shard-0.csv more-cells.csv|more-cells.csv: line 3: seed 7 cannot be: cells"
    "shard-0.csv negative-run.csv|negative-run.csv: line 4: seed 8 cannot be: run -5 is not the ticks left"
    "shard-0.csv too-wide.csv|too-wide.csv: line 2: seed 6 cannot be: a colony's box is 1 to 201 squares each way, not 202 x"
    "shard-0.csv run-too-large.csv|run-too-large.csv: line 2: not a survey line"
    "absurd.csv|absurd.csv: line 2: seed 1 cannot be: cells 4294967296000 is not births + 1 (7 + 1)"
)
for case in "${merge_cases[@]}"; do
    read -ra files <<<"${case%%|*}"
    rm -f merged.csv
    sim --merge "${files[@]}" --survey 0-39 --out merged.csv
    { [ "$status" -eq 1 ] && grep -qF "${case#*|}" err && [ ! -e merged.csv ]; } ||
        fail "merge of ${files[*]}: status $status, wanted '${case#*|}', got: $(cat err)"
done
for case in "3-39|the files hold seeds before 3 (from 0)" "0-30|the files hold seeds after 30 (up to 39)"; do
    sim --merge fresh.csv --survey "${case%%|*}"
    { [ "$status" -eq 1 ] && grep -qF "${case#*|}" err && [ ! -s out ]; } ||
        fail "merge of seeds 0-39 as --survey ${case%%|*}: status $status, $(cat err)"
done
sim --merge shard-0.csv --survey 0-5 --out reference.csv
{ [ "$status" -eq 1 ] && grep -q exists err; } || fail "merge over an existing file: $status $(cat err)"

# --- Started with standard input, output or error closed: the files get
# their own descriptors, and the console's lines go nowhere.
closed_cases=(
    "2>&-|--survey 0-39 --ticks 150 --out closed.csv"
    ">&- 2>&-|--survey 0-39 --ticks 150 --threads 3 --out closed.csv"
    "<&- >&- 2>&-|--survey 0-39 --ticks 150 --out closed.csv"
    "2>&-|--merge shard-0.csv shard-1.csv shard-2.csv shard-3.csv shard-4.csv shard-5.csv shard-6.csv --out closed.csv"
)
for case in "${closed_cases[@]}"; do
    rm -f closed.csv
    bash -c "exec \"\$0\" ${case#*|} ${case%%|*}" "$SIM"
    status=$?
    { [ "$status" -eq 0 ] && cmp -s closed.csv reference.csv; } || fail "'${case#*|}' with ${case%%|*}: status $status, $(show closed.csv)"
done

# --- Output meant for a standard output that was closed, or that is full,
# is an error like any failed write: one line and status 1.
unwritten_cases=(
    ">&-|--survey 0-3 --ticks 10|Bad file descriptor"
    ">&-|--merge shard-0.csv shard-1.csv shard-2.csv shard-3.csv shard-4.csv shard-5.csv shard-6.csv|Bad file descriptor"
    ">&-|--seed 1129 --ticks 100 --dump|Bad file descriptor"
    ">/dev/full|--seed 1129 --ticks 100 --dump|No space left on device"
    ">/dev/full|--seed 1 --ticks 10|No space left on device"
    ">&-|--version|Bad file descriptor"
)
for case in "${unwritten_cases[@]}"; do
    IFS='|' read -r redirect args why <<<"$case"
    bash -c "exec \"\$0\" $args $redirect" "$SIM" 2>err
    status=$?
    { [ "$status" -eq 1 ] && [ "$(cat err)" = "fennowort-sim: cannot write standard output: $why" ]; } ||
        fail "'$args' with $redirect: status $status, $(cat err)"
done

# --- Pipes, FIFOs and standard input as --merge inputs are read once; a
# FIFO that nothing writes to is refused above, not waited for.
rm -f writer.fifo && mkfifo writer.fifo
cat shard-6.csv >writer.fifo 2>/dev/null &
writer=$!
five="shard-1.csv shard-2.csv shard-3.csv shard-4.csv shard-5.csv"
pipe_cases=(
    "<(cat shard-0.csv) $five <(cat shard-6.csv)"
    "shard-0.csv $five /dev/stdin <shard-6.csv"
    "shard-0.csv $five /dev/stdin < <(cat shard-6.csv)"
    "shard-0.csv $five writer.fifo"
)
for case in "${pipe_cases[@]}"; do
    for out in "" "--out piped.csv"; do
        rm -f piped.csv
        eval "sim --merge $case $out"
        result=$([ -n "$out" ] && echo piped.csv || echo out)
        { [ "$status" -eq 0 ] && cmp -s "$result" reference.csv; } || fail "merge of $case $out: status $status, $(cat err)"
        [ "$case" != "shard-0.csv $five writer.fifo" ] || break
    done
done
kill "$writer" 2>/dev/null
wait "$writer" 2>/dev/null
# --resume reads its file and then adds to it, which these cannot take.
for target in "no-writer.fifo|a pipe or FIFO" "/dev/null|a character device"; do
    sim --survey 0-39 --ticks 150 --out "${target%%|*}" --resume
    { [ "$status" -eq 1 ] && [ "$(cat err)" = "fennowort-sim: cannot resume ${target%%|*}: it is ${target#*|}, and --resume reads a survey file, then adds to it" ]; } ||
        fail "--resume onto ${target%%|*}: status $status, $(cat err)"
done

# --- Threads that cannot be made: one line, status 1, no seed run, a file
# that --resume finishes. (AddressSanitizer cannot run under a memory limit.)
if ! grep -qa __asan_init "$SIM"; then
    "$SIM" --survey 0-2999 --ticks 10 >threads-reference.csv 2>/dev/null
    rm -f threads.csv
    for resume in "" "--resume"; do
        # shellcheck disable=SC2086 # $resume is one word or none
        (ulimit -v 1000000 && exec "$SIM" --survey 0-2999 --ticks 10 --threads 4096 --out threads.csv $resume) 2>err
        status=$?
        { [ "$status" -eq 1 ] && [ "$(wc -l <err)" -eq 1 ] &&
            grep -Eq '^fennowort-sim: cannot start thread [0-9]+ of [0-9]+: Resource temporarily unavailable; give fewer --threads \(threads.csv holds whole lines up to no seed yet; --resume finishes it\)$' err; } ||
            fail "4096 threads in 1 GB $resume: status $status, $(cat err)"
        [ "$(cat threads.csv)" = "$(head -1 reference.csv)" ] || fail "a seed ran though a thread could not be made"
    done
    sim --survey 0-2999 --ticks 10 --threads 3 --out threads.csv --resume
    { [ "$status" -eq 0 ] && cmp -s threads.csv threads-reference.csv; } || fail "resume after the threads failed: $(cat err)"

    # Running out of memory part way (seed 88 grows past 24,000 cells): one
    # line and status 1, whole lines that --resume finishes, at whatever
    # limit it happens.
    "$SIM" --survey 80-99 --ticks 400 >memory-reference.csv 2>/dev/null
    ran_out=0
    for limit in $(seq 10000 2000 48000); do
        rm -f memory.csv
        (ulimit -v "$limit" && exec "$SIM" --survey 80-99 --ticks 400 --threads 1 --out memory.csv) 2>err
        status=$?
        # On one thread the seeds run on the main one: no stack is made for another.
        if [ "$status" -ne 0 ]; then
            { [ "$status" -eq 1 ] && [ "$(wc -l <err)" -eq 1 ] &&
                grep -Eq '^fennowort-sim: (out of memory|cannot start thread [0-9]+ of [0-9]+: .*)$' err; } ||
                fail "a survey in $limit kB: status $status, $(cat err)"
            grep -q 'out of memory' err && ran_out=$((ran_out + 1))
        fi
        whole_lines memory.csv || fail "out of memory in $limit kB left a torn line: $(show memory.csv)"
        sim --survey 80-99 --ticks 400 --out memory.csv --resume
        cmp -s memory.csv memory-reference.csv || fail "resume after $limit kB: $(cat err)"
    done
    [ "$ran_out" -gt 0 ] || fail "no survey ran out of memory in 10 to 48 MB"
fi

# --- A merge that stops removes its temporary file and says why: a signal
# (a second one too), a full disk (the file size limit stands in for it).
"$SIM" --survey 0-299999 --ticks 0 --out big.csv 2>/dev/null
# The merge's own output file (its temporary file, named or not) is open in
# process $1; what is left of it afterwards.
writing() { find "/proc/$1/fd" -lname "$PWD/*" ! -lname "$PWD/big.csv" ! -lname "$PWD/err" 2>/dev/null | grep -q .; }
leftovers() { ls -A | grep 'big-merged'; }
for signals in INT TERM "TERM TERM"; do
    rm -f big-merged.csv
    "$SIM" --merge big.csv --out big-merged.csv 2>err &
    pid=$!
    for _ in $(seq 5000); do
        { writing "$pid" || [ -e big-merged.csv ]; } && break
        sleep 0.002
    done
    # Held still while the first signal comes, so that it comes mid-merge.
    kill -STOP "$pid"
    read -ra list <<<"$signals"
    kill -"${list[0]}" "$pid"
    kill -CONT "$pid"
    [ "${#list[@]}" -eq 1 ] || kill -"${list[1]}" "$pid" 2>/dev/null
    wait "$pid"
    status=$?
    [ ! -e big-merged.csv ] || fail "the merge finished before SIG${list[0]} came"
    { [ "$status" -eq "$(($(kill -l "${list[0]}") + 128))" ] &&
        [ "$(cat err)" = "fennowort-sim: stopped by SIG${list[0]}; nothing was merged" ]; } ||
        fail "a merge given SIG$signals: status $status, $(cat err)"
    [ -z "$(leftovers)" ] || fail "a merge given SIG$signals left $(leftovers)"
done
rm -f big-merged.csv
(ulimit -f 2048 && trap '' XFSZ && exec "$SIM" --merge big.csv --out big-merged.csv) 2>err
status=$?
{ [ "$status" -eq 1 ] && [ "$(cat err)" = "fennowort-sim: cannot write big-merged.csv: File too large; nothing was merged" ]; } ||
    fail "a merge onto a full disk: status $status, $(cat err)"
[ -z "$(leftovers)" ] || fail "a merge onto a full disk left $(leftovers)"

# --- The first signal is answered at once, even while one seed runs for
# ever; a second one ends it, leaving the file whole.
rm -f endless.csv
"$SIM" --survey 0-0 --ticks 18446744073709551615 --out endless.csv 2>err &
pid=$!
# The seed is running once the process has used a second of CPU time (all
# else it does before the seed takes milliseconds): a signal before that
# would stop the survey before its seed starts.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
for _ in $(seq 3000); do [ "$(cpu_ticks "$pid")" -ge "$(getconf CLK_TCK)" ] && break; sleep 0.01; done
[ "$(cpu_ticks "$pid")" -ge "$(getconf CLK_TCK)" ] || fail "the endless seed did not start"
kill -TERM "$pid"
for _ in $(seq 1000); do grep -q 'second signal' err && break; sleep 0.01; done
{ [ "$(cat err)" = "fennowort-sim: SIGTERM: the running seeds are finishing; a second signal stops at once" ] &&
    kill -0 "$pid" 2>/dev/null; } || fail "the first SIGTERM during an endless seed: $(cat err)"
kill -TERM "$pid"
wait "$pid"
status=$?
{ [ "$status" -eq 143 ] && [ "$(cat endless.csv)" = "$(head -1 reference.csv)" ]; } ||
    fail "the second SIGTERM: status $status, $(show endless.csv)"

finish "all survey command-line checks passed"
