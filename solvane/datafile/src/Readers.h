// The readers behind HEX_Read, SREC_Read, BIN_Read and ELF_Read, over any input:
// a file opened by path, or bytes in memory (fuzzing, tests).
#pragma once

#include "InputFile.h"
#include "datafile/MemArea.h"

#include <cstdint>
#include <string>

int readIntelHex(memarea& image, InputFile& input, std::string& errorText, const DataProgress& progress);
int readMotorolaSrec(memarea& image, InputFile& input, std::string& errorText, const DataProgress& progress);
int readBinary(memarea& image, InputFile& input, uint32_t start, std::string& errorText, const DataProgress& progress);
int readElf(memarea& image, InputFile& input, std::string& errorText, const DataProgress& progress);
