# Run with cmake -P after the resource compiler:
#   INPUT    the source the resource compiler wrote
#   OUTPUT   the source to compile
#   BASE     the folder of the resource collection file
# The resource compiler heads each file's data with a comment naming the file by its absolute path, which
# would make the source, and so its object, differ in every clone and build folder. The copy names each
# file relative to BASE instead.

cmake_minimum_required(VERSION 3.25)

foreach(var INPUT OUTPUT BASE)
  if(NOT ${var})
    message(FATAL_ERROR "${var} must be given")
  endif()
endforeach()

file(READ ${INPUT} text)
string(REPLACE "// ${BASE}/" "// " text "${text}")
string(FIND "${text}" "${BASE}" left)
if(left GREATER_EQUAL 0)
  message(FATAL_ERROR "${INPUT} names ${BASE} elsewhere than in the comments of its data")
endif()
file(WRITE ${OUTPUT} "${text}")
file(REMOVE ${INPUT})
