#!/usr/bin/env bash
# fennowort-sim --report end to end: the page and pictures it writes from a
# survey, from shards, after --survey and after --merge; an earlier report
# replaced whole; and every bad input refused with nothing written.
#   report_cli_test.sh <path to fennowort-sim> <scratch folder>
# shellcheck source=tests/cli_test_common.sh
. "$(dirname "$0")/cli_test_common.sh"

# The names in the scratch folder, hidden ones too: a refused report leaves
# them as they were.
listing() { find . -mindepth 1 -maxdepth 2 ! -name out ! -name err | sort; }

# Bad arguments are in the parser's test (tests/runner_options_test.cpp).

# --- A survey and its report.
sim --survey 0-59 --ticks 150 --threads 3 --out survey.csv --report page
{ [ "$status" -eq 0 ] && [ -s page/index.html ]; } || fail "--survey --report: status $status, $(cat err)"
grep -q '^report of 60 seeds in page/index.html$' err || fail "no closing line: $(cat err)"
pictures=$(grep -o 'src="seed-[0-9]*\.png"' page/index.html | sort -u | wc -l)
{ [ "$pictures" -eq "$(find page -name 'seed-*.png' | wc -l)" ] && [ "$pictures" -gt 12 ]; } ||
    fail "the page shows $pictures pictures, the folder holds $(ls page)"
grep -q "$(sha256sum survey.csv | cut -c1-64)" page/index.html || fail "the page lacks the file's SHA-256"
grep -qF 'fennowort-sim --survey 0-59 --ticks 150 --out survey.csv' page/index.html || fail "no command to survey again"
# No network: nothing that a browser would fetch from elsewhere.
grep -qiE '(src|href)="(https?:)?//|@import|url\(' page/index.html && fail "the page refers to something outside it"

# The largest seeds of the CSV, in order, are the first gallery's cards.
want=$(tail -n +2 survey.csv | sort -t, -k6,6nr -k1,1n | head -12 | cut -d, -f1 | tr '\n' ' ')
got=$(grep -o 'id="largest-[0-9]*"' page/index.html | grep -o '[0-9]*' | tr '\n' ' ')
[ "$want" = "$got" ] || fail "largest gallery: CSV's top '$want', page '$got'"

# A card's picture is the one its command writes, byte for byte, and its
# summary line the one the command prints.
command=$(grep -o '<pre class="command png">[^<]*' page/index.html | head -1 | sed 's/^<pre class="command png">//')
seed=${command#fennowort-sim --seed }
seed=${seed%% *}
read -ra words <<<"${command#fennowort-sim }"
"$SIM" "${words[@]}" >summary || fail "the card's command failed: $command"
cmp -s "seed-$seed.png" "page/seed-$seed.png" || fail "picture of seed $seed differs from '$command'"
# The picture names that command, its seed and the hash of the card's state.
texts=$(/usr/bin/python3 "$(dirname "$0")/png_chunks.py" texts "page/seed-$seed.png")
hash=$(grep -o '<code class="hash">[0-9a-f]*' page/index.html | head -1 | sed 's/.*>//')
for line in "Command=$command" "Seed=$seed" "State hash=$hash"; do
    grep -qxF "$line" <<<"$texts" || fail "picture of seed $seed should say '$line': $texts"
done
grep -qF "<pre class=\"summary\">$(cat summary)</pre>" page/index.html || fail "seed $seed's summary $(cat summary) not on its card"

# --- Made again from shards with fewer cards: the earlier report is
# replaced whole and nothing is left beside it.
for k in 0 1 2; do "$SIM" --survey 0-59 --ticks 150 --shard "$k/3" --out "shard-$k.csv" 2>/dev/null; done
sim --report page shard-2.csv shard-0.csv shard-1.csv --top 3 --threads 2
[ "$status" -eq 0 ] || fail "report from shards: status $status, $(cat err)"
# Seven galleries of three cards: at most 21 pictures, each one the page shows.
shown=$(grep -o 'src="seed-[0-9]*\.png"' page/index.html | sort -u | wc -l)
{ [ "$(find page -name 'seed-*.png' | wc -l)" -eq "$shown" ] && [ "$shown" -le 21 ]; } ||
    fail "pictures of the earlier report stayed: $(ls page)"
[ -z "$(find . -maxdepth 1 -name '.page*')" ] || fail "a folder was left beside the report: $(ls -a)"
got=$(grep -o 'id="largest-[0-9]*"' page/index.html | grep -o '[0-9]*' | tr '\n' ' ')
[ "$got" = "$(cut -d' ' -f1-3 <<<"$want") " ] || fail "report from shards: largest '$got'"

# --- --merge --report; an empty folder is taken; missing folders are made.
mkdir empty
sim --merge shard-0.csv shard-1.csv shard-2.csv --out merged.csv --report empty --top 2
{ [ "$status" -eq 0 ] && [ -s empty/index.html ] && cmp -s merged.csv survey.csv; } ||
    fail "--merge --report: status $status, $(cat err)"
sim --report deep/er/page survey.csv --top 1
{ [ "$status" -eq 0 ] && [ -s deep/er/page/index.html ]; } || fail "report into missing folders: $(cat err)"

# --- Bad input: one line naming the problem, status 1, nothing written.
head -c -9 survey.csv >torn.csv
sed '1s/,colours,symmetry,half,lz$//; 2,$s/\(,[0-9]*\)\{4\}$//' survey.csv >old.csv
sed '1s/,symmetry,half,lz$//; 2,$s/\(,[0-9]*\)\{3\}$//' survey.csv >last-release.csv
mkdir mine && echo "my notes" >mine/notes.txt
echo "<p>mine</p>" >mine/index.html
touch plain-file
cp -r page page.before
bad_cases=(
    "fresh|no-such.csv|cannot read no-such.csv: No such file or directory"
    "fresh|shard-0.csv shard-2.csv|seeds 20-39 are missing"
    "fresh|shard-0.csv shard-0.csv shard-1.csv shard-2.csv|seeds 0-19 are given twice (shard-0.csv)"
    "fresh|torn.csv|torn.csv ends in a torn line"
    "fresh|old.csv|old.csv: line 1: the columns of an older fennowort-sim, without colours, symmetry, half and lz"
    "fresh|last-release.csv|last-release.csv: line 1: the columns of an older fennowort-sim, without symmetry, half and lz"
    "mine|survey.csv|mine holds index.html, which is not part of a report"
    "plain-file|survey.csv|plain-file is not a folder"
    "page|survey.csv --ticks 151|holds runs of 150 ticks, not 151"
)
for case in "${bad_cases[@]}"; do
    IFS='|' read -r dir files wanted <<<"$case"
    read -ra names <<<"$files"
    before=$(listing; cat mine/* page/index.html)
    sim --report "$dir" "${names[@]}"
    { [ "$status" -eq 1 ] && grep -qF "$wanted" err && [ ! -s out ]; } ||
        fail "report of $files into $dir: status $status, wanted '$wanted', got: $(cat err)"
    [ "$before" = "$(listing; cat mine/* page/index.html)" ] || fail "report of $files into $dir changed files"
done
[ ! -e fresh ] || fail "a refused report made its folder"

# --- SIGINT while the gallery seeds run: status 130, the earlier report as
# it was, nothing left beside it. The report is held still (SIGSTOP) once the
# first gallery picture is there, so the signal comes with the other seeds
# still to run.
"$SIM" --survey 0-299 --ticks 300 --out long.csv 2>/dev/null
"$SIM" --report page long.csv --threads 1 >out 2>err &
pid=$!
for _ in $(seq 3000); do
    compgen -G '.page.new-*/seed-*.png' >/dev/null && break
    sleep 0.005
done
kill -STOP "$pid"
kill -INT "$pid"
kill -CONT "$pid"
wait "$pid"
status=$?
{ [ "$status" -eq 130 ] && grep -q "stopped by a signal; no report was written" err; } ||
    fail "report stopped by SIGINT: status $status, $(cat err)"
[ -z "$(find . -maxdepth 1 -name '.page*')" ] || fail "a stopped report left a folder: $(ls -a)"
diff -r page page.before >/dev/null || fail "a stopped report changed the earlier one"

# Waits (15 s at most) until the report under way has made its building
# folder; a report that never makes one is a failure.
wait_for_building_folder() {
    for _ in $(seq 3000); do
        compgen -G '.endless.new-*' >/dev/null && return 0
        sleep 0.005
    done
    fail "the report never made its building folder"
}

# --- A gallery seed whose re-run is endless (the CSV says 10^9 ticks): the
# first SIGINT stops it between two ticks, at once.
"$SIM" --survey 1129 --ticks 10 --out endless.csv 2>/dev/null
sed -i '2s/^1129,10,\([0-9]*\),[0-9]*,/1129,1000000000,\1,999999997,/' endless.csv
"$SIM" --report endless endless.csv >out 2>err &
pid=$!
wait_for_building_folder
# The folder is made before the report catches SIGINT: the signal waits for
# the handler (SigCgt's bit for signal 2) to be in place.
catches_sigint() { (( 0x$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0) & 2 )); }
for _ in $(seq 2000); do catches_sigint "$pid" && break; sleep 0.005; done
catches_sigint "$pid" || fail "the report never caught SIGINT"
kill -INT "$pid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { fail "a report still re-ran its seed 5 s after SIGINT"; kill -KILL "$pid"; }
wait "$pid"
status=$?
{ [ "$status" -eq 130 ] && grep -q "stopped by a signal; no report was written" err; } ||
    fail "an endless re-run stopped by SIGINT: status $status, $(cat err)"
[ -z "$(find . -maxdepth 1 -name '.endless*')" ] || fail "a stopped report left a folder: $(ls -a)"

# --- Killed outright (SIGKILL), a report leaves its building folder; the
# next report to that folder removes it.
"$SIM" --report endless endless.csv >out 2>err &
pid=$!
wait_for_building_folder
kill -KILL "$pid"
wait "$pid"
[ -n "$(find . -maxdepth 1 -name '.endless.new-*')" ] || fail "no building folder to clean after a SIGKILL"
sim --report endless survey.csv --top 1
[ "$status" -eq 0 ] || fail "a report after a killed one: status $status, $(cat err)"
[ -z "$(find . -maxdepth 1 -name '.endless*')" ] || fail "what a killed report left stayed: $(ls -a)"

# --- Threads that cannot be made (in a small address space): status 1, one
# line, nothing made. (AddressSanitizer cannot run under a memory limit.)
if ! grep -qa __asan_init "$SIM"; then
    (ulimit -v 60000 && exec "$SIM" --report no-threads survey.csv --threads 64) >out 2>err
    status=$?
    { [ "$status" -eq 1 ] &&
        grep -Eq '^fennowort-sim: (cannot start thread [0-9]* of [0-9]*: .*; no report was written|out of memory)$' err &&
        [ "$(grep -vc 'browser page' err)" -eq 1 ]; } || fail "threads that cannot be made: status $status, $(cat err)"
    [ -z "$(find . -maxdepth 1 -name '*no-threads*')" ] || fail "a report without threads left $(ls -a)"
fi

# --- "This page again" on the page rebuilds it as it is (all but the time it
# was made): --ticks and --top kept, file names after "--", even one that
# starts with a dash; and "." is a folder like any other, empty or not.
cp survey.csv ./-dashed.csv
mkdir here
cd here || exit 1
"$SIM" --report . --ticks 150 --top 4 -- ../-dashed.csv >../out 2>../err
status=$?
cd .. || exit 1
{ [ "$status" -eq 0 ] && [ -s here/index.html ] && [ -z "$(find . -maxdepth 1 -name '.here*')" ]; } ||
    fail "--report . in an empty folder: status $status, $(cat err)"
again=$(grep -o '<pre class="command report">[^<]*' here/index.html | sed 's/^<pre class="command report">//')
[ "$again" = "fennowort-sim --report . --ticks 150 --top 4 -- ../-dashed.csv" ] || fail "this page again: '$again'"
cp here/index.html first.html
cd here || exit 1
read -ra words <<<"${again#fennowort-sim }"
"$SIM" "${words[@]}" >../out 2>../err
status=$?
cd .. || exit 1
[ "$status" -eq 0 ] || fail "this page's own command: status $status, $(cat err)"
made() { sed 's/<td>[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [^<]*<\/td>/<td>MADE<\/td>/' "$1"; }
[ "$(made first.html)" = "$(made here/index.html)" ] || fail "this page's own command made another page"

finish "all report command-line checks passed"
