# Runs GAME with ARGS (one string, split as a shell would) and fails unless the game stops with exit
# code 2 and says EXPECT on stderr.
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${GAME} ${args} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 2)
  message(FATAL_ERROR "tessaly ${ARGS} exited with ${code}, not 2\nstdout: ${out}\nstderr: ${err}")
endif()
string(FIND "${err}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "tessaly ${ARGS} did not say \"${EXPECT}\"\nstderr: ${err}")
endif()
