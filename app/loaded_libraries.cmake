# Fails when the program loader would map any of UNWANTED (a list of library names) into PROGRAM
# before main(): what is opened later, or never, is not in that list.
execute_process(COMMAND ldd ${PROGRAM} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed (${code}): ${err}")
endif()
foreach(name IN LISTS UNWANTED)
  string(REGEX MATCH "(^|[\t /])${name}[^ ]* =>" found "${out}")
  if(found)
    message(FATAL_ERROR "${PROGRAM} loads ${name} at start:\n${out}")
  endif()
endforeach()
