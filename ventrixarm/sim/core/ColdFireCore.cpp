#include "ColdFireCore.h"

namespace ventrix::sim {
namespace {

constexpr uint32_t kHaltOpcode = 0x4AC8;
constexpr uint32_t kInterruptLevel = 0x0700;  // SR I2-I0: 7 masks every maskable level
constexpr uint32_t kRegAatr = 0x06, kRegTdr = 0x07, kRegPbr = 0x08, kRegPbmr = 0x09, kRegAbhr = 0x0C, kRegAblr = 0x0D;

}  // namespace

ColdFireCore::ColdFireCore() : Core(CoreKind::ColdFire, true) {}

std::string ColdFireCore::regName(int index) const
{
    static const char* const kNames[22] = {"D0",       "D1",  "D2", "D3", "D4", "D5",       "D6", "D7",
                                           "A0",       "A1",  "A2", "A3", "A4", "A5",       "A6", "A7",
                                           "OTHER_SP", "VBR", "SP", "SR", "PC", "PC (halt)"};
    return index >= 0 && index < 22 ? kNames[index] : "";
}

bool ColdFireCore::doReadReg(int index, uint32_t& value)
{
    if (index >= 0 && index <= 7)
        return uc_reg_read(uc_, UC_M68K_REG_D0 + index, &value) == UC_ERR_OK;
    if (index >= 8 && index <= 15)
        return uc_reg_read(uc_, UC_M68K_REG_A0 + (index - 8), &value) == UC_ERR_OK;
    switch (index) {
    case 16: value = otherSp_; return true;
    case 17: value = control_[0x801]; return true;
    case 18: return uc_reg_read(uc_, UC_M68K_REG_A7, &value) == UC_ERR_OK;
    case 19: return uc_reg_read(uc_, UC_M68K_REG_SR, &value) == UC_ERR_OK;
    case 20:
    case 21: return uc_reg_read(uc_, UC_M68K_REG_PC, &value) == UC_ERR_OK;
    default: return false;
    }
}

bool ColdFireCore::doWriteReg(int index, uint32_t value)
{
    if (index >= 0 && index <= 7)
        return uc_reg_write(uc_, UC_M68K_REG_D0 + index, &value) == UC_ERR_OK;
    if (index >= 8 && index <= 15)
        return uc_reg_write(uc_, UC_M68K_REG_A0 + (index - 8), &value) == UC_ERR_OK;
    switch (index) {
    case 16: otherSp_ = value; return true;
    case 17: control_[0x801] = value; return true;
    case 18: return uc_reg_write(uc_, UC_M68K_REG_A7, &value) == UC_ERR_OK;
    case 19: return uc_reg_write(uc_, UC_M68K_REG_SR, &value) == UC_ERR_OK;
    case 20:
    case 21: return uc_reg_write(uc_, UC_M68K_REG_PC, &value) == UC_ERR_OK;
    default: return false;
    }
}

uint64_t ColdFireCore::startAddress()
{
    uint32_t pc = 0;
    uc_reg_read(uc_, UC_M68K_REG_PC, &pc);
    return pc;
}

void ColdFireCore::doReset()
{
    for (int i = 0; i < 16; ++i)
        doWriteReg(i, 0);
    uint8_t raw[8] = {};
    uc_mem_read(uc_, 0, raw, sizeof raw);  // initial SSP and PC, big endian
    auto be = [&](int o) {
        return uint32_t{raw[o]} << 24 | uint32_t{raw[o + 1]} << 16 | uint32_t{raw[o + 2]} << 8 | raw[o + 3];
    };
    uint32_t sr = 0x2700;
    uc_reg_write(uc_, UC_M68K_REG_SR, &sr);
    uint32_t sp = be(0), pc = be(4);
    uc_reg_write(uc_, UC_M68K_REG_A7, &sp);
    uc_reg_write(uc_, UC_M68K_REG_PC, &pc);
    control_[0x801] = 0;
}

uint32_t ColdFireCore::maskInterrupts()
{
    uint32_t sr = 0;
    uc_reg_read(uc_, UC_M68K_REG_SR, &sr);
    const uint32_t masked = sr | kInterruptLevel;
    uc_reg_write(uc_, UC_M68K_REG_SR, &masked);
    return sr & kInterruptLevel;
}

void ColdFireCore::restoreInterrupts(uint32_t maskBits)
{
    uint32_t sr = 0;
    uc_reg_read(uc_, UC_M68K_REG_SR, &sr);
    sr = (sr & ~kInterruptLevel) | (maskBits & kInterruptLevel);
    uc_reg_write(uc_, UC_M68K_REG_SR, &sr);
}

bool ColdFireCore::onInterrupt(uint32_t)
{
    // HALT, illegal instructions and traps stop the core; after HALT the PC
    // is the next instruction.
    uint32_t pc = 0;
    uc_reg_read(uc_, UC_M68K_REG_PC, &pc);
    uint8_t op[2] = {};
    uc_mem_read(uc_, pc - 2, op, 2);
    haltFromHook((uint32_t{op[0]} << 8 | op[1]) == kHaltOpcode ? StopReason::Breakpoint : StopReason::Fault);
    return false;
}

bool ColdFireCore::writeDebugReg(uint32_t index, uint32_t value)
{
    if (index >= dbg_.size())
        return false;
    dbg_[index] = value;
    applyDebugModule();
    return true;
}

bool ColdFireCore::readDebugReg(uint32_t index, uint32_t& value)
{
    if (index >= dbg_.size())
        return false;
    value = dbg_[index];
    return true;
}

bool ColdFireCore::writeControl(uint32_t index, uint32_t value)
{
    parked([&] {
        control_[index] = value;
        return 0;
    });
    return true;
}

bool ColdFireCore::readControl(uint32_t index, uint32_t& value)
{
    return parked([&] {
        value = control_[index];
        return true;
    });
}

// Level-1 triggers of the debug module: a PC breakpoint (PBR/PBMR) and an
// address breakpoint on instruction fetches equal to ABLR, inside
// [ABLR, ABHR] or outside it; the trigger response must ask for a halt.
void ColdFireCore::applyDebugModule()
{
    std::vector<FetchTrigger> fetch;
    uint32_t tdr = dbg_[kRegTdr];
    bool halt = (tdr >> 30) == 1 && (tdr & (1u << 13));  // TRC = halt, L1EBL
    uint32_t aatr = dbg_[kRegAatr];
    bool codeOnly = ((aatr & 0x3) == 0x2) || ((aatr & 0x7) == 0x6);
    uint32_t lo = dbg_[kRegAblr], hi = dbg_[kRegAbhr];
    if (halt && codeOnly) {
        if (tdr & (1u << 4)) {  // L1EAI: outside the range
            if (lo > 0)
                fetch.push_back({0, lo - 1, {}});
            if (hi < 0xFFFFFFFFu)
                fetch.push_back({hi + 1, 0xFFFFFFFFu, {}});
        } else if (tdr & (1u << 3)) {  // L1EAR: inside
            if (lo <= hi)
                fetch.push_back({lo, hi, {}});
        } else if (tdr & (1u << 2)) {  // L1EAL: equal to ABLR
            fetch.push_back({lo, lo, {}});
        }
    }
    if (halt && (tdr & (1u << 1))) {  // L1EPC: PC breakpoint
        uint32_t pbr = dbg_[kRegPbr], mask = dbg_[kRegPbmr];
        fetch.push_back({pbr & ~mask, (pbr & ~mask) | mask, {}});
    }
    setFetchTriggers("cfdbg", std::move(fetch));
}

}  // namespace ventrix::sim
