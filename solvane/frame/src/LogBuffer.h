// The text shown by the log window: a bounded buffer of CRLF-terminated lines
// that drops its oldest lines when full. Safe to append from any thread.
#pragma once

#include <string>
#include <string_view>

// Turns every line feed that is not already part of a CR LF pair into CR LF.
std::string LOGBUFFER_ToCrlf(std::string_view text);

void LOGBUFFER_Open();
void LOGBUFFER_Close();
bool LOGBUFFER_IsOpen();
// Appends CRLF text; dropped when the buffer is closed.
void LOGBUFFER_Append(std::string_view text);
std::string LOGBUFFER_GetText();
bool LOGBUFFER_TakeText(std::string& text);
