// A recording stand-in for the probe library functions the init sequence calls.
#pragma once

#include "probe/VentrixArmBinding.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct FakeProbe {
    std::vector<std::string> calls;       // "WriteU32(0xFFFFFC20, 0x601)" and the like
    std::map<uint32_t, uint32_t> memory;  // values returned by reads (0 when absent)
    std::set<uint32_t> failingReads;      // addresses whose reads report a failed status

    static FakeProbe& Get();
    void Reset() { *this = {}; }
};

// The probe table whose functions record into FakeProbe::Get().
const VentrixArm& FakeProbeApi();
