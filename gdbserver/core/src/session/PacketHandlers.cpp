/*
 * Decodes and answers GDB remote protocol packets for the target: handle dispatches on the first
 * character, each handler parses its hex fields with takeHex or decodeHex and replies through
 * debugger_. Register and breakpoint work runs under probe_.lock with a KeepAlive on keepAlive_,
 * and register handlers refresh the RegisterCache before reading or changing it and write it back
 * afterwards. Memory requests go through target_ with a 16 MiB cap each. 'D' and 'k' set
 * sessionEnded_, and handleInterrupt either halts a running target or records a pending interrupt
 * that continueCore clears.
 */
#include "gdbserver/session/PacketHandlers.h"

#include "gdbserver/GdbLog.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

// Hexadecimal number up to `end` (or the end of text when end is 0); at
// least one digit. Moves text behind the number and the separator.
bool takeHex(std::string_view& text, uint32_t& value, char end, bool endOptional = false)
{
    value = 0;
    size_t i = 0;
    // There is no overflow check: each digit shifts earlier ones left, so with more than eight
    // digits only the last eight count.
    for (; i < text.size() && TEXT_HexDigit(text[i]) >= 0; ++i)
        value = value << 4 | static_cast<uint32_t>(TEXT_HexDigit(text[i]));
    if (i == 0)
        return false;
    // Digits that run to the end of the text are accepted only when no separator is needed or it
    // is optional: "1000" with ',' fails unless endOptional is set.
    if (i == text.size()) {
        text = {};
        return end == 0 || endOptional;
    }
    if (text[i] != end)
        return false;
    text.remove_prefix(i + 1);
    return true;
}

// Fills exactly out.size() bytes from the first two hex characters per byte; text beyond that is
// ignored, and short or non-hex text fails.
bool decodeHex(std::string_view text, std::span<uint8_t> out)
{
    if (text.size() < out.size() * 2)
        return false;
    for (size_t i = 0; i < out.size(); ++i) {
        const int high = TEXT_HexDigit(text[2 * i]);
        const int low = TEXT_HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        out[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

// Two lowercase hex digits per byte, in byte order.
std::string encodeHex(std::span<const uint8_t> data)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(data.size() * 2);
    for (uint8_t b : data) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// names needs an entry for each number below GDB_NUM_REGISTERS; any other number is shown as "#"
// and the number, such as "#40".
std::string registerName(int number)
{
    static const char* const names[] = {"R0", "R1",  "R2",  "R3",  "R4", "R5", "R6",  "R7",  "R8",
                                        "R9", "R10", "R11", "R12", "SP", "LR", "PC",  "F0",  "F1",
                                        "F2", "F3",  "F4",  "F5",  "F6", "F7", "FPS", "CPSR"};
    if (number >= 0 && number < GDB_NUM_REGISTERS)
        return names[number];
    return "#" + std::to_string(number);
}

// Case-insensitive prefix test on ASCII letters; a text shorter than the prefix never matches.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Larger memory requests than this are refused as if the buffer could not
// be allocated: no debugger asks for them, and they would tie up the probe.
constexpr uint32_t maxMemoryRequest = 16 * 1024 * 1024;

}  // namespace

void PacketHandlers::handle(std::string_view packet)
{
    // args is the packet without its letter; an empty packet gives empty args and reaches the
    // default case.
    const std::string_view args = packet.substr(packet.empty() ? 0 : 1);
    switch (packet.empty() ? '\0' : packet[0]) {
    // Reports the last stop signal, such as "S05".
    case '?': sendStopReply('S'); break;
    case 'g': readRegisters(); break;
    case 'G': writeRegisters(args); break;
    case 'p': readRegister(args); break;
    case 'P': writeRegister(args); break;
    case 'm': readMemory(args); break;
    case 'M': writeMemory(args, false); break;
    case 'X': writeMemory(args, true); break;
    case 'c': continueCore(args, false); break;
    case 'C': continueCore(args, true); break;
    case 's': stepCore(args, false); break;
    case 'S': stepCore(args, true); break;
    case 'Z': breakpoint(args, true); break;
    case 'z': breakpoint(args, false); break;
    case 'q': query(args); break;
    // Both thread packets go on whole, letter included, because thread parses the letters itself.
    case 'H':
    case 'T': thread(packet); break;
    case 'D':
        debugger_.reply("OK");
        sessionEnded_ = true;
        break;
    case 'k': sessionEnded_ = true; break;
    case 'r': target_.reset(-1, -1); break;  // the current reset type and delay
    // An empty reply tells GDB the packet is not supported.
    case 'v': debugger_.reply(""); break;
    // These packets get no reply at all.
    case 'R':
    case 'Q':
    case 'd':
    case 't':
    case '!': break;
    default:
        GDBLOG_Warn("Unknown packet received: \"%.*s\"", static_cast<int>(packet.size()), packet.data());
        debugger_.reply("");
        break;
    }
}

void PacketHandlers::sendStopReply(char letter)
{
    char text[8];
    // Only the low byte of the signal is sent, so the text is the letter and two digits and fits
    // in eight characters.
    std::snprintf(text, sizeof text, "%c%02x", letter, status_.StopSignal.load() & 0xFF);
    debugger_.reply(text);
}

void PacketHandlers::readRegisters()
{
    KeepAlive keepAlive(keepAlive_);
    GDBLOG_Out("Reading all registers\n");
    std::string text;
    {
        // The lock covers only the probe access; the reply is sent after it is released.
        ProbeLockGuard guard(probe_.lock);
        target_.registers().refresh();
        text = encodeHex(target_.registers().bytes());
    }
    debugger_.reply(text);
}

void PacketHandlers::writeRegisters(std::string_view args)
{
    {
        KeepAlive keepAlive(keepAlive_);
        ProbeLockGuard guard(probe_.lock);
        RegisterCache& registers = target_.registers();
        registers.refresh();
        // Registers beyond the valid text keep the values just read.
        const std::span<uint8_t> cache = registers.change();
        // Each cache byte takes two hex digits in order; the first short or bad pair stops
        // decoding, so eight valid digits change only R0 before the whole cache is written back.
        for (size_t i = 0; i < cache.size() && 2 * i + 1 < args.size(); ++i) {
            const int high = TEXT_HexDigit(args[2 * i]);
            const int low = TEXT_HexDigit(args[2 * i + 1]);
            if (high < 0 || low < 0)
                break;
            cache[i] = static_cast<uint8_t>(high << 4 | low);
        }
        GDBLOG_Out("Writing all registers\n");
        registers.writeBack();
    }
    debugger_.reply("OK");
}

void PacketHandlers::readRegister(std::string_view args)
{
    uint32_t number;
    if (!takeHex(args, number, 0)) {
        debugger_.reply("E01");
        return;
    }
    // An unknown register reads as zero rather than failing, so GDB can go on.
    if (number >= GDB_NUM_REGISTERS) {
        GDBLOG_Warn("Unsupported register (%s)", registerName(static_cast<int>(number)).c_str());
        debugger_.reply("00000000");
        return;
    }
    std::string text;
    {
        KeepAlive keepAlive(keepAlive_);
        ProbeLockGuard guard(probe_.lock);
        RegisterCache& registers = target_.registers();
        registers.refresh();
        const int n = static_cast<int>(number);
        GDBLOG_Out("Reading register (%s = 0x%.8X)\n", registerName(n).c_str(), registers.get(n));
        // The register's four bytes are sent as they lie in the cache.
        text = encodeHex(registers.bytes().subspan(GDB_RegisterOffset(n), 4));
    }
    debugger_.reply(text);
}

void PacketHandlers::writeRegister(std::string_view args)
{
    uint32_t number;
    if (!takeHex(args, number, '=')) {
        debugger_.reply("E01");
        return;
    }
    // Writes to unknown registers are dropped but acknowledged.
    if (number >= GDB_NUM_REGISTERS) {
        GDBLOG_Warn("Unsupported register (%s)", registerName(static_cast<int>(number)).c_str());
        debugger_.reply("OK");
        return;
    }
    {
        KeepAlive keepAlive(keepAlive_);
        ProbeLockGuard guard(probe_.lock);
        RegisterCache& registers = target_.registers();
        registers.refresh();
        std::array<uint8_t, 4> bytes;
        // A bad value returns before writeBack, so the target registers stay unchanged.
        if (!decodeHex(args, bytes)) {
            debugger_.reply("E01");
            return;
        }
        const int n = static_cast<int>(number);
        std::ranges::copy(bytes, registers.change().subspan(GDB_RegisterOffset(n)).begin());
        GDBLOG_Out("Writing register (%s = 0x%.8X)\n", registerName(n).c_str(), registers.get(n));
        registers.writeBack();
    }
    debugger_.reply("OK");
}

void PacketHandlers::readMemory(std::string_view args)
{
    uint32_t address;
    uint32_t length;
    // The form is address,length, where the length may end the packet.
    if (!takeHex(args, address, ',') || !takeHex(args, length, ':', true)) {
        GDBLOG_Error("Failed to decode 'read memory' packet!");
        debugger_.reply("E01");
        return;
    }
    if (length > maxMemoryRequest) {
        GDBLOG_Error("Could not read memory, failed to alloc buffer!");
        debugger_.reply("E01");
        return;
    }
    if (length > 4)
        GDBLOG_Out("Reading %d bytes @ address 0x%.8X\n", static_cast<int>(length), address);
    std::vector<uint8_t> data(length);
    const bool ok = target_.readMemory(address, data);
    // Up to four bytes are logged as one value; a nonzero config_.Endian makes the first byte most
    // significant, so bytes 12 34 show as 0x1234, otherwise 0x3412; this happens even if the read
    // failed.
    if (length <= 4) {
        uint32_t value = 0;
        for (uint32_t i = 0; i < length; ++i)
            value = config_.Endian != 0 ? value << 8 | data[i] : value | static_cast<uint32_t>(data[i]) << (8 * i);
        GDBLOG_Out("Read %d bytes @ address 0x%.8X (Data = 0x%.*X)\n", static_cast<int>(length), address,
                   static_cast<int>(2 * length), value);
    }
    debugger_.reply(ok ? encodeHex(data) : "E01");
}

void PacketHandlers::writeMemory(std::string_view args, bool binary)
{
    // With early reply GDB gets OK before anything is parsed, so later errors are only logged.
    const bool early = config_.AllowEarlyReply != 0;
    if (early)
        debugger_.reply("OK");
    uint32_t address;
    uint32_t length;
    if (!takeHex(args, address, ',') || !takeHex(args, length, ':')) {
        GDBLOG_Error(binary ? "Failed to decode 'write binary' packet!" : "Failed to decode 'write memory' packet!");
        if (!early)
            debugger_.reply("E01");
        return;
    }
    if (length > maxMemoryRequest) {
        GDBLOG_Error(binary ? "Could not write binary, failed to alloc buffer!"
                            : "Could not write memory, failed to alloc buffer!");
        if (!early)
            debugger_.reply("E01");
        return;
    }
    std::vector<uint8_t> data(length);
    // Binary data is taken as raw bytes and only its size is checked; hex data must decode to
    // exactly length bytes.
    const bool decoded = binary ? args.size() >= length : decodeHex(args, data);
    if (!decoded) {
        GDBLOG_Error(binary ? "Failed to decode data of 'write binary' packet!"
                            : "Failed to decode data of 'write memory' packet!");
        if (!early)
            debugger_.reply("E01");
        return;
    }
    if (binary && length > 0)
        std::memcpy(data.data(), args.data(), length);
    uint32_t written = 0;
    // A zero-length write touches no memory and still answers OK, since 0 written equals the
    // length.
    if (binary)
        written = length == 0 ? 0 : keepAlive_.runWhileWaiting([&] { return target_.writeMemory(address, data); });
    else
        written = target_.writeMemory(address, data);
    if (!early)
        debugger_.reply(written == length ? "OK" : "E01");
}

// The optional signal and resume address of a continue or step packet; the
// address becomes the new PC.
void PacketHandlers::takeResumeAddress(std::string_view args, bool withSignal)
{
    // The signal is parsed only to skip it and is otherwise ignored.
    if (withSignal) {
        uint32_t signal;
        takeHex(args, signal, ';', true);
    }
    uint32_t address;
    // A resume address becomes the new PC in the register cache, so "c1000" continues at 0x1000.
    if (!args.empty() && takeHex(args, address, 0)) {
        ProbeLockGuard guard(probe_.lock);
        target_.registers().refresh();
        target_.registers().set(GDB_REG_PC, address);
    }
}

void PacketHandlers::continueCore(std::string_view args, bool withSignal)
{
    takeResumeAddress(args, withSignal);
    // No reply is sent here; continuing starts the target and returns.
    target_.clearPendingInterrupt();
    target_.start(TARGET_EXECUTING);
}

void PacketHandlers::stepCore(std::string_view args, bool withSignal)
{
    takeResumeAddress(args, withSignal);
    target_.step();
    // A step answers at once with a 'T' stop reply once target_.step returns.
    sendStopReply('T');
}

void PacketHandlers::handleInterrupt()
{
    GDBLOG_Out("Debugger requested to halt target...\n");
    // An interrupt while not executing is remembered; the next continue clears it.
    if (status_.TargetState == TARGET_EXECUTING) {
        target_.halt();
        sendStopReply('T');
    } else {
        target_.notePendingInterrupt();
    }
}

void PacketHandlers::breakpoint(std::string_view args, bool insert)
{
    auto skipSpaces = [&] {
        while (!args.empty() && args.front() == ' ')
            args.remove_prefix(1);
    };
    uint32_t type;
    uint32_t address;
    // kind stays 4 when the packet gives none.
    uint32_t kind = 4;
    skipSpaces();
    bool ok = takeHex(args, type, ',');
    if (ok) {
        skipSpaces();
        ok = takeHex(args, address, ',', true);
    }
    if (ok && !args.empty()) {
        skipSpaces();
        ok = takeHex(args, kind, ';', true);
    }
    // Types 0 and 1 are breakpoints and 2 to 4 are watchpoints, as numbered in the GDB protocol.
    if (!ok || type > 4) {
        GDBLOG_Error("Bad \"z\" or \"Z\" packet");
        debugger_.reply("E01");
        return;
    }
    bool done;
    {
        KeepAlive keepAlive(keepAlive_);
        ProbeLockGuard guard(probe_.lock);
        Breakpoints& breakpoints = target_.breakpoints();
        if (type <= 1) {
            // kind 2 asks for a two-byte breakpoint; any other kind uses four bytes.
            const int size = kind == 2 ? 2 : 4;
            done = insert ? breakpoints.setBreakpoint(address, size) : breakpoints.removeBreakpoint(address, size);
        } else {
            // kind 0 and 1 watch one byte, 2 and 3 two bytes, 4 and above four, so kind 3 gives 2.
            const int size = kind >= 4 ? 4 : (kind < 2 ? 1 : 2);
            done = insert ? breakpoints.setWatchpoint(address, size, static_cast<int>(type))
                          : breakpoints.removeWatchpoint(address, size);
        }
    }
    debugger_.reply(done ? "OK" : "E01");
}

void PacketHandlers::query(std::string_view args)
{
    // Only the bare forms match: "Supported:multiprocess+" is too long and ends in the warning and
    // empty reply below.
    if (startsWithNoCase(args, "Supported") && args.size() == 9) {
        debugger_.reply("PacketSize=1024");
    } else if (startsWithNoCase(args, "Symbol::") && args.size() == 8) {
        debugger_.reply("OK");
    } else if (startsWithNoCase(args, "fThreadInfo") && args.size() == 11) {
        debugger_.reply("l");
    } else if (startsWithNoCase(args, "Rcmd,")) {
        monitorCommand(args.substr(5));
    } else if (!args.empty() && std::strchr("CcLlOoPpRr", args[0])) {
        debugger_.reply("");
    } else if (!args.empty() && (args[0] == 'E' || args[0] == 'e')) {
        // no reply
    } else {
        GDBLOG_Warn("Unknown packet received: \"q%.*s\"", static_cast<int>(args.size()), args.data());
        debugger_.reply("");
    }
}

void PacketHandlers::monitorCommand(std::string_view hex)
{
    std::string line;
    // The command arrives as hex pairs; decoding stops at the first bad pair or a lone trailing
    // digit.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = TEXT_HexDigit(hex[i]);
        const int low = TEXT_HexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            break;
        line += static_cast<char>(high << 4 | low);
    }
    std::string text;
    const int result = monitor_.execute(line, text);
    // Output is capped at 1279 characters, which is 2558 hex digits before the line ending is
    // added.
    if (text.size() > 1279)
        text.resize(1279);
    if (result == MONITOR_UNKNOWN) {
        debugger_.reply("");
    } else if (!text.empty()) {
        if (result != MONITOR_HELP)
            GDBLOG_Out("%s\n", text.c_str());
        // The reply is the output in hex followed by CR LF in hex.
        debugger_.reply(encodeHex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())) + "0D0A");
    } else {
        debugger_.reply("OK");
    }
}

void PacketHandlers::thread(std::string_view packet)
{
    // 'H' has an operation letter before the id, as in "Hg0", while 'T' has the id right after it;
    // a leading '-' is dropped, so "Hc-1" gives id 1.
    const bool setThread = packet[0] == 'H';
    std::string_view number = packet.substr(std::min<size_t>(packet.size(), setThread ? 2 : 1));
    const char operation = setThread && packet.size() > 1 ? packet[1] : 0;
    bool negative = !number.empty() && number.front() == '-';
    if (negative)
        number.remove_prefix(1);
    uint32_t id;
    if (!takeHex(number, id, 0)) {
        const std::string rest(packet.substr(std::min<size_t>(packet.size(), setThread ? 2 : 1)));
        GDBLOG_Error("Got invalid thread id: %s", rest.c_str());
        debugger_.reply(setThread ? "ENN" : "E01");
        return;
    }
    // Hg or T with id 0 get OK and other ids get no reply; Hc with any id gets OK and other
    // operations get E01.
    if (!setThread || operation == 'g') {
        if (id == 0)
            debugger_.reply("OK");
    } else if (operation == 'c') {
        debugger_.reply("OK");
    } else {
        debugger_.reply("E01");
    }
}
