# fennowort-sim's pictures, films and --view as a user meets them (their usage
# errors are in the parser's test): the files written, failures to write and what they leave behind.
# -DRUNNER=<path to fennowort-sim> -DWORK=<an empty scratch folder>
# -DHAS_WINDOW=<ON when the runner was built with the window program>
# -DPYTHON=<a python3> -DPNG_CHUNKS=<tests/png_chunks.py>

include(${CMAKE_CURRENT_LIST_DIR}/runner_cli_support.cmake)

set(nothing "")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

run_runner(--help)
foreach(option --png --fit --size --scale --every --film --fps --view)
  string(FIND "${out}" "${option}" at)
  expect("--help should list ${option}" at GREATER -1)
endforeach()

# A picture: a PNG of 1800 x 1000, RGB, 8 bits; the same run gives the same bytes.
function(png_header file width_var height_var type_var)
  file(READ "${file}" header LIMIT 26 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 32 8 width)
  string(SUBSTRING "${header}" 40 8 height)
  string(SUBSTRING "${header}" 48 4 type)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${file} is not a PNG file: ${header}")
  endif()
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  set(${width_var} ${width} PARENT_SCOPE)
  set(${height_var} ${height} PARENT_SCOPE)
  set(${type_var} ${type} PARENT_SCOPE)
endfunction()

# png_chunks(<what> <file> <var>): tests/png_chunks.py's texts, stripped or
# pixels of the file, which it reads with zlib and struct.
function(png_chunks what file var)
  execute_process(COMMAND ${PYTHON} ${PNG_CHUNKS} ${what} ${file} RESULT_VARIABLE status OUTPUT_VARIABLE got ERROR_VARIABLE err)
  expect("png_chunks.py ${what} ${file} failed" status EQUAL 0)
  set(${var} "${got}" PARENT_SCOPE)
endfunction()
# Two pictures are the same when they are byte for byte but for the text
# chunks that name their own file.
function(png_body file var)
  png_chunks(stripped "${file}" body)
  set(${var} "${body}" PARENT_SCOPE)
endfunction()

run_runner(--seed 1129 --ticks 60 --png "${WORK}/one.png")
expect("--png should succeed" status EQUAL 0)
string(REGEX MATCH "^(Restarting simulation\n)*ticks 60 run [0-9]+ births [0-9]+ cells [0-9]+\n$" shape "${out}")
expect("--png should print the summary as usual" shape)
png_header("${WORK}/one.png" width height type)
expect("--png should write 1800x1000 RGB at 8 bits, not ${width}x${height} type ${type}"
  width EQUAL 1800 AND height EQUAL 1000 AND type STREQUAL "0802")
run_runner(--seed 1129 --ticks 60 --png "${WORK}/again.png")
png_body("${WORK}/one.png" first)
png_body("${WORK}/again.png" second)
expect("the same run should give the same picture" first STREQUAL second)
run_runner(--seed 1129 --ticks 61 --png "${WORK}/later.png")
png_body("${WORK}/later.png" later)
expect("a later state should give another picture" NOT first STREQUAL later)

# Each picture names where it comes from in text chunks before its pixels:
# the program, the seed (the clock's too), the ticks, the view, the state
# hash (the survey's) and the command that writes it again, byte for byte.
run_runner(--version)
string(STRIP "${out}" version)
run_runner(--survey 1129 --ticks 60)
string(REGEX MATCH "\n1129,60,[^\n]*" line "${out}")
string(REGEX REPLACE "^\n[^,]*,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*,([0-9a-f]+),.*$" "\\1" hash "${line}")
#   the run's options (files in WORK/named)                              file read    View                   Ticks  the command's options after --ticks 60
set(named_rows
  "--seed 1129 --ticks 60 --png one.png                                 | one.png     | default 1800x1000     | 60 | --png one.png"
  "--seed 1129 --fit --scale 2 --ticks=60 --png \"it's one.png\"         | it's one.png | fit 1800x1000 scale 2 | 60 | --png 'it'\\''s one.png' --fit --size 1800x1000 --scale 2"
  "--seed 1129 --ticks 60 --fit --size 321x123 --png f-%d.png --every 25 | f-50.png    | fit 321x123           | 50 | --every 25 --png f-%d.png --fit --size 321x123")
foreach(row IN LISTS named_rows)
  string(REGEX REPLACE " *\\| *" ";" fields "${row}")
  list(GET fields 0 arguments)
  list(GET fields 1 picture)
  list(GET fields 2 view)
  list(GET fields 3 ticks)
  list(GET fields 4 repeat)
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  file(REMOVE_RECURSE "${WORK}/named" "${WORK}/named-first")
  file(MAKE_DIRECTORY "${WORK}/named")
  execute_process(COMMAND ${RUNNER} ${arguments} WORKING_DIRECTORY "${WORK}/named"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect("${arguments} should succeed" status EQUAL 0)
  png_chunks(texts "${WORK}/named/${picture}" texts)
  set(command "fennowort-sim --seed 1129 --ticks 60 ${repeat}")
  set(wanted "Software=${version}\nSeed=1129\nTicks=${ticks}\nView=${view}\nState hash=[0-9a-f]+\nCommand=")
  string(REGEX MATCH "^${wanted}" begins "${texts}")
  string(FIND "${texts}" "\nCommand=${command}\n" at)
  expect("${picture} of '${arguments}' should say '${wanted}${command}', not: ${texts}" begins AND at GREATER 0)
  file(RENAME "${WORK}/named" "${WORK}/named-first")
  file(MAKE_DIRECTORY "${WORK}/named")
  string(REPLACE "fennowort-sim " "'${RUNNER}' " command "${command}")
  execute_process(COMMAND sh -c "${command}" WORKING_DIRECTORY "${WORK}/named"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  file(SHA256 "${WORK}/named-first/${picture}" first)
  file(SHA256 "${WORK}/named/${picture}" again)
  expect("the command named in ${picture} should write it again byte for byte" status EQUAL 0 AND first STREQUAL again)
endforeach()
file(REMOVE_RECURSE "${WORK}/named" "${WORK}/named-first")
png_chunks(texts "${WORK}/one.png" texts)
string(FIND "${texts}" "\nState hash=${hash}\n" at)
expect("one.png should name the state hash of the survey's line ${line}: ${texts}" at GREATER 0)
# A clock seed: the one the run names on standard error.
run_runner(--ticks 3 --png "${WORK}/clock.png")
string(REGEX MATCH "seed ([0-9]+)" named "${err}")
set(seed "${CMAKE_MATCH_1}")
png_chunks(texts "${WORK}/clock.png" texts)
string(FIND "${texts}" "\nSeed=${seed}\n" at)
string(FIND "${texts}" "\nCommand=fennowort-sim --seed ${seed} --ticks 3 --png ${WORK}/clock.png\n" command_at)
expect("a clock seed's picture should name the seed ${seed} and a command with it: ${texts}"
  at GREATER 0 AND command_at GREATER 0)
# The pixels are those of the picture without text chunks.
png_chunks(pixels "${WORK}/one.png" pixels)
expect("one.png's pixels should be read back" pixels MATCHES "^[0-9a-f]+
$")

# --fit, at its default size and at --size.
run_runner(--seed 1129 --ticks 60 --png "${WORK}/fit.png" --fit)
expect("--fit should succeed" status EQUAL 0)
png_header("${WORK}/fit.png" width height type)
expect("--fit should be 1800x1000 by default" width EQUAL 1800 AND height EQUAL 1000)
png_body("${WORK}/fit.png" fitted)
expect("--fit should frame the picture otherwise than the default view" NOT first STREQUAL fitted)
run_runner(--seed 1129 --ticks 60 --png "${WORK}/small.png" --fit --size 321x123)
png_header("${WORK}/small.png" width height type)
expect("--size 321x123 should give 321x123, not ${width}x${height}" width EQUAL 321 AND height EQUAL 123)

# A film: a frame at tick 0, after every K-th tick and after the last, named
# by the tick.
file(MAKE_DIRECTORY "${WORK}/film")
run_runner(--seed 1129 --ticks 25 --every 10 --png "${WORK}/film/f-%04d.png")
expect("--every should succeed" status EQUAL 0)
file(GLOB frames RELATIVE "${WORK}/film" "${WORK}/film/*" "${WORK}/film/.*")
list(SORT frames)
set(wanted_frames "f-0000.png;f-0010.png;f-0020.png;f-0025.png")
expect("--every 10 over 25 ticks should write frames 0, 10, 20 and 25, not '${frames}'" frames STREQUAL wanted_frames)
# The same files whatever the number of drawing threads: one CPU (one
# worker) against all of them.
find_program(TASKSET taskset)
if(TASKSET)
  file(MAKE_DIRECTORY "${WORK}/film1")
  execute_process(COMMAND ${TASKSET} -c 0 ${RUNNER} --seed 1129 --ticks 25 --every 10 --png "${WORK}/film1/f-%04d.png"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  foreach(frame IN LISTS wanted_frames)
    png_body("${WORK}/film/${frame}" many)
    png_body("${WORK}/film1/${frame}" one)
    expect("${frame} should be the same drawn by one thread or by many" many STREQUAL one)
  endforeach()
endif()
run_runner(--seed 1129 --ticks 25 --png "${WORK}/film/tick25.png")
png_body("${WORK}/film/f-0025.png" frame)
png_body("${WORK}/film/tick25.png" single)
expect("the last frame should be the picture after the run" frame STREQUAL single)
run_runner(--seed 1129 --ticks 0 --png "${WORK}/film/tick0.png")
png_body("${WORK}/film/f-0000.png" frame)
png_body("${WORK}/film/tick0.png" single)
expect("the first frame should be the seed alone, before any tick" frame STREQUAL single)
file(MAKE_DIRECTORY "${WORK}/film0")
run_runner(--seed 7 --ticks 0 --every 4 --png "${WORK}/film0/%%-%u.png")
expect("a film of no ticks should be the one frame of tick 0" EXISTS "${WORK}/film0/%-0.png")

# A folder that does not exist: one line naming the file and why, status 1,
# before any tick (nothing on stdout), nothing written.
foreach(target "--png;${WORK}/missing/x.png" "--every;5;--png;${WORK}/missing/f-%d.png"
    "--film;${WORK}/missing/x.mp4" "--fit;--film;${WORK}/missing/x.gif")
  run_runner(--seed 1 --ticks 100000000 ${target})
  expect("${target}: a missing folder should fail with status 1" status EQUAL 1)
  string(REGEX MATCH "^fennowort-sim: cannot write [^\n]*missing/[^\n]*: No such file or directory\n$" shape "${err}")
  expect("${target}: a missing folder should be one line naming the file and the reason" shape)
  expect("${target}: a missing folder should stop the run before its ticks" out STREQUAL nothing)
endforeach()

# --film without ffmpeg on PATH, and with an ffmpeg that fails: one line
# (naming the Debian package, or with ffmpeg's own words), status 1; the first
# before any tick, and neither leaves a file.
file(MAKE_DIRECTORY "${WORK}/nothing" "${WORK}/broken" "${WORK}/films")
execute_process(COMMAND ${CMAKE_COMMAND} -E env PATH=${WORK}/nothing
    ${RUNNER} --seed 1 --ticks 100000000 --film "${WORK}/films/a.mp4"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect("--film without ffmpeg should fail with status 1" status EQUAL 1)
expect("--film without ffmpeg should fail before any tick" out STREQUAL nothing)
string(REGEX MATCH "^fennowort-sim: [^\n]*ffmpeg[^\n]*apt-get install ffmpeg[^\n]*\n$" shape "${err}")
expect("--film without ffmpeg should say so in one line that names the package" shape)
file(WRITE "${WORK}/broken/ffmpeg" "#!/bin/sh\ncat >/dev/null\necho \"Unknown encoder 'libx264'\" >&2\nexit 1\n")
file(CHMOD "${WORK}/broken/ffmpeg" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND ${CMAKE_COMMAND} -E env PATH=${WORK}/broken:$ENV{PATH}
    ${RUNNER} --seed 1 --ticks 20 --film "${WORK}/films/a.mp4"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect("a failing encoder should give status 1" status EQUAL 1)
string(REGEX MATCH "^fennowort-sim: cannot write [^\n]*films/a.mp4: ffmpeg: Unknown encoder 'libx264'\n$" shape "${err}")
expect("a failing encoder should give one line with its message" shape)
file(GLOB left "${WORK}/films/*" "${WORK}/films/.*")
expect("a failed film should leave no file: ${left}" NOT left)

# A film stopped by SIGTERM ends with 143 and leaves no part of a video.
execute_process(COMMAND sh -c
    "'${RUNNER}' --seed 1129 --ticks 100000000 --every 50 --film '${WORK}/films/stopped.webm' & pid=$!
     i=0
     while ! pgrep -P $pid >/dev/null && [ $i -lt 3000 ]; do sleep 0.01; i=$((i + 1)); done
     kill -TERM $pid
     wait $pid
     echo \"status $?\""
  RESULT_VARIABLE shell_status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCH "status 143\n$" stopped "${out}")
expect("a film stopped by SIGTERM should end with status 143" stopped)
string(REGEX MATCH "fennowort-sim: stopped by SIGTERM after tick [0-9]+; no video written\n$" shape "${err}")
expect("a film stopped by SIGTERM should say so in one line" shape)
file(GLOB left "${WORK}/films/*" "${WORK}/films/.*")
expect("a stopped film should leave no file: ${left}" NOT left)

# A film's name is a file's for ffmpeg, never a protocol's URL or an option.
foreach(name "tcp:/127.0.0.1:9/x.gif" "-d/x.gif")
  file(MAKE_DIRECTORY "${WORK}/names")
  get_filename_component(folder "${WORK}/names/${name}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND ${RUNNER} --seed 1129 --ticks 10 --fit --size 64x64 --film ${name}
    WORKING_DIRECTORY "${WORK}/names" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect("--film ${name} should write that file" status EQUAL 0 AND EXISTS "${WORK}/names/${name}")
endforeach()

# An encoder that hangs, taking no frame in or never ending: the first
# SIGINT or SIGTERM still ends the film at once (130 or 143) with its
# process group, and leaves no file. One killed outright (SIGKILL) takes its
# encoder with it; its temporary file is removed by the next film of that
# name.
file(MAKE_DIRECTORY "${WORK}/hung")
file(WRITE "${WORK}/hung/reads-nothing/ffmpeg" "#!/bin/sh\necho $$ >'${WORK}/hung/encoder'\nexec sleep 1000\n")
file(WRITE "${WORK}/hung/never-ends/ffmpeg"
  "#!/bin/sh\necho $$ >'${WORK}/hung/encoder'\ncat >/dev/null\nexec sleep 1000\n")
foreach(case "reads-nothing;INT;130;200" "never-ends;TERM;143;20" "reads-nothing;KILL;137;200")
  list(GET case 0 encoder)
  list(GET case 1 signal)
  list(GET case 2 expected)
  list(GET case 3 ticks)
  file(CHMOD "${WORK}/hung/${encoder}/ffmpeg" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(REMOVE "${WORK}/hung/encoder")
  file(MAKE_DIRECTORY "${WORK}/hung/out")
  execute_process(COMMAND sh -c
      "PATH='${WORK}/hung/${encoder}':$PATH '${RUNNER}' --seed 1129 --ticks ${ticks} --fit --size 400x400 --film '${WORK}/hung/out/x.mp4' & pid=$!
       # The encoder writes its pid once it runs, after the temporary file is made.
       for i in $(seq 600); do [ -s '${WORK}/hung/encoder' ] && break; sleep 0.05; done
       [ -s '${WORK}/hung/encoder' ] || echo 'encoder never started'
       kill -${signal} $pid
       for i in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
       kill -0 $pid 2>/dev/null && echo 'still running' && kill -KILL $pid
       wait $pid
       echo \"status $?\"
       encoder=$(cat '${WORK}/hung/encoder')
       # Alive, not a zombie that nobody has reaped yet: waited for up to 5 s,
       # since the kill that ends it may still be on its way.
       alive() { kill -0 $encoder 2>/dev/null && ! grep -q '^State:[[:space:]]*Z' /proc/$encoder/status 2>/dev/null; }
       for i in $(seq 100); do alive || break; sleep 0.05; done
       if alive; then
         echo 'encoder left'
         kill -KILL $encoder
       fi"
    RESULT_VARIABLE shell_status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCH "status ${expected}\n$" stopped "${out}")
  expect("a film with a hung encoder stopped by SIG${signal} should end with ${expected}, its encoder with it" stopped)
  file(GLOB left "${WORK}/hung/out/*" "${WORK}/hung/out/.*")
  if(signal STREQUAL KILL)
    expect("a film killed outright should leave its temporary file alone: ${left}" left)
    run_runner(--seed 1129 --ticks 5 --film "${WORK}/hung/out/x.mp4")
    expect("the next film of that name should be made" status EQUAL 0)
    file(GLOB left "${WORK}/hung/out/.*")
    expect("the next film of that name should remove what the killed one left: ${left}" NOT left)
  else()
    string(REGEX MATCH "fennowort-sim: stopped by SIG${signal} [^\n]*no video written\n$" shape "${err}")
    expect("a film with a hung encoder stopped by SIG${signal} should say so in one line" shape)
    expect("a film with a hung encoder stopped by SIG${signal} should leave no file: ${left}" NOT left)
  endif()
  file(REMOVE_RECURSE "${WORK}/hung/out")
endforeach()

# --scale: a colony too large for the picture at that scale is an error, not
# a cropped picture; a film finds it before its first frame.
run_runner(--seed 1129 --ticks 300 --fit --scale 30 --png "${WORK}/films/big.png")
expect("a colony that does not fit at --scale should fail with status 1" status EQUAL 1)
string(REGEX MATCH "^(Restarting simulation\n)*$" restarts "${out}")
string(REGEX MATCH "^fennowort-sim: the colony, [0-9]+x[0-9]+ squares, does not fit a 1800x1000 picture at 30 pixels a square\n$"
  shape "${err}")
expect("a colony that does not fit at --scale should be one line" shape AND restarts)
run_runner(--seed 1129 --ticks 300 --fit --scale 30 --every 10 --png "${WORK}/films/f-%03d.png")
expect("a film that does not fit at --scale should fail" status EQUAL 1)
expect("a film that does not fit at --scale should fail before the run" out STREQUAL nothing)
file(GLOB left "${WORK}/films/*" "${WORK}/films/.*")
expect("a colony that does not fit should leave no file: ${left}" NOT left)

# A folder that cannot be written to and a full disk: small file systems of
# our own in a private mount namespace (unshare), skipped where that is not
# allowed. The frames written before the disk filled stay whole.
find_program(UNSHARE unshare)
set(can_mount OFF)
if(UNSHARE)
  execute_process(COMMAND ${UNSHARE} --user --map-root-user --mount sh -c
      "mount -t tmpfs -o size=64k tmpfs '${WORK}/film0' && umount '${WORK}/film0'"
    RESULT_VARIABLE mount_status OUTPUT_QUIET ERROR_QUIET)
  if(mount_status EQUAL 0)
    set(can_mount ON)
  endif()
endif()
if(can_mount)
  file(MAKE_DIRECTORY "${WORK}/ro" "${WORK}/full" "${WORK}/reference")
  execute_process(COMMAND ${UNSHARE} --user --map-root-user --mount sh -c
      "mount -t tmpfs -o ro,size=64k tmpfs '${WORK}/ro' && exec '${RUNNER}' --seed 1 --ticks 5 --png '${WORK}/ro/x.png'"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect("a read-only folder should fail with status 1" status EQUAL 1)
  string(REGEX MATCH "^fennowort-sim: cannot write [^\n]*ro/x.png: Read-only file system\n$" shape "${err}")
  expect("a read-only folder should be one line naming the file and the reason" shape)

  # Frames of seed 1129 grow from a few hundred bytes to tens of kilobytes:
  # a 160 KB disk fills part way through the film.
  set(film --seed 1129 --ticks 150 --every 10)
  run_runner(${film} --png "${WORK}/reference/f-%03d.png")
  expect("the reference film should be written" status EQUAL 0)
  string(REPLACE ";" " " film_words "${film}")
  execute_process(COMMAND ${UNSHARE} --user --map-root-user --mount sh -c
      "mount -t tmpfs -o size=160k tmpfs '${WORK}/full' || exit 99
       '${RUNNER}' ${film_words} --png '${WORK}/full/f-%03d.png'
       echo \"status $?\"
       ls -1A '${WORK}/full'
       body() { '${PYTHON}' '${PNG_CHUNKS}' stripped \"$1\"; }
       for f in '${WORK}/full'/*; do
           [ \"$(body \"$f\")\" = \"$(body '${WORK}/reference'/\"$(basename \"$f\")\")\" ] || echo \"differs: $f\"
       done"
    RESULT_VARIABLE shell_status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect("the full-disk run should have run" shell_status EQUAL 0)
  string(REGEX MATCH "status 1\n" failed "${out}")
  expect("a full disk should fail with status 1" failed)
  string(REGEX MATCH "fennowort-sim: cannot write [^\n]*full/f-([0-9]+).png: No space left on device\n" shape "${err}")
  expect("a full disk should be one line naming the file and the reason" shape)
  set(failed_frame "f-${CMAKE_MATCH_1}.png")
  string(REGEX MATCHALL "f-[0-9]+\\.png" kept "${out}")
  list(REMOVE_ITEM kept "${failed_frame}")
  list(LENGTH kept kept_count)
  expect("some frames should have been written before the disk filled" kept_count GREATER 0)
  string(REGEX MATCH "\n\\.|differs|${failed_frame}" wrong "${out}")
  expect("no temporary or partial file should stay, and the frames written should be whole" NOT wrong)

  # A video that fills the disk: ffmpeg's words, status 1, and no file at all.
  file(MAKE_DIRECTORY "${WORK}/fullfilm")
  foreach(extension mp4 webm gif)
    execute_process(COMMAND ${UNSHARE} --user --map-root-user --mount sh -c
        "mount -t tmpfs -o size=20k tmpfs '${WORK}/fullfilm' || exit 99
         '${RUNNER}' --seed 1129 --ticks 60 --film '${WORK}/fullfilm/film.${extension}'
         echo \"status $?\"
         ls -1A '${WORK}/fullfilm'"
      RESULT_VARIABLE shell_status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    expect("the full-disk film run should have run" shell_status EQUAL 0)
    string(REGEX MATCH "status 1\n$" failed "${out}")
    expect("a full disk should fail a .${extension} film with status 1 and leave no file" failed)
    string(REGEX MATCH "fennowort-sim: cannot write [^\n]*fullfilm/film.${extension}: ffmpeg: [^\n]*No space left on device[^\n]*\n$"
      shape "${err}")
    expect("a full disk should be one line with ffmpeg's words" shape)
  endforeach()
else()
  message(STATUS "skipped the read-only and full-disk cases: no private mounts here")
endif()

# --view: no display, or no window module beside the runner, ends before any
# tick. A copy of the runner in a folder of its own has no module beside it,
# as when the window program's package is not installed.
set(missing "^fennowort-sim: --view needs the window program's module, which is not installed \\([^\n]*/fennowort-window\\.so; Debian: apt-get install fennowort\\)\n$")
if(HAS_WINDOW)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY ${RUNNER} --seed 1 --ticks 100000000 --view
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCH "^fennowort-sim: --view needs an X display: DISPLAY is not set\n$" shape "${err}")
else()
  run_runner(--seed 1 --ticks 100000000 --view)
  string(REGEX MATCH "${missing}" shape "${err}")
endif()
expect("--view without a display should fail at once" status EQUAL 1 AND out STREQUAL nothing)
expect("--view without a display should say so in one line" shape)

file(MAKE_DIRECTORY "${WORK}/alone")
file(COPY_FILE "${RUNNER}" "${WORK}/alone/fennowort-sim")
execute_process(COMMAND ${CMAKE_COMMAND} -E env DISPLAY=:0 "${WORK}/alone/fennowort-sim" --seed 1 --ticks 100000000 --view
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCH "${missing}" shape "${err}")
expect("--view without the window module should fail at once" status EQUAL 1 AND out STREQUAL nothing)
expect("--view without the window module should say what to install in one line: ${err}" shape)

file(REMOVE_RECURSE "${WORK}")
