// The exception state of an ARMv6-M or ARMv7-M core as its nested vectored
// interrupt controller keeps it: for every exception number its enable,
// pending and active state and its priority, the priority grouping, and the
// choice of the exception to take (ARMv7-M ARM B1.5.4 ExecutionPriority,
// B3.4 NVIC; ARMv6-M ARM B1.5.4, B3.4). The register interface and the
// exception entry itself are the core's.
//
// ARMv6-M has 2 priority bits, ARMv7-M 3 to 8. Choices the architecture
// leaves to the implementation come from the board: the number of interrupt
// lines (Cortex-M0 32, Cortex-M3 64 by default) and of the Cortex-M3's
// priority bits (3 by default, as on the LM3S6965 the default board stands
// for). Interrupt lines are level
// sensitive: an asserted line pends its interrupt whenever it is not pending,
// also right after the handler returns.
#pragma once

#include <cstdint>
#include <vector>

namespace ventrix::sim {

class Nvic {
public:
    // Exception numbers.
    static constexpr int kReset = 1, kNmi = 2, kHardFault = 3, kMemManage = 4, kBusFault = 5, kUsageFault = 6,
                         kSvCall = 11, kDebugMonitor = 12, kPendSv = 14, kSysTick = 15, kFirstIrq = 16;
    // Execution priority with nothing active and nothing masked.
    static constexpr int kNoPriority = 256;

    // priorityBits counts on ARMv7-M only.
    Nvic(bool v7m, unsigned irqLines, unsigned priorityBits);

    // Reset state: nothing enabled, pending or active, every priority 0. The
    // levels of the interrupt lines stay as the devices drive them.
    void reset();

    bool v7m() const { return v7m_; }
    unsigned irqLines() const { return irqLines_; }
    int numExceptions() const { return kFirstIrq + static_cast<int>(irqLines_); }
    bool exists(int n) const;

    // Interrupts (16 and up) by NVIC_ISER/ICER; MemManage, BusFault and
    // UsageFault by SHCSR; the other exceptions are always enabled.
    bool enabled(int n) const { return exists(n) && state_[n].enabled; }
    void setEnabled(int n, bool on);
    bool pending(int n) const { return exists(n) && state_[n].pending; }
    // Clearing a pending interrupt whose line is asserted leaves it pending.
    void setPending(int n, bool on);
    bool active(int n) const { return exists(n) && state_[n].active; }
    void setActive(int n, bool on);
    // Exception entry: pending becomes active.
    void acknowledge(int n);
    int activeCount() const;

    // Priority of an exception: -3, -2, -1 for Reset, NMI and HardFault, else
    // its priority field as the implemented bits keep it.
    int priority(int n) const;
    uint8_t priorityField(int n) const { return exists(n) ? state_[n].priority : 0; }
    void setPriorityField(int n, uint8_t value);
    bool priorityConfigurable(int n) const;
    // AIRCR.PRIGROUP (ARMv7-M).
    unsigned priorityGroup() const { return prigroup_; }
    void setPriorityGroup(unsigned prigroup) { prigroup_ = v7m_ ? prigroup & 7 : 0; }
    // The group priority of a priority value, which decides preemption.
    int groupPriority(int priority) const;

    // The priority the core executes at (B1.5.4): the lower of the active
    // exceptions' group priorities and the boost of PRIMASK, BASEPRI and FAULTMASK.
    int executionPriority(bool primask, uint8_t basepri, bool faultmask) const;
    int activePriority() const;
    int boostPriority(bool primask, uint8_t basepri, bool faultmask) const;
    // The pending enabled exception of highest priority (lowest number among
    // equals), 0 when none; maskInts leaves out PendSV, SysTick and interrupts
    // (DHCSR.C_MASKINTS).
    int highestPending(bool maskInts) const;
    // The pending exception that preempts the execution priority, 0 when none.
    int exceptionToTake(int executionPriority, bool maskInts) const;

    // Level of an interrupt line, driven by a device.
    void setLine(unsigned line, bool asserted);
    bool lineAsserted(unsigned line) const { return line < irqLines_ && state_[kFirstIrq + line].line; }

private:
    struct State {
        bool enabled = false, pending = false, active = false, line = false;
        uint8_t priority = 0;
    };
    bool v7m_;
    unsigned irqLines_;
    uint8_t priorityMask_;
    unsigned prigroup_ = 0;
    std::vector<State> state_;
};

}  // namespace ventrix::sim
