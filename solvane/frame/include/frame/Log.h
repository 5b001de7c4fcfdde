// The log, the operation bracket and its summary box.
//
// Every user-level command runs between LOG_BeginOp and LOG_EndOp/LOG_Finish.
// Brackets nest; only the outermost one is timed, collects the error texts
// and ends in exactly one message box: an error box listing every error
// (followed by a disconnect of the target) or an information box with the
// success summary. Lines are indented by depth and gated by the global
// setting LogLevel (section LOG).
//
// The operation state belongs to the thread that runs the operation; the log
// buffer may be appended to from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Capacity of the log buffer including the terminator of the original design:
// the text never holds more than LOG_BUFFER_SIZE - 1 characters.
inline constexpr int LOG_BUFFER_SIZE = 32768;
// Capacity of the summary of the outermost operation (text + terminator).
inline constexpr int LOG_SUMMARY_SIZE = 4096;

// Operation bracket.
void LOG_BeginOp(std::string_view text);
void LOG_EndOp(std::string_view text);
void LOG_Finish();
void LOG_Done(std::string_view text);
void LOG_DoneWith(std::string_view text, std::string_view extra);

// Lines.
void LOG_Out(std::string_view text);
void LOG_Part(std::string_view text);
void LOG_Warn(std::string_view text);
void LOG_Error(std::string_view text);

bool LOG_HasError();
void LOG_SetErrorCount(int count);
int LOG_Depth();
// The summary collected so far by the outermost operation.
std::string LOG_GetSummary();

// Log buffer. It exists while the log window is open; without it log output
// is dropped.
void LOG_OpenBuffer();
void LOG_CloseBuffer();
bool LOG_IsBufferOpen();
std::string LOG_GetText();
// For the window's refresh timer: when text was appended since the last call,
// stores the whole text, clears the pending count and returns true.
bool LOG_TakeText(std::string& text);

// Effective LogLevel: missing key 3, values <= 0 count as 1, values >= 10 as 9.
int LOG_GetLevel();

// What the log must reach of the layers above it, which install these (the
// flash layer and the program's start-up). An empty function puts the
// default (nothing) back.
// Called when the outermost operation ends (clears the RAMCode prepared flag).
void LOG_SetOperationEndHook(std::function<void()> hook);
// Disconnects the target after an error box and for AutoDisconnect.
void LOG_SetDisconnectHook(std::function<void()> hook);
// Test seams: reads an integer of the global settings; the default reader
// asks the program's settings file (INI_GetSignedInt).
using LogSettingsReader = std::function<int(std::string_view section, std::string_view key, int defaultValue)>;
void LOG_SetSettingsReader(LogSettingsReader reader);
// Millisecond clock of the operation timing (wraps modulo 2^32); TIME_GetMs by default.
void LOG_SetClock(std::function<uint32_t()> clock);
