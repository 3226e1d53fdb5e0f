# Runs petmotion without --rules and compares its plot with the one in docs/.
execute_process(
  COMMAND ${PROGRAM} --trace ${OUTPUT}.jsonl --svg ${OUTPUT}
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "petmotion failed (${status}): ${errors}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${EXPECTED} RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "the plot differs from ${EXPECTED}; regenerate it as docs/petmotion.md shows if the change is meant")
endif()
