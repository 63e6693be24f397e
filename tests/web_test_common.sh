# shellcheck shell=bash
# Sourced by the browser page's tests: the page must have been built by the
# web preset (cmake --preset web && cmake --build --preset web).

# need_page PAGE_DIR: skips the test (77) when the page is not built, or
# fails it on CI, where scripts/test.sh builds the page first.
need_page() {
    [ -f "$1/fennowort.js" ] && [ -f "$1/index.html" ] && return 0
    skip_or_fail "no page in $1 (build it with cmake --preset web && cmake --build --preset web)"
}

# skip_or_fail WHY: ends the test, skipped (77) or, on CI, failed.
skip_or_fail() {
    if [ "${CI:-}" = true ]; then
        echo "FAIL: $1"
        exit 1
    fi
    echo "skipped: $1"
    exit 77
}
