# Runs fennowort-sim as a user would and checks what it prints and returns.
# -DRUNNER=<path to fennowort-sim> -DGOLDEN=<folder of expected outputs> -DVERSION=<the project's version>

include(${CMAKE_CURRENT_LIST_DIR}/runner_cli_support.cmake)

# Bad arguments: one line naming the problem, then one saying where the usage
# is; status 2; nothing run, nothing written. The parser's own test holds every
# usage error; these check the shape the program gives them, for an unknown
# option, a bad value and two combinations.
foreach(bad "--bogus" "--ticks;-1" "--survey;1-5;--png;${CMAKE_CURRENT_BINARY_DIR}/refused.png"
    "--size;401x401;--fit;--film;${CMAKE_CURRENT_BINARY_DIR}/refused.mp4")
  run_runner(${bad})
  string(REGEX MATCH "^fennowort-sim: [^\n]+\nTry 'fennowort-sim --help' for more information\\.\n$" shape "${err}")
  expect("bad arguments '${bad}' should exit with status 2" status EQUAL 2)
  expect("bad arguments '${bad}' should print one line and where the usage is on stderr" shape)
  string(LENGTH "${out}" outLength)
  expect("bad arguments '${bad}' should print nothing on stdout" outLength EQUAL 0)
endforeach()
expect("a refused command should write no file"
  NOT EXISTS "${CMAKE_CURRENT_BINARY_DIR}/refused.png" AND NOT EXISTS "${CMAKE_CURRENT_BINARY_DIR}/refused.mp4")

run_runner(--help)
expect("--help should succeed" status EQUAL 0)
string(FIND "${out}" "usage: fennowort-sim [--seed N] [--ticks N] [--dump]" at)
expect("--help should print the usage" at EQUAL 0)

# --version: the name and the version on one line, whatever else is asked for.
foreach(args "--version" "--seed;7;--version" "--version;--dump")
  run_runner(${args})
  expect("'${args}' should succeed" status EQUAL 0)
  expect("'${args}' should print the name and version alone" out STREQUAL "fennowort-sim ${VERSION}\n")
endforeach()

# The summary line, and restarts announced before it.
run_runner(--seed 1 --ticks 200)
expect("a run should succeed" status EQUAL 0)
string(REGEX MATCH "^(Restarting simulation\n)*ticks 200 run [0-9]+ births [0-9]+ cells [0-9]+\n$" shape "${out}")
expect("a run should print restarts, then one summary line" shape)

# Without a seed the clock seeds the run and names its seed on stderr, which
# runs it again; the start-up genome is the same anyway. The summary and the
# dump on stdout are as with --seed.
run_runner(--ticks 60 --dump)
string(REGEX MATCH "^fennowort-sim: seed ([0-9]+)\n$" named "${err}")
expect("a clock-seeded run should name its seed alone on stderr" named)
set(clockRun "${out}")
run_runner(--seed ${CMAKE_MATCH_1} --ticks 60 --dump)
expect("the named seed should repeat the run" out STREQUAL clockRun)
set(nothing "")
expect("a run given --seed should not name it" err STREQUAL nothing)
run_runner(--ticks 0 --dump)
string(REGEX REPLACE "cell [^\n]*\n" "" clockGenome "${out}")
run_runner(--seed 5 --ticks 0 --dump)
string(REGEX REPLACE "cell [^\n]*\n" "" seededGenome "${out}")
expect("the start-up genome should not depend on the seed" clockGenome STREQUAL seededGenome)

# The dump format is an interface: compared byte for byte.
foreach(golden "seed-1-ticks-120" "seed-2024-ticks-0")
  string(REGEX MATCH "seed-([0-9]+)-ticks-([0-9]+)" parts "${golden}")
  run_runner(--seed ${CMAKE_MATCH_1} --ticks ${CMAKE_MATCH_2} --dump)
  file(READ "${GOLDEN}/${golden}.txt" expected)
  if(NOT out STREQUAL expected)
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${golden}.actual.txt" "${out}")
    message(FATAL_ERROR "fennowort-sim --seed ${CMAKE_MATCH_1} --ticks ${CMAKE_MATCH_2} --dump differs from "
      "${GOLDEN}/${golden}.txt; the output is in ${CMAKE_CURRENT_BINARY_DIR}/${golden}.actual.txt")
  endif()
endforeach()
