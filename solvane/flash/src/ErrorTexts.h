// The ErrorText handlers of the families: the text of an algorithm-specific
// RAMCode error number.
#pragma once

#include <cstdint>
#include <string>

std::string ERRTEXT_Intel(uint32_t configCode, int n, uint32_t address);
std::string ERRTEXT_Str71x(uint32_t configCode, int n, uint32_t address);
std::string ERRTEXT_LpcIap(uint32_t configCode, int n, uint32_t address);
std::string ERRTEXT_Sam7(uint32_t configCode, int n, uint32_t address);
std::string ERRTEXT_EnhancedController(uint32_t configCode, int n, uint32_t address);
std::string ERRTEXT_AduC(uint32_t configCode, int n, uint32_t address);
std::string ERRTEXT_Tms470(uint32_t configCode, int n, uint32_t address);
std::string ERRTEXT_Str91x(uint32_t configCode, int n, uint32_t address);
