// Cortex-M0 (ARMv6-M) and Cortex-M3 (ARMv7-M) cores with the exception model
// of their architecture: reset from the vector table, exception entry with
// the stacked frame and EXC_RETURN, return to Thread or Handler mode on MSP or
// PSP, SVCall, PendSV, SysTick, the NVIC's interrupts, HardFault and (M3) the
// configurable faults with their escalation, lockup, WFI, and the system
// control space on the private peripheral bus. BKPT halts the core, as it
// does while a debugger is attached.
//
// Modelling choices where the architecture leaves room (also in the boards
// README):
// - The private peripheral bus decodes the system control space (NVIC,
//   SysTick, system control block, DHCSR and DEMCR) and the DWT's CTRL and
//   CYCCNT; everything else on it (ITM, FPB, the DWT comparators, TPIU, ROM
//   table) reads as 0 and ignores writes. Unprivileged accesses are not
//   refused.
// - The engine does not trap division by 0 or unaligned word accesses, so
//   CCR.DIV_0_TRP and CCR.UNALIGN_TRP read back but do not trap.
// - The MPU is not modelled: MemManage faults come from instruction fetches
//   in the execute-never regions of the default memory map.
// - Exception stacking and vector fetches reach RAM and ROM only; stacking
//   into anything else is a stacking error (BusFault STKERR).
// - WFE and SEV are hints that do not wait; WFI sleeps. There is no debug
//   monitor exception. DHCSR reports the core's state and takes C_MASKINTS;
//   halting and stepping go through the probe's run control.
// - Cortex-M3: CPUID 0x412FC231 (r2p1), VTOR.TBLOFF bits [29:7], CCR.STKALIGN
//   set after reset. Cortex-M0: CPUID 0x410CC200 (r0p0), no VTOR, no DWT
//   cycle counter.
#pragma once

#include "Core.h"
#include "Nvic.h"
#include "SysTick.h"

namespace ventrix::sim {

class CortexMCore : public Core {
public:
    CortexMCore(CoreKind kind, const CortexMConfig& config);
    ~CortexMCore() override { stopThread(); }
    std::string regName(int index) const override;
    int numRegs() const override { return 28; }
    bool controlRegistersMapped() const override { return true; }  // the system control space

    void setInterruptLine(unsigned line, bool asserted) override;
    unsigned interruptLines() const override { return nvic_.irqLines(); }
    bool readCoreSpace(uint32_t addr, uint8_t* out, uint32_t n) override;
    bool writeCoreSpace(uint32_t addr, const uint8_t* in, uint32_t n) override;

protected:
    bool executeNever(uint32_t addr) const override;
    bool doReadReg(int index, uint32_t& value) override;
    bool doWriteReg(int index, uint32_t value) override;
    uint64_t startAddress() override;
    void doReset() override;
    uint32_t maskInterrupts() override;
    void restoreInterrupts(uint32_t maskBits) override;
    bool onFault(uc_err err) override;
    bool onInterrupt(uint32_t intno) override;
    std::optional<StopReason> afterEmulation() override;
    std::optional<StopReason> service() override;
    TimeNeeds timeNeeds() override;
    bool interruptDue() override;
    bool haltsAfterReset() override;

private:
    // A synchronous fault: the configurable exception it belongs to (ARMv7-M),
    // its status bits in CFSR, the DEMCR vector catch bit for it, and the
    // faulting address for MMFAR or BFAR.
    struct Fault {
        int exception;
        uint32_t cfsr;
        uint32_t catchBit;
        std::optional<uint32_t> address;
    };
    // What a hook recorded for afterEmulation().
    enum class Pending { None, Svc, ExceptionReturn, Fault };

    bool v7m() const { return kind() == CoreKind::CortexM3; }
    uint32_t reg(int ucReg);
    void setReg(int ucReg, uint32_t value);
    uint32_t pc() { return reg(UC_ARM_REG_PC) & ~1u; }
    int executionPriority();
    // The boost of the mask registers; `primask` read already.
    int maskPriority(bool primask);
    bool maskInts() const { return (dhcsr_ & kDhcsrMaskInts) != 0; }

    // Exception entry (ARMv7-M ARM B1.5.6): pushes the frame for
    // `returnAddress` unless `lr` is given (an entry without stacking, whose
    // LR is that value), then enters the handler. A reason halts the core.
    std::optional<StopReason> enter(int exception, uint32_t returnAddress, uint32_t catchBit = 0,
                                    std::optional<uint32_t> lr = std::nullopt);
    // PushStack: false on a stacking error.
    bool pushFrame(uint32_t returnAddress, uint32_t& excReturn);
    // A synchronous fault with escalation to HardFault and lockup.
    std::optional<StopReason> fault(const Fault& f, uint32_t returnAddress, std::optional<uint32_t> lr = std::nullopt);
    // SVC with escalation.
    std::optional<StopReason> supervisorCall(uint32_t returnAddress);
    // ExceptionReturn (B1.5.8).
    std::optional<StopReason> exceptionReturn(uint32_t excReturn);
    // The mode, stack and IPSR after an exception entry or return.
    void setMode(uint32_t xpsr, bool processStack);
    void lockUp();
    void systemReset(bool devices);
    void updateSysTick();
    Fault fetchFault(uint32_t addr) const;

    // The private peripheral bus (CortexMScs.cpp).
    static uint64_t ppbRead(uc_engine*, uint64_t offset, unsigned size, void* user);
    static void ppbWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user);
    static bool invalidAccess(uc_engine*, uc_mem_type type, uint64_t addr, int size, int64_t value, void* user);
    uint32_t ppbReadWord(uint32_t offset, bool debugger);
    // A write of the bytes in `mask` of the word at `offset`.
    void ppbWriteWord(uint32_t offset, uint32_t value, uint32_t mask, bool debugger);
    uint32_t readIcsr();
    void writeShcsr(uint32_t value);
    uint32_t readShcsr() const;
    uint32_t cycleCount() const;
    bool cycleCounterRuns() const;

    static constexpr uint32_t kDhcsrMaskInts = 1u << 3;

    Nvic nvic_;
    SysTick sysTick_;
    // System control block.
    uint32_t vtor_ = 0, ccr_ = 0, scr_ = 0, actlr_ = 0;
    uint32_t cfsr_ = 0, hfsr_ = 0, dfsr_ = 0, mmfar_ = 0, bfar_ = 0;
    // Debug registers (kept over system resets).
    uint32_t dhcsr_ = 0, demcr_ = 0, dcrdr_ = 0;
    uint32_t dwtCtrl_ = 0, cyccnt_ = 0;
    uint64_t cyccntSince_ = 0;  // cycle at which CYCCNT held cyccnt_ (while it counts)

    int heldPriority_ = Nvic::kNoPriority;  // group priority of the exception only the masks hold back
    bool lockedUp_ = false;
    bool resetRequested_ = false, resetDevices_ = false;
    Pending pending_ = Pending::None;
    uint32_t pendingValue_ = 0;  // SVC return address or EXC_RETURN
    Fault pendingFault_{};
    std::optional<uint32_t> faultAddress_;  // of the last invalid data access
    uc_hook invalidHook_ = 0;
};

}  // namespace ventrix::sim
