# cmake -DRECORDER=PROGRAM -DSECONDS=S -DOUTPUT=FILE -P take_screenshot.cmake: records the first S
# seconds of the show, the window alone, with the recorder, and keeps the last frame as FILE.
set(frames ${OUTPUT}.frames)
file(REMOVE_RECURSE ${frames})
execute_process(COMMAND ${RECORDER} --seconds ${SECONDS} --frames ${frames}
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${RECORDER} --seconds ${SECONDS} --frames ${frames} failed (${status}): ${errors}")
endif()
file(GLOB shots ${frames}/*.png)
list(SORT shots)
list(POP_BACK shots last)
if(NOT last)
  message(FATAL_ERROR "${RECORDER} wrote no frame into ${frames}")
endif()
file(COPY_FILE ${last} ${OUTPUT})
file(REMOVE_RECURSE ${frames})
