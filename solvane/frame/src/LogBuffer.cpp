/*
 * Keeps one process-wide log text, guarded by a mutex and present only between Open and Close;
 * while it is closed, every call does nothing or returns empty. Append keeps the text within
 * kCapacity by dropping whole CRLF lines from the front and counts each append in pending.
 * TakeText copies the text and resets pending only when something was appended since the last
 * take. GetText copies the text every time.
 */
#include "LogBuffer.h"

#include "frame/Log.h"

#include <mutex>
#include <optional>

namespace {

// The most characters the text may hold; Append keeps the stored text within this.
constexpr size_t kCapacity = LOG_BUFFER_SIZE - 1;
constexpr std::string_view kCrlf = "\r\n";

struct LogBuffer {
    std::string text;
    // Appends since the last successful TakeText; Open starts it at zero.
    int pending = 0;
};

std::mutex bufferMutex;
std::optional<LogBuffer> buffer;

// The part of an oversized text that fits, starting at a line where possible.
std::string_view tailThatFits(std::string_view text)
{
    // Example: with kCapacity 100 and 150 characters, start is 50; if character 49 is not a line
    // feed, the cut moves to just after the next CRLF, so the result can be shorter than
    // kCapacity. With no later CRLF, the cut stays mid-line.
    size_t start = text.size() - kCapacity;
    if (text[start - 1] != '\n') {
        const size_t lineEnd = text.find(kCrlf, start);
        if (lineEnd != std::string_view::npos)
            start = lineEnd + kCrlf.size();
    }
    return text.substr(start);
}

}  // namespace

std::string LOGBUFFER_ToCrlf(std::string_view text)
{
    std::string converted;
    converted.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a LF at index 0 or after a non-CR character gets a CR, so "a\r\nb\n" becomes
        // "a\r\nb\r\n". A lone CR is kept as it is.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            converted += '\r';
        converted += text[i];
    }
    return converted;
}

void LOGBUFFER_Open()
{
    std::lock_guard lock(bufferMutex);
    buffer.emplace();
    buffer->text.reserve(kCapacity);
}

void LOGBUFFER_Close()
{
    std::lock_guard lock(bufferMutex);
    buffer.reset();
}

bool LOGBUFFER_IsOpen()
{
    std::lock_guard lock(bufferMutex);
    return buffer.has_value();
}

void LOGBUFFER_Append(std::string_view text)
{
    std::lock_guard lock(bufferMutex);
    if (!buffer || text.empty())
        return;
    if (text.size() > kCapacity)
        text = tailThatFits(text);
    // Drop whole lines from the front until the new text fits.
    std::string& log = buffer->text;
    size_t drop = 0;
    // Each pass drops up to and including the next CRLF. If none is left, all old text goes, which
    // is enough because text is already at most kCapacity. Example: 95 characters stored plus 20
    // new must lose at least 15.
    while (log.size() - drop + text.size() > kCapacity) {
        const size_t lineEnd = log.find(kCrlf, drop);
        if (lineEnd == std::string::npos) {
            drop = log.size();
            break;
        }
        drop = lineEnd + kCrlf.size();
    }
    log.erase(0, drop);
    log += text;
    ++buffer->pending;
}

std::string LOGBUFFER_GetText()
{
    std::lock_guard lock(bufferMutex);
    return buffer ? buffer->text : std::string();
}

bool LOGBUFFER_TakeText(std::string& text)
{
    std::lock_guard lock(bufferMutex);
    // Closed, or nothing new: text is left untouched.
    if (!buffer || buffer->pending == 0)
        return false;
    text = buffer->text;
    buffer->pending = 0;
    return true;
}
