# Sourced by the other scripts: installs the Debian packages a step needs.
#
#   need_packages cmake g++ ...
#
# Installs the missing ones with apt-get when run as root; otherwise prints the
# exact apt-get line to run and stops.
need_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them as root, then run this again:" >&2
        echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]}" >&2
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building the programs needs.
BUILD_PACKAGES=(cmake make g++ freeglut3-dev libgl-dev)
# The survey's state hash (fennowort-sim --survey).
BUILD_PACKAGES+=(libxxhash-dev)
# What building and running the tests and benchmarks needs besides.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev)
# The window program's end-to-end test: an X server, Mesa's software GL, and XTest
# for its input.
TEST_PACKAGES+=(xvfb libgl1-mesa-dri libx11-dev libxtst-dev)
# The fuzz targets (clang and its libFuzzer runtime), the memcheck test, and
# GNU time for the soak's peak memory.
TEST_PACKAGES+=(clang libclang-rt-14-dev valgrind time)
# The survey run in shards by GNU parallel, and by Slurm on a one-machine
# cluster that the test starts (munge authenticates its daemons).
TEST_PACKAGES+=(parallel slurm-wlm munge)

build_jobs() { nproc 2>/dev/null || echo 2; }
