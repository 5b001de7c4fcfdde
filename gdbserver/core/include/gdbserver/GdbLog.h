// The server's message log and its log file.
//
// GDBLOG_Out writes text as given (callers end their lines with "\n");
// GDBLOG_Warn and GDBLOG_Error prefix "WARNING: " / "ERROR: " and end the
// line. Every error line then calls the error handler, which ends the
// debugger session and closes the probe. The text goes to the log pane's
// buffer (CR LF line ends), to the echo stream when one is set, and line by
// line to the log file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

void GDBLOG_Out(const char* format, ...) __attribute__((format(printf, 1, 2)));
void GDBLOG_Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void GDBLOG_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Runs after every error line (nullptr: nothing).
void GDBLOG_SetErrorHandler(std::function<void()> handler);
// Also copies the log to this stream (console mode; nullptr: off).
void GDBLOG_SetEcho(std::FILE* stream);

// The log pane's text: at most GDBLOG_TEXT_MAX bytes; the oldest lines are
// dropped to make room. The change counter grows with every append.
inline constexpr size_t GDBLOG_TEXT_MAX = 0x3FFFF;
std::string GDBLOG_Text();
uint32_t GDBLOG_Changes();
void GDBLOG_Clear();
// Appends text to a log buffer, dropping whole lines from its start when it
// would exceed GDBLOG_TEXT_MAX (shared with tests).
void GDBLOG_AppendText(std::string& buffer, std::string_view text);

// Log file entries.
enum GdbLogKind : int {
    GDBLOG_RECEIVED = 0,  // bytes from the debugger
    GDBLOG_SENT = 1,      // bytes to the debugger
    GDBLOG_PROBE = 2,     // probe-library log text
    GDBLOG_SERVER = 3,    // the server's own log lines
};
// Creates the file anew with its header lines; 0 or -1.
int GDBLOGFILE_Open(const std::string& path, std::string_view banner);
void GDBLOGFILE_Close();
bool GDBLOGFILE_IsOpen();
void GDBLOGFILE_Write(GdbLogKind kind, std::string_view data);
// Collects probe-library log text into lines (kind 2 entries).
void GDBLOGFILE_ProbeText(std::string_view text);
// Largest file the log grows to; writes beyond it are skipped.
inline constexpr uint64_t GDBLOGFILE_MAX_SIZE = 0x8000000;
