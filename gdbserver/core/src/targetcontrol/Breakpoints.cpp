/*
 * Keeps host-side lists of the hardware breakpoints and watchpoints set through the probe, pairing
 * each probe handle with the address it was recorded for. Setting asks the probe for a handle and
 * records it only when the handle is nonzero. Removing by address finds the newest matching entry,
 * clears it on the probe and erases it only if the probe reports success. While no target is
 * connected, every single-entry operation does nothing and returns false or nothing, and removeAll
 * only empties the selected lists. The lists are the only record of live handles, so an entry
 * leaves a list only after its probe clear succeeds or in removeAll.
 */
#include "gdbserver/targetcontrol/Breakpoints.h"

#include "gdbserver/GdbLog.h"

#include <algorithm>

bool Breakpoints::setBreakpoint(uint32_t address, int size)
{
    if (!probe_.targetConnected)
        return false;
    // A size of 2 selects Thumb mode; any other size, including 4, sets an ARM-mode breakpoint.
    const int handle = probe_.arm.SetBPEx(address, size == 2 ? VENTRIXARM_BP_MODE_THUMB : VENTRIXARM_BP_MODE_ARM);
    GDBLOG_Out("Setting breakpoint @ address 0x%.8X, Size = %d, BPHandle = 0x%.4X\n", address, size, handle);
    // A zero handle is taken as out of resources, so nothing is recorded and the list holds only
    // live handles.
    if (handle == 0) {
        GDBLOG_Warn("No more breakpoint resources left");
        return false;
    }
    breakpoints_.push_back({handle, address});
    return true;
}

bool Breakpoints::removeBreakpoint(uint32_t address, int size)
{
    if (!probe_.targetConnected)
        return false;
    GDBLOG_Out("Removing breakpoint @ address 0x%.8X, Size = %d\n", address, size);
    // Searching from the back finds the most recently set entry, so with two breakpoints at one
    // address the later one is cleared first.
    auto newest =
        std::find_if(breakpoints_.rbegin(), breakpoints_.rend(), [&](const Watch& w) { return w.address == address; });
    if (newest == breakpoints_.rend()) {
        GDBLOG_Warn("Breakpoint @ address 0x%.8X not found", address);
        return false;
    }
    if (probe_.arm.ClrBPEx(newest->handle) != 0) {
        GDBLOG_Warn("Could not remove breakpoint @ address 0x%.8X", address);
        return false;
    }
    // std::next(newest).base() is the forward iterator to the same element; base() alone would
    // point one past it.
    breakpoints_.erase(std::next(newest).base());
    return true;
}

bool Breakpoints::setWatchpoint(uint32_t address, int size, int type)
{
    if (!probe_.targetConnected)
        return false;
    // Clearing the low bits rounds the address down to the size, e.g. 0x1003 with size 4 gives
    // 0x1000; this holds only for power-of-two sizes.
    const uint32_t aligned = address & ~static_cast<uint32_t>(size - 1);
    // Type 2 and type 4 each change one of the two values; any other type gets 8 and 0xF6.
    const uint8_t access = type == 2 ? 9 : 8;
    const uint8_t accessMask = type == 4 ? 0xF7 : 0xF6;
    const int handle = probe_.arm.SetWP(aligned, static_cast<uint32_t>(size - 1), 0, 0xFFFFFFFF, access, accessMask);
    GDBLOG_Out("Setting watchpoint @ address 0x%.8X, Size = %d, WPHandle = 0x%.4X\n", aligned, size, handle);
    if (handle == 0) {
        GDBLOG_Warn("No more watchpoint resources left");
        return false;
    }
    watchpoints_.push_back({handle, aligned});
    return true;
}

bool Breakpoints::removeWatchpoint(uint32_t address, int size)
{
    if (!probe_.targetConnected)
        return false;
    GDBLOG_Out("Removing watchpoint @ address 0x%.8X, Size = %d\n", address, size);
    // The same rounding as in setWatchpoint, so the lookup matches the address that was recorded.
    const uint32_t aligned = address & ~static_cast<uint32_t>(size - 1);
    auto newest =
        std::find_if(watchpoints_.rbegin(), watchpoints_.rend(), [&](const Watch& w) { return w.address == aligned; });
    if (newest == watchpoints_.rend()) {
        GDBLOG_Warn("Watchpoint @ address 0x%.8X not found", aligned);
        return false;
    }
    if (probe_.arm.ClrWP(newest->handle) != 0) {
        GDBLOG_Warn("Could not remove watchpoint @ address 0x%.8X", aligned);
        return false;
    }
    watchpoints_.erase(std::next(newest).base());
    return true;
}

void Breakpoints::setDataWatchpoint(uint32_t address, uint32_t addressMask, uint32_t data, uint32_t dataMask,
                                    uint8_t access, uint8_t accessMask)
{
    if (!probe_.targetConnected)
        return;
    const int handle = probe_.arm.SetWP(address, addressMask, data, dataMask, access, accessMask);
    GDBLOG_Out("Setting watchpoint @ address 0x%.8X, WPHandle = 0x%.4X\n", address, handle);
    // Unlike the other setters, a failure here is only logged and the caller gets no result.
    if (handle == 0)
        GDBLOG_Warn("No more watchpoint resources left");
    else
        watchpoints_.push_back({handle, address});
}

void Breakpoints::removeAll(bool breakpoints, bool watchpoints)
{
    if (!probe_.targetConnected) {
        if (breakpoints)
            breakpoints_.clear();
        if (watchpoints)
            watchpoints_.clear();
        return;
    }
    const VentrixArm& arm = probe_.arm;
    // The core is halted only when it reports running and a selected list has entries; empty lists
    // leave a running core untouched.
    if (((breakpoints && !breakpoints_.empty()) || (watchpoints && !watchpoints_.empty())) && arm.IsHalted() == 0)
        arm.Halt();
    if (breakpoints && !breakpoints_.empty()) {
        // Probe results are ignored here; the lists are emptied whether or not each clear
        // succeeded.
        for (const Watch& bp : breakpoints_)
            arm.ClrBPEx(bp.handle);
        breakpoints_.clear();
        GDBLOG_Out("All pending breakpoints removed\n");
    }
    if (watchpoints && !watchpoints_.empty()) {
        for (const Watch& wp : watchpoints_)
            arm.ClrWP(wp.handle);
        watchpoints_.clear();
        GDBLOG_Out("All pending watchpoints removed\n");
    }
}

// breakpoint picks both the probe call and the log wording, so list must be the matching one of
// breakpoints_ or watchpoints_.
bool Breakpoints::removeByHandle(std::vector<Watch>& list, int handle, bool breakpoint)
{
    if (!probe_.targetConnected)
        return false;
    auto found = std::find_if(list.begin(), list.end(), [&](const Watch& w) { return w.handle == handle; });
    if (found == list.end()) {
        GDBLOG_Warn(breakpoint ? "Breakpoint with handle 0x%.4X not found" : "Watchpoint with handle 0x%.4X not found",
                    handle);
        return false;
    }
    GDBLOG_Out(breakpoint ? "Removing breakpoint @ address 0x%.8X\n" : "Removing watchpoint @ address 0x%.8X\n",
               found->address);
    if ((breakpoint ? probe_.arm.ClrBPEx(handle) : probe_.arm.ClrWP(handle)) != 0) {
        GDBLOG_Warn(breakpoint ? "Could not remove breakpoint @ address 0x%.8X"
                               : "Could not remove watchpoint @ address 0x%.8X",
                    found->address);
        return false;
    }
    // The entry is erased only after the probe cleared the handle, so a failed clear keeps it
    // removable later.
    list.erase(found);
    return true;
}
