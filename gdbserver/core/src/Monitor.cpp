// The monitor command interpreter, its command table, help text and script
// files.
#include "gdbserver/GdbServer.h"

#include "arch/CoreArch.h"
#include "gdbserver/GdbLog.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

bool isBlank(char c)
{
    // Line ends count as blanks, so a trailing CR or LF never stops a word or number match.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isWordChar(char c)
{
    // Used to reject a word that is only the prefix of a longer word.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The attribute lets the compiler check the arguments against the format; results are cut to 1279
// characters by the fixed buffer.
std::string format(const char* text, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* text, ...)
{
    char buffer[1280];
    va_list args;
    va_start(args, text);
    std::vsnprintf(buffer, sizeof buffer, text, args);
    va_end(args);
    return buffer;
}

}  // namespace

// Reading position in a command line with the shared word, number and text
// syntax. Number errors are written to the reply.
class GdbServer::Cursor {
public:
    // Holds a view, not a copy: the text must outlive the cursor.
    explicit Cursor(std::string_view text) : text_(text) {}

    // The unconsumed remainder, with leading blanks kept.
    std::string_view rest() const { return text_; }
    // Skips blanks first, so trailing blanks count as the end.
    bool atEnd()
    {
        skipBlanks();
        return text_.empty();
    }
    void skipBlanks()
    {
        while (!text_.empty() && isBlank(text_.front()))
            text_.remove_prefix(1);
    }
    // Skips the character when it comes next (after blanks).
    bool skip(char c)
    {
        skipBlanks();
        if (text_.empty() || text_.front() != c)
            return false;
        text_.remove_prefix(1);
        return true;
    }
    // Tests without consuming the character.
    bool peek(char c)
    {
        skipBlanks();
        return !text_.empty() && text_.front() == c;
    }
    // Case-insensitive word not followed by a letter, digit or underscore.
    bool word(std::string_view name)
    {
        // Spaces inside a name compare literally, so "flash device" needs exactly one space
        // between its words. Example: word("r1") fails on "r10" because '0' is a word character.
        skipBlanks();
        if (text_.size() < name.size())
            return false;
        for (size_t i = 0; i < name.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(text_[i])) != std::tolower(static_cast<unsigned char>(name[i])))
                return false;
        if (text_.size() > name.size() && isWordChar(text_[name.size()]))
            return false;
        text_.remove_prefix(name.size());
        return true;
    }
    // The hex prefix is a lowercase "0x". Extra digits wrap: hex keeps the low 32 bits, decimal
    // wraps modulo 2^32. No sign is accepted. Example: "0x1F" gives 31, "42" gives 42.
    bool number(uint32_t& value, std::string& reply)
    {
        skipBlanks();
        value = 0;
        if (text_.size() >= 2 && text_[0] == '0' && text_[1] == 'x') {
            text_.remove_prefix(2);
            size_t n = 0;
            for (; n < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[n])); ++n) {
                const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[n])));
                value = value << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
            }
            // The "0x" has already been consumed, so after this error the cursor stands past the
            // prefix.
            if (n == 0) {
                reply = "Expected a hexadecimal digit (0-9, A-F) after hex specified \"0x\"";
                return false;
            }
            text_.remove_prefix(n);
            return true;
        }
        size_t n = 0;
        for (; n < text_.size() && text_[n] >= '0' && text_[n] <= '9'; ++n)
            value = value * 10 + static_cast<uint32_t>(text_[n] - '0');
        if (n == 0) {
            reply = "Expected an decimal digit (0-9)";
            return false;
        }
        text_.remove_prefix(n);
        return true;
    }
    // File or device name: quoted, or up to a blank or comma; then blanks and
    // one comma are skipped.
    std::string text(size_t maxLength)
    {
        // Example: text(3) on "abcdef, 5" returns "abc" and leaves " 5". A quote left open ends at
        // a line end.
        skipBlanks();
        std::string result;
        if (!text_.empty() && text_.front() == '"') {
            text_.remove_prefix(1);
            while (!text_.empty() && text_.front() != '"' && text_.front() != '\r' && text_.front() != '\n')
                take(result, maxLength);
            if (!text_.empty() && text_.front() == '"')
                text_.remove_prefix(1);
        } else {
            while (!text_.empty() && !isBlank(text_.front()) && text_.front() != ',')
                take(result, maxLength);
        }
        skip(',');
        return result;
    }

private:
    // Always consumes the character but keeps it only while under maxLength, so an overlong name
    // is cut and its rest skipped.
    void take(std::string& result, size_t maxLength)
    {
        if (result.size() < maxLength)
            result += text_.front();
        text_.remove_prefix(1);
    }

    std::string_view text_;
};

struct GdbServer::Command {
    // Parses the arguments with the cursor and puts any text for the debugger into the reply; a
    // parse error leaves the cursor's error text there.
    void (*handler)(GdbServer& server, Cursor& args, std::string& reply);
    // Spellings that all select this entry; the first matching name is the one shown in help.
    std::vector<const char*> names;
    // A null description hides the entry from the help list, but help for its name still works.
    const char* description;
    // Null when the command takes no arguments.
    const char* syntax;
};

namespace {

// Maps a name accepted by "monitor reg" to the probe's register index.
struct RegisterName {
    const char* name;
    int index;
};

// "monitor reg" names the user-mode registers on ARM cores.
constexpr int armUser = VENTRIXARM_ARM_REG_R8_USR - 8;  // index of Rn (8 to 14) is armUser + n
// Entries are tried in order and the first match wins; because word rejects prefixes, "r1" never
// matches "r10".
constexpr RegisterName armRegisterNames[] = {
    {"r0", VENTRIXARM_ARM_REG_R0},
    {"r1", VENTRIXARM_ARM_REG_R0 + 1},
    {"r2", VENTRIXARM_ARM_REG_R0 + 2},
    {"r3", VENTRIXARM_ARM_REG_R0 + 3},
    {"r4", VENTRIXARM_ARM_REG_R0 + 4},
    {"r5", VENTRIXARM_ARM_REG_R0 + 5},
    {"r6", VENTRIXARM_ARM_REG_R0 + 6},
    {"r7", VENTRIXARM_ARM_REG_R0 + 7},
    {"r8", armUser + 8},
    {"r9", armUser + 9},
    {"r10", armUser + 10},
    {"r11", armUser + 11},
    {"r12", armUser + 12},
    {"r13", VENTRIXARM_ARM_REG_R13_USR},
    {"r14", VENTRIXARM_ARM_REG_R14_USR},
    {"r15", VENTRIXARM_ARM_REG_PC},
    {"sp", VENTRIXARM_ARM_REG_R13_USR},
    {"lr", VENTRIXARM_ARM_REG_R14_USR},
    {"pc", VENTRIXARM_ARM_REG_PC},
    {"cpsr", VENTRIXARM_ARM_REG_CPSR},
};

// The Cortex-M names also accept the stack pointers msp and psp, xpsr and cfbp.
constexpr RegisterName cortexMRegisterNames[] = {
    {"r0", VENTRIXARM_CM_REG_R0},       {"r1", VENTRIXARM_CM_REG_R0 + 1},   {"r2", VENTRIXARM_CM_REG_R0 + 2},
    {"r3", VENTRIXARM_CM_REG_R0 + 3},   {"r4", VENTRIXARM_CM_REG_R0 + 4},   {"r5", VENTRIXARM_CM_REG_R0 + 5},
    {"r6", VENTRIXARM_CM_REG_R0 + 6},   {"r7", VENTRIXARM_CM_REG_R0 + 7},   {"r8", VENTRIXARM_CM_REG_R0 + 8},
    {"r9", VENTRIXARM_CM_REG_R0 + 9},   {"r10", VENTRIXARM_CM_REG_R0 + 10}, {"r11", VENTRIXARM_CM_REG_R0 + 11},
    {"r12", VENTRIXARM_CM_REG_R0 + 12}, {"r13", VENTRIXARM_CM_REG_SP},      {"r14", VENTRIXARM_CM_REG_LR},
    {"r15", VENTRIXARM_CM_REG_PC},      {"sp", VENTRIXARM_CM_REG_SP},       {"lr", VENTRIXARM_CM_REG_LR},
    {"pc", VENTRIXARM_CM_REG_PC},       {"msp", VENTRIXARM_CM_REG_MSP},     {"psp", VENTRIXARM_CM_REG_PSP},
    {"xpsr", VENTRIXARM_CM_REG_XPSR},   {"cfbp", VENTRIXARM_CM_REG_CFBP},
};

const char* resetText(int type)
{
    // Indexed by reset type 0 to 8.
    static const char* const texts[] = {"Resetting target (halt after reset)",
                                        "Resetting target (halt with breakpoint @ address 0)",
                                        "Resetting target (ADI soft reset)",
                                        "Resetting target (no reset)",
                                        "Resetting target (halt after reset using WP)",
                                        "Resetting target (halt after reset using DBGRQ)",
                                        "Resetting target (soft reset)",
                                        "Resetting target (halt during reset)",
                                        "Resetting target (SAM7 soft reset)"};
    // -1 is what the reset command passes when it gets no type, since 0xFFFFFFFF cast to int is
    // -1.
    if (type == -1)
        return "Resetting target";
    // Other types give nullptr, and the caller prints the number instead.
    return type >= 0 && type <= 8 ? texts[type] : nullptr;
}

}  // namespace

// The table is built once, on first call, and its order is the search order of findCommand. The
// handlers are captureless lambdas that convert to plain function pointers.
const std::vector<GdbServer::Command>& GdbServer::commands()
{
    using S = GdbServer;
    // Sends a probe-library text command; the answer is not used.
    static constexpr auto exec = [](S& s, const std::string& command) {
        char answer[128];
        ProbeLockGuard guard(s.lock_);
        s.arm_.ExecCommand(command.c_str(), answer, sizeof answer);
    };
    static constexpr auto onOff = [](uint32_t v) { return v ? "ON" : "OFF"; };
    // Width 1, 2 or 4 chooses the format row. Any text after the address makes it a write, with
    // '=' optional, so "WriteU8 addr" with no value still reads.
    static constexpr auto memory = [](S& s, Cursor& a, std::string& r, int width) {
        uint32_t address;
        if (!a.number(address, r))
            return;
        static const char* const writeFormats[] = {"Writing 0x%.2X @ address 0x%.8X", "Writing 0x%.4X @ address 0x%.8X",
                                                   "Writing 0x%.8X @ address 0x%.8X"};
        static const char* const readFormats[] = {"Reading from address 0x%.8X (Data = 0x%.2X)",
                                                  "Reading from address 0x%.8X (Data = 0x%.4X)",
                                                  "Reading from address 0x%.8X (Data = 0x%.8X)"};
        const int w = width == 1 ? 0 : (width == 2 ? 1 : 2);
        if (!a.atEnd()) {
            a.skip('=');
            uint32_t value;
            if (!a.number(value, r))
                return;
            // The value is cut to the access width before the write and in the reply. Example:
            // "MemU8 0x100 = 0x1FF" writes 0xFF.
            if (width == 1)
                value &= 0xFF;
            else if (width == 2)
                value &= 0xFFFF;
            {
                ProbeLockGuard guard(s.lock_);
                if (s.targetConnected_) {
                    if (width == 1)
                        s.arm_.WriteU8(address, static_cast<uint8_t>(value));
                    else if (width == 2)
                        s.arm_.WriteU16(address, static_cast<uint16_t>(value));
                    else
                        s.arm_.WriteU32(address, value);
                }
            }
            r = format(writeFormats[w], value, address);
            return;
        }
        bool ok = false;
        uint32_t value = 0;
        {
            ProbeLockGuard guard(s.lock_);
            if (s.targetConnected_) {
                if (width == 1) {
                    uint8_t v = 0;
                    // Each read asks for one item and succeeds only when the probe reports one
                    // item read; with no target connected the reply says Failed.
                    ok = s.arm_.ReadMemU8(address, 1, &v, nullptr) == 1;
                    value = v;
                } else if (width == 2) {
                    uint16_t v = 0;
                    ok = s.arm_.ReadMemU16(address, 1, &v, nullptr) == 1;
                    value = v;
                } else {
                    ok = s.arm_.ReadMemU32(address, 1, &value, nullptr) == 1;
                }
            }
        }
        r = ok ? format(readFormats[w], address, value) : format("Reading from address 0x%.8X (Failed)", address);
    };
    // The address mask is 0, 1 or 3 for 8-, 16- or 32-bit watchpoints, and its bits are cleared
    // from the address. Example: "bd 0x20000003" watches 0x20000000. A leading R or W changes the
    // access and access-mask pair handed to SetWP.
    static constexpr auto watch = [](S& s, Cursor& a, std::string& r, uint32_t addressMask) {
        uint8_t access = 8;
        uint8_t accessMask = 0xF7;
        if (a.word("R")) {
            accessMask = 0xF6;
        } else if (a.word("W")) {
            access = 9;
            accessMask = 0xF6;
        }
        uint32_t address;
        if (!a.number(address, r))
            return;
        address &= ~addressMask;
        // Without data the data mask is all ones; with data it defaults to 0 unless a mask
        // follows. Either ',' or '=' may separate the fields.
        uint32_t data = 0;
        uint32_t dataMask = 0xFFFFFFFF;
        if (!a.atEnd()) {
            if (!a.skip(','))
                a.skip('=');
            if (!a.number(data, r))
                return;
            dataMask = 0;
            if (!a.atEnd()) {
                if (!a.skip(','))
                    a.skip('=');
                if (!a.number(dataMask, r))
                    return;
            }
        }
        // Without a connected target nothing is set and the reply stays empty.
        ProbeLockGuard guard(s.lock_);
        if (!s.targetConnected_)
            return;
        const int handle = s.arm_.SetWP(address, addressMask, data, dataMask, access, accessMask);
        GDBLOG_Out("Setting watchpoint @ address 0x%.8X, WPHandle = 0x%.4X\n", address, handle);
        // Handle 0 means the probe had no free resource; other handles are kept with their address
        // for later removal.
        if (handle == 0)
            GDBLOG_Warn("No more watchpoint resources left");
        else
            s.watchpoints_.push_back({handle, address});
    };
    // No handle, or handle 0, removes every breakpoint or every watchpoint; a non-zero handle is
    // removed only while a target is connected.
    static constexpr auto clear = [](S& s, Cursor& a, std::string& r, bool breakpoints) {
        uint32_t handle = 0;
        if (!a.atEnd() && !a.number(handle, r))
            return;
        ProbeLockGuard guard(s.lock_);
        if (handle == 0)
            s.removeAll(breakpoints, !breakpoints);
        else if (s.targetConnected_)
            s.removeByHandle(breakpoints ? s.breakpoints_ : s.watchpoints_, static_cast<int>(handle), breakpoints);
    };
    // The value must be a number; any non-zero value selects the on command.
    static constexpr auto flashSwitch = [](S& s, Cursor& a, std::string& r, const char* on, const char* off,
                                           const char* what) {
        a.skip('=');
        uint32_t v;
        if (!a.number(v, r))
            return;
        exec(s, v ? on : off);
        r = format("%s %s", what, v ? "enabled" : "disabled");
    };
    // The command text takes %d, filled with 1 for any non-zero value and 0 otherwise.
    static constexpr auto allow = [](S& s, Cursor& a, std::string& r, const char* command, const char* what) {
        uint32_t v;
        if (!a.number(v, r))
            return;
        exec(s, format(command, v ? 1 : 0));
        r = format("%s %s", what, onOff(v));
    };
    // The value is passed on unchanged, cast to int, for both the command and the reply.
    static constexpr auto clocks = [](S& s, Cursor& a, std::string& r, const char* command, const char* reply) {
        uint32_t v;
        if (!a.number(v, r))
            return;
        exec(s, format(command, static_cast<int>(v)));
        r = format(reply, static_cast<int>(v));
    };

    static const std::vector<Command> table = {
        {[](S& s, Cursor& a, std::string& r) {
             // A value above 65535 is ignored, and the command gives no reply text.
             uint32_t v;
             if (a.number(v, r) && v <= 0xFFFF)
                 s.config_.Port = static_cast<int>(v);
         },
         {"remoteport", "port"},
         "Changes the port on which the GDB server listens for connections.",
         "<Value>"},
        {[](S& s, Cursor& a, std::string& r) {
             // The setting is stored even with the probe closed; the probe is switched only while
             // it is open.
             if (a.word("USB")) {
                 s.config_.UseTCPIP = 0;
                 ProbeLockGuard guard(s.lock_);
                 if (s.probeOpen_)
                     s.arm_.SelectUSB(0);
                 r = "Select connection via USB";
             } else if (a.word("IP") && a.skip('=')) {
                 a.skipBlanks();
                 std::string host(a.rest());
                 while (!host.empty() && isBlank(host.back()))
                     host.pop_back();
                 if (host.empty() || host.size() >= 128)
                     host = "localhost";
                 s.config_.UseTCPIP = 1;
                 s.config_.setHostName(host);
                 ProbeLockGuard guard(s.lock_);
                 if (s.probeOpen_)
                     s.arm_.SelectIP(host.c_str(), 0);
                 r = "Select connection via TCP/IP";
             }
         },
         {"select"},
         "Selects the way Ventrix / Ombrex is connected to the host system.",
         "USB|IP = <Hostname>"},
        {[](S& s, Cursor& a, std::string& r) {
             // Any other word leaves both the setting and the reply untouched.
             int tif;
             if (a.word("JTAG"))
                 tif = 0;
             else if (a.word("SWD"))
                 tif = 1;
             else
                 return;
             s.config_.TargetIF = tif;
             {
                 ProbeLockGuard guard(s.lock_);
                 if (s.probeOpen_)
                     s.arm_.TIF_Select(tif);
             }
             r = tif ? "Select SWD as target interface" : "Select JTAG as target interface";
         },
         {"interface", "if"},
         "Selects the target interface used by Ventrix / Ombrex.",
         "JTAG|SWD"},
        {[](S& s, Cursor& a, std::string& r) {
             uint32_t ir;
             uint32_t dr;
             if (!a.number(ir, r))
                 return;
             a.skip(',');
             if (!a.number(dr, r))
                 return;
             // Config keeps the requested values, while status receives the ones the probe reports
             // back; the reply shows the requested values.
             s.config_.IRPre = static_cast<int>(ir);
             s.config_.DRPre = static_cast<int>(dr);
             {
                 ProbeLockGuard guard(s.lock_);
                 if (s.probeOpen_) {
                     s.arm_.ConfigJTAG(static_cast<int>(ir), static_cast<int>(dr));
                     int irPre = 0;
                     int drPre = 0;
                     s.arm_.GetConfigData(&irPre, &drPre);
                     s.status_.IRPre = irPre;
                     s.status_.DRPre = drPre;
                 }
             }
             r = format("JTAG configuration changed: IRPre = %d, DRPre = %d", static_cast<int>(ir),
                        static_cast<int>(dr));
         },
         {"jtagconf"},
         "Configures a JTAG scan chain with multiple devices on it.\r\nFor more detailed information of how to "
         "configure a "
         "scan chain with\r\nmultiple devices please refer to the Ventrix / Ombrex User Guide.",
         "<IRPre> <DRPre>"},
        {[](S& s, Cursor& a, std::string& r) {
             if (a.word("BIG")) {
                 s.setEndian(1);
                 r = "Target endianess set to \"big endian\"";
             } else if (a.word("LITTLE")) {
                 s.setEndian(0);
                 r = "Target endianess set to \"little endian\"";
             }
         },
         {"endian"},
         "Sets the endianess of the target system. The endianess can either be\r\nbig or little.",
         "BIG|LITTLE"},
        {[](S& s, Cursor& a, std::string& r) {
             // Acts only while the probe is open, under its lock, and then reads the resulting
             // speed back into status.
             const auto apply = [&](auto&& action) {
                 ProbeLockGuard guard(s.lock_);
                 if (s.probeOpen_) {
                     action();
                     s.status_.Speed = s.arm_.GetSpeed();
                 }
             };
             if (a.word("auto")) {
                 apply([&] { s.arm_.SetMaxSpeed(); });
                 // With the probe closed the reply shows the previous speed.
                 r = format("Select auto JTAG speed (%d kHz)", s.status_.Speed.load());
             } else if (a.word("adaptive")) {
                 apply([&] { s.arm_.SetSpeed(VENTRIXARM_SPEED_ADAPTIVE); });
                 r = "Select adaptive clocking instead of fixed JTAG speed";
             } else {
                 uint32_t v;
                 if (!a.number(v, r))
                     return;
                 // A value above 50000 is taken as Hz and divided by 1000. Example: 4000000 sets
                 // 4000 kHz and gives the error text.
                 const bool hertz = v > 50000;
                 apply([&] { s.arm_.SetSpeed(hertz ? v / 1000 : v); });
                 r = format(hertz ? "ERROR: JTAG speed too high. Unit is kHz, not Hz. JTAG speed set to %d kHz"
                                  : "JTAG speed set to %d kHz",
                            s.status_.Speed.load());
             }
         },
         {"speed"},
         "Sets the JTAG speed of Ventrix / Ombrex. Speed can be either fixed (in kHz),\r\nautomatic recognized or "
         "adaptive. In general, adaptive is recommended if the\r\ntarget has an RTCK signal which is connected to the "
         "corresponding RTCK pin\r\nof the device (S-cores only). Please refer to the Ventrix / Ombrex User\r\nGuide "
         "for more detailed information.",
         "<Speed>|AUTO|ADAPTIVE"},
        {[](S& s, Cursor& a, std::string& r) {
             // Absent values stay 0xFFFFFFFF and reach reset as -1: no arguments gives type and
             // delay -1, and a type alone gives delay -1.
             uint32_t type = 0xFFFFFFFF;
             uint32_t delay = 0xFFFFFFFF;
             if (!a.atEnd()) {
                 if (!a.number(type, r))
                     return;
                 a.skip(',');
                 if (!a.atEnd() && !a.number(delay, r))
                     return;
             }
             const int t = static_cast<int>(type);
             const char* text = resetText(t);
             r = text ? text : format("Resetting target (Type = %d)", t);
             s.reset(t, static_cast<int>(delay));
         },
         {"reset"},
         "Resets and halts the target CPU using the given reset type and delay.",
         "[<Type> [<Delay>]]"},
        {[](S& s, Cursor&, std::string&) {
             GDBLOG_Out("Halting target CPU...\n");
             s.halt();
         },
         {"halt"},
         "Halts the target CPU.",
         nullptr},
        {[](S& s, Cursor&, std::string&) { s.startCore(TARGET_RUNNING); }, {"go"}, "Starts the target CPU.", nullptr},
        {[](S& s, Cursor& a, std::string& r) {
             // Steps run one at a time; 0 steps does nothing.
             uint32_t steps = 1;
             if (!a.atEnd() && !a.number(steps, r))
                 return;
             for (uint32_t i = 0; i < steps; ++i)
                 s.step();
         },
         {"step", "si"},
         "Performs one or more single instruction steps, where <NumSteps> is the\r\nnumber of instruction steps to "
         "perform. If <NumSteps> is not specified\r\nonly one instruction step will be performed.",
         "[<NumSteps>]"},
        {[](S&, Cursor& a, std::string& r) {
             uint32_t delay;
             if (!a.number(delay, r))
                 return;
             // Blocks the calling thread for the whole delay; the reply is set first but returned
             // only after the sleep.
             r = format("Sleep %dms", static_cast<int>(delay));
             std::this_thread::sleep_for(std::chrono::milliseconds(delay));
         },
         {"sleep"},
         "Sleeps for a given time, where <Delay> is the time pediod in milliseconds\r\nto delay.",
         "<Delay>"},
        {[](S& s, Cursor& a, std::string& r) {
             uint32_t timeout;
             if (!a.number(timeout, r))
                 return;
             // The probe lock is held for the whole wait while the target is polled every 5 ms. A
             // timeout of 0 polls once; the timeout goes to the log, not the reply.
             ProbeLockGuard guard(s.lock_);
             const auto start = std::chrono::steady_clock::now();
             while (!s.haltPoll()) {
                 if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeout)) {
                     GDBLOG_Out("...Timeout while waiting for target to halt\n");
                     break;
                 }
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             }
         },
         {"waithalt", "wh"},
         "Waits for the target to halt code execution, where <Timeout> is the maximum\r\ntime period in milliseconds "
         "to "
         "wait.",
         "<Timeout>"},
        {[](S& s, Cursor& a, std::string& r) {
             ProbeLockGuard guard(s.lock_);
             // A closed probe, or a core family that is neither ARM nor Cortex-M, leaves the name
             // list empty, so every name is unsupported.
             const CoreKind kind = s.probeOpen_ ? ARCH_CoreKind(s.arm_.GetDeviceFamily()) : CoreKind::Other;
             std::span<const RegisterName> names;
             if (kind == CoreKind::Arm)
                 names = armRegisterNames;
             else if (kind == CoreKind::CortexM)
                 names = cortexMRegisterNames;
             const auto found =
                 std::find_if(names.begin(), names.end(), [&](const RegisterName& n) { return a.word(n.name); });
             if (found == names.end()) {
                 r = "Unsupported register !";
                 return;
             }
             const int index = found->index;
             if (a.atEnd()) {
                 // Without a connected target a read reports 0.
                 const uint32_t value = s.targetConnected_ ? s.arm_.ReadReg(index) : 0;
                 r = format("Reading register (%s = 0x%.8X)", s.arm_.GetRegisterName(index), value);
                 return;
             }
             // '=' is optional. "(address)" takes the value from the 32-bit word at that address;
             // the closing parenthesis is not checked.
             a.skip('=');
             uint32_t value;
             if (a.skip('(')) {
                 uint32_t address;
                 if (!a.number(address, r))
                     return;
                 if (!s.targetConnected_ || s.arm_.ReadMemU32(address, 1, &value, nullptr) != 1) {
                     r = format("Failed to read memory from address 0x%.8X", address);
                     return;
                 }
             } else if (!a.number(value, r)) {
                 return;
             }
             if (s.targetConnected_)
                 s.arm_.WriteReg(index, value);
             r = format("Writing register (%s = 0x%.8X)", s.arm_.GetRegisterName(index), value);
         },
         {"reg"},
         "Reads or writes from/to a given register. If <Value> is specified, this\r\ncommand writes the value into the "
         "given register. Otherwise this command\r\nreads the given register.",
         "<RegIndex> [= <Value>]"},
        {[](S& s, Cursor&, std::string& r) {
             // Reads every index up to the last ARM banked register, leaving zeros when no target
             // is connected; the layout printed is the ARM one.
             uint32_t v[VENTRIXARM_ARM_REG_R14_UND + 1] = {};
             {
                 ProbeLockGuard guard(s.lock_);
                 if (s.targetConnected_)
                     for (int i = 0; i < std::ssize(v); ++i)
                         v[i] = s.arm_.ReadReg(i);
             }
             // Rn of a mode, and a mode's R13, R14 and SPSR.
             const auto reg = [&](uint32_t mode, int n) { return v[ARCH_ArmRegisterIndex(mode, n)]; };
             const auto bank = [&](uint32_t mode, int spsr) {
                 return format("R13=%.8X, R14=%.8X, SPSR=%.8X", reg(mode, 13), reg(mode, 14), v[spsr]);
             };
             const auto high = [&](uint32_t mode) {
                 return format("R8 =%.8X, R9 =%.8X, R10=%.8X, R11 =%.8X, R12 =%.8X\n     R13=%.8X, R14=%.8X",
                               reg(mode, 8), reg(mode, 9), reg(mode, 10), reg(mode, 11), reg(mode, 12), reg(mode, 13),
                               reg(mode, 14));
             };
             const uint32_t cpsr = v[VENTRIXARM_ARM_REG_CPSR];
             r = format(
                 "PC = %.8X, CPSR = %.8X (%s)\nR0 = %.8X, R1 = %.8X, R2 = %.8X, R3 = %.8X\nR4 = %.8X, R5 = %.8X, "
                 "R6 = %.8X, R7 = %.8X\nUSR: %s\nFIQ: %s, SPSR=%.8X\nSVC: %s\nABT: %s\nIRQ: %s\nUND: %s",
                 v[VENTRIXARM_ARM_REG_PC], cpsr, ARCH_ArmStateText(cpsr, " ").c_str(), v[0], v[1], v[2], v[3], v[4],
                 v[5], v[6], v[7], high(ARM_MODE_USR).c_str(), high(ARM_MODE_FIQ).c_str(),
                 v[VENTRIXARM_ARM_REG_SPSR_FIQ], bank(ARM_MODE_SVC, VENTRIXARM_ARM_REG_SPSR_SVC).c_str(),
                 bank(ARM_MODE_ABT, VENTRIXARM_ARM_REG_SPSR_ABT).c_str(),
                 bank(ARM_MODE_IRQ, VENTRIXARM_ARM_REG_SPSR_IRQ).c_str(),
                 bank(ARM_MODE_UND, VENTRIXARM_ARM_REG_SPSR_UND).c_str());
         },
         {"regs"},
         "Reads and displays all registers.",
         nullptr},
        {[](S& s, Cursor& a, std::string& r) {
             // The four fields are separated by blanks or commas, and each one is cut to 8 bits.
             uint32_t f[4];
             for (int i = 0; i < 4; ++i) {
                 if (i > 0)
                     a.skip(',');
                 if (!a.number(f[i], r))
                     return;
             }
             const auto b = [&](int i) { return static_cast<uint8_t>(f[i]); };
             uint32_t value = 0;
             // '=' after the fields makes it a write; without a target, a read reports 0.
             const bool write = a.skip('=');
             if (write && !a.number(value, r))
                 return;
             {
                 ProbeLockGuard guard(s.lock_);
                 if (s.targetConnected_) {
                     if (write)
                         s.arm_.CP15_WriteEx(b(0), b(1), b(2), b(3), value);
                     else
                         s.arm_.CP15_ReadEx(b(0), b(1), b(2), b(3), &value);
                 }
             }
             r = format(write ? "Writing CP15 register (%d,%d,%d,%d = 0x%.8X)"
                              : "Reading CP15 register (%d,%d,%d,%d = 0x%.8X)",
                        b(0), b(1), b(2), b(3), value);
         },
         {"cp15"},
         "Reads or writes from/to a given cp15 register. If <Value> is specified,\r\nthis command writes the value to "
         "the given cp15 register. Otherwise this\r\ncommand reads from the given cp15 register.",
         "<CRn>,<CRm>,<op1>,<op2> [= <Value>]"},
        {[](S& s, Cursor& a, std::string& r) {
             uint32_t index;
             uint32_t value;
             if (!a.number(index, r))
                 return;
             // Index and value are separated by blanks or one comma.
             a.skip(',');
             if (!a.number(value, r))
                 return;
             {
                 ProbeLockGuard guard(s.lock_);
                 if (s.targetConnected_)
                     s.arm_.WriteICEReg(static_cast<int>(index), value, 0);
             }
             r = format("Writing ICE register #0x%.2X (Value = 0x%.8X)", index, value);
         },
         {"wice", "rmib"},
         "Writes to a given IceBreaker register, where <Value> is the data to write.",
         "<RegIndex> = <Value>"},
        {[](S& s, Cursor& a, std::string& r) {
             uint32_t address;
             uint32_t mask = 3;
             if (!a.number(address, r))
                 return;
             a.skip(',');
             if (!a.atEnd() && !a.number(mask, r))
                 return;
             // A mask of 1 selects size 2, and any other mask selects 4, so the default mask 3
             // gives 4.
             s.setBreakpoint(address, mask == 1 ? 2 : 4);
         },
         {"setbp", "bi"},
         "Sets an instruction breakpoint at the given address, where <Mask> is the\r\naddress mask to be used. If no "
         "mask "
         "is specified a default mask of 0x03\r\nis used (matches for breakpoints on ARM instructions).\r\nFor "
         "breakpoints on THUMB instructions a mask of 0x01 should be specified.",
         "<Address> [<Mask>]"},
        {[](S& s, Cursor& a, std::string& r) { clear(s, a, r, true); },
         {"clrbp", "ci"},
         "Removes an instruction breakpoint, where <BPHandle> is the handle of the\r\nbreakpoint to be removed. If no "
         "handle is specified this command removes\r\nall pending breakpoints.",
         "[<BPHandle>]"},
        {[](S& s, Cursor& a, std::string& r) { watch(s, a, r, 0); },
         {"bdb"},
         "Sets a data watchpoint (8-bit access) at the given address.",
         "[R|W] <Address> [<Data> [<DataMask>]]"},
        {[](S& s, Cursor& a, std::string& r) { watch(s, a, r, 1); },
         {"bdh"},
         "Sets a data watchpoint (16-bit access) at the given address.",
         "[R|W] <Address> [<Data> [<DataMask>]]"},
        {[](S& s, Cursor& a, std::string& r) { watch(s, a, r, 3); },
         {"bd"},
         "Sets a data watchpoint (32-bit access) at the given address.",
         "[R|W] <Address> [<Data> [<DataMask>]]"},
        {[](S& s, Cursor& a, std::string& r) { clear(s, a, r, false); },
         {"clrwp", "cd"},
         "Removes a data watchpoint, where <WPHandle> is the handle of the\r\nwatchpoint to be removed. If no handle "
         "is "
         "specified this command removes\r\nall pending watchpoints.",
         "[<WPHandle>]"},
        {[](S& s, Cursor& a, std::string& r) { memory(s, a, r, 1); },
         {"MemU8", "WriteU8"},
         "Reads or writes a byte from/to a given address. If <Value> is specified,\r\nthis command writes the value to "
         "the given address. Otherwise this command\r\nreads from the given address.",
         "<Address> [= <Value>]"},
        {[](S& s, Cursor& a, std::string& r) { memory(s, a, r, 2); },
         {"MemU16", "WriteU16"},
         "Reads or writes a halfword from/to a given address. If <Value> is specified,\r\nthis command writes the "
         "value "
         "to the given address. Otherwise this command\r\nreads from the given address.",
         "<Address> [= <Value>]"},
        {[](S& s, Cursor& a, std::string& r) { memory(s, a, r, 4); },
         {"MemU32", "WriteU32", "mww", "long"},
         "Reads or writes a word from/to a given address. If <Value> is specified,\r\nthis command writes the value to "
         "the given address. Otherwise this command\r\nreads from the given address.",
         "<Address> [= <Value>]"},
        {[](S& s, Cursor& a, std::string& r) {
             // The name may be quoted, is cut to 259 characters, and the load address defaults to
             // 0.
             const std::string file = a.text(259);
             uint32_t address = 0;
             if (!a.atEnd() && !a.number(address, r))
                 return;
             GDBLOG_Out("Loading binary file [%s] ...\n", file.c_str());
             // A device or a pipe (/dev/zero, a FIFO) never ends: only plain files load.
             std::error_code error;
             std::ifstream in;
             if (std::filesystem::is_regular_file(file, error))
                 in.open(file, std::ios::binary);
             if (!in.is_open()) {
                 r = "ERROR: Could not open file";
                 return;
             }
             // The whole file is read into memory before any byte is written.
             const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
             if (in.bad()) {
                 r = "ERROR: Could not read file";
                 return;
             }
             uint32_t written;
             {
                 // Keep-alive characters go to the debugger for as long as the write lasts.
                 KeepAlive keepAlive(s);
                 written = s.writeMemory(address, data);
             }
             r = format("Binary file loaded successfully (%d bytes downloaded)", static_cast<int>(written));
         },
         {"loadbin"},
         "Loads a binary file into target memory. If <Address> is not specified,\r\nthe data will be loaded to address "
         "0x0.",
         "<Filename> [<Address>]"},
        {[](S& s, Cursor& a, std::string& r) {
             a.skip('=');
             // The device name is cut to 63 characters and passed to the probe library unchecked.
             const std::string device = a.text(63);
             exec(s, "Device = " + device);
             r = "Select flash device: " + device;
         },
         {"flash device"},
         "Selects the specified flash device for flash programming. This is necessary\r\nto use the flash download "
         "and/or flash breakpoints features.",
         "<DeviceName>"},
        {[](S& s, Cursor& a, std::string& r) {
             flashSwitch(s, a, r, "EnableFlashDL", "DisableFlashDL", "Flash download");
         },
         {"flash download"},
         "Enables flash download for the device specified by the \"flash device\"\r\ncommand.",
         "<Value>"},
        {[](S& s, Cursor& a, std::string& r) {
             flashSwitch(s, a, r, "EnableFlashBPs", "DisableFlashBPs", "Flash breakpoints");
         },
         {"flash breakpoints"},
         "Enables flash breakpoints for the device specified by the \"flash device\"\r\ncommand.",
         "<Value>"},
        {[](S& s, Cursor& a, std::string& r) {
             // '=' is optional; the value is in Hz and is passed on as an int.
             a.skip('=');
             uint32_t hz;
             if (!a.number(hz, r))
                 return;
             exec(s, format("CPUClockFreq = %d", static_cast<int>(hz)));
             r = format("CPU clock frequency set to %d Hz", static_cast<int>(hz));
         },
         {"flash cpuclock"},
         "Sets the clock frequency the target CPU is running at. Correct setting\r\nof the CPU clock frequency is "
         "required by some flash algorithms to program\r\nthe flash memory of the target properly.",
         "<Value>"},
        {[](S& s, Cursor& a, std::string& r) {
             uint32_t vector = 0x8;
             // A vector is read only after '='; without it the default 0x8 stays, and "semihosting
             // enable 0x10" still uses 0x8.
             if (a.skip('=') && !a.number(vector, r))
                 return;
             s.config_.SemihostingVectorAddr = vector;
             s.config_.SemihostingEnabled = 1;
             {
                 ProbeLockGuard guard(s.lock_);
                 // The vector is armed now only with a connected target; otherwise only the
                 // settings change.
                 if (s.targetConnected_)
                     s.armVector();
             }
             r = format("Semi-hosting enabled (VectorAddr = 0x%.2X)", vector);
         },
         {"semihosting enable"},
         "Enables semi-hosting with the specified vector address. If no vector address\r\nis specified, the SWI vector "
         "(at address 0x8) will be used.",
         "[<VectorAddr>]"},
        {[](S& s, Cursor& a, std::string& r) {
             uint32_t v;
             if (!a.number(v, r))
                 return;
             // A value above 0xFFFFFF is ignored, and the reply then shows the setting still in
             // force.
             if (v <= 0xFFFFFF)
                 s.config_.ARMSWI = v;
             r = format("Semi-hosting ARM SWI number set to 0x%.2X", s.config_.ARMSWI.load());
         },
         {"semihosting ARMSWI"},
         "Sets the SWI number used for semi-hosting in ARM mode.",
         "<Value>"},
        {[](S& s, Cursor& a, std::string& r) {
             uint32_t v;
             if (!a.number(v, r))
                 return;
             // A value above 0xFF is ignored, and the reply then shows the setting still in force.
             if (v <= 0xFF)
                 s.config_.ThumbSWI = v;
             r = format("Semi-hosting Thumb SWI number set to 0x%.2X", s.config_.ThumbSWI.load());
         },
         {"semihosting ThumbSWI"},
         "Sets the SWI number used for semi-hosting in thumb mode.",
         "<Value>"},
        {[](S& s, Cursor& a, std::string& r) { allow(s, a, r, "SetAllowRemoteRead = %d", "AllowRemoteRead"); },
         {"AllowRemoteRead"},
         nullptr,
         "<Value>"},
        {[](S& s, Cursor& a, std::string& r) { allow(s, a, r, "SetAllowRemoteWrite = %d", "AllowRemoteWrite"); },
         {"AllowRemoteWrite"},
         nullptr,
         "<Value>"},
        {[](S& s, Cursor& a, std::string& r) { clocks(s, a, r, "SetReadClocks = %d", "ReadClocks = %d"); },
         {"ReadClocks"},
         nullptr,
         "<Value>"},
        {[](S& s, Cursor& a, std::string& r) { clocks(s, a, r, "SetWriteClocks = %d", "WriteClocks = %d"); },
         {"WriteClocks"},
         nullptr,
         "<Value>"},
        {[](S& s, Cursor& a, std::string& r) {
             uint32_t v;
             if (!a.number(v, r))
                 return;
             // Changes only the stored setting; the probe is not told here.
             s.config_.VerifyDownload = v ? 1 : 0;
             r = format("VerifyDownload %s", onOff(v));
         },
         {"VerifyDownload"},
         nullptr,
         "<Value>"},
        {[](S& s, Cursor& a, std::string& r) { allow(s, a, r, "SetAllowSimulation %d", "AllowSimulation"); },
         {"AllowSimulation"},
         nullptr,
         "<Value>"},
        {[](S& s, Cursor&, std::string& r) {
             // The argument cursor is not read, so any words after the command are ignored.
             exec(s, "SetCheckModeAfterRead = 0");
             r = "DisableChecks";
         },
         {"DisableChecks"},
         nullptr,
         nullptr},
        {[](S& s, Cursor&, std::string& r) {
             exec(s, "SetCheckModeAfterRead = 1");
             r = "EnableChecks";
         },
         {"EnableChecks"},
         nullptr,
         nullptr},
    };
    return table;
}

const GdbServer::Command* GdbServer::findCommand(Cursor& cursor)
{
    // The first table entry with a matching name wins. Multi-word names such as "semihosting
    // enable" match as a whole, so "flash" alone is unknown.
    for (const Command& command : commands())
        for (const char* name : command.names)
            if (cursor.word(name))
                return &command;
    return nullptr;
}

std::string GdbServer::helpText(std::string_view rest) const
{
    // With a name, help gives that command's syntax and description; with no words, it lists every
    // described command.
    Cursor cursor(rest);
    if (!cursor.atEnd()) {
        for (const Command& command : commands())
            for (const char* name : command.names)
                if (cursor.word(name))
                    return format("\r\nSyntax: %s%s%s\r\n\r\n%s", name, command.syntax ? " " : "",
                                  command.syntax ? command.syntax : "",
                                  command.description ? command.description
                                                      : "No description available for this command.");
        // Returned when no command name matches the words after "help".
        return "This is an unknown remote command.";
    }
    std::string text = banner() + "\r\n\r\nAvailable remote commands are:\r\n";
    int count = 0;
    for (const Command& command : commands()) {
        if (!command.description)
            continue;
        // Four names per row, each padded to 16 columns with at least two spaces. Example:
        // "remoteport" gets six spaces, and "semihosting ThumbSWI" gets two.
        for (const char* name : command.names) {
            if (count++ % 4 == 0)
                text += "\r\n  ";
            const std::string_view n(name);
            text.append(n);
            text.append(n.size() + 2 > 16 ? 2 : 16 - n.size(), ' ');
        }
    }
    return text;
}

int GdbServer::executeCommand(std::string_view line, std::string& reply)
{
    // Empty input or "help" gives help text; "helpme" is neither and counts as an unknown command.
    reply.clear();
    Cursor cursor(line);
    if (cursor.atEnd() || cursor.word("help")) {
        reply = helpText(cursor.rest());
        return MONITOR_HELP;
    }
    const Command* command = findCommand(cursor);
    // An unknown command leaves the reply empty and only logs a warning.
    if (!command) {
        const std::string rest(cursor.rest());
        GDBLOG_Warn("Unsupported remote command \"%s\"", rest.c_str());
        return MONITOR_UNKNOWN;
    }
    // Counts as executed even when argument parsing failed; the reply then holds the parse error
    // or stays empty. Words left after the arguments are not checked.
    command->handler(*this, cursor, reply);
    return MONITOR_EXECUTED;
}

void GdbServer::runScriptFile(const std::string& path)
{
    if (path.empty())
        return;
    GDBLOG_Out("Executing script file [%s] ...\n", path.c_str());
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        GDBLOG_Warn("Could not open script file.");
        return;
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad()) {
        GDBLOG_Warn("Could not read script file.");
        return;
    }
    const std::string text = contents.str();
    std::string_view rest(text);
    for (;;) {
        // Blanks and comments before the command.
        for (;;) {
            while (!rest.empty() && isBlank(rest.front()))
                rest.remove_prefix(1);
            if (rest.starts_with(';') || rest.starts_with("//")) {
                const size_t end = rest.find_first_of("\r\n");
                rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
            } else if (rest.starts_with("/*")) {
                const size_t end = rest.find("*/", 2);
                rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
            } else {
                break;
            }
        }
        // A NUL where a command would start ends the script.
        if (rest.empty() || rest.front() == '\0')
            break;
        // The three-character view includes the NUL, so a NUL also ends a line.
        const size_t end = std::min(rest.find_first_of(std::string_view("\r\n\0", 3)), rest.size());
        // Lines are cut to 511 characters; the rest of an overlong line is skipped.
        const std::string_view line = rest.substr(0, std::min<size_t>(end, 511));
        rest.remove_prefix(end);
        std::string reply;
        // Only non-empty replies of executed commands are logged, cut to 1023 characters; help
        // text and unknown commands are not echoed.
        if (executeCommand(line, reply) == MONITOR_EXECUTED && !reply.empty()) {
            if (reply.size() > 1023)
                reply.resize(1023);
            GDBLOG_Out("%s\n", reply.c_str());
        }
    }
}
