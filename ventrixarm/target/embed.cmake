# Turns a binary file into a C++ header with one constant byte array.
#   cmake -DINPUT=file.bin -DOUTPUT=file.h -DNAME=kImage -P embed.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}\n#pragma once\ninline constexpr unsigned char ${NAME}[] = {${bytes}};\n")
