// Live target memory for the hex view: the access table whose reads and
// writes go to the target through the probe library at once.
//
// Reads show the wait cursor until the outermost of nested reads ends. A
// read that fails gives a negative result (single items) or a negative
// status byte (block reads), so the view shows the item as unreadable. The
// core is halted for a read only when the view asks for it, and "go" and
// "release" resume only a core that this table halted.
#pragma once

#include "memview/MemAccessTable.h"
#include "probe/VentrixArmBinding.h"

class TargetMemory {
public:
    explicit TargetMemory(const VentrixArm& arm) : arm_(arm) {}

    static const MemAccessTable& table();
    void* context() { return this; }

private:
    friend struct TargetMemoryEntries;

    const VentrixArm& arm_;
    int readDepth_ = 0;        // nested reads under the wait cursor
    bool haltedHere_ = false;  // the table's halt entry stopped the core
};
