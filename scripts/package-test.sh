#!/usr/bin/env bash
# Builds fennowort the way a user or a distribution does, and checks what it
# installs and packages:
# - a plain `cmake -S . -B build/plain` with the test libraries hidden from
#   CMake: a Release build of the programs alone; asked for the tests, the
#   same configure stops and names the Debian package;
# - the core alone (FENNOWORT_BUILD_VIEW, _PICTURE and _RUNNER off) builds
#   with libpng hidden;
# - a project that adds this one with add_subdirectory builds and installs
#   none of fennowort's tests, programs' files or rules;
# - `cmake --install` into a DESTDIR, under two prefixes; the desktop entry,
#   the metainfo, the man pages and the bash completion are validated; a
#   project built through find_package(fennowort) from that prefix, with
#   -O2 -march=native and linked with -ffast-math, gives seed 17's golden run;
# - the Debian packages (fennowort-sim, fennowort, libfennowort-dev,
#   python3-fennowort): their fields, their files and lintian (no error); the
#   runner's Depends and ldd name no GL, GLUT or X11; the runner's holds the
#   browser page (the web preset's) for --report; the core's -dev package
#   names what its headers and library need;
# - dpkg-buildpackage -us -uc -b from debian/ builds the same four packages:
#   their files, fields and relations are CPack's, lintian clean;
# - as root on CI (or with FENNOWORT_INSTALL_PACKAGE=1): apt-get installs the
#   runner's package alone, which runs from PATH and whose --view says what to
#   install; then the others, the programs run, Debian's python3 imports the
#   module, and removing them all leaves the system's package list and files
#   as they were.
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

# The browser page, which the runner's package holds: built by the web preset
# (the plain build installs it from there).
say "the browser page"
need_packages emscripten
cmake --preset web >/dev/null
cmake --build --preset web -j "$(build_jobs)" >/dev/null

say "plain build"
rm -rf build/plain build/plain-tests build/consumer build/stage
cmake -S . -B build/plain --no-warn-unused-cli "${hidden[@]}" "${python[@]}" >/dev/null
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' build/plain/CMakeCache.txt || fail "a plain build should be Release"
cmake --build build/plain -j "$(build_jobs)" >/dev/null
for target in fennowort_tests fennowort_bench fennowort_testkit; do
    if cmake --build build/plain --target "$target" >/dev/null 2>&1; then fail "a plain build has $target"; fi
done
[ "$(build/plain/cli/fennowort-sim --version)" = "fennowort-sim $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/plain/CMakeCache.txt)" ] \
    || fail "fennowort-sim --version should print the project's version"

say "tests asked for without their libraries"
if cmake -S . -B build/plain-tests --no-warn-unused-cli "${hidden[@]}" -DFENNOWORT_BUILD_TESTS=ON \
    >build/plain-tests.log 2>&1; then
    fail "configuring the tests without GoogleTest should fail"
fi
grep -q 'apt-get install libgtest-dev' build/plain-tests.log || { cat build/plain-tests.log >&2; fail "no package named"; }
rm -rf build/plain-tests build/plain-tests.log

say "the core alone"
rm -rf build/core
cmake -S . -B build/core --no-warn-unused-cli "${hidden[@]}" -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON \
    -DFENNOWORT_BUILD_VIEW=OFF -DFENNOWORT_BUILD_PICTURE=OFF -DFENNOWORT_BUILD_RUNNER=OFF >/dev/null
cmake --build build/core -j "$(build_jobs)" >/dev/null
[ -f build/core/sim/libfennowort.a ] || fail "the core alone built no libfennowort.a"
[ ! -e build/core/runner ] && [ ! -e build/core/picture ] && [ ! -e build/core/view ] \
    || fail "the core alone built more than the core"
rm -rf build/core

say "used from another project with add_subdirectory"
cmake -S tests/consumer -B build/consumer --no-warn-unused-cli "${hidden[@]}" >/dev/null
cmake --build build/consumer -j "$(build_jobs)" --target consumer >/dev/null
build/consumer/consumer >/dev/null
[ ! -e build/consumer/fennowort/tests ] && [ ! -e build/consumer/fennowort/bench ] \
    || fail "the consumer got fennowort's tests or benchmarks"
DESTDIR="$PWD/build/consumer/stage" cmake --install build/consumer --prefix /usr >/dev/null
[ ! -e build/consumer/stage ] || fail "the consumer's install has fennowort's files: $(find build/consumer/stage -type f)"

say "cmake --install into a DESTDIR"
# One list per package.
sim_expected=(
    bin/fennowort-sim share/man/man1/fennowort-sim.1.gz share/bash-completion/completions/fennowort-sim
    share/doc/fennowort-sim/copyright share/doc/fennowort-sim/changelog.gz
    share/fennowort/web/index.html share/fennowort/web/fennowort.js share/fennowort/web/app.js
)
window_expected=(
    bin/fennowort lib/fennowort/modules/fennowort-window.so
    share/applications/org.fennowort.Fennowort.desktop
    share/metainfo/org.fennowort.Fennowort.metainfo.xml
    share/man/man1/fennowort.1.gz
    share/doc/fennowort/copyright share/doc/fennowort/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
    window_expected+=("share/icons/hicolor/${size}x${size}/apps/org.fennowort.Fennowort.png")
done
dev_expected=(
    lib/libfennowort.a
    lib/cmake/fennowort/fennowortConfig.cmake lib/cmake/fennowort/fennowortConfigVersion.cmake
    lib/cmake/fennowort/fennowortTargets.cmake lib/cmake/fennowort/fennowortTargets-release.cmake
    share/doc/libfennowort-dev/copyright share/doc/libfennowort-dev/changelog.gz
)
for header in include/fennowort/*.h; do dev_expected+=("$header"); done
expected=("${sim_expected[@]}" "${window_expected[@]}" "${dev_expected[@]}")
python_expected=(
    "lib/python3/dist-packages/$module"
    share/doc/python3-fennowort/copyright share/doc/python3-fennowort/changelog.gz
)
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
[ "$imported" = "$stage/lib/python3/dist-packages/$module $("build/plain/cli/fennowort-sim" --seed 1129 --ticks 60 \
    | sed -n 's/^ticks .* cells //p')" ] || fail "the staged module gave: $imported"
# The installed core through find_package, in a host with its own flags:
# FMA where the processor has it (-march=native) and, from -ffast-math at the
# link, flush-to-zero and denormals-are-zero, which seed 17 meets at tick 2331.
say "find_package(fennowort) from the DESTDIR, -O2 -march=native, linked with -ffast-math"
rm -rf build/installed
cmake -S tests/installed_consumer -B build/installed --no-warn-unused-cli -DCMAKE_PREFIX_PATH="$stage" \
    -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O2 -march=native" -DCMAKE_EXE_LINKER_FLAGS="-ffast-math" >/dev/null
cmake --build build/installed >/dev/null
golden=$'ticks 3000 run 2946 births 16415 cells 16416\nstate fc3f2e9df5e0a48d'
consumed=$(build/installed/installed_consumer)
[ "$consumed" = "$golden" ] || fail "the find_package consumer's seed 17 gave: $consumed"
rm -rf build/installed
# Completion: the options for "--", nothing after --seed.
completion=$(bash -c '. "$1"; COMP_WORDS=(fennowort-sim --ch); COMP_CWORD=1; _fennowort_sim; echo "${COMPREPLY[*]}"
    COMP_WORDS=(fennowort-sim --seed ""); COMP_CWORD=2; COMPREPLY=(); _fennowort_sim; echo "[${COMPREPLY[*]}]"' \
    _ "$stage/share/bash-completion/completions/fennowort-sim")
[ "$completion" = $'--check\n[]' ] || fail "bash completion gave: $completion"

say "Debian packages"
rm -rf build/plain/package
cmake --build build/plain --target package >/dev/null
deb_of() { local deb; deb=$(echo "build/plain/package/$1_"*.deb); [ -f "$deb" ] || fail "cpack made no $1 .deb"; echo "$deb"; }
simdeb=$(deb_of fennowort-sim)
windeb=$(deb_of fennowort)
devdeb=$(deb_of libfennowort-dev)
pydeb=$(deb_of python3-fennowort)
# holds DEB FILE...: the package's files are exactly these, under /usr.
holds() {
    local deb=$1; shift
    local contents
    contents=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort)
    [ "$contents" = "$(printf 'usr/%s\n' "$@" | sort)" ] || fail "$deb holds: $contents"
    dpkg-deb --contents "$deb" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' || fail "$deb has files not owned by root"
}
holds "$simdeb" "${sim_expected[@]}"
holds "$windeb" "${window_expected[@]}"
holds "$devdeb" "${dev_expected[@]}"
holds "$pydeb" "${python_expected[@]}"
for deb in "$simdeb" "$windeb" "$devdeb" "$pydeb"; do
    for field in Package Version Section Maintainer Description; do
        [ -n "$(dpkg-deb --field "$deb" "$field")" ] || fail "$deb has no $field"
    done
done
# The runner for nodes without GL: nothing of GL, GLUT or X11 among what it
# needs, by its Depends and by ldd.
simdepends=$(dpkg-deb --field "$simdeb" Depends)
for library in libc6 libstdc++6 libpng; do
    grep -q "$library" <<<"$simdepends" || fail "$simdeb: Depends should name $library: $simdepends"
done
! grep -qi 'glut\|libgl\|libx11\|libxext\|mesa' <<<"$simdepends" || fail "$simdeb: Depends names GL, GLUT or X11: $simdepends"
needed=$(ldd build/plain/cli/fennowort-sim)
! grep -qi 'glut\|libGL\|libX11\|libxcb' <<<"$needed" || fail "fennowort-sim needs GL, GLUT or X11: $needed"
[ "$(dpkg-deb --field "$simdeb" Suggests)" = "fennowort, ffmpeg, parallel, slurm-client" ] \
    || fail "$simdeb: Suggests is $(dpkg-deb --field "$simdeb" Suggests)"
[ "$(dpkg-deb --field "$simdeb" Recommends)" = bash-completion ] \
    || fail "$simdeb: Recommends is $(dpkg-deb --field "$simdeb" Recommends)"
grep -q libglut <<<"$(dpkg-deb --field "$windeb" Depends)" || fail "$windeb: Depends should name libglut"
[ "$(dpkg-deb --field "$devdeb" Section)" = libdevel ] || fail "$devdeb is not in the section libdevel"
[ "$(dpkg-deb --field "$devdeb" Depends)" = "libstdc++-$(g++ -dumpversion | cut -d. -f1)-dev | libstdc++-dev" ] \
    || fail "$devdeb: Depends is $(dpkg-deb --field "$devdeb" Depends)"
[ "$(dpkg-deb --field "$pydeb" Section)" = python ] || fail "$pydeb is not in the section python"
pydepends=$(dpkg-deb --field "$pydeb" Depends)
for package in python3-numpy 'python3 (>= ' 'python3 (<< ' libc6 libstdc++6; do
    grep -qF "$package" <<<"$pydepends" || fail "$pydeb: Depends should name $package: $pydepends"
done
! grep -q 'libglut\|libx11' <<<"$pydepends" || fail "$pydeb should not need GLUT or X11: $pydepends"
# lint_clean DEB: lintian reports no error and no warning.
lint_clean() {
    local deb=$1 status=0 lint
    say "lintian: $(dpkg-deb --field "$deb" Package) $(dpkg-deb --field "$deb" Version), Depends: $(dpkg-deb --field "$deb" Depends)"
    lint=$(lintian --fail-on error,warning "$deb" 2>&1) || status=$?
    lint=$(grep -v 'running with root privileges' <<<"$lint" || true)
    [ -z "$lint" ] || echo "$lint" >&2
    [ "$status" -eq 0 ] || fail "lintian reports errors or warnings on $deb"
}
for deb in "$simdeb" "$windeb" "$devdeb" "$pydeb"; do lint_clean "$deb"; done

say "dpkg-buildpackage -us -uc -b from debian/"
# Built in a copy of the source, since dpkg-buildpackage writes the packages
# into the folder above it.
version=$(dpkg-deb --field "$simdeb" Version)
cmp -s debian/changelog build/plain/packaging/changelog \
    || fail "debian/changelog differs from the changelog CMake makes: $(diff debian/changelog build/plain/packaging/changelog)"
rm -rf build/debian && mkdir -p "build/debian/fennowort-$version"
tar -C . --exclude=./build --exclude=./.git -cf - . | tar -C "build/debian/fennowort-$version" -xf -
(cd "build/debian/fennowort-$version" && DEB_BUILD_OPTIONS="parallel=$(build_jobs)" \
    dpkg-buildpackage -us -uc -b >../dpkg-buildpackage.log 2>&1) \
    || { tail -n 30 build/debian/dpkg-buildpackage.log >&2; fail "dpkg-buildpackage failed (build/debian/dpkg-buildpackage.log)"; }
made=$(cd build/debian && ls -- *.deb | sort | tr '\n' ' ')
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
want=$(printf "%s_${version}_$arch.deb\n" fennowort fennowort-sim libfennowort-dev python3-fennowort | sort | tr '\n' ' ')
[ "$made" = "$want" ] || fail "dpkg-buildpackage made $made, not $want"
# The names in a relation field, without versions or alternatives' order.
relation_names() { tr ',|' '\n\n' | sed 's/(.*)//; s/ //g; /^$/d' | sort -u | tr '\n' ' '; }
# same_package CPACK-DEB DH-DEB FILE...: the same files, fields and relations.
same_package() {
    local cpackdeb=$1 dhdeb=$2 field
    shift 2
    holds "$dhdeb" "$@"
    for field in Package Version Section Description Recommends Suggests; do
        [ "$(dpkg-deb --field "$dhdeb" "$field")" = "$(dpkg-deb --field "$cpackdeb" "$field")" ] \
            || fail "$dhdeb: $field is '$(dpkg-deb --field "$dhdeb" "$field")', CPack's '$(dpkg-deb --field "$cpackdeb" "$field")'"
    done
    [ "$(dpkg-deb --field "$dhdeb" Depends | relation_names)" = "$(dpkg-deb --field "$cpackdeb" Depends | relation_names)" ] \
        || fail "$dhdeb: Depends is '$(dpkg-deb --field "$dhdeb" Depends)', CPack's '$(dpkg-deb --field "$cpackdeb" Depends)'"
    lint_clean "$dhdeb"
}
same_package "$simdeb" "build/debian/fennowort-sim_${version}_$arch.deb" "${sim_expected[@]}"
same_package "$windeb" "build/debian/fennowort_${version}_$arch.deb" "${window_expected[@]}"
same_package "$devdeb" "build/debian/libfennowort-dev_${version}_$arch.deb" "${dev_expected[@]}"
same_package "$pydeb" "build/debian/python3-fennowort_${version}_$arch.deb" "${python_expected[@]}"
rm -rf build/debian

install_package=${FENNOWORT_INSTALL_PACKAGE:-}
if [ -z "$install_package" ] && [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then install_package=1; fi
if [ "$install_package" != 1 ]; then
    say "not installing the packages (done as root on CI, or with FENNOWORT_INSTALL_PACKAGE=1)"
    exit 0
fi
ours=(fennowort-sim fennowort libfennowort-dev python3-fennowort)
for package in "${ours[@]}"; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        fail "a $package package is installed already; remove it first"
    fi
done
packages() { dpkg-query -W -f='${Package} ${Version} ${Status}\n' | sort; }
before=$(packages)
apt_install() { DEBIAN_FRONTEND=noninteractive apt-get install -o DPkg::Lock::Timeout=300 -y -qq --no-install-recommends "$@" >/dev/null; }

say "apt-get install $simdeb alone"
apt_install "./$simdeb"
[ "$(command -v fennowort-sim)" = /usr/bin/fennowort-sim ] || fail "fennowort-sim is not /usr/bin/fennowort-sim on PATH"
[ "$(cd / && fennowort-sim --version)" = "fennowort-sim $(dpkg-deb --field "$simdeb" Version)" ] \
    || fail "the installed fennowort-sim --version does not match the package"
(cd / && fennowort-sim --seed 1 --ticks 50 --check) | grep -q '^ticks 50 run' || fail "the installed fennowort-sim does not run"
man -w fennowort-sim >/dev/null || fail "man does not find the installed fennowort-sim page"
simadded=$(comm -13 <(awk '{print $1}' <<<"$before") <(packages | awk '{print $1}'))
! grep -qi 'glut\|^libgl\|^libx11\|mesa' <<<"$simadded" || fail "installing fennowort-sim brought in: $simadded"
status=0
view=$(cd / && DISPLAY=:0 fennowort-sim --seed 1 --ticks 100000000 --view 2>&1 >/dev/null) || status=$?
[ "$status" -eq 1 ] && grep -q "^fennowort-sim: --view needs the window program's module, which is not installed (.*apt-get install fennowort)$" <<<"$view" \
    || fail "--view without the window package gave status $status: $view"

say "apt-get install $windeb $devdeb $pydeb"
apt_install "./$windeb" "./$devdeb" "./$pydeb"
# What apt-get brought in for the packages goes again with them.
added=$(comm -13 <(awk '{print $1}' <<<"$before") <(packages | awk '{print $1}') \
    | grep -vx 'fennowort-sim\|fennowort\|libfennowort-dev\|python3-fennowort' || true)
[ -z "$added" ] || say "apt-get brought in: $added"
files=$(dpkg -L "${ours[@]}")
status=0
view=$(cd / && env -u DISPLAY fennowort-sim --seed 1 --ticks 100000000 --view 2>&1 >/dev/null) || status=$?
[ "$status" -eq 1 ] && [ "$view" = "fennowort-sim: --view needs an X display: DISPLAY is not set" ] \
    || fail "--view with the window package gave status $status: $view"
imported=$(cd / && PYTHONNOUSERSITE=1 /usr/bin/python3 -c \
    'import fennowort, numpy; w = fennowort.World(1129); w.tick(60); print(fennowort.__file__, w.positions().shape)')
[ "$imported" = "/usr/lib/python3/dist-packages/$module ($(cd / && fennowort-sim --seed 1129 --ticks 60 \
    | sed -n 's/^ticks .* cells //p'), 2)" ] || fail "Debian's python3 gave, importing the installed module: $imported"

say "apt-get purge ${ours[*]}"
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive apt-get purge -o DPkg::Lock::Timeout=300 -y -qq "${ours[@]}" $added >/dev/null
for package in "${ours[@]}"; do
    ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "installed" || fail "$package is still installed"
done
after=$(packages)
[ "$before" = "$after" ] || fail "installing and removing the packages changed the system's packages: $(diff <(echo "$before") <(echo "$after"))"
while read -r path; do
    [ -d "$path" ] || [ ! -e "$path" ] || fail "$path is left behind"
done <<<"$files"
for package in "${ours[@]}"; do
    [ ! -e "/usr/share/doc/$package" ] || fail "/usr/share/doc/$package is left behind"
done
say "done"
