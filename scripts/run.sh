#!/usr/bin/env bash
# Builds the release programs in build/program and runs the window program.
#
#   scripts/run.sh [-display NAME] [GLUT OPTION...]
#
# Arguments go to the program (GLUT's own options). Before it builds, it checks
# what it can and names each problem on one line: an X display (DISPLAY, or
# -display), a build folder it can write to, and the Debian packages the build
# needs, which it installs with apt-get when run as root. The build is the one
# `cmake -S . -B build/program` makes (the program preset), so a build from the README's Install
# section is reused.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/packages.sh
. scripts/packages.sh
answer_help "$@"

problems=0
problem() {
    echo "$script: $*" >&2
    problems=$((problems + 1))
}

display_given=""
for arg; do [ "$arg" != -display ] || display_given=1; done
if [ -z "${DISPLAY:-}" ] && [ -z "$display_given" ]; then
    problem "fennowort opens a window and needs an X display, but DISPLAY is not set" \
        "($program_sim runs without one)"
fi
unwritable=$(unwritable_path "$PWD/build/program") || true
if [ -n "$unwritable" ]; then
    owner=$(stat -c %U "$unwritable")
    case $unwritable in
    "$PWD/build/program"*) problem "cannot write to $unwritable, which belongs to $owner" \
        "(remove $PWD/build/program as $owner, or run this as $owner)" ;;
    *) problem "cannot write to $unwritable, which belongs to $owner (run this as $owner, or in a copy of the tree)" ;;
    esac
fi
mapfile -t missing < <(missing_packages "${BUILD_PACKAGES[@]}")
if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" -ne 0 ]; then problem "$(install_advice "${missing[@]}")"; fi
[ "$problems" -eq 0 ] || exit 1

need_packages "${BUILD_PACKAGES[@]}"
cmake --preset program >/dev/null
cmake --build --preset program -j "$(build_jobs)"
exec build/program/view/fennowort "$@"
