# Runs GAME with ARGS (one string, split as a shell would), with LIBRARY_PATH searched first for
# shared libraries, and fails unless the game ends with exit code 0 having said each of EXPECT (a
# list) on stderr.
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${LIBRARY_PATH}" ${GAME} ${args}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "tessaly ${ARGS} exited with ${code}\nstdout: ${out}\nstderr: ${err}")
endif()
foreach(line IN LISTS EXPECT)
  string(FIND "${err}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "tessaly ${ARGS} did not say \"${line}\"\nstderr: ${err}")
  endif()
endforeach()
