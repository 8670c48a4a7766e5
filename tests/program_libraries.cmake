# The program starts on the C library alone: the C++ runtime, GMP and
# muparser (with the OpenMP library it brings) are not among the libraries
# the loader maps at start. Each one mapped and bound there cost every run
# of the program, most of which read no expression.
#
#   cmake -DPROGRAM=<build/tarvel> -DOBJDUMP=<objdump> -P tests/program_libraries.cmake

cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE read)
if(NOT read EQUAL 0)
  message(FATAL_ERROR "Cannot read the program headers of ${PROGRAM}")
endif()
string(REGEX MATCHALL "NEEDED +[^ \n]+" needed "${headers}")
if(NOT needed)
  message(FATAL_ERROR "No NEEDED entries in ${PROGRAM}: not a dynamic program?")
endif()
foreach(entry IN LISTS needed)
  if(entry MATCHES "libstdc\\+\\+|libgmp|libmuparser|libgomp")
    message(FATAL_ERROR "${PROGRAM} loads at start what it should not: ${entry}")
  endif()
endforeach()
message(STATUS "${needed}")
