#!/usr/bin/env bash
# Builds fennowort the way a user or a distribution does, and checks what it
# installs and packages:
# - a plain `cmake -S . -B build/plain` with the test libraries hidden from
#   CMake: a Release build of the programs alone; asked for the tests, the
#   same configure stops and names the Debian package;
# - a project that adds this one with add_subdirectory builds and installs
#   none of fennowort's tests, programs' files or rules;
# - `cmake --install` into a DESTDIR, under two prefixes; the desktop entry,
#   the metainfo, the man pages and the bash completion are validated;
# - the Debian packages (the programs', the Python module's): their fields,
#   their files and lintian (no error);
# - as root on CI (or with FENNOWORT_INSTALL_PACKAGE=1): apt-get installs the
#   packages, the programs run from PATH, Debian's python3 imports the module,
#   and removing them leaves the system's package list and files as they were.
# Run by scripts/test.sh, after scripts/packages.sh has installed what it needs.
#
#   scripts/package-test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/packages.sh
. scripts/packages.sh
answer_help "$@"

say() { echo "package-test: $*" >&2; }
fail() { say "FAILED: $*"; exit 1; }

# The libraries only the tests and benchmarks use, hidden from CMake. (X11
# stays visible: the window program asks it whether a display is there, and
# XTest, which only the tests use, comes with it.)
hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
# The Python module, for Debian's interpreter (another python3 may come first
# on PATH), and the name its file gets from that interpreter.
python=(-DFENNOWORT_BUILD_PYTHON=ON -DPython3_EXECUTABLE=/usr/bin/python3)
module="fennowort$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')"

say "plain build"
rm -rf build/plain build/plain-tests build/consumer build/stage
cmake -S . -B build/plain --no-warn-unused-cli "${hidden[@]}" "${python[@]}" >/dev/null
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' build/plain/CMakeCache.txt || fail "a plain build should be Release"
cmake --build build/plain -j "$(build_jobs)" >/dev/null
for target in fennowort_tests fennowort_bench fennowort_testkit; do
    if cmake --build build/plain --target "$target" >/dev/null 2>&1; then fail "a plain build has $target"; fi
done
[ "$(build/plain/runner/fennowort-sim --version)" = "fennowort-sim $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/plain/CMakeCache.txt)" ] \
    || fail "fennowort-sim --version should print the project's version"

say "tests asked for without their libraries"
if cmake -S . -B build/plain-tests --no-warn-unused-cli "${hidden[@]}" -DFENNOWORT_BUILD_TESTS=ON \
    >build/plain-tests.log 2>&1; then
    fail "configuring the tests without GoogleTest should fail"
fi
grep -q 'apt-get install libgtest-dev' build/plain-tests.log || { cat build/plain-tests.log >&2; fail "no package named"; }
rm -rf build/plain-tests build/plain-tests.log

say "used from another project with add_subdirectory"
cmake -S tests/consumer -B build/consumer --no-warn-unused-cli "${hidden[@]}" >/dev/null
cmake --build build/consumer -j "$(build_jobs)" --target consumer >/dev/null
build/consumer/consumer >/dev/null
[ ! -e build/consumer/fennowort/tests ] && [ ! -e build/consumer/fennowort/bench ] \
    || fail "the consumer got fennowort's tests or benchmarks"
DESTDIR="$PWD/build/consumer/stage" cmake --install build/consumer --prefix /usr >/dev/null
[ ! -e build/consumer/stage ] || fail "the consumer's install has fennowort's files: $(find build/consumer/stage -type f)"

say "cmake --install into a DESTDIR"
expected=(
    bin/fennowort bin/fennowort-sim
    share/applications/org.fennowort.Fennowort.desktop
    share/metainfo/org.fennowort.Fennowort.metainfo.xml
    share/man/man1/fennowort.1.gz share/man/man1/fennowort-sim.1.gz
    share/bash-completion/completions/fennowort-sim
    share/doc/fennowort/copyright share/doc/fennowort/changelog.gz
)
python_expected=(
    "lib/python3/dist-packages/$module"
    share/doc/python3-fennowort/copyright share/doc/python3-fennowort/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/org.fennowort.Fennowort.png"); done
for prefix in /usr /opt/fennowort; do
    stage="$PWD/build/stage$prefix"
    DESTDIR="$PWD/build/stage" cmake --install build/plain --prefix "$prefix" >/dev/null
    for file in "${expected[@]}" "${python_expected[@]}"; do
        [ -f "$stage/$file" ] || fail "cmake --install --prefix $prefix: no $file"
    done
    extra=$(cd "$stage" && find . -type f | sed 's|^\./||' | sort \
        | comm -23 - <(printf '%s\n' "${expected[@]}" "${python_expected[@]}" | sort))
    [ -z "$extra" ] || fail "cmake --install --prefix $prefix: unexpected $extra"
done
stage="$PWD/build/stage/usr"
for size in 16 22 24 32 48 64 128 256; do
    file -b "$stage/share/icons/hicolor/${size}x${size}/apps/org.fennowort.Fennowort.png" \
        | grep -q "PNG image data, $size x $size" || fail "the ${size}x${size} icon is not a $size x $size PNG"
done

say "desktop entry, metainfo, man pages, completion"
out=$(desktop-file-validate "$stage/share/applications/org.fennowort.Fennowort.desktop" 2>&1) \
    && [ -z "$out" ] || fail "desktop-file-validate: $out"
appstreamcli validate --no-net "$stage/share/metainfo/org.fennowort.Fennowort.metainfo.xml" >/dev/null \
    || fail "appstreamcli validate: $(appstreamcli validate --no-net "$stage/share/metainfo/"*.xml 2>&1)"
for page in fennowort fennowort-sim; do
    # Clean at every level. The remarks left out are about this machine, not
    # the page: a page it names (the other program's, ffmpeg's) that is not
    # installed here, or a manual database older than the packages installed.
    lint=$(mandoc -T lint -W style "packaging/$page.1" 2>&1 \
        | grep -v -e 'STYLE: referenced manual not found: Xr ' -e 'outdated mandoc.db lacks ' || true)
    [ -z "$lint" ] || fail "mandoc -T lint $page.1: $lint"
    rendered=$(MANWIDTH=80 man -l "$stage/share/man/man1/$page.1.gz" 2>build/man.err)
    [ ! -s build/man.err ] || fail "man -l $page.1.gz: $(cat build/man.err)"
    grep -q "^NAME" <<<"$rendered" || fail "man -l $page.1.gz renders no NAME section"
done
rm -f build/man.err
# The module as installed, imported by Debian's python3 from the stage alone.
imported=$(cd / && PYTHONPATH="$stage/lib/python3/dist-packages" PYTHONNOUSERSITE=1 /usr/bin/python3 -c \
    'import fennowort; w = fennowort.World(1129); w.tick(60); print(fennowort.__file__, len(w))')
[ "$imported" = "$stage/lib/python3/dist-packages/$module $("build/plain/runner/fennowort-sim" --seed 1129 --ticks 60 \
    | sed -n 's/^ticks .* cells //p')" ] || fail "the staged module gave: $imported"
# Completion: the options for "--", nothing after --seed.
completion=$(bash -c '. "$1"; COMP_WORDS=(fennowort-sim --ch); COMP_CWORD=1; _fennowort_sim; echo "${COMPREPLY[*]}"
    COMP_WORDS=(fennowort-sim --seed ""); COMP_CWORD=2; COMPREPLY=(); _fennowort_sim; echo "[${COMPREPLY[*]}]"' \
    _ "$stage/share/bash-completion/completions/fennowort-sim")
[ "$completion" = $'--check\n[]' ] || fail "bash completion gave: $completion"

say "Debian package"
rm -rf build/plain/package
cmake --build build/plain --target package >/dev/null
deb=$(echo build/plain/package/fennowort_*.deb)
[ -f "$deb" ] || fail "cpack made no .deb"
for field in Package Version Section Maintainer Description Depends; do
    [ -n "$(dpkg-deb --field "$deb" "$field")" ] || fail "$deb has no $field"
done
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libstdc++6 libglut; do
    grep -q "$library" <<<"$depends" || fail "Depends should name $library: $depends"
done
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./||; s|/$||')
for file in "${expected[@]}"; do grep -qx "usr/$file" <<<"$contents" || fail "$deb has no /usr/$file"; done
dpkg-deb --contents "$deb" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' || fail "$deb has files not owned by root"
pydeb=$(echo build/plain/package/python3-fennowort_*.deb)
[ -f "$pydeb" ] || fail "cpack made no python3-fennowort .deb"
[ "$(dpkg-deb --field "$pydeb" Section)" = python ] || fail "$pydeb is not in the section python"
pydepends=$(dpkg-deb --field "$pydeb" Depends)
for package in python3-numpy 'python3 (>= ' 'python3 (<< ' libc6 libstdc++6; do
    grep -qF "$package" <<<"$pydepends" || fail "$pydeb: Depends should name $package: $pydepends"
done
! grep -q 'libglut\|libx11' <<<"$pydepends" || fail "$pydeb should not need GLUT or X11: $pydepends"
pycontents=$(dpkg-deb --contents "$pydeb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort)
[ "$pycontents" = "$(printf 'usr/%s\n' "${python_expected[@]}" | sort)" ] || fail "$pydeb holds: $pycontents"
dpkg-deb --contents "$pydeb" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' || fail "$pydeb has files not owned by root"
for package in "$deb" "$pydeb"; do
    say "lintian: $(dpkg-deb --field "$package" Package) $(dpkg-deb --field "$package" Version), Depends: $(dpkg-deb --field "$package" Depends)"
    status=0
    lint=$(lintian --fail-on error "$package" 2>&1) || status=$?
    lint=$(grep -v 'running with root privileges' <<<"$lint" || true)
    [ -z "$lint" ] || echo "$lint" >&2
    [ "$status" -eq 0 ] || fail "lintian reports errors on $package"
done

install_package=${FENNOWORT_INSTALL_PACKAGE:-}
if [ -z "$install_package" ] && [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then install_package=1; fi
if [ "$install_package" != 1 ]; then
    say "not installing $deb (done as root on CI, or with FENNOWORT_INSTALL_PACKAGE=1)"
    exit 0
fi
for package in fennowort python3-fennowort; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        fail "a $package package is installed already; remove it first"
    fi
done

say "apt-get install $deb $pydeb"
packages() { dpkg-query -W -f='${Package} ${Version} ${Status}\n' | sort; }
before=$(packages)
DEBIAN_FRONTEND=noninteractive apt-get install -o DPkg::Lock::Timeout=300 -y -qq --no-install-recommends "./$deb" \
    "./$pydeb" >/dev/null
# What apt-get brought in for the packages goes again with them.
added=$(comm -13 <(awk '{print $1}' <<<"$before") <(packages | awk '{print $1}') | grep -vx 'fennowort\|python3-fennowort' \
    || true)
[ -z "$added" ] || say "apt-get brought in: $added"
files=$(dpkg -L fennowort python3-fennowort)
[ "$(command -v fennowort-sim)" = /usr/bin/fennowort-sim ] || fail "fennowort-sim is not /usr/bin/fennowort-sim on PATH"
[ "$(cd / && fennowort-sim --version)" = "fennowort-sim $(dpkg-deb --field "$deb" Version)" ] \
    || fail "the installed fennowort-sim --version does not match the package"
(cd / && fennowort-sim --seed 1 --ticks 50 --check) | grep -q '^ticks 50 run' || fail "the installed fennowort-sim does not run"
man -w fennowort-sim >/dev/null || fail "man does not find the installed fennowort-sim page"
imported=$(cd / && PYTHONNOUSERSITE=1 /usr/bin/python3 -c \
    'import fennowort, numpy; w = fennowort.World(1129); w.tick(60); print(fennowort.__file__, w.positions().shape)')
[ "$imported" = "/usr/lib/python3/dist-packages/$module ($(cd / && fennowort-sim --seed 1129 --ticks 60 \
    | sed -n 's/^ticks .* cells //p'), 2)" ] || fail "Debian's python3 gave, importing the installed module: $imported"

say "apt-get purge fennowort python3-fennowort"
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive apt-get purge -o DPkg::Lock::Timeout=300 -y -qq fennowort python3-fennowort $added >/dev/null
for package in fennowort python3-fennowort; do
    ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "installed" || fail "$package is still installed"
done
after=$(packages)
[ "$before" = "$after" ] || fail "installing and removing the package changed the system's packages: $(diff <(echo "$before") <(echo "$after"))"
while read -r path; do
    [ -d "$path" ] || [ ! -e "$path" ] || fail "$path is left behind"
done <<<"$files"
for folder in /usr/share/doc/fennowort /usr/share/doc/python3-fennowort; do
    [ ! -e "$folder" ] || fail "$folder is left behind"
done
say "done"
