// Packet dispatch and the handlers of the debugger's packets.
#include "gdbserver/GdbServer.h"

#include "gdbserver/GdbLog.h"
#include "platform/Text.h"

#include <cctype>
#include <cstring>

namespace {

// Hexadecimal number up to `end` (or the end of text when end is 0); at
// least one digit. Moves text behind the number and the separator.
bool takeHex(std::string_view& text, uint32_t& value, char end, bool endOptional = false)
{
    value = 0;
    size_t i = 0;
    for (; i < text.size() && TEXT_HexDigit(text[i]) >= 0; ++i)
        value = value << 4 | static_cast<uint32_t>(TEXT_HexDigit(text[i]));
    if (i == 0)
        return false;
    if (i == text.size()) {
        text = {};
        return end == 0 || endOptional;
    }
    if (text[i] != end)
        return false;
    text.remove_prefix(i + 1);
    return true;
}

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

std::string registerName(int number)
{
    static const char* const names[] = {"R0", "R1",  "R2",  "R3",  "R4", "R5", "R6",  "R7",  "R8",
                                        "R9", "R10", "R11", "R12", "SP", "LR", "PC",  "F0",  "F1",
                                        "F2", "F3",  "F4",  "F5",  "F6", "F7", "FPS", "CPSR"};
    if (number >= 0 && number < GDB_NUM_REGISTERS)
        return names[number];
    return "#" + std::to_string(number);
}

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

void GdbServer::handlePacket(std::string_view packet)
{
    // The first character selects the handler and the rest is passed on as arguments. An empty
    // packet gives empty arguments and lands in the default case.
    const std::string_view args = packet.substr(packet.empty() ? 0 : 1);
    switch (packet.empty() ? '\0' : packet[0]) {
    case '?': sendStopReply('S'); break;
    case 'g': handleReadRegisters(); break;
    case 'G': handleWriteRegisters(args); break;
    case 'p': handleReadRegister(args); break;
    case 'P': handleWriteRegister(args); break;
    case 'm': handleReadMemory(args); break;
    case 'M': handleWriteMemory(args, false); break;
    case 'X': handleWriteMemory(args, true); break;
    case 'c': handleContinue(args, false); break;
    case 'C': handleContinue(args, true); break;
    case 's': handleStep(args, false); break;
    case 'S': handleStep(args, true); break;
    case 'Z': handleBreakpoint(args, true); break;
    case 'z': handleBreakpoint(args, false); break;
    case 'q': handleQuery(args); break;
    case 'H':
    // Thread packets receive the whole packet because the 'H' operation letter is the second
    // character.
    case 'T': handleThread(packet); break;
    case 'D':
        reply("OK");
        // Detach replies OK before ending the session, while kill ends it with no reply.
        endOfSession_ = true;
        break;
    case 'k': endOfSession_ = true; break;
    case 'r': reset(-1, -1); break;  // the current reset type and delay
    case 'v': reply(""); break;
    case 'R':
    case 'Q':
    case 'd':
    case 't':
    // These packets are accepted silently and get no reply at all.
    case '!': break;
    default:
        GDBLOG_Warn("Unknown packet received: \"%.*s\"", static_cast<int>(packet.size()), packet.data());
        reply("");
        break;
    }
}

void GdbServer::sendStopReply(char letter)
{
    char text[8];
    // The stop reply is the letter plus the stop signal as two hex digits, so signal 5 with 'T'
    // gives "T05". The mask keeps it to one byte.
    std::snprintf(text, sizeof text, "%c%02x", letter, status_.StopSignal.load() & 0xFF);
    reply(text);
}

void GdbServer::handleReadRegisters()
{
    // The cache is refreshed and encoded while the probe lock is held, and the reply goes out only
    // after the lock is released.
    KeepAlive keepAlive(*this);
    GDBLOG_Out("Reading all registers\n");
    std::string text;
    {
        ProbeLockGuard guard(lock_);
        refreshCache();
        text = encodeHex(cache_);
    }
    reply(text);
}

void GdbServer::handleWriteRegisters(std::string_view args)
{
    {
        KeepAlive keepAlive(*this);
        ProbeLockGuard guard(lock_);
        refreshCache();
        // Registers beyond the valid text keep the values just read.
        for (size_t i = 0; i < cache_.size() && 2 * i + 1 < args.size(); ++i) {
            const int high = TEXT_HexDigit(args[2 * i]);
            const int low = TEXT_HexDigit(args[2 * i + 1]);
            if (high < 0 || low < 0)
                break;
            cache_[i] = static_cast<uint8_t>(high << 4 | low);
        }
        // The whole cache is marked dirty and written back, even when no byte was decoded.
        cacheDirty_ = true;
        GDBLOG_Out("Writing all registers\n");
        writeBackCache();
    }
    reply("OK");
}

void GdbServer::handleReadRegister(std::string_view args)
{
    uint32_t number;
    // The register number must be hex and fill the arguments exactly, so "p" alone or "p1x" is
    // answered with E01.
    if (!takeHex(args, number, 0)) {
        reply("E01");
        return;
    }
    // Registers out of range answer zeros rather than an error.
    if (number >= GDB_NUM_REGISTERS) {
        GDBLOG_Warn("Unsupported register (%s)", registerName(static_cast<int>(number)).c_str());
        reply("00000000");
        return;
    }
    std::string text;
    {
        KeepAlive keepAlive(*this);
        ProbeLockGuard guard(lock_);
        refreshCache();
        const int n = static_cast<int>(number);
        GDBLOG_Out("Reading register (%s = 0x%.8X)\n", registerName(n).c_str(), cachedRegister(n));
        // Each register is four bytes at GDB_RegisterOffset in the cache, sent in the cache's byte
        // order.
        text = encodeHex(std::span(cache_).subspan(GDB_RegisterOffset(n), 4));
    }
    reply(text);
}

void GdbServer::handleWriteRegister(std::string_view args)
{
    uint32_t number;
    if (!takeHex(args, number, '=')) {
        reply("E01");
        return;
    }
    // Writes to unsupported registers are acknowledged with OK and discarded.
    if (number >= GDB_NUM_REGISTERS) {
        GDBLOG_Warn("Unsupported register (%s)", registerName(static_cast<int>(number)).c_str());
        reply("OK");
        return;
    }
    {
        KeepAlive keepAlive(*this);
        ProbeLockGuard guard(lock_);
        refreshCache();
        std::array<uint8_t, 4> bytes;
        // The value must be eight hex digits, copied into the cache slot in transmitted byte
        // order. On failure E01 is sent before any write, and the cache keeps the values just
        // read.
        if (!decodeHex(args, bytes)) {
            reply("E01");
            return;
        }
        const int n = static_cast<int>(number);
        std::memcpy(cache_.data() + GDB_RegisterOffset(n), bytes.data(), 4);
        cacheDirty_ = true;
        GDBLOG_Out("Writing register (%s = 0x%.8X)\n", registerName(n).c_str(), cachedRegister(n));
        writeBackCache();
    }
    reply("OK");
}

void GdbServer::handleReadMemory(std::string_view args)
{
    uint32_t address;
    uint32_t length;
    // Arguments are "addr,length", with an optional ':' after the length. For example "20000000,4"
    // reads four bytes at 0x20000000.
    if (!takeHex(args, address, ',') || !takeHex(args, length, ':', true)) {
        GDBLOG_Error("Failed to decode 'read memory' packet!");
        reply("E01");
        return;
    }
    if (length > maxMemoryRequest) {
        GDBLOG_Error("Could not read memory, failed to alloc buffer!");
        reply("E01");
        return;
    }
    if (length > 4)
        GDBLOG_Out("Reading %d bytes @ address 0x%.8X\n", static_cast<int>(length), address);
    std::vector<uint8_t> data(length);
    const bool ok = readMemory(address, data);
    // Reads of up to four bytes are logged as one value in target byte order. Little-endian bytes
    // 78 56 34 12 log as 0x12345678.
    if (length <= 4) {
        uint32_t value = 0;
        for (uint32_t i = 0; i < length; ++i)
            value = bigEndian() ? value << 8 | data[i] : value | static_cast<uint32_t>(data[i]) << (8 * i);
        GDBLOG_Out("Read %d bytes @ address 0x%.8X (Data = 0x%.*X)\n", static_cast<int>(length), address,
                   static_cast<int>(2 * length), value);
    }
    // The hex reply covers all length bytes, and the answer is E01 if the read failed.
    reply(ok ? encodeHex(data) : "E01");
}

void GdbServer::handleWriteMemory(std::string_view args, bool binary)
{
    // With early replies enabled, OK goes out before parsing. Any later failure is then only
    // logged and never reported to the debugger.
    const bool early = config_.AllowEarlyReply != 0;
    if (early)
        reply("OK");
    uint32_t address;
    uint32_t length;
    // Unlike reads, the ':' after the length is required here, because the data follows it.
    if (!takeHex(args, address, ',') || !takeHex(args, length, ':')) {
        GDBLOG_Error(binary ? "Failed to decode 'write binary' packet!" : "Failed to decode 'write memory' packet!");
        if (!early)
            reply("E01");
        return;
    }
    if (length > maxMemoryRequest) {
        GDBLOG_Error(binary ? "Could not write binary, failed to alloc buffer!"
                            : "Could not write memory, failed to alloc buffer!");
        if (!early)
            reply("E01");
        return;
    }
    std::vector<uint8_t> data(length);
    // Binary data is only checked to be at least length bytes long and is copied raw. Hex data
    // must decode to exactly length bytes from its first 2*length characters.
    const bool decoded = binary ? args.size() >= length : decodeHex(args, data);
    if (!decoded) {
        GDBLOG_Error(binary ? "Failed to decode data of 'write binary' packet!"
                            : "Failed to decode data of 'write memory' packet!");
        if (!early)
            reply("E01");
        return;
    }
    if (binary && length > 0)
        std::memcpy(data.data(), args.data(), length);
    uint32_t written = 0;
    // A zero-length binary write touches nothing and counts as success. Success in all cases needs
    // the returned count to equal length.
    if (binary)
        written = length == 0 ? 0 : writeOnWorker(address, data);
    else
        written = writeMemory(address, data);
    if (!early)
        reply(written == length ? "OK" : "E01");
}

// The optional signal and resume address of a continue or step packet; the
// address becomes the new PC.
void GdbServer::takeResumeAddress(std::string_view args, bool withSignal)
{
    // The signal number is parsed and dropped. Parsing it only moves past its ';' so the address
    // after it can be read.
    if (withSignal) {
        uint32_t signal;
        takeHex(args, signal, ';', true);
    }
    uint32_t address;
    // A remaining address is stored as PC in the cache and marked dirty. It reaches the target
    // only when the cache is written back.
    if (!args.empty() && takeHex(args, address, 0)) {
        ProbeLockGuard guard(lock_);
        refreshCache();
        setCachedRegister(GDB_REG_PC, address);
        cacheDirty_ = true;
    }
}

void GdbServer::handleContinue(std::string_view args, bool withSignal)
{
    takeResumeAddress(args, withSignal);
    // Continuing clears an interrupt that was requested while the target was not executing, and
    // sends no stop reply here.
    pendingInterrupt_ = false;
    startCore(TARGET_EXECUTING);
}

void GdbServer::handleStep(std::string_view args, bool withSignal)
{
    takeResumeAddress(args, withSignal);
    // Stepping replies with a stop packet as soon as step() returns.
    step();
    sendStopReply('T');
}

void GdbServer::handleInterrupt()
{
    GDBLOG_Out("Debugger requested to halt target...\n");
    // An interrupt that arrives while the target is not executing is remembered in
    // pendingInterrupt_ instead of halting.
    if (status_.TargetState == TARGET_EXECUTING) {
        halt();
        sendStopReply('T');
    } else {
        pendingInterrupt_ = true;
    }
}

void GdbServer::handleBreakpoint(std::string_view args, bool insert)
{
    auto skipSpaces = [&] {
        while (!args.empty() && args.front() == ' ')
            args.remove_prefix(1);
    };
    uint32_t type;
    uint32_t address;
    // The format is "type,addr,kind", with spaces allowed before each field. Kind defaults to 4
    // when the packet ends after the address.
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
    // Types 0 and 1 are code breakpoints and 2 to 4 are watchpoints. Any higher type is rejected
    // with E01.
    if (!ok || type > 4) {
        GDBLOG_Error("Bad \"z\" or \"Z\" packet");
        reply("E01");
        return;
    }
    bool done;
    {
        KeepAlive keepAlive(*this);
        if (type <= 1) {
            // Code breakpoints are 2 bytes for kind 2 and 4 bytes for every other kind, so kind 3
            // gives 4.
            const int size = kind == 2 ? 2 : 4;
            done = insert ? setBreakpoint(address, size) : removeBreakpoint(address, size);
        } else {
            // Watch sizes clamp kind to 1, 2 or 4: kinds 0 and 1 give 1, kinds 2 and 3 give 2, and
            // 4 or more gives 4. The packet type is passed on as the watch access type.
            const int size = kind >= 4 ? 4 : (kind < 2 ? 1 : 2);
            done = insert ? setWatchpoint(address, size, static_cast<int>(type)) : removeWatchpoint(address, size);
        }
    }
    reply(done ? "OK" : "E01");
}

void GdbServer::handleQuery(std::string_view args)
{
    // Supported, Symbol:: and fThreadInfo match only when the argument is exactly that word, in
    // any case. So "Supported:..." with a feature list reaches the unknown-packet branch.
    if (startsWithNoCase(args, "Supported") && args.size() == 9) {
        reply("PacketSize=1024");
    } else if (startsWithNoCase(args, "Symbol::") && args.size() == 8) {
        reply("OK");
    } else if (startsWithNoCase(args, "fThreadInfo") && args.size() == 11) {
        reply("l");
    } else if (startsWithNoCase(args, "Rcmd,")) {
        // The monitor command text follows "Rcmd," in hex encoding.
        handleMonitor(args.substr(5));
    } else if (!args.empty() && std::strchr("CcLlOoPpRr", args[0])) {
        reply("");
    } else if (!args.empty() && (args[0] == 'E' || args[0] == 'e')) {
        // no reply
    } else {
        GDBLOG_Warn("Unknown packet received: \"q%.*s\"", static_cast<int>(args.size()), args.data());
        reply("");
    }
}

void GdbServer::handleMonitor(std::string_view hex)
{
    std::string line;
    // Decoding stops at the first invalid pair or at a trailing odd digit, so "68690" gives "hi".
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = TEXT_HexDigit(hex[i]);
        const int low = TEXT_HexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            break;
        line += static_cast<char>(high << 4 | low);
    }
    std::string text;
    const int result = executeCommand(line, text);
    // Output is cut to 1279 characters, which becomes 2558 hex characters plus the 4 of CR LF.
    if (text.size() > 1279)
        text.resize(1279);
    // Unknown commands get an empty reply. Output is sent hex-encoded with CR LF (0D0A) appended,
    // and no output means OK. Help text is not echoed to the log.
    if (result == MONITOR_UNKNOWN) {
        reply("");
    } else if (!text.empty()) {
        if (result != MONITOR_HELP)
            GDBLOG_Out("%s\n", text.c_str());
        reply(encodeHex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())) + "0D0A");
    } else {
        reply("OK");
    }
}

void GdbServer::handleThread(std::string_view packet)
{
    const bool setThread = packet[0] == 'H';
    // The id starts after 'H' and its operation letter, or after 'T'. For example, "Hg0" gives
    // operation 'g' and id 0.
    std::string_view number = packet.substr(std::min<size_t>(packet.size(), setThread ? 2 : 1));
    const char operation = setThread && packet.size() > 1 ? packet[1] : 0;
    // A leading '-', as in "Hc-1", is stripped before the hex is parsed.
    bool negative = !number.empty() && number.front() == '-';
    if (negative)
        number.remove_prefix(1);
    uint32_t id;
    if (!takeHex(number, id, 0)) {
        const std::string rest(packet.substr(std::min<size_t>(packet.size(), setThread ? 2 : 1)));
        GDBLOG_Error("Got invalid thread id: %s", rest.c_str());
        reply(setThread ? "ENN" : "E01");
        return;
    }
    // Selecting thread 0 for 'g', or a 'T' query on thread 0, answers OK, and other ids get no
    // reply here. 'Hc' answers OK for any id, and any other operation gets E01.
    if (!setThread || operation == 'g') {
        if (id == 0)
            reply("OK");
    } else if (operation == 'c') {
        reply("OK");
    } else {
        reply("E01");
    }
}
