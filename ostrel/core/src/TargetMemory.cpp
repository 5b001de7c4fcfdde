#include "ostrel/TargetMemory.h"

#include "uihost/UiHost.h"

#include <algorithm>

namespace {

constexpr uint32_t kLowest = 0;
constexpr uint32_t kHighest = 0xFFFFFFFF;

// Whether an item of width bytes at address lies inside the shown range, which starts at 0.
bool inRange(uint32_t address, uint32_t width)
{
    return address <= kHighest - (width - 1);
}

}  // namespace

struct TargetMemoryEntries {
    static TargetMemory& self(void* ctx) { return *static_cast<TargetMemory*>(ctx); }

    // Runs one read under the wait cursor, which stays until the outermost read ends.
    template <typename Read>
    static auto underWaitCursor(TargetMemory& memory, Read read)
    {
        if (memory.readDepth_++ == 0)
            UIHOST_Get().setWaitCursor(true);
        const auto result = read();
        if (--memory.readDepth_ == 0)
            UIHOST_Get().setWaitCursor(false);
        return result;
    }

    template <typename T>
    static int readMem(const VentrixArm& arm, uint32_t address, uint32_t count, T* data, uint8_t* status)
    {
        if constexpr (sizeof(T) == 1)
            return arm.ReadMemU8(address, count, data, status);
        else if constexpr (sizeof(T) == 2)
            return arm.ReadMemU16(address, count, data, status);
        else
            return arm.ReadMemU32(address, count, data, status);
    }

    // Items are read as the target's words, in the byte order the library
    // set for the core, so single reads, block reads and writes agree.
    template <typename T>
    static int read(void* ctx, uint32_t address, T* value)
    {
        TargetMemory& memory = self(ctx);
        if (!inRange(address, sizeof(T)))
            return -1;
        return underWaitCursor(memory, [&] {
            uint8_t failed = 0;
            const bool read = readMem(memory.arm_, address, 1, value, &failed) == 1 && failed == 0;
            return read ? 0 : -1;
        });
    }

    template <typename T>
    static void blockRead(void* ctx, uint32_t address, uint32_t count, T* data, int8_t* status)
    {
        TargetMemory& memory = self(ctx);
        underWaitCursor(memory, [&] {
            auto* failed = reinterpret_cast<uint8_t*>(status);
            std::fill_n(failed, count, 0);
            readMem(memory.arm_, address, count, data, failed);
            for (uint32_t i = 0; i < count; ++i)
                status[i] = failed[i] != 0 ? -1 : 0;
            return 0;
        });
    }

    template <typename T>
    static void write(void* ctx, uint32_t address, T value)
    {
        const VentrixArm& arm = self(ctx).arm_;
        if (!inRange(address, sizeof(T)))
            return;
        if constexpr (sizeof(T) == 1)
            arm.WriteU8(address, value);
        else if constexpr (sizeof(T) == 2)
            arm.WriteU16(address, value);
        else
            arm.WriteU32(address, value);
    }

    static void halt(void* ctx)
    {
        TargetMemory& memory = self(ctx);
        if (memory.arm_.Halt() == 0)
            memory.haltedHere_ = true;
    }

    static void resume(void* ctx)
    {
        TargetMemory& memory = self(ctx);
        if (memory.haltedHere_)
            memory.arm_.Go();
        memory.haltedHere_ = false;
    }

    // A core that cannot be asked is not halted by the view.
    static bool isHalted(void* ctx) { return self(ctx).arm_.IsHalted() != 0; }

    static void status(void*, uint8_t out[2])
    {
        out[0] = 1;  // the Refresh button
        out[1] = 0;  // target memory is never "modified"
    }

    static bool isConnected(void* ctx) { return self(ctx).arm_.IsConnected() != 0; }
};

const MemAccessTable& TargetMemory::table()
{
    using E = TargetMemoryEntries;
    static const MemAccessTable kTable = {
        [](void*) { return kLowest; },
        [](void*) { return kHighest; },
        E::read<uint8_t>,
        E::read<uint16_t>,
        E::read<uint32_t>,
        E::write<uint8_t>,
        E::write<uint16_t>,
        E::write<uint32_t>,
        nullptr,
        nullptr,
        nullptr,
        E::halt,
        E::resume,
        E::resume,
        E::isHalted,
        E::status,
        E::blockRead<uint8_t>,
        E::blockRead<uint16_t>,
        E::blockRead<uint32_t>,
        E::isConnected,
    };
    return kTable;
}
