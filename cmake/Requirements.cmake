# The libraries each part needs, looked up once before the parts are added.
# A part that is built finds what it needs here; one that is missing stops the
# configure step with one message naming the Debian package to install. A part
# that is not asked for looks nothing up, so a machine without the test
# libraries builds the programs.

# fennowort_require(<package> <Debian package> <who needs it> [find_package arguments...])
macro(fennowort_require package debian who)
  find_package(${package} ${ARGN} QUIET)
  string(TOUPPER "${package}" _fennowort_upper)
  if(NOT ${package}_FOUND AND NOT ${_fennowort_upper}_FOUND)
    message(FATAL_ERROR "${who} need ${package}, which was not found (Debian: apt-get install ${debian})")
  endif()
endmacro()

# fennowort_require_pkg(<prefix> <pkg-config module> <Debian package> <what needs it>): the imported target
# PkgConfig::<prefix>.
find_package(PkgConfig QUIET)
macro(fennowort_require_pkg prefix module debian what)
  if(PkgConfig_FOUND)
    pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${module})
  endif()
  if(NOT TARGET PkgConfig::${prefix})
    message(FATAL_ERROR "${what}, which was not found (Debian: apt-get install ${debian} pkgconf)")
  endif()
endmacro()

if(FENNOWORT_BUILD_VIEW)
  fennowort_require(OpenGL libgl-dev "The window program (FENNOWORT_BUILD_VIEW)")
  fennowort_require(GLUT freeglut3-dev "The window program (FENNOWORT_BUILD_VIEW)")
  fennowort_require(X11 libx11-dev "The window program (FENNOWORT_BUILD_VIEW)")
  # The window's icons are decoded from the packaged PNGs.
  fennowort_require(PNG libpng-dev "The window program (FENNOWORT_BUILD_VIEW)")
endif()
# The core's state hash (xxHash's header) and the runner.
if(EMSCRIPTEN)
  # Emscripten's sysroot neither has xxHash nor searches /usr/include; the
  # header compiles for WebAssembly as it is (XXH_INLINE_ALL), so a folder
  # holding only a link to Debian's header stands in for the package.
  find_file(FENNOWORT_XXHASH_HEADER xxhash.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT FENNOWORT_XXHASH_HEADER)
    message(FATAL_ERROR "The core's state hash needs xxHash, which was not found (Debian: apt-get install libxxhash-dev)")
  endif()
  set(_fennowort_xxhash_root ${PROJECT_BINARY_DIR}/include-roots/xxhash)
  file(MAKE_DIRECTORY ${_fennowort_xxhash_root})
  file(CREATE_LINK ${FENNOWORT_XXHASH_HEADER} ${_fennowort_xxhash_root}/xxhash.h SYMBOLIC)
  add_library(PkgConfig::XXHASH INTERFACE IMPORTED)
  target_include_directories(PkgConfig::XXHASH INTERFACE ${_fennowort_xxhash_root})
else()
  fennowort_require_pkg(XXHASH libxxhash libxxhash-dev "The core's state hash needs xxHash")
endif()
if(FENNOWORT_BUILD_RUNNER)
  if(NOT FENNOWORT_BUILD_PICTURE)
    message(FATAL_ERROR "The runner (FENNOWORT_BUILD_RUNNER) needs the pictures: give -DFENNOWORT_BUILD_PICTURE=ON "
      "or -DFENNOWORT_BUILD_RUNNER=OFF")
  endif()
  # The SHA-256 of the files a survey's report reads (fennowort-sim --report).
  fennowort_require_pkg(NETTLE nettle nettle-dev "The runner's reports need Nettle")
  # The runner needs threads for its surveys.
  fennowort_require(Threads libc6-dev "The runner (fennowort-sim)")
endif()
# The pictures: libdeflate compresses them, libpng writes them with zlib where
# another filter is asked for.
if(FENNOWORT_BUILD_PICTURE)
  fennowort_require(PNG libpng-dev "The pictures (FENNOWORT_BUILD_PICTURE)")
  fennowort_require_pkg(LIBDEFLATE libdeflate libdeflate-dev "The pictures need libdeflate")
endif()
# The tests, benchmarks, fuzz targets and the Python module use every part
# but the window.
if((FENNOWORT_BUILD_TESTS OR FENNOWORT_BUILD_BENCHMARKS OR FENNOWORT_BUILD_FUZZERS OR FENNOWORT_BUILD_PYTHON)
    AND NOT FENNOWORT_BUILD_RUNNER)
  message(FATAL_ERROR "The tests, benchmarks, fuzz targets and the Python module need the runner and the pictures "
    "(FENNOWORT_BUILD_RUNNER, FENNOWORT_BUILD_PICTURE)")
endif()

# The Python module, built as an extension of the interpreter that
# Python3_EXECUTABLE names (or the first python3 on PATH).
if(FENNOWORT_BUILD_PYTHON)
  if(FENNOWORT_SANITIZE OR FENNOWORT_BUILD_FUZZERS)
    message(FATAL_ERROR "The Python module (FENNOWORT_BUILD_PYTHON) cannot be built with the sanitizers or the "
      "fuzzers: a plain interpreter cannot load a sanitized extension")
  endif()
  fennowort_require(Python3 python3-dev "The Python module's build and tests (FENNOWORT_BUILD_PYTHON)"
    COMPONENTS Interpreter Development.Module)
  fennowort_require(pybind11 pybind11-dev "The Python module's build and tests (FENNOWORT_BUILD_PYTHON)" CONFIG)
  # fennowort_python_has(<module> <Debian package> <who needs it>)
  macro(fennowort_python_has module debian who)
    execute_process(COMMAND ${Python3_EXECUTABLE} -c "import ${module}" RESULT_VARIABLE _fennowort_status
      OUTPUT_QUIET ERROR_QUIET)
    if(NOT _fennowort_status EQUAL 0)
      message(FATAL_ERROR "${who} need ${module} for ${Python3_EXECUTABLE}, which cannot import it (Debian: apt-get "
        "install ${debian}; give -DPython3_EXECUTABLE=/usr/bin/python3 for Debian's interpreter)")
    endif()
  endmacro()
  fennowort_python_has(numpy python3-numpy "The Python module's build and tests (FENNOWORT_BUILD_PYTHON)")
  if(FENNOWORT_BUILD_TESTS)
    fennowort_python_has(pytest python3-pytest "The Python module's tests (FENNOWORT_BUILD_PYTHON, FENNOWORT_BUILD_TESTS)")
  endif()
endif()

# The machine code of the eight-lane turns, made at run time.
if(FENNOWORT_JIT)
  fennowort_require(xbyak libxbyak-dev "The machine code of the eight-lane turns (FENNOWORT_JIT; OFF builds without)")
endif()

if(FENNOWORT_BUILD_TESTS)
  fennowort_require(GTest libgtest-dev "The tests (FENNOWORT_BUILD_TESTS)")
endif()

# The film tests make videos with ffmpeg and read them back with ffprobe.
if(FENNOWORT_BUILD_TESTS)
  find_program(FFMPEG_PROGRAM ffmpeg)
  find_program(FFPROBE_PROGRAM ffprobe)
  if(NOT FFMPEG_PROGRAM OR NOT FFPROBE_PROGRAM)
    message(FATAL_ERROR "The tests (FENNOWORT_BUILD_TESTS) need ffmpeg and ffprobe, which were not found "
      "(Debian: apt-get install ffmpeg)")
  endif()
endif()

if(FENNOWORT_BUILD_BENCHMARKS)
  fennowort_require(benchmark libbenchmark-dev "The benchmarks (FENNOWORT_BUILD_BENCHMARKS)")
endif()

# The window's end-to-end test and benchmark drive it on an X server through
# XTest.
if(FENNOWORT_BUILD_VIEW AND (FENNOWORT_BUILD_TESTS OR FENNOWORT_BUILD_BENCHMARKS))
  fennowort_require(X11 libx11-dev "The window tests and benchmark (FENNOWORT_BUILD_TESTS, FENNOWORT_BUILD_BENCHMARKS)")
  if(NOT TARGET X11::Xtst)
    message(FATAL_ERROR "The window tests and benchmark (FENNOWORT_BUILD_TESTS, FENNOWORT_BUILD_BENCHMARKS) "
      "need the XTest library, which was not found (Debian: apt-get install libxtst-dev)")
  endif()
endif()

# libFuzzer's runtime ships apart from clang on Debian, one package per clang
# version.
if(FENNOWORT_BUILD_FUZZERS)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles(
    "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }"
    FENNOWORT_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  unset(CMAKE_REQUIRED_QUIET)
  if(NOT FENNOWORT_HAVE_LIBFUZZER)
    string(REGEX MATCH "^[0-9]+" _fennowort_clang_major "${CMAKE_CXX_COMPILER_VERSION}")
    message(FATAL_ERROR "The fuzz targets (FENNOWORT_BUILD_FUZZERS) need libFuzzer's runtime, which clang "
      "${CMAKE_CXX_COMPILER_VERSION} could not link (Debian: apt-get install libclang-rt-${_fennowort_clang_major}-dev)")
  endif()
endif()
