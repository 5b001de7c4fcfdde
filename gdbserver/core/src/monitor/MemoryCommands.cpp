// Target memory: single items read and written with the width the command
// names, and binary files loaded whole.
#include "MonitorCommands.h"

#include "gdbserver/GdbLog.h"
#include "platform/Text.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// "<Address> [= <Value>]" with items of width bytes (1, 2 or 4). A failed
// read is the reply's own; it ends no session.
void memoryItem(MonitorContext& context, CommandCursor& args, std::string& reply, int width)
{
    // The address is required; without it the cursor's error is the reply.
    uint32_t address;
    if (!args.number(address, reply))
        return;
    static const char* const writeFormats[] = {"Writing 0x%.2X @ address 0x%.8X", "Writing 0x%.4X @ address 0x%.8X",
                                               "Writing 0x%.8X @ address 0x%.8X"};
    static const char* const readFormats[] = {"Reading from address 0x%.8X (Data = 0x%.2X)",
                                              "Reading from address 0x%.8X (Data = 0x%.4X)",
                                              "Reading from address 0x%.8X (Data = 0x%.8X)"};
    // Width 1, 2 and 4 select format 0, 1 and 2; any other width uses the 32-bit formats.
    const int w = width == 1 ? 0 : (width == 2 ? 1 : 2);
    const VentrixArm& arm = context.probe.arm;
    if (!args.atEnd()) {
        args.skip('=');
        uint32_t value;
        if (!args.number(value, reply))
            return;
        // Masked so the reply shows what is written. For example, a byte write of 0x1234 writes
        // and reports 0x34.
        if (width == 1)
            value &= 0xFF;
        else if (width == 2)
            value &= 0xFFFF;
        // Without a connected target nothing is written, but the "Writing" reply is still given.
        monitor::whenTargetConnected(context, [&] {
            if (width == 1)
                arm.WriteU8(address, static_cast<uint8_t>(value));
            else if (width == 2)
                arm.WriteU16(address, static_cast<uint16_t>(value));
            else
                arm.WriteU32(address, value);
        });
        reply = TEXT_Printf(writeFormats[w], value, address);
        return;
    }
    // Stays false when the target is not connected, so the reply then reports the read as failed.
    bool read = false;
    uint32_t value = 0;
    monitor::whenTargetConnected(context, [&] {
        // Each width reads one item and succeeds only when exactly one item comes back; a narrower
        // item is widened into value.
        read = accessQuietly(arm, [&] {
            if (width == 1) {
                uint8_t item = 0;
                const bool done = arm.ReadMemU8(address, 1, &item, nullptr) == 1;
                value = item;
                return done;
            }
            if (width == 2) {
                uint16_t item = 0;
                const bool done = arm.ReadMemU16(address, 1, &item, nullptr) == 1;
                value = item;
                return done;
            }
            return arm.ReadMemU32(address, 1, &value, nullptr) == 1;
        });
    });
    reply = read ? TEXT_Printf(readFormats[w], address, value)
                 : TEXT_Printf("Reading from address 0x%.8X (Failed)", address);
}

}  // namespace

namespace monitor {

void memoryU8(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    memoryItem(context, args, reply, 1);
}

void memoryU16(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    memoryItem(context, args, reply, 2);
}

void memoryU32(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    memoryItem(context, args, reply, 4);
}

void loadBinary(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    // "<File> [<Address>]"; the name is read with a limit of 259, and the address defaults to 0.
    const std::string file = args.text(259);
    uint32_t address = 0;
    if (!args.atEnd() && !args.number(address, reply))
        return;
    GDBLOG_Out("Loading binary file [%s] ...\n", file.c_str());
    // A device or a pipe (/dev/zero, a FIFO) never ends: only plain files load.
    std::error_code error;
    std::ifstream in;
    // The error_code overload makes a missing path return false instead of throwing. in then stays
    // closed, and the reply below reports that the file could not be opened.
    if (std::filesystem::is_regular_file(file, error))
        in.open(file, std::ios::binary);
    if (!in.is_open()) {
        reply = "ERROR: Could not open file";
        return;
    }
    // The whole file is read into memory; an empty file gives an empty buffer, which is still
    // passed to writeMemory.
    const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        reply = "ERROR: Could not read file";
        return;
    }
    uint32_t written;
    {
        // Scoped so that the KeepAlive object lives only while the memory is written.
        KeepAlive keepAlive(context.keepAlive);
        written = context.target.writeMemory(address, data);
    }
    // Reports the count writeMemory returns, which is not checked against the file size.
    reply = TEXT_Printf("Binary file loaded successfully (%d bytes downloaded)", static_cast<int>(written));
}

}  // namespace monitor
