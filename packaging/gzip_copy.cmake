# cmake -DGZIP=<gzip> -DINPUT=<file> -DOUTPUT=<file.gz> [-DVERSION=<x.y.z>] -P gzip_copy.cmake
#
# Writes OUTPUT as `gzip -9n` of INPUT: -n leaves out the name and the time
# stamp, so the same input always gives the same bytes. With VERSION, the man
# page's `.Os` line becomes `.Os mstweight VERSION`, so the page's footer names
# the release it documents rather than the system it is read on.
file(READ "${INPUT}" text)
if(DEFINED VERSION)
  if(NOT text MATCHES "\n\\.Os[^\n]*\n")
    message(FATAL_ERROR "${INPUT}: no `.Os` line to put the version in")
  endif()
  string(REGEX REPLACE "\n\\.Os[^\n]*\n" "\n.Os mstweight ${VERSION}\n" text "${text}")
endif()
get_filename_component(plain "${OUTPUT}" NAME_WLE)
get_filename_component(directory "${OUTPUT}" DIRECTORY)
file(WRITE "${directory}/${plain}" "${text}")
execute_process(
  COMMAND "${GZIP}" -9n -c "${directory}/${plain}"
  OUTPUT_FILE "${OUTPUT}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GZIP} failed on ${directory}/${plain}: ${status}")
endif()
