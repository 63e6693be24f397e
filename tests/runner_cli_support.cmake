# What the runner's command-line tests share. Included by them; RUNNER is the
# path to fennowort-sim.

# run_runner(<arguments>...): runs fennowort-sim; sets status, out and err.
function(run_runner)
  execute_process(COMMAND ${RUNNER} ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# expect(<message> <condition>...): fails with the message unless the condition holds.
macro(expect message)
  if(NOT (${ARGN}))
    message(FATAL_ERROR "${message}\nstatus: ${status}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
endmacro()
