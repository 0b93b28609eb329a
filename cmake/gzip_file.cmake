# cmake -DINPUT=file -DOUTPUT=file.gz -P gzip_file.cmake
# Compresses with no name and time stamp in the header, so that the same
# input always gives the same bytes (a package built twice is the same).
find_program(GZIP_PROGRAM gzip REQUIRED)
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND ${GZIP_PROGRAM} -9 -n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "gzip ${INPUT}: ${result}")
endif()
