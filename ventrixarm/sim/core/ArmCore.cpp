#include "ArmCore.h"

#include "WatchMatch.h"

namespace ventrix::sim {
namespace {

constexpr uint32_t kModeFiq = 0x11, kModeIrq = 0x12, kModeSvc = 0x13, kModeAbt = 0x17, kModeUnd = 0x1B, kModeSys = 0x1F;
constexpr uint32_t kThumb = 0x20, kIrqMask = 0x80, kFiqMask = 0x40;
// Exceptions the engine reports through its interrupt hook.
constexpr uint32_t kExcpUndefined = 1, kExcpSwi = 2, kExcpPrefetchAbort = 3, kExcpDataAbort = 4, kExcpBkpt = 7;

// The register index table: mode whose bank holds it and the Unicorn register.
struct Banked {
    uint32_t mode;
    int ucReg;
};

Banked bankedFor(int index)
{
    static const int kR8toR14[] = {UC_ARM_REG_R8,  UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                                   UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR};
    if (index >= 10 && index <= 16)
        return {kModeSys, kR8toR14[index - 10]};
    if (index == 17)
        return {kModeFiq, UC_ARM_REG_SPSR};
    if (index >= 18 && index <= 24)
        return {kModeFiq, kR8toR14[index - 18]};
    static const uint32_t kModes[] = {kModeSvc, kModeAbt, kModeIrq, kModeUnd};
    if (index >= 25 && index <= 36) {
        int group = (index - 25) / 3, slot = (index - 25) % 3;
        static const int kSlot[] = {UC_ARM_REG_SPSR, UC_ARM_REG_SP, UC_ARM_REG_LR};
        return {kModes[group], kSlot[slot]};
    }
    return {0, 0};
}

}  // namespace

ArmCore::ArmCore(CoreKind kind, bool bigEndian, bool highVectors) : Core(kind, bigEndian), highVectors_(highVectors)
{
    if (!ok())
        return;
    uint32_t ctrl = 0;
    if (readCp15Parked(1, 0, 0, 0, ctrl)) {
        if (highVectors_)
            ctrl |= 1u << 13;
        if (bigEndian)
            ctrl |= 1u << 7;
        writeCp15Parked(1, 0, 0, 0, ctrl);
    }
    resetCp15Ctrl_ = ctrl;
    parked([&] {
        doReset();
        return 0;
    });
}

std::string ArmCore::regName(int index) const
{
    static const char* const kNames[37] = {
        "R0",      "R1",       "R2",       "R3",      "R4",       "R5",      "R6",      "R7",
        "CPSR",    "R15 (PC)", "R8_USR",   "R9_USR",  "R10_USR",  "R11_USR", "R12_USR", "R13_USR",
        "R14_USR", "SPSR_FIQ", "R8_FIQ",   "R9_FIQ",  "R10_FIQ",  "R11_FIQ", "R12_FIQ", "R13_FIQ",
        "R14_FIQ", "SPSR_SVC", "R13_SVC",  "R14_SVC", "SPSR_ABT", "R13_ABT", "R14_ABT", "SPSR_IRQ",
        "R13_IRQ", "R14_IRQ",  "SPSR_UND", "R13_UND", "R14_UND"};
    return index >= 0 && index < 37 ? kNames[index] : "";
}

// The engine keeps big-endian data accesses in the CPSR E bit; the probe
// shows the CPSR of the modelled core, which has no such bit before ARM11.
constexpr uint32_t kEndianBit = 1u << 9;

uint32_t ArmCore::cpsr()
{
    uint32_t v = 0;
    uc_reg_read(uc_, UC_ARM_REG_CPSR, &v);
    return kind() == CoreKind::Arm11 ? v : (v & ~kEndianBit);
}

// The engine takes the Thumb state from bit 0 of a PC write, not from the CPSR.
void ArmCore::setCpsr(uint32_t v)
{
    uint32_t pc = 0;
    uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
    if (bigEndian())
        v |= kEndianBit;
    uc_reg_write(uc_, UC_ARM_REG_CPSR, &v);
    pc = (pc & ~1u) | ((v & kThumb) ? 1u : 0u);
    uc_reg_write(uc_, UC_ARM_REG_PC, &pc);
}

bool ArmCore::bankedAccess(int mode, int ucReg, uint32_t* read, const uint32_t* write)
{
    uint32_t saved = cpsr();
    uint32_t current = saved & 0x1F;
    bool sameBank = current == static_cast<uint32_t>(mode)
                    || ((current == 0x10 || current == kModeSys) && mode == static_cast<int>(kModeSys));
    if (!sameBank)
        setCpsr((saved & ~0x1Fu) | static_cast<uint32_t>(mode));
    bool ok = read ? uc_reg_read(uc_, ucReg, read) == UC_ERR_OK : uc_reg_write(uc_, ucReg, write) == UC_ERR_OK;
    if (!sameBank)
        setCpsr(saved);
    return ok;
}

bool ArmCore::doReadReg(int index, uint32_t& value)
{
    if (index >= 0 && index <= 7)
        return uc_reg_read(uc_, UC_ARM_REG_R0 + index, &value) == UC_ERR_OK;
    if (index == 8) {
        value = cpsr();
        return true;
    }
    if (index == 9)
        return uc_reg_read(uc_, UC_ARM_REG_PC, &value) == UC_ERR_OK;
    Banked b = bankedFor(index);
    return b.mode != 0 && bankedAccess(static_cast<int>(b.mode), b.ucReg, &value, nullptr);
}

bool ArmCore::doWriteReg(int index, uint32_t value)
{
    if (index >= 0 && index <= 7)
        return uc_reg_write(uc_, UC_ARM_REG_R0 + index, &value) == UC_ERR_OK;
    if (index == 8) {
        setCpsr(value);
        return true;
    }
    if (index == 9) {
        uint32_t pc = (value & ~1u) | ((cpsr() & kThumb) ? 1u : 0u);
        return uc_reg_write(uc_, UC_ARM_REG_PC, &pc) == UC_ERR_OK;
    }
    Banked b = bankedFor(index);
    return b.mode != 0 && bankedAccess(static_cast<int>(b.mode), b.ucReg, nullptr, &value);
}

bool ArmCore::privileged()
{
    return (cpsr() & 0x1F) != 0x10;
}

uint64_t ArmCore::startAddress()
{
    uint32_t pc = 0;
    uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
    return (cpsr() & kThumb) ? (pc | 1u) : (pc & ~1u);
}

uint32_t ArmCore::vectorBase()
{
    uint32_t ctrl = 0;
    if (hasCp15())
        readCp15Parked(1, 0, 0, 0, ctrl);
    else
        ctrl = highVectors_ ? 1u << 13 : 0;
    return (ctrl & (1u << 13)) ? 0xFFFF0000u : 0;
}

void ArmCore::doReset()
{
    if (hasCp15())
        writeCp15Parked(1, 0, 0, 0, resetCp15Ctrl_);
    setCpsr(0xD3);
    for (int i = 0; i < 37; ++i)
        if (i != 8 && i != 9)
            doWriteReg(i, 0);
    uint32_t pc = vectorBase();
    uc_reg_write(uc_, UC_ARM_REG_PC, &pc);
}

uint32_t ArmCore::maskInterrupts()
{
    const uint32_t v = cpsr();
    setCpsr(v | kIrqMask | kFiqMask);
    return v & (kIrqMask | kFiqMask);
}

void ArmCore::restoreInterrupts(uint32_t maskBits)
{
    setCpsr((cpsr() & ~(kIrqMask | kFiqMask)) | (maskBits & (kIrqMask | kFiqMask)));
}

bool ArmCore::enterException(uint32_t mode, uint32_t vectorOffset, uint32_t lr)
{
    uint32_t old = cpsr();
    uint32_t next = (old & ~(0x1Fu | kThumb)) | mode | kIrqMask | (mode == kModeFiq ? kFiqMask : 0);
    setCpsr(next);
    uc_reg_write(uc_, UC_ARM_REG_SPSR, &old);
    uc_reg_write(uc_, UC_ARM_REG_LR, &lr);
    uint32_t pc = vectorBase() + vectorOffset;
    uc_reg_write(uc_, UC_ARM_REG_PC, &pc);
    if (hasVectorCatch() && (ice_[2] & (1u << (vectorOffset / 4)))) {
        haltFromHook(StopReason::VectorCatch);
        return false;
    }
    return true;
}

bool ArmCore::onInterrupt(uint32_t intno)
{
    if (intno == kExcpBkpt) {
        haltFromHook(StopReason::Breakpoint);
        return false;
    }
    // The PC is the instruction's own address, or the next one's after an SWI.
    uint32_t pc = 0;
    uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
    const uint32_t size = (cpsr() & kThumb) ? 2 : 4;
    switch (intno) {
    case kExcpSwi: pending_ = Entry{kModeSvc, 0x08, pc}; break;
    case kExcpUndefined: pending_ = Entry{kModeUnd, 0x04, pc + size}; break;
    case kExcpPrefetchAbort: pending_ = Entry{kModeAbt, 0x0C, pc + 4}; break;
    case kExcpDataAbort: pending_ = Entry{kModeAbt, 0x10, pc + 8}; break;
    default: return false;
    }
    stopEngine();  // entered once the engine has stopped
    return true;
}

std::optional<StopReason> ArmCore::afterEmulation()
{
    if (!pending_)
        return std::nullopt;
    const Entry e = *pending_;
    pending_.reset();
    if (!enterException(e.mode, e.vectorOffset, e.lr))
        return StopReason::VectorCatch;
    return std::nullopt;
}

void ArmCore::setInterruptLine(unsigned line, bool asserted)
{
    (line == 0 ? irq_ : fiq_) = asserted;
    if (asserted)
        requestService();
}

// IRQ and FIQ are taken between instructions; FIQ first. The handler returns
// with SUBS PC, LR, #4 to the instruction that was next.
std::optional<StopReason> ArmCore::service()
{
    if (asleep()) {
        if (!irq_ && !fiq_)
            return std::nullopt;
        wake();
    }
    const uint32_t psr = cpsr();
    const uint32_t next = static_cast<uint32_t>(startAddress() & ~1ull);
    bool entered = true;
    if (fiq_ && !(psr & kFiqMask))
        entered = enterException(kModeFiq, 0x1C, next + 4);
    else if (irq_ && !(psr & kIrqMask))
        entered = enterException(kModeIrq, 0x18, next + 4);
    return entered ? std::nullopt : std::optional<StopReason>(StopReason::VectorCatch);
}

Core::TimeNeeds ArmCore::timeNeeds()
{
    TimeNeeds needs;
    needs.maskWatched = (irq_ || fiq_) && !interruptDue();
    return needs;
}

bool ArmCore::interruptDue()
{
    const uint32_t psr = cpsr();
    return (fiq_ && !(psr & kFiqMask)) || (irq_ && !(psr & kIrqMask));
}

bool ArmCore::onFault(uc_err err)
{
    uint32_t pc = 0;
    uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
    bool thumb = (cpsr() & kThumb) != 0;
    switch (err) {
    case UC_ERR_INSN_INVALID:
    case UC_ERR_EXCEPTION: return enterException(kModeUnd, 0x04, pc + (thumb ? 2 : 4));
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_FETCH_PROT:
    case UC_ERR_FETCH_UNALIGNED:
        // The engine cannot fetch from bus devices (flash), where the target
        // can: a breakpoint there halts the core before the instruction. Where
        // nothing answers, the prefetch abort wins over a breakpoint, since the
        // fetched data the breakpoint matched on is invalid (ARM7TDMI TRM,
        // "Breakpoints and exceptions").
        if (onBusDevice(pc) && triggerCovers(pc)) {
            haltFromHook(StopReason::Breakpoint);
            return false;
        }
        if ((pc & ~3u) == vectorBase() + 0x0C)
            return false;  // the vector itself cannot be fetched
        return enterException(kModeAbt, 0x0C, pc + 4);
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_READ_PROT:
    case UC_ERR_WRITE_PROT:
    case UC_ERR_READ_UNALIGNED:
    case UC_ERR_WRITE_UNALIGNED: return enterException(kModeAbt, 0x10, pc + 8);
    default: return false;
    }
}

namespace {

// Cache and TLB maintenance (c7, c8) are operations, not registers: they
// cannot be read, and the engine keeps no state behind the cache ones.
constexpr int kCp15CacheOps = 7, kCp15TlbOps = 8;

// The CP15 registers of ARM926 and ARM1136 that hold state (op1 is 0 for all).
// Anything else is refused: the engine aborts on raw access to registers it
// models only as operations.
bool isCp15Register(CoreKind kind, int crn, int crm, int op1, int op2)
{
    if (op1 != 0)
        return false;
    const bool arm11 = kind == CoreKind::Arm11;
    switch (crn) {
    case 0:  // ID, cache type, TCM status; ARM11 feature registers
        return crm == 0 ? op2 <= (arm11 ? 3 : 2) : arm11 && ((crm == 1 && op2 <= 7) || (crm == 2 && op2 <= 5));
    case 1: return crm == 0 && op2 <= (arm11 ? 2 : 0);   // control; ARM11 auxiliary control, access control
    case 2: return crm == 0 && op2 <= (arm11 ? 2 : 0);   // translation table base; ARM11 TTBR1, TTBCR
    case 3: return crm == 0 && op2 == 0;                 // domain access control
    case 5: return crm == 0 && op2 <= 1;                 // data and instruction fault status
    case 6: return crm == 0 && op2 == 0;                 // fault address
    case 9: return !arm11 && crm <= 1 && op2 <= 1;       // ARM926 cache lockdown, TCM regions
    case 13: return crm == 0 && op2 <= (arm11 ? 4 : 1);  // FCSE PID, context ID; ARM11 thread IDs
    default: return false;
    }
}

}  // namespace

bool ArmCore::readCp15(int crn, int crm, int op1, int op2, uint32_t& value)
{
    return parked([&] { return readCp15Parked(crn, crm, op1, op2, value); });
}

bool ArmCore::writeCp15(int crn, int crm, int op1, int op2, uint32_t value)
{
    return parked([&] { return writeCp15Parked(crn, crm, op1, op2, value); });
}

bool ArmCore::readCp15Parked(int crn, int crm, int op1, int op2, uint32_t& value)
{
    if (!hasCp15() || !isCp15Register(kind(), crn, crm, op1, op2))
        return false;
    uc_arm_cp_reg r{15,
                    0,
                    0,
                    static_cast<uint32_t>(crn),
                    static_cast<uint32_t>(crm),
                    static_cast<uint32_t>(op1),
                    static_cast<uint32_t>(op2),
                    0};
    if (uc_reg_read(uc_, UC_ARM_REG_CP_REG, &r) != UC_ERR_OK)
        return false;
    value = static_cast<uint32_t>(r.val);
    return true;
}

bool ArmCore::writeCp15Parked(int crn, int crm, int op1, int op2, uint32_t value)
{
    if (!hasCp15())
        return false;
    if (crn == kCp15CacheOps)
        return true;  // no caches are modelled
    if (crn == kCp15TlbOps)
        return uc_ctl_flush_tlb(uc_) == UC_ERR_OK;
    if (!isCp15Register(kind(), crn, crm, op1, op2))
        return false;
    uc_arm_cp_reg r{15,
                    0,
                    0,
                    static_cast<uint32_t>(crn),
                    static_cast<uint32_t>(crm),
                    static_cast<uint32_t>(op1),
                    static_cast<uint32_t>(op2),
                    value};
    return uc_reg_write(uc_, UC_ARM_REG_CP_REG, &r) == UC_ERR_OK;
}

bool ArmCore::readIce(int index, uint32_t& value)
{
    if (index < 0 || index >= 32)
        return false;
    if (index == 1) {  // debug status: DBGACK and the Thumb bit of the halted core
        bool halted = isHalted();
        uint32_t t = 0;
        if (halted)
            readReg(8, t);
        value = (halted ? 0x9u : 0u) | ((t & kThumb) ? 0x10u : 0u);
        return true;
    }
    value = ice_[static_cast<size_t>(index)];
    return true;
}

bool ArmCore::writeIce(int index, uint32_t value)
{
    if (index < 0 || index >= 32)
        return false;
    if (index == 2 && !hasVectorCatch())
        return false;
    ice_[static_cast<size_t>(index)] = value;
    if (index == 0 && (value & 2))
        halt();  // DBGRQ
    if (index == 20)
        chainOut_ = false;  // writing unit 1's control value clears its CHAINOUT latch
    if (index >= 8)
        applyIce();
    return true;
}

// Turns the two watchpoint units into fetch and data triggers. Unit 1 feeds
// unit 0's RANGE input with its comparator output and unit 0's CHAIN input
// with its CHAINOUT latch, both whether unit 1 is enabled or not: RANGE lets
// unit 0 watch fetches inside or outside unit 1's window; CHAIN lets unit 0
// fire only after unit 1's address and control matched with matching data
// (for example "break at X once the task variable holds Y").
void ArmCore::applyIce()
{
    struct Unit {
        Comparator c;
        bool enabled;
        int kind;  // 0 fetches only, 1 data only, 2 both
    };
    auto unit = [&](int u) {
        size_t b = 8 + static_cast<size_t>(u) * 8;
        Unit r;
        r.c.addr = ice_[b];
        r.c.addrMask = ice_[b + 1];
        r.c.data = ice_[b + 2];
        r.c.dataMask = ice_[b + 3];
        r.c.access = static_cast<uint8_t>(ice_[b + 4]);
        r.c.accessMask = static_cast<uint8_t>(ice_[b + 5]);
        r.enabled = (ice_[b + 4] & 0x100) != 0;
        r.kind = (r.c.accessMask & kAccData) ? 2 : (r.c.access & kAccData) ? 1 : 0;
        return r;
    };
    const Unit u0 = unit(0), u1 = unit(1);
    const Comparator c0 = u0.c, c1 = u1.c;
    auto opcodeOk = [this](const Comparator& c, uint32_t a) {  // the data bus of the fetch
        return c.dataMask == 0xFFFFFFFFu || maskedEqual(peek(a, 4), c.data, c.dataMask);
    };
    auto cares = [](const Comparator& c, uint8_t bit) { return !(c.accessMask & bit); };
    auto wants = [](const Comparator& c, uint8_t bit) { return (c.access & bit) != 0; };
    const bool rangeCare0 = cares(c0, kAccRange), rangeWanted0 = wants(c0, kAccRange);
    const bool chainCare0 = u0.enabled && cares(c0, kAccChain), chainWanted0 = wants(c0, kAccChain);
    const bool track1 = u1.enabled || chainCare0;  // unit 1's comparator output is needed
    // Unit 1's comparator output for a fetch.
    auto range1Fetch = [c1, fk1 = u1.kind](uint32_t a) { return fk1 != 1 && c1.matchesAddress(a); };
    auto chainOk = [this, chainCare0, chainWanted0] { return !chainCare0 || chainOut_ == chainWanted0; };

    std::vector<FetchTrigger> fetch;
    std::vector<DataTrigger> data;
    auto addFetch = [&](uint32_t lo, uint32_t hi, std::function<bool(uint32_t)> m) {
        if (lo <= hi)
            fetch.push_back({lo, hi, std::move(m)});
    };
    // Unit 0 first: it sees the CHAINOUT latch as it was before this cycle.
    if (u0.enabled && u0.kind != 1) {
        auto m = [=](uint32_t a) {
            return c0.matchesAddress(a) && opcodeOk(c0, a) && (!rangeCare0 || range1Fetch(a) == rangeWanted0)
                   && chainOk();
        };
        uint32_t lo = c0.lo(), hi = c0.hi();
        if (rangeCare0 && !rangeWanted0) {  // outside unit 1's window: up to two pieces
            uint32_t wlo = c1.lo(), whi = c1.hi();
            if (wlo > lo)
                addFetch(lo, wlo - 1, m);
            if (whi < hi)
                addFetch(whi + 1, hi, m);
        } else if (rangeCare0) {
            addFetch(std::max(lo, c1.lo()), std::min(hi, c1.hi()), m);
        } else {
            addFetch(lo, hi, m);
        }
    }
    if (u0.enabled && u0.kind != 0) {
        data.push_back({c0.lo(), c0.hi(), [=, this](uint32_t a, uint32_t v, int size, bool write) {
                            uint8_t acc = accessBits(write, size, true, privileged());
                            if (rangeCare0 && c1.matchesAddress(a))
                                acc |= kAccRange;
                            if (chainOut_)
                                acc |= kAccChain;
                            return c0.matches(a, v, acc);
                        }});
    }
    // Unit 1: its address and control comparators latch the data comparison into CHAINOUT.
    const bool enabled1 = u1.enabled;
    if (track1 && u1.kind != 1) {
        addFetch(c1.lo(), c1.hi(), [=, this](uint32_t a) {
            if (!c1.matchesAddress(a))
                return false;
            bool dataOk = opcodeOk(c1, a);
            chainOut_ = dataOk;
            return enabled1 && dataOk;
        });
    }
    if (track1 && u1.kind != 0) {
        data.push_back({c1.lo(), c1.hi(), [=, this](uint32_t a, uint32_t v, int size, bool write) {
                            uint8_t acc = accessBits(write, size, true, privileged());
                            bool cycle = maskedEqual(acc, c1.access, c1.accessMask | ~uint32_t{kAccControl});
                            if (!c1.matchesAddress(a) || !cycle)
                                return false;
                            bool dataOk = maskedEqual(v, c1.data, c1.dataMask);
                            chainOut_ = dataOk;
                            return enabled1 && c1.matches(a, v, acc);
                        }});
    }
    setFetchTriggers("ice", std::move(fetch));
    setDataTriggers("ice", std::move(data));
}

}  // namespace ventrix::sim
