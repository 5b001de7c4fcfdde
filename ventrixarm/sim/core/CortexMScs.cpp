// The private peripheral bus of the Cortex-M cores: the system control space
// (ARMv7-M ARM B3.2-B3.4, C1.6; ARMv6-M ARM B3.2-B3.4, C1.6) and the DWT's
// cycle counter, as software and the probe reach them.
#include "CortexMCore.h"
#include "CortexMRegs.h"

namespace ventrix::sim {
namespace {

using namespace cortexm;

// Lane mask for an access of `bytes` bytes: 1 gives 0xFF, 2 gives 0xFFFF, and 4 gives all ones
// without shifting by 32.
uint32_t laneMask(unsigned bytes)
{
    return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
}

// The exceptions whose active, pending and enable bits SHCSR shows.
struct ShcsrBit {
    uint32_t bit;
    int exception;
    enum { Active, Pended, Enable } kind;
};
// readShcsr and writeShcsr both walk this table, so each row makes one SHCSR bit both readable and
// writable.
constexpr ShcsrBit kShcsrBits[] = {
    {kShcsrMemFaultAct, Nvic::kMemManage, ShcsrBit::Active},
    {kShcsrBusFaultAct, Nvic::kBusFault, ShcsrBit::Active},
    {kShcsrUsgFaultAct, Nvic::kUsageFault, ShcsrBit::Active},
    {kShcsrSvCallAct, Nvic::kSvCall, ShcsrBit::Active},
    {kShcsrMonitorAct, Nvic::kDebugMonitor, ShcsrBit::Active},
    {kShcsrPendSvAct, Nvic::kPendSv, ShcsrBit::Active},
    {kShcsrSysTickAct, Nvic::kSysTick, ShcsrBit::Active},
    {kShcsrUsgFaultPended, Nvic::kUsageFault, ShcsrBit::Pended},
    {kShcsrMemFaultPended, Nvic::kMemManage, ShcsrBit::Pended},
    {kShcsrBusFaultPended, Nvic::kBusFault, ShcsrBit::Pended},
    {kShcsrSvCallPended, Nvic::kSvCall, ShcsrBit::Pended},
    {kShcsrMemFaultEna, Nvic::kMemManage, ShcsrBit::Enable},
    {kShcsrBusFaultEna, Nvic::kBusFault, ShcsrBit::Enable},
    {kShcsrUsgFaultEna, Nvic::kUsageFault, ShcsrBit::Enable},
};

}  // namespace

// Offsets are relative to the PPB base. A byte read at 0xED05 reads the ICSR word at 0xED04,
// shifts it right by 8 and keeps 0xFF.
uint64_t CortexMCore::ppbRead(uc_engine*, uint64_t offset, unsigned size, void* user)
{
    auto* self = static_cast<CortexMCore*>(user);
    const auto at = static_cast<uint32_t>(offset);
    return (self->ppbReadWord(at & ~3u, false) >> (8 * (at & 3))) & laneMask(size);
}

// A halfword write of 0x1234 at 0xED1E reaches ppbWriteWord as value 0x12340000 with mask
// 0xFFFF0000 at 0xED1C, so the other bytes keep their value.
void CortexMCore::ppbWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user)
{
    auto* self = static_cast<CortexMCore*>(user);
    const auto at = static_cast<uint32_t>(offset);
    const unsigned shift = 8 * (at & 3);
    self->ppbWriteWord(at & ~3u, static_cast<uint32_t>(value) << shift, laneMask(size) << shift, false);
}

// The probe's accesses, in aligned units of up to a word, little endian.
bool CortexMCore::readCoreSpace(uint32_t addr, uint8_t* out, uint32_t n)
{
    // Subtracting rather than adding addr and n keeps the check from wrapping past 2^32.
    if (addr < kPpbBase || n > kPpbSize || addr - kPpbBase > kPpbSize - n)
        return false;
    return parked([&] {
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t at = addr - kPpbBase + i;
            // Each byte rereads its aligned word as the debugger, so these reads leave COUNTFLAG
            // set.
            out[i] = static_cast<uint8_t>(ppbReadWord(at & ~3u, true) >> (8 * (at & 3)));
        }
        return true;
    });
}

bool CortexMCore::writeCoreSpace(uint32_t addr, const uint8_t* in, uint32_t n)
{
    if (addr < kPpbBase || n > kPpbSize || addr - kPpbBase > kPpbSize - n)
        return false;
    return parked([&] {
        for (uint32_t done = 0; done < n;) {
            const uint32_t at = addr - kPpbBase + done;
            // Chunks stay inside one word. Writing 4 bytes at 0xED0E becomes 2 bytes with mask
            // 0xFFFF0000 at 0xED0C, then 2 bytes with mask 0xFFFF at 0xED10.
            const uint32_t bytes = std::min<uint32_t>(4 - (at & 3), n - done);
            uint32_t value = 0;
            for (uint32_t i = 0; i < bytes; ++i)
                value |= uint32_t{in[done + i]} << (8 * (i + (at & 3)));
            ppbWriteWord(at & ~3u, value, laneMask(bytes) << (8 * (at & 3)), true);
            done += bytes;
        }
        // A reset the debugger asks for while the core is halted happens at once.
        if (resetRequested_ && !runningNow())
            systemReset(resetDevices_);
        return true;
    });
}

bool CortexMCore::cycleCounterRuns() const
{
    return v7m() && (demcr_ & kDemcrTrcEna) && (dwtCtrl_ & kDwtCycCntEna);
}

uint32_t CortexMCore::cycleCount() const
{
    // While the counter runs, the count is the snapshot in cyccnt_ plus the cycles since
    // cyccntSince_, wrapping modulo 2^32. Every change to TRCENA, CYCCNTENA or the count must
    // therefore take a snapshot first.
    return cycleCounterRuns() ? cyccnt_ + static_cast<uint32_t>(cycles() - cyccntSince_) : cyccnt_;
}

uint32_t CortexMCore::readIcsr()
{
    const uint32_t active = reg(UC_ARM_REG_IPSR) & kIpsrMask;
    // VECTPENDING, placed from bit 12, is the highest pending enabled exception.
    uint32_t v = active | static_cast<uint32_t>(nvic_.highestPending(false)) << 12;
    // RETTOBASE is set on ARMv7-M only, in a handler with no other exception active.
    if (v7m() && active != 0 && nvic_.activeCount() <= 1)
        v |= kIcsrRetToBase;
    // ISRPENDING is set for any pending interrupt, enabled or not.
    for (int n = Nvic::kFirstIrq; n < nvic_.numExceptions(); ++n)
        if (nvic_.pending(n))
            v |= kIcsrIsrPending;
    if (nvic_.pending(Nvic::kNmi))
        v |= kIcsrNmiPendSet;
    if (nvic_.pending(Nvic::kPendSv))
        v |= kIcsrPendSvSet;
    if (nvic_.pending(Nvic::kSysTick))
        v |= kIcsrPendStSet;
    return v;
}

uint32_t CortexMCore::readShcsr() const
{
    uint32_t v = 0;
    for (const auto& b : kShcsrBits) {
        const bool on = b.kind == ShcsrBit::Active   ? nvic_.active(b.exception)
                        : b.kind == ShcsrBit::Pended ? nvic_.pending(b.exception)
                                                     : nvic_.enabled(b.exception);
        // ARMv6-M shows only SVCALLPENDED.
        if (on && (v7m() || b.bit == kShcsrSvCallPended))
            v |= b.bit;
    }
    return v;
}

void CortexMCore::writeShcsr(uint32_t value)
{
    for (const auto& b : kShcsrBits) {
        // Every writable bit is taken from `value`, so callers must pass the whole register.
        if (!v7m() && b.bit != kShcsrSvCallPended)
            continue;
        const bool on = (value & b.bit) != 0;
        if (b.kind == ShcsrBit::Active)
            nvic_.setActive(b.exception, on);
        else if (b.kind == ShcsrBit::Pended)
            nvic_.setPending(b.exception, on);
        else
            nvic_.setEnabled(b.exception, on);
    }
}

uint32_t CortexMCore::ppbReadWord(uint32_t offset, bool debugger)
{
    if (offset >= kDwtBase && offset < kDwtBase + 0x1000) {
        if (offset == kDwtBase + kDwtCtrl)
            return dwtCtrl_;
        if (offset == kDwtBase + kDwtCyccnt)
            return cycleCount();
        return 0;
    }
    if (offset < kScsBase || offset >= kScsBase + 0x1000)
        return 0;
    const uint32_t r = offset - kScsBase;
    // Each of these registers uses one word per 32 lines, rounded up. 64 lines give 2 banks, so
    // ISER spans 0x100 to 0x107 and ICTR reads 1.
    const unsigned banks = (nvic_.irqLines() + 31) / 32;
    // One bit per interrupt in the NVIC's banks of 32.
    auto irqBits = [&](uint32_t base, auto state) {
        uint32_t v = 0;
        const uint32_t bank = (r - base) / 4;
        // Bits past the last line read 0, because the NVIC reports nothing for exception numbers
        // that do not exist.
        for (int i = 0; i < 32; ++i)
            if (state(Nvic::kFirstIrq + static_cast<int>(bank) * 32 + i))
                v |= 1u << i;
        return v;
    };
    // Four priority fields per word.
    auto priorities = [&](int first) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t{nvic_.priorityField(first + i)} << (8 * i);
        return v;
    };
    // The set and clear registers read the same state: both enable registers show the enables, and
    // both pending registers show the pending bits.
    if (r >= kIser && r < kIser + 4 * banks)
        return irqBits(kIser, [&](int n) { return nvic_.enabled(n); });
    if (r >= kIcer && r < kIcer + 4 * banks)
        return irqBits(kIcer, [&](int n) { return nvic_.enabled(n); });
    if (r >= kIspr && r < kIspr + 4 * banks)
        return irqBits(kIspr, [&](int n) { return nvic_.pending(n); });
    if (r >= kIcpr && r < kIcpr + 4 * banks)
        return irqBits(kIcpr, [&](int n) { return nvic_.pending(n); });
    if (v7m() && r >= kIabr && r < kIabr + 4 * banks)
        return irqBits(kIabr, [&](int n) { return nvic_.active(n); });
    // Each interrupt has one priority byte, so the word at byte offset k starts at exception 16+k.
    if (r >= kIpr && r < kIpr + nvic_.irqLines())
        return priorities(Nvic::kFirstIrq + static_cast<int>(r - kIpr));
    // SHPR1 to SHPR3 cover exceptions 4-7, 8-11 and 12-15. Fields that cannot be configured read
    // 0.
    if (r >= kShpr1 && r <= kShpr3)
        return priorities(4 + static_cast<int>(r - kShpr1));
    switch (r) {
    case kIctr: return v7m() ? banks - 1 : 0;
    case kActlr: return actlr_;
    // SysTick is brought to the current cycle first, so COUNTFLAG and the count are up to date.
    // Only a read by software clears COUNTFLAG.
    case kSystCsr: updateSysTick(); return sysTick_.readCsr(!debugger);
    case kSystRvr: return sysTick_.readRvr();
    case kSystCvr: updateSysTick(); return sysTick_.readCvr(cycles());
    case kSystCalib: return SysTick::kCalib;
    case kCpuid: return v7m() ? kCpuidM3 : kCpuidM0;
    case kIcsr: return readIcsr();
    case kVtor: return vtor_;
    // VECTKEYSTAT always reads back, with PRIGROUP in bits 8-10.
    case kAircr: return kAircrVectKeyStat | nvic_.priorityGroup() << 8;
    case kScr: return scr_;
    case kCcr: return ccr_;
    case kShcsr: return readShcsr();
    case kCfsr: return cfsr_;
    case kHfsr: return hfsr_;
    case kDfsr: return dfsr_;
    case kMmfar: return mmfar_;
    case kBfar: return bfar_;
    case kDhcsr: {
        // Debug is always reported as enabled and DCRDR as ready; the halt bits follow the run
        // state.
        const bool halted = !runningNow();
        return dhcsr_ | kDhcsrDebugEn | kDhcsrRegRdy | (halted ? kDhcsrHalt | kDhcsrSHalt : 0)
               | (asleep() ? (lockedUp_ ? kDhcsrSLockup : kDhcsrSSleep) : 0);  // a halt ends both
    }
    case kDcrdr: return dcrdr_;
    case kDemcr: return demcr_;
    default: return 0;
    }
}

void CortexMCore::ppbWriteWord(uint32_t offset, uint32_t value, uint32_t mask, bool debugger)
{
    // Masking first means bytes the access did not write can neither set nor clear anything. merge
    // keeps those bytes for the read-write registers.
    value &= mask;
    auto merge = [&](uint32_t old) { return (old & ~mask) | value; };
    if (offset >= kDwtBase && offset < kDwtBase + 0x1000) {
        if (!v7m() || (offset != kDwtBase + kDwtCtrl && offset != kDwtBase + kDwtCyccnt))
            return;
        cyccnt_ = cycleCount();  // the count so far, before the counter changes
        cyccntSince_ = cycles();
        // Only CYCCNTENA is writable in DWT_CTRL; a write to CYCCNT replaces the merged count.
        if (offset == kDwtBase + kDwtCtrl)
            dwtCtrl_ = (dwtCtrl_ & ~kDwtCycCntEna) | (merge(dwtCtrl_) & kDwtCycCntEna);
        else
            cyccnt_ = merge(cyccnt_);
        requestService();  // the time may be needed now
        return;
    }
    if (offset < kScsBase || offset >= kScsBase + 0x1000)
        return;
    const uint32_t r = offset - kScsBase;
    const unsigned banks = (nvic_.irqLines() + 31) / 32;
    auto forIrqBits = [&](uint32_t base, auto apply) {
        // Only the set bits of `value` act, so zeros leave the other interrupts alone.
        const int first = Nvic::kFirstIrq + static_cast<int>((r - base) / 4) * 32;
        for (int i = 0; i < 32; ++i)
            if (value & (1u << i))
                apply(first + i);
    };
    auto setPriorities = [&](int first) {
        // Only the byte lanes that were written change, so a byte write to an IPR sets one
        // interrupt's priority.
        for (int i = 0; i < 4; ++i)
            if (mask & (0xFFu << (8 * i)))
                nvic_.setPriorityField(first + i, static_cast<uint8_t>(value >> (8 * i)));
    };
    if (r >= kIser && r < kIser + 4 * banks)
        forIrqBits(kIser, [&](int n) { nvic_.setEnabled(n, true); });
    else if (r >= kIcer && r < kIcer + 4 * banks)
        forIrqBits(kIcer, [&](int n) { nvic_.setEnabled(n, false); });
    else if (r >= kIspr && r < kIspr + 4 * banks)
        forIrqBits(kIspr, [&](int n) { nvic_.setPending(n, true); });
    else if (r >= kIcpr && r < kIcpr + 4 * banks)
        forIrqBits(kIcpr, [&](int n) { nvic_.setPending(n, false); });
    else if (r >= kIpr && r < kIpr + nvic_.irqLines())
        setPriorities(Nvic::kFirstIrq + static_cast<int>(r - kIpr));
    else if (r >= kShpr1 && r <= kShpr3)
        setPriorities(4 + static_cast<int>(r - kShpr1));
    else {
        switch (r) {
        case kActlr:
            if (v7m())
                actlr_ = merge(actlr_) & 0x7;
            break;
        case kSystCsr:
            updateSysTick();
            // The merge uses a debugger-style read, so the merge itself does not clear COUNTFLAG.
            sysTick_.writeCsr(cycles(), merge(sysTick_.readCsr(false)));
            break;
        case kSystRvr:
            updateSysTick();
            sysTick_.writeRvr(cycles(), merge(sysTick_.readRvr()));
            break;
        case kSystCvr:
            updateSysTick();
            // Writing any value clears both the counter and COUNTFLAG.
            sysTick_.writeCvr(cycles());
            break;
        case kIcsr:
            // Set bits apply before clear bits. A write with both PENDSVSET and PENDSVCLR leaves
            // PendSV not pending, and the same holds for SysTick.
            if (value & kIcsrNmiPendSet)
                nvic_.setPending(Nvic::kNmi, true);
            if (value & kIcsrPendSvSet)
                nvic_.setPending(Nvic::kPendSv, true);
            if (value & kIcsrPendSvClr)
                nvic_.setPending(Nvic::kPendSv, false);
            if (value & kIcsrPendStSet)
                nvic_.setPending(Nvic::kSysTick, true);
            if (value & kIcsrPendStClr)
                nvic_.setPending(Nvic::kSysTick, false);
            break;
        case kVtor:
            // Only bits 7 to 29 are kept, so the table base is 128-byte aligned.
            if (v7m())
                vtor_ = merge(vtor_) & kVtorMaskM3;
            break;
        case kAircr:
            // A byte write, a halfword write to the low half, or a wrong key is ignored as a
            // whole.
            if (mask >> 16 != 0xFFFF || value >> 16 != kAircrVectKey)
                break;  // writes need the key
            nvic_.setPriorityGroup((value >> 8) & 7);
            // VECTRESET counts on ARMv7-M only, and resetDevices_ is set only by SYSRESETREQ.
            if (value & (kAircrSysResetReq | (v7m() ? kAircrVectReset : 0))) {
                resetRequested_ = true;
                resetDevices_ = (value & kAircrSysResetReq) != 0;
            }
            // VECTCLRACTIVE acts only for the debugger, and it clears every active exception from
            // NMI up.
            if ((value & kAircrVectClrActive) && debugger)
                for (int n = Nvic::kNmi; n < nvic_.numExceptions(); ++n)
                    nvic_.setActive(n, false);
            break;
        case kScr: scr_ = merge(scr_) & kScrMask; break;
        case kCcr:
            if (v7m())
                ccr_ = merge(ccr_) & kCcrMaskM3;
            break;
        // Merging with the current SHCSR lets a narrow write change one byte, even though
        // writeShcsr rewrites every bit.
        case kShcsr: writeShcsr(merge(readShcsr())); break;
        // These registers are write-one-to-clear, limited to the written lanes because value was
        // masked.
        case kCfsr: cfsr_ &= ~value; break;
        case kHfsr: hfsr_ &= ~value; break;
        case kDfsr: dfsr_ &= ~value; break;
        case kMmfar: mmfar_ = merge(mmfar_); break;
        case kBfar: bfar_ = merge(bfar_); break;
        case kDhcsr:
            // This needs a full-word debugger write with the key in bits 16-31.
            if (debugger && mask == 0xFFFFFFFFu && value >> 16 == kDhcsrDbgKey)
                dhcsr_ = value & kDhcsrMaskInts;
            break;
        case kDcrdr: dcrdr_ = merge(dcrdr_); break;
        case kDemcr: {
            // TRCENA gates the cycle counter, so the count is snapshotted before the counter can
            // start or stop.
            cyccnt_ = cycleCount();
            cyccntSince_ = cycles();
            demcr_ = merge(demcr_) & (v7m() ? kDemcrMaskM3 : kDemcrMaskM0);
            break;
        }
        case kStir:
            // A STIR value of 5 pends exception 21. Numbers past the last line are ignored.
            if (v7m() && (value & 0x1FF) < nvic_.irqLines())
                nvic_.setPending(Nvic::kFirstIrq + static_cast<int>(value & 0x1FF), true);
            break;
        default: break;
        }
    }
    requestService();  // whatever changed may let an exception be taken
}

}  // namespace ventrix::sim
