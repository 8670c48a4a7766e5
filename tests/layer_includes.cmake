# Every #include under src/ stays inside its layer: no path that climbs out
# with "..", and a "<layer>/..." header only from the file's own layer or
# from one of the layers it depends on in CMakeLists.txt (the DEPENDS of its
# tarvel_layer line). The include roots stop most such includes at compile
# time, but a path relative to the including file passes them, and so does a
# header that no source of its own layer happens to include.
#
#   cmake -DSOURCE_DIR=<source tree> -P tests/layer_includes.cmake

cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR not given")
endif()

# The layers and what each depends on, read from the tarvel_layer lines.
file(STRINGS ${SOURCE_DIR}/CMakeLists.txt layer_lines REGEX "^tarvel_layer\\(")
set(layers "")
foreach(line IN LISTS layer_lines)
  string(REGEX REPLACE "^tarvel_layer\\(([^)]*)\\).*" "\\1" args "${line}")
  separate_arguments(args)
  list(POP_FRONT args name)
  set(deps "")
  set(in_depends FALSE)
  foreach(word IN LISTS args)
    if(word STREQUAL "DEPENDS")
      set(in_depends TRUE)
    elseif(word STREQUAL "LIBS")
      set(in_depends FALSE)
    elseif(in_depends)
      list(APPEND deps ${word})
    endif()
  endforeach()
  list(APPEND layers ${name})
  set(deps_of_${name} ${deps})
endforeach()
list(LENGTH layers layer_count)
if(layer_count EQUAL 0)
  message(FATAL_ERROR "no tarvel_layer lines in ${SOURCE_DIR}/CMakeLists.txt")
endif()

set(faults "")
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}/src
  ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.hpp ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.inc)
foreach(source IN LISTS sources)
  string(REGEX REPLACE "/.*" "" layer "${source}")
  if(NOT layer IN_LIST layers)
    string(APPEND faults "\n  src/${source}: folder ${layer} is no tarvel_layer")
    continue()
  endif()
  set(allowed ${layer} ${deps_of_${layer}})
  file(STRINGS ${SOURCE_DIR}/src/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" path "${line}")
    if(path MATCHES "(^|/)\\.\\.(/|$)")
      string(APPEND faults "\n  src/${source}: #include of ${path} climbs out with ..")
    elseif(path MATCHES "/")
      string(REGEX REPLACE "/.*" "" target "${path}")
      if(target IN_LIST layers AND NOT target IN_LIST allowed)
        string(APPEND faults
          "\n  src/${source}: #include of ${path}, but ${layer} does not depend on ${target}")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that leave their layer:${faults}")
endif()
list(LENGTH sources source_count)
message(STATUS "${source_count} sources in ${layer_count} layers include only what their layers see")
