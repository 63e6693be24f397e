# fennowort-sim --check: checking changes nothing about a run that keeps its
# invariants. -DRUNNER=<path to fennowort-sim>

foreach(seed 8 1129)
  execute_process(COMMAND ${RUNNER} --seed ${seed} --ticks 150 --dump
    RESULT_VARIABLE plainStatus OUTPUT_VARIABLE plain ERROR_VARIABLE plainErr)
  execute_process(COMMAND ${RUNNER} --seed ${seed} --ticks 150 --dump --check
    RESULT_VARIABLE checkedStatus OUTPUT_VARIABLE checked ERROR_VARIABLE checkedErr)
  if(NOT plainStatus EQUAL 0 OR NOT checkedStatus EQUAL 0)
    message(FATAL_ERROR "seed ${seed}: status ${plainStatus} without --check, ${checkedStatus} with it\n"
      "stderr with --check:\n${checkedErr}")
  endif()
  if(NOT plain STREQUAL checked)
    message(FATAL_ERROR "seed ${seed}: --check changed the output of the run")
  endif()
  string(LENGTH "${checkedErr}" errLength)
  if(NOT errLength EQUAL 0)
    message(FATAL_ERROR "seed ${seed}: --check printed on stderr:\n${checkedErr}")
  endif()
endforeach()
