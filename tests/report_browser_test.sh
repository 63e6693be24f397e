#!/usr/bin/env bash
# The report of a small real survey in Debian's chromium, driven by its
# chromedriver through python3-selenium (tests/report_browser_test.py). As
# root, the packages come through scripts/packages.sh; without them the test
# is skipped (status 77) with one line saying why.
#   report_browser_test.sh <path to fennowort-sim> <scratch folder> <screenshot>
set -uo pipefail
SIM=$1
WORK=$2
SCREENSHOT=$3
HERE=$(cd "$(dirname "$0")" && pwd)

if [ "$(id -u)" -eq 0 ]; then
    # shellcheck source=scripts/packages.sh
    . "$HERE/../scripts/packages.sh"
    need_packages "${BROWSER_TEST_PACKAGES[@]}" >&2 || true
fi
for program in /usr/bin/chromium /usr/bin/chromedriver /usr/bin/python3; do
    [ -x "$program" ] || { echo "skipped: no $program (Debian: apt-get install chromium chromium-driver python3-selenium)"; exit 77; }
done
/usr/bin/python3 -c 'import selenium' 2>/dev/null ||
    { echo "skipped: /usr/bin/python3 has no selenium (Debian: apt-get install python3-selenium)"; exit 77; }

rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK" || exit 1
"$SIM" --survey 0-199 --ticks 200 --out survey.csv --report report 2>err || { cat err; exit 1; }
timeout 300 /usr/bin/python3 "$HERE/report_browser_test.py" "$SIM" survey.csv report "$SCREENSHOT"
