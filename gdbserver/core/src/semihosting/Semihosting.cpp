/*
 * Serves ARM semihosting requests that reach the host through a software-interrupt vector on the
 * probed core. armVector places a vector catch or a breakpoint on the configured vector. serve
 * reads the SWI that halted the core and then resumes, passes on or stops, and perform carries out
 * the requested operation with the operation number from R0, its parameter block at R1, and the
 * result written back to R0. Host files opened for the target live in hostFiles_ under handles
 * taken from nextHostHandle_, and the errno of the last failing host call is kept in hostErrno_
 * for SYS_ERRNO.
 */
#include "gdbserver/semihosting/Semihosting.h"

#include "arch/CoreArch.h"
#include "gdbserver/Banner.h"
#include "gdbserver/GdbLog.h"
#include "uihost/UiHost.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <vector>

#include <sys/stat.h>

namespace {

// Operation numbers as the target passes them in R0; any number not listed here reaches the
// default case of perform.
enum Operation : uint32_t {
    SYS_OPEN = 0x01,
    SYS_CLOSE = 0x02,
    SYS_WRITEC = 0x03,
    SYS_WRITE0 = 0x04,
    SYS_WRITE = 0x05,
    SYS_READ = 0x06,
    SYS_READC = 0x07,
    SYS_ISERROR = 0x08,
    SYS_ISTTY = 0x09,
    SYS_SEEK = 0x0A,
    SYS_FLEN = 0x0C,
    SYS_TMPNAM = 0x0D,
    SYS_REMOVE = 0x0E,
    SYS_RENAME = 0x0F,
    SYS_CLOCK = 0x10,
    SYS_TIME = 0x11,
    SYS_SYSTEM = 0x12,
    SYS_ERRNO = 0x13,
    SYS_GET_CMDLINE = 0x15,
    SYS_HEAPINFO = 0x16,
    SYS_ENTER_SVC = 0x17,
    SYS_EXCEPTION = 0x18,
    SYS_ELAPSED = 0x30,
    SYS_TICKFREQ = 0x31,
};

// SYS_WRITE copies target memory in pieces of at most this many bytes, so 0x18000 bytes go as
// 0x10000 and then 0x8000.
constexpr uint32_t chunkSize = 0x10000;
// Result written to R0 on failure, which is -1 when the target reads it as signed.
constexpr uint32_t failed = 0xFFFFFFFF;

// Shows a topmost warning box whose default answer is No and returns the MSGRESULT value chosen.
int askWarning(const std::string& text, MsgButtons buttons)
{
    MessageBoxRequest request;
    request.caption = GDBSERVER_Title() + " Warning";
    request.text = text;
    request.buttons = buttons;
    request.icon = MsgIcon::Warning;
    request.topmost = true;
    request.defaultResult = MSGRESULT_NO;
    return UIHOST_Get().messageBox(request);
}

}  // namespace

// Steady-clock time in hundredths of a second, truncated to 32 bits; SYS_CLOCK subtracts two such
// values, so unsigned wrap-around still gives the right difference.
uint32_t Semihosting::hostTime10ms()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() / 10);
}

void Semihosting::armVector()
{
    const VentrixArm& arm = probe_.arm;
    const uint32_t vector = config_.SemihostingVectorAddr;
    const bool enabled = config_.SemihostingEnabled != 0;
    uint32_t mask = 0;
    // The vector-catch register is written only when GetScanLen reports 5; otherwise mask stays 0
    // and an enabled vector always gets a breakpoint instead.
    if (arm.GetScanLen() == 5) {
        // Each of the eight exception vectors at 0x00..0x1C has one catch bit, so vector 0x08 sets
        // bit 2.
        if (enabled && vector < 0x20)
            mask |= 1u << (vector / 4);
        arm.WriteICEReg(VENTRIXARM_ICE_VECTOR_CATCH, mask, 1);
    }
    // The mask is recorded even when it is 0, so the config always reflects the catch currently
    // programmed.
    config_.VectorCatchMask = mask;
    // Clears the probe breakpoint if one is set; a handle of 0 means none.
    const auto forget = [&] {
        if (vectorBreakpoint_)
            arm.ClrBPEx(vectorBreakpoint_);
        vectorBreakpoint_ = 0;
    };
    if (!enabled) {
        forget();
        return;
    }
    // A breakpoint left at an old address after the vector moved is removed so a new one is placed
    // below.
    if (vectorBreakpoint_ && vectorBreakpointAddress_ != vector)
        forget();
    // When the vector catch already covers the vector, a breakpoint would be redundant, so any
    // existing one is dropped.
    const bool caught = vector % 4 == 0 && vector / 4 < 8 && (mask & (1u << (vector / 4)));
    if (caught) {
        forget();
        return;
    }
    // The breakpoint is placed once and kept across calls as long as the vector address is
    // unchanged.
    if (!vectorBreakpoint_) {
        vectorBreakpoint_ = arm.SetBPEx(vector, VENTRIXARM_BP_MODE_ARM);
        vectorBreakpointAddress_ = vector;
    }
}

// Reads the parameter block as 32-bit words; succeeds only when the probe reports every requested
// word read.
bool Semihosting::readBlock(uint32_t address, std::span<uint32_t> words)
{
    const auto count = static_cast<uint32_t>(words.size());
    return accessQuietly(probe_.arm, [&] {
        return probe_.arm.ReadMemU32(address, count, words.data(), nullptr) == static_cast<int>(count);
    });
}

// Returns null for any unknown handle, including the console handle, which is never stored in the
// map.
std::FILE* Semihosting::hostFile(uint32_t handle)
{
    const auto found = hostFiles_.find(handle);
    return found == hostFiles_.end() ? nullptr : found->second;
}

// nextHostHandle_ is not reset here, so handles handed out later do not repeat earlier ones.
void Semihosting::closeHostFiles()
{
    for (auto& [handle, file] : hostFiles_)
        std::fclose(file);
    hostFiles_.clear();
}

// Only forgets the breakpoint record; it does not clear the breakpoint on the probe.
void Semihosting::endSession()
{
    config_.SemihostingEnabled = 0;
    vectorBreakpoint_ = 0;
    vectorBreakpointAddress_ = 0;
}

// Called with the core halted at the vector; returns true when the core stays halted and false
// when it has been restarted.
bool Semihosting::serve(CoreRun run)
{
    const VentrixArm& arm = probe_.arm;
    // On SWI entry R14_svc holds the address behind the SWI and SPSR_svc the caller's status,
    // whose Thumb bit tells the width of the SWI instruction.
    const uint32_t returnAddress = arm.ReadReg(VENTRIXARM_ARM_REG_R14_SVC);
    const uint32_t savedStatus = arm.ReadReg(VENTRIXARM_ARM_REG_SPSR_SVC);
    const bool thumb = (savedStatus & ARM_CPSR_THUMB) != 0;
    const uint32_t swiAddress = returnAddress - (thumb ? 2 : 4);
    uint8_t code[4] = {};
    arm.ReadMem(swiAddress, thumb ? 2 : 4, code);
    // An ARM SWI carries a 24-bit number in its low three bytes and a Thumb SWI an 8-bit one in
    // its low byte, read little-endian: 0xEF123456 gives 0x123456, 0xDFAB gives 0xAB.
    const uint32_t number = thumb ? code[0] : (code[0] | code[1] << 8 | code[2] << 16);

    // A run goes on from pc, where a breakpoint is taken unless it is the
    // vector's own (the debugger's step behind the SWI is one); a step that
    // took the SWI ends at pc, as the step of any other instruction does.
    const auto goOn = [&](uint32_t pc) {
        if (run == CoreRun::Step) {
            GDBLOG_Out("...Target halted (PC = 0x%.8X)\n", pc);
            return true;
        }
        const bool atVector = pc == config_.SemihostingVectorAddr;
        // Starting at the vector would hit its own breakpoint at once, so that single breakpoint
        // is overstepped.
        arm.GoEx(VENTRIXARM_GO_MAX_EMUL_INSTS_UNLIMITED, atVector ? VENTRIXARM_GO_FLAG_OVERSTEP_BP : 0);
        return false;
    };
    // Sets PC behind the SWI and restores CPSR from SPSR, undoing the exception entry as an
    // exception return would.
    const auto returnToProgram = [&] {
        arm.WriteReg(VENTRIXARM_ARM_REG_PC, returnAddress);
        arm.WriteReg(VENTRIXARM_ARM_REG_CPSR, savedStatus);
    };
    const auto resume = [&] {
        returnToProgram();
        return goOn(returnAddress);
    };
    const auto stop = [&] {
        returnToProgram();
        GDBLOG_Out("...Target halted @ semihosting vector (PC = 0x%.8X)\n", config_.SemihostingVectorAddr.load());
        return true;
    };

    // Only the configured ARM or Thumb SWI number is treated as semihosting, with the operation
    // from R0 and the block address from R1.
    if (number == (thumb ? config_.ThumbSWI.load() : config_.ARMSWI.load())) {
        switch (perform(arm.ReadReg(VENTRIXARM_ARM_REG_R0), arm.ReadReg(VENTRIXARM_ARM_REG_R0 + 1))) {
        case Outcome::Answered: return resume();
        case Outcome::PassOn: return goOn(config_.SemihostingVectorAddr);  // into the program's own handler
        case Outcome::Stop: return stop();
        }
    }
    // Any other SWI is skipped: the program resumes behind it without its own handler running.
    if (config_.AutoRestartSWI)
        return resume();
    char text[2048];
    std::snprintf(
        text, sizeof text,
        "Software interrupt (SWI) 0x%X occured in %s mode @ address 0x%.8X.\n\nThis SWI is not used for "
        "semihosting, but causes the CPU core to be halted.\nDo you want the core to be automatically restarted "
        "when this happens ?\n\nNOTE:\nClicking on 'yes' will prevent this message from popping up, but the core "
        "will still be halted every\ntime. If your application requires semihosting as well as having its own "
        "SWI handler, you should set\nthe semihosting vector to an address in your SWI handler. This address "
        "must point to an instruction\nthat is only executed if your SWI handler has identified a call to a "
        "semihosting SWI. All registers\nmust already have been restored to whatever values they had on entry to "
        "your SWI handler.\n\nFor more information on semihosting and SWIs, please refer to the ARM ADS debug "
        "target guide.",
        number, thumb ? "THUMB" : "ARM", swiAddress);
    // Cancel leaves the core halted; Yes also remembers to skip such SWIs silently from now on;
    // Yes and No both resume.
    const int answer = askWarning(text, MsgButtons::YesNoCancel);
    if (answer == MSGRESULT_CANCEL)
        return stop();
    if (answer == MSGRESULT_YES)
        config_.AutoRestartSWI = 1;
    return resume();
}

// Answered means R0 holds the result and the program goes on behind the SWI, PassOn sends it into
// its own handler at the vector, and Stop halts it.
Semihosting::Outcome Semihosting::perform(uint32_t operation, uint32_t block)
{
    const VentrixArm& arm = probe_.arm;
    const auto answer = [&](uint32_t value) {
        arm.WriteReg(VENTRIXARM_ARM_REG_R0, value);
        return Outcome::Answered;
    };
    // errno is recorded only for a failing call and must be taken straight after the host call,
    // before anything else can change it.
    const auto fileError = [&](bool failedOperation, uint32_t value) {
        if (failedOperation)
            hostErrno_ = errno;
        return answer(value);
    };
    std::array<uint32_t, 4> words{};
    // Reads the first count words of the parameter block into words, which holds at most four.
    const auto needBlock = [&](size_t count) { return readBlock(block, std::span(words).first(count)); };

    switch (operation) {
    case SYS_OPEN: {
        if (!needBlock(3))
            return answer(failed);
        const uint32_t length = words[2];
        // The name length excludes the terminator; below 200 it leaves at least one zero byte in
        // name, so the text is always terminated.
        if (length >= 200) {
            GDBLOG_Error("Semi hosting error: SYS_OPEN: Max. File name size exceeded");
            return answer(failed);
        }
        char name[201] = {};
        if (!accessQuietly(arm, [&] { return arm.ReadMem(words[0], length, name) == 0; }))
            return answer(failed);
        // The mode index from the block selects one of these twelve fopen modes.
        static const char* const modes[] = {"r", "rb", "r+", "r+b", "w", "wb", "w+", "w+b", "a", "ab", "a+", "a+b"};
        if (words[1] > 11) {
            GDBLOG_Error("Semi hosting error: SYS_OPEN: Illegal open mode");
            return answer(failed);
        }
        // ":tt" names the console; it gets the console handle without opening a file, whatever the
        // mode.
        if (std::string_view(name) == ":tt")
            return answer(SEMIHOSTING_CONSOLE_HANDLE);
        std::FILE* file = std::fopen(name, modes[words[1]]);
        if (!file)
            return fileError(true, failed);
        // Handles only count upwards, so a closed handle is never handed out again.
        const uint32_t handle = nextHostHandle_++;
        hostFiles_[handle] = file;
        return answer(handle);
    }
    case SYS_CLOSE: {
        if (!needBlock(1))
            return answer(failed);
        std::FILE* file = hostFile(words[0]);
        if (!file)
            return answer(failed);
        // The entry is erased before fclose, so the handle is gone even when closing fails.
        hostFiles_.erase(words[0]);
        return fileError(std::fclose(file) != 0, 0);
    }
    case SYS_WRITEC: {
        uint8_t c = 0;
        arm.ReadMemU8(block, 1, &c, nullptr);
        GDBLOG_Out("%c", c);
        return answer(failed);
    }
    case SYS_WRITE0: {
        // The text may end closer than 256 bytes before unreadable memory,
        // which reads as zeros.
        char text[257] = {};
        // The read result is ignored; the text is printed up to its first zero byte, at most 256
        // characters.
        accessQuietly(arm, [&] { return arm.ReadMem(block, 256, text) == 0; });
        GDBLOG_Out("%s", text);
        return Outcome::Answered;
    }
    case SYS_WRITE: {
        if (!needBlock(3))
            return answer(failed);
        const uint32_t handle = words[0];
        std::FILE* file = hostFile(handle);
        if (handle != SEMIHOSTING_CONSOLE_HANDLE && !file)
            return answer(failed);
        std::vector<char> chunk;
        // Block words: handle, buffer address, length; the result is the count of bytes not
        // written, so 0x18000 bytes with the second piece unreadable answer 0x8000.
        for (uint32_t done = 0; done < words[2];) {
            const uint32_t n = std::min(chunkSize, words[2] - done);
            chunk.resize(n);
            // Memory that cannot be read is not written: the target learns
            // how much was left instead of getting garbage on the host.
            if (!accessQuietly(arm, [&] { return arm.ReadMem(words[1] + done, n, chunk.data()) == 0; }))
                return answer(words[2] - done);
            if (file) {
                if (std::fwrite(chunk.data(), 1, n, file) != n)
                    return fileError(true, words[2] - done);
            } else {
                // Printed with an explicit length because the chunk has no terminator.
                GDBLOG_Out("%.*s", static_cast<int>(n), chunk.data());
            }
            done += n;
        }
        return answer(0);
    }
    case SYS_READ: {
        if (!needBlock(3))
            return answer(failed);
        const uint32_t length = words[2];
        if (words[0] == SEMIHOSTING_CONSOLE_HANDLE)
            return answer(length);  // the console has no input: end of file
        std::FILE* file = hostFile(words[0]);
        // Reads above 16 MiB are refused before any buffer is allocated.
        if (!file || length > 0x1000000)
            return answer(failed);
        std::vector<uint8_t> data(length);
        const size_t n = std::fread(data.data(), 1, length, file);
        if (n > 0)
            arm.WriteMem(words[1], static_cast<uint32_t>(n), data.data());
        // Answers the count of bytes not read: 100 requested with 40 read gives 60; errno is kept
        // only when the stream reports an error.
        return fileError(std::ferror(file) != 0, length - static_cast<uint32_t>(n));
    }
    case SYS_READC: return Outcome::Answered;
    case SYS_ISERROR: return answer(0);
    case SYS_ISTTY:
        if (!needBlock(1))
            return answer(failed);
        return answer(words[0] == SEMIHOSTING_CONSOLE_HANDLE ? 1 : 0);
    case SYS_SEEK: {
        if (!needBlock(2))
            return answer(failed);
        std::FILE* file = hostFile(words[0]);
        if (!file)
            return answer(failed);
        // The position is absolute from the file start.
        const bool bad = std::fseek(file, static_cast<long>(words[1]), SEEK_SET) != 0;
        return fileError(bad, bad ? failed : 0);
    }
    case SYS_FLEN: {
        if (!needBlock(1))
            return answer(failed);
        std::FILE* file = hostFile(words[0]);
        if (!file)
            return answer(failed);
        // Flushing first makes buffered writes count in st_size.
        std::fflush(file);
        struct stat info {};
        const bool bad = ::fstat(::fileno(file), &info) != 0;
        return fileError(bad, bad ? failed : static_cast<uint32_t>(info.st_size));
    }
    case SYS_TMPNAM:
        GDBLOG_Error("Semi hosting error: SYS_TMPNAM: Declined for security reasons.");
        return answer(failed);
    case SYS_REMOVE:
        // The block is read only to decide whether to log; the request is declined either way.
        if (needBlock(2))
            GDBLOG_Error("Semi hosting error: SYS_REMOVE: Target tries to remove file. Declined for security reasons.");
        return answer(failed);
    case SYS_RENAME:
        if (needBlock(4))
            GDBLOG_Error("Semi hosting error: SYS_RENAME: Target tries to rename file. Declined for security reasons.");
        return answer(failed);
    // Time since runStart10ms_, in hundredths of a second.
    case SYS_CLOCK: return answer(hostTime10ms() - runStart10ms_);
    case SYS_TIME: return answer(static_cast<uint32_t>(std::time(nullptr)));
    case SYS_SYSTEM:
        GDBLOG_Error("Semi hosting error: SYS_SYSTEM: Target tries to pass a command to host command interpreter. "
                     "Declined for security reasons.");
        return answer(failed);
    case SYS_ERRNO: return answer(static_cast<uint32_t>(hostErrno_));
    case SYS_GET_CMDLINE: {
        // An empty command line: a terminated empty text and its length 0.
        if (!needBlock(2))
            return answer(failed);
        // Block words are buffer address and its size; the terminator is written only when the
        // buffer has room, and the length word at block+4 becomes 0.
        if (words[1] > 0)
            arm.WriteU8(words[0], 0);
        arm.WriteU32(block + 4, 0);
        return answer(0);
    }
    case SYS_HEAPINFO: return Outcome::Answered;
    case SYS_ENTER_SVC: return Outcome::PassOn;
    case SYS_EXCEPTION: return Outcome::Stop;
    case SYS_ELAPSED:
    case SYS_TICKFREQ: return answer(failed);
    default:
        // Unknown operations warn unless suppressed and are then passed to the program's own
        // handler.
        if (!config_.SuppressSemihostingWarning) {
            char text[256];
            std::snprintf(
                text, sizeof text,
                "Unsupported semihosting functionality (R0 = 0x%.2X).\n\nDo you want to suppress this warning "
                "next time when this happens ?",
                operation);
            if (askWarning(text, MsgButtons::YesNo) == MSGRESULT_YES)
                config_.SuppressSemihostingWarning = 1;
        }
        return Outcome::PassOn;
    }
}
