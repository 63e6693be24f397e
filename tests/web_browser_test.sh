#!/usr/bin/env bash
# The browser page in Debian's chromium, driven by its chromedriver through
# python3-selenium (tests/web_browser_test.py), with axe-core's audit, which
# npm installs into the build folder once. As root, the packages come through
# scripts/packages.sh; without them, or without the page (the web preset not
# built), the test is skipped (status 77), except on CI, where that fails it.
#   web_browser_test.sh <path to fennowort-sim> <page folder> <scratch folder> <screenshot>
set -uo pipefail
SIM=$1
PAGE=$2
WORK=$3
SCREENSHOT=$4
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/web_test_common.sh
. "$HERE/web_test_common.sh"
need_page "$PAGE"

if [ "$(id -u)" -eq 0 ]; then
    # shellcheck source=scripts/packages.sh
    . "$HERE/../scripts/packages.sh"
    need_packages "${BROWSER_TEST_PACKAGES[@]}" python3-pil >&2 || true
    # npm comes with some builds of node; Debian's is a package of its own.
    command -v npm >/dev/null || need_packages npm >&2 || true
fi
for program in /usr/bin/chromium /usr/bin/chromedriver /usr/bin/python3 npm; do
    command -v "$program" >/dev/null ||
        skip_or_fail "no $program (Debian: apt-get install chromium chromium-driver python3-selenium python3-pil npm)"
done
/usr/bin/python3 -c 'import selenium, PIL' 2>/dev/null ||
    skip_or_fail "/usr/bin/python3 has no selenium or PIL (Debian: apt-get install python3-selenium python3-pil)"

# axe-core from npm, kept beside the scratch folder between runs.
AXE_DIR=$WORK-axe
AXE=$AXE_DIR/node_modules/axe-core/axe.min.js
if [ ! -f "$AXE" ]; then
    mkdir -p "$AXE_DIR" &&
        (cd "$AXE_DIR" && timeout 300 npm install --no-audit --no-fund --silent axe-core@4 >&2) ||
        skip_or_fail "npm could not install axe-core@4 into $AXE_DIR"
fi

rm -rf "$WORK" && mkdir -p "$WORK" || exit 1
timeout 500 /usr/bin/python3 "$HERE/web_browser_test.py" "$SIM" "$PAGE" "$AXE" "$WORK" "$SCREENSHOT"
