/*
 * Collects the server's log text in three places: a size-capped in-memory pane buffer with a
 * change counter, an optional echo stream, and a log file. Out, Warn and Error format their text
 * and pass it to emit. Emit turns each line feed into CR LF for the buffer and forwards each
 * completed line to the file as a server entry; Error then runs the registered handler outside any
 * lock. The file gets one timestamped entry per write, in hex when the chunk holds unprintable
 * bytes, and drops any entry that would take it past GDBLOGFILE_MAX_SIZE. Probe-library text is
 * gathered into lines before it is written.
 */
#include "gdbserver/GdbLog.h"

#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

// Shared by every thread that logs, with lock guarding all fields. Changes rises on each append
// and clear, so a reader can tell new text has arrived by comparing two readings.
struct LogState {
    std::mutex lock;
    std::string text;
    uint32_t changes = 0;
    std::string pendingLine;  // server text after the last line feed
    std::function<void()> errorHandler;
    std::FILE* echo = nullptr;
};

// A function-local static is built on first use, with thread-safe initialization, and lives until
// the program exits.
LogState& state()
{
    static LogState instance;
    return instance;
}

// Has its own lock, apart from LogState, so emit can release the state lock before it writes
// completed lines to the file.
struct LogFile {
    std::mutex lock;
    std::FILE* file = nullptr;
    uint64_t size = 0;
    std::chrono::steady_clock::time_point firstEntry;
    bool anyEntry = false;
    std::string probeLine;  // probe-library text waiting for its line end
};

LogFile& logFile()
{
    static LogFile instance;
    return instance;
}

constexpr size_t probeLineMax = 4096;

// Caller holds the file lock. Example: the chunk "abc" of a kind with value 2, written 15 ms after
// the first entry, becomes "02-00-00000015-0003: abc" followed by CR LF.
void writeEntryLocked(LogFile& f, GdbLogKind kind, std::string_view data)
{
    if (!f.file)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The first entry after opening sets the time origin, so its own timestamp is 0.
    if (!f.anyEntry) {
        f.firstEntry = now;
        f.anyEntry = true;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - f.firstEntry).count();
    // A single control or non-ASCII byte turns the whole chunk into lowercase hex, two digits per
    // byte, and sets the second prefix field to 01.
    const bool binary = std::any_of(data.begin(), data.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b > 0x7E;
    });
    char prefix[40];
    const int n = std::snprintf(prefix, sizeof prefix, "%.2X-%.2X-%.8lld-%.4zX: ", static_cast<unsigned>(kind),
                                binary ? 1u : 0u, static_cast<long long>(ms), data.size());
    std::string entry(prefix, static_cast<size_t>(n));
    if (binary) {
        static constexpr char digits[] = "0123456789abcdef";
        for (char c : data) {
            entry += digits[static_cast<unsigned char>(c) >> 4];
            entry += digits[static_cast<unsigned char>(c) & 15];
        }
    } else {
        entry.append(data);
    }
    entry += "\r\n";
    // An entry that would pass the size cap is dropped whole rather than cut; a later, shorter
    // entry may still fit.
    if (f.size + entry.size() > GDBLOGFILE_MAX_SIZE)
        return;
    std::fwrite(entry.data(), 1, entry.size(), f.file);
    // Flushing after each entry keeps the file complete up to the last write.
    std::fflush(f.file);
    f.size += entry.size();
}

// Appends server text to the pane buffer, the echo stream and the log file.
void emit(std::string_view text)
{
    LogState& s = state();
    std::string lines;
    {
        // Buffer, echo stream and pending line change under one lock; the file is written after
        // the lock is released.
        std::lock_guard guard(s.lock);
        std::string crlf;
        crlf.reserve(text.size() + 8);
        for (char c : text) {
            if (c == '\n')
                crlf += '\r';
            crlf += c;
        }
        GDBLOG_AppendText(s.text, crlf);
        ++s.changes;
        if (s.echo) {
            std::fwrite(text.data(), 1, text.size(), s.echo);
            std::fflush(s.echo);
        }
        // Only completed lines reach the file: after "abc\nde", "abc\n" is written and "de" waits
        // here for its line feed.
        s.pendingLine.append(text);
        const size_t end = s.pendingLine.rfind('\n');
        if (end != std::string::npos) {
            lines = s.pendingLine.substr(0, end + 1);
            s.pendingLine.erase(0, end + 1);
        }
    }
    size_t start = 0;
    for (size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string_view line(lines.data() + start, end - start);
        // A CR sent by the caller before the line feed is dropped, so the entry holds only the
        // line's text.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        GDBLOGFILE_Write(GDBLOG_SERVER, line);
    }
}

void prefixed(const char* prefix, const char* format, va_list args)
{
    // Adds a line feed when the text lacks one, so each warning and error ends its own line.
    std::string text = prefix + TEXT_PrintfV(format, args);
    if (text.empty() || text.back() != '\n')
        text += '\n';
    emit(text);
}

}  // namespace

void GDBLOG_Out(const char* format, ...)
{
    // A format string of 2048 characters or more is dropped without any output.
    if (std::strlen(format) >= 2048)
        return;
    va_list args;
    va_start(args, format);
    emit(TEXT_PrintfV(format, args));
    va_end(args);
}

void GDBLOG_Warn(const char* format, ...)
{
    if (std::strlen(format) >= 2048)
        return;
    va_list args;
    va_start(args, format);
    prefixed("WARNING: ", format, args);
    va_end(args);
}

void GDBLOG_Error(const char* format, ...)
{
    if (std::strlen(format) >= 2048)
        return;
    va_list args;
    va_start(args, format);
    prefixed("ERROR: ", format, args);
    va_end(args);
    // The handler is copied under the lock and run after the lock is released, so the handler
    // itself can log or replace the handler without deadlock.
    std::function<void()> handler;
    {
        std::lock_guard guard(state().lock);
        handler = state().errorHandler;
    }
    if (handler)
        handler();
}

void GDBLOG_SetErrorHandler(std::function<void()> handler)
{
    std::lock_guard guard(state().lock);
    state().errorHandler = std::move(handler);
}

// The stream is only written and flushed here, never closed; nullptr stops the echo.
void GDBLOG_SetEcho(std::FILE* stream)
{
    std::lock_guard guard(state().lock);
    state().echo = stream;
}

std::string GDBLOG_Text()
{
    std::lock_guard guard(state().lock);
    return state().text;
}

uint32_t GDBLOG_Changes()
{
    std::lock_guard guard(state().lock);
    return state().changes;
}

// Counts as a change, so a reader comparing counts sees the buffer was emptied.
void GDBLOG_Clear()
{
    std::lock_guard guard(state().lock);
    state().text.clear();
    ++state().changes;
}

// When the text would push the buffer past GDBLOG_TEXT_MAX, whole lines are dropped from the front
// until at least max(0x10000, text size) characters are free; if no further line feed remains, the
// buffer is emptied. Then only as much of the text as fits is appended, so text longer than the
// cap is cut.
void GDBLOG_AppendText(std::string& buffer, std::string_view text)
{
    if (buffer.size() + text.size() > GDBLOG_TEXT_MAX) {
        const size_t need = std::max<size_t>(0x10000, text.size());
        size_t drop = 0;
        while (GDBLOG_TEXT_MAX - (buffer.size() - drop) < need) {
            const size_t end = buffer.find('\n', drop);
            if (end == std::string::npos) {
                drop = buffer.size();
                break;
            }
            drop = end + 1;
        }
        buffer.erase(0, drop);
    }
    buffer.append(text.substr(0, GDBLOG_TEXT_MAX - std::min(buffer.size(), GDBLOG_TEXT_MAX)));
}

// Replaces any open file and truncates the new one; the header line counts toward the size cap.
// Returns -1, leaving file logging off, when the file cannot be created.
int GDBLOGFILE_Open(const std::string& path, std::string_view banner)
{
    LogFile& f = logFile();
    std::lock_guard guard(f.lock);
    if (f.file)
        std::fclose(f.file);
    f.file = std::fopen(path.c_str(), "wb");
    f.size = 0;
    f.anyEntry = false;
    f.probeLine.clear();
    if (!f.file)
        return -1;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int n = std::fprintf(f.file, "%.*s LogFile\r\nLogging started @ %.4d-%.2d-%.2d %.2d:%.2d\r\n",
                               static_cast<int>(banner.size()), banner.data(), local.tm_year + 1900, local.tm_mon + 1,
                               local.tm_mday, local.tm_hour, local.tm_min);
    f.size = n > 0 ? static_cast<uint64_t>(n) : 0;
    std::fflush(f.file);
    return 0;
}

void GDBLOGFILE_Close()
{
    LogFile& f = logFile();
    std::lock_guard guard(f.lock);
    if (f.file)
        std::fclose(f.file);
    f.file = nullptr;
}

bool GDBLOGFILE_IsOpen()
{
    LogFile& f = logFile();
    std::lock_guard guard(f.lock);
    return f.file != nullptr;
}

void GDBLOGFILE_Write(GdbLogKind kind, std::string_view data)
{
    LogFile& f = logFile();
    std::lock_guard guard(f.lock);
    writeEntryLocked(f, kind, data);
}

// Gathers probe-library text into lines of at most 4096 characters. Each line feed writes the
// pending line without its trailing CR. A piece that would overflow the pending text first writes
// what is pending, and a piece longer than 4096 characters is written straight away as its own
// entry. Text after the last line feed waits for the next call.
void GDBLOGFILE_ProbeText(std::string_view text)
{
    LogFile& f = logFile();
    std::lock_guard guard(f.lock);
    if (!f.file)
        return;
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        std::string_view piece = lf == std::string_view::npos ? text : text.substr(0, lf);
        if (piece.size() > probeLineMax) {
            writeEntryLocked(f, GDBLOG_PROBE, piece);
        } else {
            if (f.probeLine.size() + piece.size() > probeLineMax) {
                writeEntryLocked(f, GDBLOG_PROBE, f.probeLine);
                f.probeLine.clear();
            }
            f.probeLine.append(piece);
        }
        if (lf == std::string_view::npos)
            break;
        if (!f.probeLine.empty() && f.probeLine.back() == '\r')
            f.probeLine.pop_back();
        writeEntryLocked(f, GDBLOG_PROBE, f.probeLine);
        f.probeLine.clear();
        text.remove_prefix(lf + 1);
    }
}
