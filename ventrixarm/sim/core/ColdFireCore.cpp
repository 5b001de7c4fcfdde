/*
 * Runs a ColdFire core on the m68k engine, with exception processing done by this class rather
 * than by the engine. The engine's interrupt hook only records an Exception in pending_, or an RTE
 * in pendingReturn_, and stops the engine. afterEmulation then builds or unwinds the 8-byte frame
 * while the engine is stopped. service(), run between instructions, picks the highest requested
 * interrupt level, gets its vector from the system's acknowledge and processes it with the SR mask
 * raised to that level. VBR lives inside the engine's saved context at an offset found once by
 * vbrInContext(); control_ keeps a copy for when that offset is unknown.
 */
#include "ColdFireCore.h"

#include <cstring>
#include <vector>

namespace ventrix::sim {
namespace {

constexpr uint32_t kInterruptLevel = 0x0700;  // SR I2-I0: 7 masks every maskable level
constexpr uint32_t kSrTrace = 0x8000, kSrSupervisor = 0x2000, kSrMaster = 0x1000;
constexpr uint32_t kRegAatr = 0x06, kRegTdr = 0x07, kRegPbr = 0x08, kRegPbmr = 0x09, kRegAbhr = 0x0C, kRegAblr = 0x0D;
constexpr uint32_t kControlVbr = 0x801;
constexpr uint32_t kVbrMask = 0xFFF00000u;  // VBR[19:0] are not implemented

// Vector numbers, and the exceptions the engine reports by them.
constexpr uint32_t kVecAccessError = 2, kVecIllegal = 4, kVecFormatError = 14, kVecSpurious = 24, kVecAutovector = 24,
                   kVecTrap0 = 32, kVecTrap15 = 47;
// Both lie above every vector number, so onInterrupt tests them before the vector ranges.
constexpr uint32_t kExcpRte = 0x100, kExcpHalt = 0x101;
// Fault status of an access error (FS[3:0]).
constexpr uint32_t kFsFetch = 0x4, kFsWrite = 0x8, kFsRead = 0xC;

// The engine keeps VBR, which software sets with MOVEC, but offers no
// register for it. Where it lies in a saved context is found once, by
// running a MOVEC with two values in a scratch engine; without it, VBR is
// what the probe last wrote.
std::vector<uint8_t> contextAfterMovec(uint32_t value)
{
    const uint8_t movecD0ToVbr[] = {0x4E, 0x7B, 0x08, 0x01};
    // 0x2700 is kSrSupervisor plus mask level 7: MOVEC only runs in supervisor state.
    uint32_t sr = 0x2700, zero = 0;
    std::vector<uint8_t> blob;
    uc_engine* uc = nullptr;
    uc_context* ctx = nullptr;
    // The chain stops at the first failing call and leaves blob empty; vbrInContext then finds no
    // offset, because the loop needs equal, non-empty sizes.
    if (uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc) == UC_ERR_OK
        && uc_ctl_set_cpu_model(uc, UC_CPU_M68K_CFV4E) == UC_ERR_OK
        && uc_mem_map(uc, 0, 0x1000, UC_PROT_ALL) == UC_ERR_OK
        && uc_mem_write(uc, 0, movecD0ToVbr, sizeof movecD0ToVbr) == UC_ERR_OK
        && uc_reg_write(uc, UC_M68K_REG_SR, &sr) == UC_ERR_OK && uc_reg_write(uc, UC_M68K_REG_D0, &value) == UC_ERR_OK
        && uc_emu_start(uc, 0, sizeof movecD0ToVbr, 0, 0) == UC_ERR_OK
        && uc_reg_write(uc, UC_M68K_REG_D0, &zero) == UC_ERR_OK && uc_context_alloc(uc, &ctx) == UC_ERR_OK
        && uc_context_save(uc, ctx) == UC_ERR_OK) {
        const auto* raw = reinterpret_cast<const uint8_t*>(ctx);
        blob.assign(raw, raw + uc_context_size(uc));
    }
    if (ctx)
        uc_context_free(ctx);
    if (uc)
        uc_close(uc);
    return blob;
}

std::optional<size_t> vbrInContext()
{
    // A function-local static, so both probes run once per process, on the first call.
    static const std::optional<size_t> offset = []() -> std::optional<size_t> {
        constexpr uint32_t a = 0x12300000, b = 0x45600000;
        const auto x = contextAfterMovec(a), y = contextAfterMovec(b);
        std::optional<size_t> found;
        for (size_t i = 0; x.size() == y.size() && i + 4 <= x.size(); i += 4) {
            uint32_t u = 0, v = 0;
            std::memcpy(&u, &x[i], 4);
            std::memcpy(&v, &y[i], 4);
            // An offset counts only if it holds a in the first context and b in the second, which
            // rules out a word that equals one value by chance.
            if (u != a || v != b)
                continue;
            if (found)
                return std::nullopt;  // not unique: no guessing
            found = i;
        }
        return found;
    }();
    return offset;
}

}  // namespace

ColdFireCore::ColdFireCore() : Core(CoreKind::ColdFire, true)
{
    // context_ stays null when no offset was found; vbr() and setVbr() then use control_ alone.
    if (ok() && vbrInContext())
        uc_context_alloc(uc_, &context_);
}

ColdFireCore::~ColdFireCore()
{
    stopThread();
    if (context_)
        uc_context_free(context_);
}

uint32_t ColdFireCore::vbr()
{
    uint32_t v = control_[kControlVbr];
    // Saves the live engine state, then reads VBR at the found offset. If the save fails, the
    // control_ copy is returned.
    if (context_ && uc_context_save(uc_, context_) == UC_ERR_OK)
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(context_) + *vbrInContext(), 4);
    return v;
}

void ColdFireCore::setVbr(uint32_t value)
{
    control_[kControlVbr] = value;
    // control_ is updated first, so readControl reports the value even when the engine cannot be
    // patched.
    if (!context_ || uc_context_save(uc_, context_) != UC_ERR_OK)
        return;
    std::memcpy(reinterpret_cast<uint8_t*>(context_) + *vbrInContext(), &value, 4);
    // The restore writes back all the state just saved, with VBR changed. Callers reach this
    // through parked(), with the engine stopped.
    uc_context_restore(uc_, context_);
}

uint32_t ColdFireCore::sr()
{
    uint32_t v = 0;
    uc_reg_read(uc_, UC_M68K_REG_SR, &v);
    return v;
}

std::string ColdFireCore::regName(int index) const
{
    // SP (18) and A7 (15) are the same engine register, and so are both PC entries. OTHER_SP is
    // only stored in otherSp_; nothing here swaps it with A7.
    static const char* const kNames[22] = {"D0",       "D1",  "D2", "D3", "D4", "D5",       "D6", "D7",
                                           "A0",       "A1",  "A2", "A3", "A4", "A5",       "A6", "A7",
                                           "OTHER_SP", "VBR", "SP", "SR", "PC", "PC (halt)"};
    return index >= 0 && index < 22 ? kNames[index] : "";
}

bool ColdFireCore::doReadReg(int index, uint32_t& value)
{
    // Relies on the engine's D0–D7 and A0–A7 register ids being consecutive.
    if (index >= 0 && index <= 7)
        return uc_reg_read(uc_, UC_M68K_REG_D0 + index, &value) == UC_ERR_OK;
    if (index >= 8 && index <= 15)
        return uc_reg_read(uc_, UC_M68K_REG_A0 + (index - 8), &value) == UC_ERR_OK;
    switch (index) {
    case 16: value = otherSp_; return true;
    case 17: value = vbr(); return true;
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
    case 17: setVbr(value); return true;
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
    // A failed read leaves raw zeroed, so SP and PC become 0.
    uc_mem_read(uc_, 0, raw, sizeof raw);  // initial SSP and PC, big endian
    auto be = [&](int o) {
        return uint32_t{raw[o]} << 24 | uint32_t{raw[o + 1]} << 16 | uint32_t{raw[o + 2]} << 8 | raw[o + 3];
    };
    uint32_t sr = 0x2700;
    uc_reg_write(uc_, UC_M68K_REG_SR, &sr);
    uint32_t sp = be(0), pc = be(4);
    uc_reg_write(uc_, UC_M68K_REG_A7, &sp);
    uc_reg_write(uc_, UC_M68K_REG_PC, &pc);
    setVbr(0);
    level7Taken_ = false;
    pending_.reset();
    pendingReturn_ = false;
}

uint32_t ColdFireCore::maskInterrupts()
{
    uint32_t sr = 0;
    uc_reg_read(uc_, UC_M68K_REG_SR, &sr);
    // Example: SR 0x2304 is written as 0x2704, and 0x0300 is returned for restoreInterrupts to put
    // back later.
    const uint32_t masked = sr | kInterruptLevel;
    uc_reg_write(uc_, UC_M68K_REG_SR, &masked);
    return sr & kInterruptLevel;
}

void ColdFireCore::restoreInterrupts(uint32_t maskBits)
{
    uint32_t sr = 0;
    uc_reg_read(uc_, UC_M68K_REG_SR, &sr);
    // Only the level field is replaced; SR bits changed during the run are kept.
    sr = (sr & ~kInterruptLevel) | (maskBits & kInterruptLevel);
    uc_reg_write(uc_, UC_M68K_REG_SR, &sr);
}

// The engine reports exceptions with their vector number and the PC of the
// instruction; RTE and HALT with numbers of their own and the PC after them.
bool ColdFireCore::onInterrupt(uint32_t intno)
{
    if (intno == kExcpHalt) {
        // Returns false, but intrHook sees hookStop_ already set, so the stop stays Breakpoint.
        haltFromHook(StopReason::Breakpoint);
        return false;
    }
    uint32_t pc = 0;
    uc_reg_read(uc_, UC_M68K_REG_PC, &pc);
    // Nothing is processed inside the hook: the frame writes and register changes wait for
    // afterEmulation, once the engine has stopped.
    if (intno == kExcpRte)
        pendingReturn_ = true;
    else if (intno >= kVecTrap0 && intno <= kVecTrap15)
        pending_ = Exception{intno, pc + 2, 0};  // returns after the TRAP
    else if (intno < 64 && intno != kVecAccessError)
        pending_ = Exception{intno, pc, 0};
    else
        pending_ = Exception{kVecIllegal, pc, 0};
    stopEngine();
    return true;
}

// Called by settle with the engine already stopped, so the exception is processed at once. Any
// other error returns false and stops the core with Fault.
bool ColdFireCore::onFault(uc_err err)
{
    uint32_t pc = 0;
    uc_reg_read(uc_, UC_M68K_REG_PC, &pc);
    uint32_t fs = 0;
    switch (err) {
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_FETCH_PROT: fs = kFsFetch; break;
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_WRITE_PROT: fs = kFsWrite; break;
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_READ_PROT: fs = kFsRead; break;
    case UC_ERR_INSN_INVALID:
    case UC_ERR_EXCEPTION: return process({kVecIllegal, pc, 0});
    default: return false;
    }
    return process({kVecAccessError, pc, fs});
}

std::optional<StopReason> ColdFireCore::afterEmulation()
{
    bool ok = true;
    if (pendingReturn_)
        ok = returnFromException();
    else if (pending_)
        ok = process(*pending_);
    // Both records are cleared even when processing failed, so a failed exception is not tried
    // again on the next run.
    pendingReturn_ = false;
    pending_.reset();
    requestService();  // an RTE may lower the mask below a pending level
    return ok ? std::nullopt : std::optional<StopReason>(StopReason::Fault);
}

// Exception processing: the SR copy, supervisor state, the frame on the
// supervisor stack aligned down to 4 bytes (the format field records by how
// much), and the handler from VBR.
bool ColdFireCore::process(const Exception& e, std::optional<unsigned> interruptLevel)
{
    const uint32_t old = sr();
    uint32_t next = (old | kSrSupervisor) & ~kSrTrace;
    if (interruptLevel)
        next = (next & ~(kInterruptLevel | kSrMaster)) | (*interruptLevel << 8);
    uc_reg_write(uc_, UC_M68K_REG_SR, &next);  // selects the supervisor stack
    uint32_t sp = 0;
    uc_reg_read(uc_, UC_M68K_REG_A7, &sp);
    // Worked frame: A7 0x2003 gives misalignment 3 and frame 0x1FF8 with format 7. RTE later pops
    // to 0x1FF8 + 8 + 3 = 0x2003.
    const uint32_t misalignment = sp & 3;
    const uint32_t frame = sp - misalignment - 8;
    // Fault status is split: FS[3:2] goes to bits 27–26 and FS[1:0] to bits 17–16. The vector goes
    // to bits 25–18, and the old SR to the low half.
    const uint32_t formatWord = (4 + misalignment) << 28 | (e.faultStatus & 0xC) << 24 | (e.vector & 0xFF) << 18
                                | (e.faultStatus & 0x3) << 16 | (old & 0xFFFF);
    uint32_t handler = 0;
    if (!storeWord(frame + 4, e.pc) || !storeWord(frame, formatWord)
        || !loadWord((vbr() & kVbrMask) + 4 * e.vector, handler))
        return false;
    uc_reg_write(uc_, UC_M68K_REG_A7, &frame);
    uc_reg_write(uc_, UC_M68K_REG_PC, &handler);
    return true;
}

bool ColdFireCore::returnFromException()
{
    uint32_t sp = 0, formatWord = 0, pc = 0;
    uc_reg_read(uc_, UC_M68K_REG_A7, &sp);
    if (!loadWord(sp, formatWord) || !loadWord(sp + 4, pc))
        return false;
    const uint32_t format = formatWord >> 28;
    uint32_t here = 0;
    uc_reg_read(uc_, UC_M68K_REG_PC, &here);
    // process only writes formats 4 to 7. A lower format raises a format error at the RTE, which
    // the engine reports 2 bytes further on.
    if (format < 4)
        return process({kVecFormatError, here - 2, 0});
    const uint32_t next = sp + 8 + (format - 4), restored = formatWord & 0xFFFF;
    uc_reg_write(uc_, UC_M68K_REG_A7, &next);
    uc_reg_write(uc_, UC_M68K_REG_SR, &restored);  // may select the user stack
    uc_reg_write(uc_, UC_M68K_REG_PC, &pc);
    return true;
}

void ColdFireCore::setInterruptLine(unsigned line, bool asserted)
{
    if (line < 1 || line > 7)
        return;
    const auto bit = static_cast<uint8_t>(1u << line);
    levels_ = asserted ? levels_ | bit : levels_ & ~bit;
    // Releasing level 7 re-arms its edge, so the next assertion is taken again.
    if (line == 7 && !asserted)
        level7Taken_ = false;
    // Only an assertion asks for service; a released level drops out at the next check.
    if (asserted)
        requestService();
}

unsigned ColdFireCore::requestedLevel() const
{
    for (unsigned level = 7; level > 0; --level)
        if (levels_ & (1u << level))
            return level;
    return 0;
}

bool ColdFireCore::interruptDue()
{
    const unsigned level = requestedLevel();
    // Example: with mask 3, levels 4 to 7 are due and level 3 is not. Level 7 is due once per
    // assertion even under mask 7.
    return (level == 7 && !level7Taken_) || level > ((sr() & kInterruptLevel) >> 8);
}

// An interrupt is taken between instructions when its level is above the
// SR mask, or at level 7 once per assertion; STOP ends on the same terms.
std::optional<StopReason> ColdFireCore::service()
{
    if (!interruptDue())
        return std::nullopt;
    wake();
    const unsigned level = requestedLevel();
    if (level == 7)
        level7Taken_ = true;
    // A negative answer selects autovector 24 + level (level 3 gives 27). Zero selects the
    // spurious vector; anything else is used as the vector.
    const int answered = system_ ? system_->acknowledgeInterrupt(level) : -1;
    const uint32_t vector = answered < 0 ? kVecAutovector + level : answered == 0 ? kVecSpurious : answered;
    // The PC of the instruction not yet run, so the handler returns to it.
    uint32_t pc = static_cast<uint32_t>(startAddress());
    if (!process({vector, pc, 0}, level))
        return StopReason::Fault;
    return std::nullopt;
}

Core::TimeNeeds ColdFireCore::timeNeeds()
{
    TimeNeeds needs;
    // blockHook checks interruptDue() only while a level is requested but not yet due, for example
    // until an RTE lowers the mask.
    needs.maskWatched = levels_ != 0 && !interruptDue();
    return needs;
}

bool ColdFireCore::writeDebugReg(uint32_t index, uint32_t value)
{
    // dbg_ holds 32 registers; any other index is refused.
    if (index >= dbg_.size())
        return false;
    dbg_[index] = value;
    // Each write rebuilds every trigger from all the registers.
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
    // Any index is accepted and stored; only VBR reaches the engine.
    parked([&] {
        if (index == kControlVbr)
            setVbr(value);
        else
            control_[index] = value;
        return 0;
    });
    return true;
}

bool ColdFireCore::readControl(uint32_t index, uint32_t& value)
{
    return parked([&] {
        // An index never written is inserted by the map's operator[] and reads as 0.
        value = index == kControlVbr ? vbr() : control_[index];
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
            // Example: ABLR 0x1000 and ABHR 0x1FFF give [0, 0xFFF] and [0x2000, 0xFFFFFFFF]. The
            // guards avoid wrapping when ABLR is 0 or ABHR is the top address.
            if (lo > 0)
                fetch.push_back({0, lo - 1, {}});
            if (hi < 0xFFFFFFFFu)
                fetch.push_back({hi + 1, 0xFFFFFFFFu, {}});
        } else if (tdr & (1u << 3)) {  // L1EAR: inside
            // An inverted range installs no trigger.
            if (lo <= hi)
                fetch.push_back({lo, hi, {}});
        } else if (tdr & (1u << 2)) {  // L1EAL: equal to ABLR
            fetch.push_back({lo, lo, {}});
        }
    }
    if (halt && (tdr & (1u << 1))) {  // L1EPC: PC breakpoint
        uint32_t pbr = dbg_[kRegPbr], mask = dbg_[kRegPbmr];
        // Bits set in PBMR are ignored in the match: PBR 0x1234 with PBMR 0xFF covers 0x1200 to
        // 0x12FF.
        fetch.push_back({pbr & ~mask, (pbr & ~mask) | mask, {}});
    }
    // The whole "cfdbg" set is replaced on each call, so clearing enable bits removes its
    // triggers.
    setFetchTriggers("cfdbg", std::move(fetch));
}

}  // namespace ventrix::sim
