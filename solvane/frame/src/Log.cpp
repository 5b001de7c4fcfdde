/*
 * Keeps one operation state for nested LOG_BeginOp/LOG_EndOp brackets and writes indented lines
 * into the log buffer when the LogLevel setting allows their depth. Error texts or a completion
 * line go into the summary, which the outermost LOG_EndOp shows as an error or information box.
 * The state and the installable services (hooks, settings reader, clock) share one non-recursive
 * mutex. Services are copied out and called without it, so they can call back into the log without
 * deadlocking.
 */
#include "frame/Log.h"

#include "LogBuffer.h"
#include "frame/Msg.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "settings/Ini.h"

#include <mutex>

namespace {

constexpr int kDefaultLogLevel = 3;
// LogLevel 9 shows every line, even those whose level is above 9.
constexpr int kAllMessages = 9;
// Room kept free in the summary for the line that counts omitted errors.
constexpr size_t kOmittedLineReserve = 64;

struct OperationState {
    int depth = 0;
    int errorCount = 0;
    uint32_t startTime = 0;
    std::string summary;
    int omittedErrors = 0;  // errors that did not fit into the summary
    // True after a partial line, so the next full line first ends it.
    bool lineOpen = false;
};

struct Services {
    std::function<void()> operationEnded;
    std::function<void()> disconnectTarget;
    LogSettingsReader readSetting;
    std::function<uint32_t()> clock;
};

// The global settings file of the program. Signed: a stored LogLevel below 0
// has a meaning (it counts as 1).
int readGlobalSetting(std::string_view section, std::string_view key, int defaultValue)
{
    int value = defaultValue;
    // The default is kept when the read fails.
    if (INI_GetSignedInt(std::string(section).c_str(), std::string(key).c_str(), &value) != 0)
        return defaultValue;
    return value;
}

std::mutex stateMutex;  // guards state and services
OperationState state;
Services services{{}, {}, readGlobalSetting, TIME_GetMs};

Services currentServices()
{
    std::lock_guard lock(stateMutex);
    return services;
}

int readSetting(std::string_view section, std::string_view key, int defaultValue)
{
    return currentServices().readSetting(section, key, defaultValue);
}

// With LogLevel 3, a line at depth 1 has level 2 and shows, while one at depth 2 has level 4 and
// is dropped. At 9, a depth-5 line of level 10 still shows.
bool levelEnabled(int level)
{
    const int logLevel = LOG_GetLevel();
    return logLevel >= level || logLevel == kAllMessages;
}

std::string prefix(int depth)
{
    // Depth 1 gives " - ", depth 3 gives six spaces and then " - ", and depth 0 gives no prefix.
    if (depth <= 0)
        return {};
    return std::string(static_cast<size_t>(depth - 1) * 3, ' ') + " - ";
}

std::string_view withoutTrailingLineFeed(std::string_view text)
{
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    return text;
}

// Writes one line (or a piece of a partial line) at the current depth.
// Called with stateMutex held; the buffer has its own lock.
void writeLocked(std::string_view text, bool partial)
{
    std::string out;
    // A partial piece continues an open line; anything else first ends an open line with a line
    // feed and then starts at the depth's indent.
    if (partial && state.lineOpen) {
        out = text;
    } else {
        if (state.lineOpen)
            out = "\n";
        out += prefix(state.depth);
        out += text;
        if (!partial)
            out += '\n';
    }
    state.lineOpen = partial;
    LOGBUFFER_Append(LOGBUFFER_ToCrlf(out));
}

void write(int level, std::string_view text, bool partial = false)
{
    if (!levelEnabled(level))
        return;
    std::lock_guard lock(stateMutex);
    writeLocked(text, partial);
}

// Level of detail lines at the current depth, and of closing lines one less.
int depthLevel()
{
    std::lock_guard lock(stateMutex);
    return 2 * state.depth;
}

void addErrorToSummary(std::string_view text)
{
    std::string& summary = state.summary;
    const bool needsSeparator = !summary.empty() && summary.back() != '\n';
    // 4096 - 1 - 64 = 4031 characters for error texts. Once one error is left out every later one
    // is too, so the kept errors stay in order and only a count follows them.
    const size_t room = LOG_SUMMARY_SIZE - 1 - kOmittedLineReserve;
    if (state.omittedErrors == 0 && summary.size() + needsSeparator + text.size() <= room) {
        if (needsSeparator)
            summary += '\n';
        summary += text;
    } else {
        ++state.omittedErrors;
    }
}

std::string summaryText()
{
    std::string text = state.summary;
    if (state.omittedErrors > 0) {
        if (!text.empty() && text.back() != '\n')
            text += '\n';
        // Two left-out errors, for example, add "... and 2 more errors (see the log)".
        text += TEXT_Printf("... and %d more error%s (see the log)", state.omittedErrors,
                            state.omittedErrors == 1 ? "" : "s");
    }
    return text;
}

}  // namespace

int LOG_GetLevel()
{
    const int level = readSetting("LOG", "LogLevel", kDefaultLogLevel);
    // Examples: a missing key gives 3, -5 or 0 give 1, and 12 gives 9.
    if (level <= 0)
        return 1;
    if (level >= 10)
        return kAllMessages;
    return level;
}

void LOG_BeginOp(std::string_view text)
{
    // The level is taken before depth grows, so the opening line sits at the outer depth. The
    // clock is read before taking the lock, because currentServices locks too.
    const bool enabled = levelEnabled(depthLevel());
    const uint32_t now = currentServices().clock();
    std::lock_guard lock(stateMutex);
    if (enabled)
        writeLocked(text, false);
    // Only the outermost bracket clears the summary and error count and starts the timer.
    if (state.depth++ == 0) {
        state.summary.clear();
        state.omittedErrors = 0;
        state.errorCount = 0;
        state.startTime = now;
    }
}

void LOG_EndOp(std::string_view text)
{
    const bool enabled = levelEnabled(depthLevel() - 1);
    std::string box;
    bool failed = false;
    Services hooks;
    {
        std::lock_guard lock(stateMutex);
        // An unbalanced end is ignored.
        if (state.depth == 0)
            return;
        // Closing lines are left out once an error has been logged.
        if (enabled && !text.empty() && state.errorCount == 0)
            writeLocked(text, false);
        if (--state.depth > 0)
            return;
        box = summaryText();
        failed = state.errorCount != 0;
        hooks = services;
    }
    // Hooks and boxes run after the lock is released; the end hook runs even when no box follows.
    if (hooks.operationEnded)
        hooks.operationEnded();
    // No box when nothing was summarized, e.g. no error and no LOG_Done.
    if (box.empty())
        return;
    if (failed) {
        MSG_Error(nullptr, box);
        if (hooks.disconnectTarget)
            hooks.disconnectTarget();
    } else {
        MSG_Box(nullptr, box, {}, {MsgButtons::Ok, MsgIcon::Information, true}, MSGRESULT_OK);
    }
}

void LOG_Finish()
{
    LOG_EndOp({});
    // Also reached when no bracket was open, so AutoDisconnect disconnects then too.
    if (LOG_Depth() == 0 && readSetting("OPERATION", "AutoDisconnect", 0) != 0) {
        if (auto disconnect = currentServices().disconnectTarget)
            disconnect();
    }
}

void LOG_Done(std::string_view text)
{
    LOG_DoneWith(text, {});
}

void LOG_DoneWith(std::string_view text, std::string_view extra)
{
    const int level = depthLevel() - 1;
    const bool enabled = levelEnabled(level);
    const uint32_t now = currentServices().clock();
    std::lock_guard lock(stateMutex);
    // After an error the completion text is dropped, so the error box holds only errors.
    if (state.errorCount != 0)
        return;
    if (state.depth != 1) {
        if (enabled)
            writeLocked(text, false);
        return;
    }
    // The unsigned subtraction stays right across a wrap of the clock; 12345 ms prints as "12.345
    // sec".
    const uint32_t elapsed = now - state.startTime;
    state.summary = TEXT_Printf("%.*s - Completed after %u.%.3u sec", static_cast<int>(text.size()), text.data(),
                                elapsed / 1000, elapsed % 1000);
    if (enabled)
        writeLocked(state.summary, false);
    // extra goes into the box only, not into the log.
    if (!extra.empty()) {
        state.summary += '\n';
        state.summary += extra;
    }
}

void LOG_Out(std::string_view text)
{
    write(depthLevel(), text);
}

void LOG_Part(std::string_view text)
{
    // Partial pieces use the closing level of the current depth.
    write(depthLevel() - 1, text, true);
}

void LOG_Warn(std::string_view text)
{
    {
        // Warnings bypass the level check and do not count as errors.
        std::lock_guard lock(stateMutex);
        writeLocked("WARNING: " + std::string(withoutTrailingLineFeed(text)), false);
    }
    MSG_Warning(nullptr, text);
}

void LOG_Error(std::string_view text)
{
    // The error is counted and summarized even when its line falls below the level.
    const bool enabled = levelEnabled(depthLevel() - 1);
    std::lock_guard lock(stateMutex);
    if (enabled)
        writeLocked("ERROR: " + std::string(withoutTrailingLineFeed(text)), false);
    addErrorToSummary(text);
    ++state.errorCount;
}

bool LOG_HasError()
{
    std::lock_guard lock(stateMutex);
    return state.errorCount != 0;
}

void LOG_SetErrorCount(int count)
{
    std::lock_guard lock(stateMutex);
    // Decides whether the outermost LOG_EndOp treats the operation as failed; the collected
    // summary is left as it is.
    state.errorCount = count;
}

int LOG_Depth()
{
    std::lock_guard lock(stateMutex);
    return state.depth;
}

std::string LOG_GetSummary()
{
    std::lock_guard lock(stateMutex);
    return summaryText();
}

void LOG_OpenBuffer()
{
    LOGBUFFER_Open();
}
void LOG_CloseBuffer()
{
    LOGBUFFER_Close();
}
bool LOG_IsBufferOpen()
{
    return LOGBUFFER_IsOpen();
}
std::string LOG_GetText()
{
    return LOGBUFFER_GetText();
}
bool LOG_TakeText(std::string& text)
{
    return LOGBUFFER_TakeText(text);
}

void LOG_SetOperationEndHook(std::function<void()> hook)
{
    std::lock_guard lock(stateMutex);
    services.operationEnded = std::move(hook);
}

void LOG_SetDisconnectHook(std::function<void()> hook)
{
    std::lock_guard lock(stateMutex);
    services.disconnectTarget = std::move(hook);
}

void LOG_SetSettingsReader(LogSettingsReader reader)
{
    std::lock_guard lock(stateMutex);
    // An empty reader puts back the settings-file reader.
    services.readSetting = reader ? std::move(reader) : LogSettingsReader(readGlobalSetting);
}

void LOG_SetClock(std::function<uint32_t()> clock)
{
    std::lock_guard lock(stateMutex);
    services.clock = clock ? std::move(clock) : std::function<uint32_t()>(TIME_GetMs);
}
