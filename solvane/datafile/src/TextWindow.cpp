/*
 * Keeps a sliding window of the input text for the record parsers. refill moves the unparsed tail
 * to the front, tops the buffer up to kCapacity and writes a zero after the text, so peeks past
 * the end read 0. takeLineEnd and skipWhiteSpace call refill, so line ends and blank runs that
 * cross the window edge are still consumed whole, and lines_ feeds lineError.
 */
#include "TextWindow.h"

#include <algorithm>
#include <new>

bool TextWindow::allocate()
{
    try {
        // The byte beyond kCapacity holds the terminating zero that refill writes after the text.
        text_.assign(kCapacity + 1, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool TextWindow::refill()
{
    // With kLowWater or more characters left, a whole record is already inside; after end of file
    // there is nothing more to read.
    if (ended_ || fill_ - pos_ >= kLowWater) {
        return true;
    }
    std::copy(text_.begin() + static_cast<std::ptrdiff_t>(pos_), text_.begin() + static_cast<std::ptrdiff_t>(fill_),
              text_.begin());
    fill_ -= pos_;
    pos_ = 0;
    while (fill_ < kCapacity) {
        const int64_t n = file_.read(reinterpret_cast<uint8_t*>(text_.data()) + fill_, kCapacity - fill_);
        // On a read error the zero still goes after the text read so far, so peek stays bounded.
        if (n < 0) {
            text_[fill_] = 0;
            return false;
        }
        if (n == 0) {
            ended_ = true;
            break;
        }
        fill_ += static_cast<size_t>(n);
    }
    text_[fill_] = 0;
    return true;
}

bool TextWindow::takeLineEnd()
{
    const char c = text_[pos_];
    if (c != '\r' && c != '\n') {
        return false;
    }
    ++pos_;
    // A CR or LF that ended the window is followed by a refill, so its partner in the next chunk
    // is still taken as one line end.
    if (pos_ == fill_ && !refill()) {
        return true;  // the read error shows at the next refill
    }
    const char partner = c == '\r' ? '\n' : '\r';
    if (text_[pos_] == partner) {
        ++pos_;
    }
    ++lines_;
    return true;
}

bool TextWindow::skipWhiteSpace()
{
    for (;;) {
        if (!refill()) {
            return false;
        }
        const char c = text_[pos_];
        if (c == ' ' || c == '\t') {
            ++pos_;
        } else if (!takeLineEnd()) {
            return true;
        }
    }
}

std::string TextWindow::lineError(const std::string& text) const
{
    // lines_ counts the line ends already passed, so the line being parsed is one more.
    return "Error in line " + std::to_string(lines_ + 1) + ": " + text;
}
