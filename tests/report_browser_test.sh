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

# axe-core, the accessibility audit, from npm into the build folder once.
AXE_DIR=$(dirname "$SCREENSHOT")/axe-core
AXE=$AXE_DIR/node_modules/axe-core/axe.min.js
if [ ! -s "$AXE" ]; then
    # npm only when it is missing: a node from elsewhere brings its own.
    if [ ! -x /usr/bin/npm ] && [ "$(id -u)" -eq 0 ]; then need_packages npm >&2 || true; fi
    [ -x /usr/bin/npm ] || { echo "skipped: no npm to install axe-core with (Debian: apt-get install npm)"; exit 77; }
    mkdir -p "$AXE_DIR" && timeout 300 /usr/bin/npm install --prefix "$AXE_DIR" --no-audit --no-fund axe-core@4.14 >&2 ||
        { echo "skipped: npm could not install axe-core into $AXE_DIR"; exit 77; }
fi

# Seeds 753 and 929 end with the same colony.
rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK" || exit 1
"$SIM" --survey 740-939 --ticks 200 --out survey.csv --report report 2>err || { cat err; exit 1; }
timeout 300 /usr/bin/python3 "$HERE/report_browser_test.py" "$SIM" survey.csv report "$SCREENSHOT" "$AXE"
