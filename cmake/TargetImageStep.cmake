# Build steps of a target image, run as cmake -DSTEP=<step> ... -P.
#   check-size -DINPUT=<image> -DMAX_SIZE=<bytes>: fails when the image is larger.
#   embed -DINPUT=<image> -DOUTPUT=<header> -DNAME=<symbol>: a C++ header with
#     the image as one constant byte array.
if(STEP STREQUAL "check-size")
  file(SIZE ${INPUT} size)
  if(size GREATER MAX_SIZE)
    message(FATAL_ERROR "${INPUT} is ${size} bytes, more than the ${MAX_SIZE} bytes the image may take")
  endif()
elseif(STEP STREQUAL "embed")
  file(READ ${INPUT} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(WRITE ${OUTPUT} "// Generated from ${INPUT}\n#pragma once\ninline constexpr unsigned char ${NAME}[] = {${bytes}};\n")
else()
  message(FATAL_ERROR "Unknown target image step '${STEP}'")
endif()
