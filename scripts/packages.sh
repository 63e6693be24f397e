# shellcheck shell=bash
# Sourced by the other scripts: installs the Debian packages a step needs.
#
#   need_packages cmake g++ ...
#
# Installs the missing ones with apt-get when run as root; otherwise names
# them on one line with the apt-get line to run, and stops.
# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The packages of the list that are not installed, one a line.
missing_packages() {
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            echo "$package"
        fi
    done
}

# What to tell a user who is not root about missing packages: one line.
install_advice() {
    echo "missing Debian packages $*; install them, then run this again: sudo apt-get update && sudo apt-get install -y $*"
}

need_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    [ "$(id -u)" -eq 0 ] || die "$(install_advice "${missing[@]}")"
    echo "Installing ${missing[*]}" >&2
    apt-get update -qq
    # Waits for another apt-get or dpkg on the machine to finish.
    DEBIAN_FRONTEND=noninteractive apt-get install -o DPkg::Lock::Timeout=300 -y -qq --no-install-recommends \
        "${missing[@]}"
}

# The first file or folder in PATH (a folder to build in) that this user
# cannot write to, or, when PATH does not exist yet, the folder that would
# hold it if that one cannot be written to; nothing when all can be.
unwritable_path() { # PATH
    local probe=$1
    while [ ! -e "$probe" ]; do probe=$(dirname "$probe"); done
    if [ ! -e "$1" ]; then
        [ -w "$probe" ] || echo "$probe"
        return 0
    fi
    find "$1" ! -writable -print -quit 2>/dev/null
}

# What building the programs needs.
BUILD_PACKAGES=(cmake make g++ freeglut3-dev libgl-dev libx11-dev libpng-dev)
# The window names itself to the desktop through GLX's current window.
BUILD_PACKAGES+=(libglx-dev)
# The state hash (xxHash), found through pkg-config.
BUILD_PACKAGES+=(libxxhash-dev pkgconf)
# The machine code of the eight-lane turns, made at run time (header-only).
BUILD_PACKAGES+=(libxbyak-dev)
# The SHA-256 of the files a survey's report reads (fennowort-sim --report).
BUILD_PACKAGES+=(nettle-dev)
# The runner's pictures are compressed by libdeflate.
BUILD_PACKAGES+=(libdeflate-dev)
# What building and running the tests and benchmarks needs besides.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev)
# The scripts are checked with shellcheck.
TEST_PACKAGES+=(shellcheck)
# The window program's end-to-end test: an X server, Mesa's software GL, and XTest
# for its input.
TEST_PACKAGES+=(xvfb libgl1-mesa-dri libx11-dev libxtst-dev)
# The fuzz targets (clang; its libFuzzer runtime is clang_runtime_package's),
# the memcheck test, and GNU time for the soak's peak memory.
TEST_PACKAGES+=(clang valgrind time)
# The tick's paths on an emulated processor without AVX-512.
TEST_PACKAGES+=(qemu-user)
# The survey run in shards by GNU parallel, and by Slurm on a one-machine
# cluster that the test starts (munge authenticates its daemons).
TEST_PACKAGES+=(parallel slurm-wlm munge)
# ffmpeg and ffprobe: the runner's films (--film runs ffmpeg) and the tests that
# make and probe them.
TEST_PACKAGES+=(ffmpeg)
# The report page's test in a real browser: Debian's chromium, its driver (of
# the same version) and Selenium for Debian's python3.
BROWSER_TEST_PACKAGES=(chromium chromium-driver python3-selenium)
TEST_PACKAGES+=("${BROWSER_TEST_PACKAGES[@]}")
# The browser page: the core in WebAssembly (emscripten, which brings node),
# and PIL to read fennowort-sim's pictures in its browser test.
TEST_PACKAGES+=(emscripten python3-pil)
# The Python module (pybind11, Python's headers, numpy to run it) and its
# tests (pytest), built by the release build and packaged by the package test.
TEST_PACKAGES+=(pybind11-dev python3-dev python3-numpy python3-pytest)
# What scripts/package-test.sh checks the install and the Debian package with.
# shellcheck disable=SC2034 # used by the scripts that source this file
PACKAGE_TEST_PACKAGES=(desktop-file-utils appstream mandoc man-db lintian dpkg-dev file gzip)
# The packages built again by Debian's own tools, from debian/.
PACKAGE_TEST_PACKAGES+=(debhelper dh-python)

# The 32-bit build (the m32 preset): g++'s 32-bit libraries and the i386
# builds of the libraries the core, the runner and their tests link.
# shellcheck disable=SC2034 # used by the scripts that source this file
M32_PACKAGES=(g++-multilib libpng-dev:i386 zlib1g-dev:i386 libdeflate-dev:i386 nettle-dev:i386 libxxhash-dev:i386
    libgtest-dev:i386)

# need_i386_packages PACKAGE...: need_packages, once dpkg takes i386 packages
# (as root it is told to; apt-get update then reads their lists).
need_i386_packages() {
    if ! dpkg --print-foreign-architectures | grep -qx i386 && [ "$(id -u)" -eq 0 ] &&
        [ -n "$(missing_packages "$@")" ]; then
        dpkg --add-architecture i386
    fi
    need_packages "$@"
}

# The package of libFuzzer's runtime for the installed clang: Debian ships it
# as libclang-rt-N-dev from clang 14 on, inside libclang-common-N-dev before.
clang_runtime_package() {
    local major
    major=$(clang --version | sed -n 's/^.*clang version \([0-9][0-9]*\).*$/\1/p' | head -n 1)
    if [ -z "$major" ]; then
        echo "clang_runtime_package: cannot read the version of clang" >&2
        return 1
    fi
    if [ "$major" -ge 14 ]; then echo "libclang-rt-$major-dev"; else echo "libclang-common-$major-dev"; fi
}

# Parallel jobs for builds and tests: FENNOWORT_JOBS, or one per CPU this
# process may use (nproc counts the affinity mask, as fennowort-sim does).
build_jobs() { echo "${FENNOWORT_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }
