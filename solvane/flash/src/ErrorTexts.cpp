/*
 * Turns an algorithm-specific RAMCode error number into a text, one function per family. Each
 * receives the configuration code, the number and an address, though only the Intel one reads the
 * code. Most are built on two helpers: FirstBit gives the text of the first listed bit that is
 * set, in the list's order of precedence, and Exact matches the whole number. Both fall back to
 * "Unspecified error #n".
 */
#include "ErrorTexts.h"

#include "platform/Text.h"

#include <initializer_list>
#include <utility>

namespace {

std::string Unspecified(int n)
{
    return TEXT_Printf("Unspecified error #%d", n);
}

// The text of the first set bit of n in a list ordered by precedence.
std::string FirstBit(int n, std::initializer_list<std::pair<int, const char*>> bits)
{
    for (const auto& [bit, text] : bits) {
        if (n >> bit & 1) {
            return text;
        }
    }
    return Unspecified(n);
}

// The text of an exact number.
std::string Exact(int n, std::initializer_list<std::pair<int, const char*>> numbers)
{
    for (const auto& [number, text] : numbers) {
        if (n == number) {
            return text;
        }
    }
    return Unspecified(n);
}

}  // namespace

std::string ERRTEXT_Intel(uint32_t configCode, int n, uint32_t)
{
    uint32_t status = static_cast<uint32_t>(n) & 0xFF;
    // Drops the digits above the fifth and the last digit; e.g. 1021605 becomes 21605, then 2160,
    // then 21600.
    const uint32_t layout = configCode % 100000 / 10 * 10;
    if (layout == 21600) {
        // The two chips' status bits are merged, so a flag from either chip selects the text.
        status |= static_cast<uint32_t>(n) >> 16 & 0xFF;  // the second chip's status
    }
    // Bits 4 and 5 form a state: both set is a sequence error, one set leads to the detail bits,
    // and neither set is unspecified.
    switch (status >> 4 & 3) {
    case 3: return "Command sequence error";
    case 1:
    case 2:
        if (status & 0x08) {
            return "Low programming voltage";
        }
        if (status & 0x02) {
            return "Block Lock-Bit detected";
        }
        if (status & 0x44) {
            return "Suspended";
        }
        // The fallback prints the original n, not the merged status.
        return Unspecified(n);
    default: return Unspecified(n);
    }
}

std::string ERRTEXT_Str71x(uint32_t, int n, uint32_t)
{
    // Bit 8 is tested first, so e.g. n = 0x104 reads "Sector is locked" although bit 2 is also
    // set.
    return FirstBit(n, {{8, "Sector is locked"},
                        {7, "Resume error"},
                        {6, "Sequence error"},
                        {2, "Program error"},
                        {1, "Erase error"},
                        {0, "Write error"}});
}

std::string ERRTEXT_LpcIap(uint32_t, int n, uint32_t)
{
    // 0, 1 and any number above 10 are unspecified.
    return Exact(n, {{2, "Source address error"},
                     {3, "Destination address error"},
                     {4, "Source address not mapped"},
                     {5, "Destination address not mapped"},
                     {6, "Count error"},
                     {7, "Invalid sector"},
                     {8, "Sector is not blank"},
                     {9, "Sector is not prepared"},
                     {10, "Compare error"}});
}

std::string ERRTEXT_Sam7(uint32_t, int n, uint32_t)
{
    // Being exact, 12 (bits 8 and 4 together) reads "Sector is locked", not "Programming error".
    return Exact(n, {{4, "Sector is locked"}, {12, "Sector is locked"}, {8, "Programming error"}});
}

std::string ERRTEXT_EnhancedController(uint32_t, int n, uint32_t)
{
    return Exact(n, {{2, "Invalid command"}, {4, "Sector is locked"}, {8, "Programming error"}});
}

std::string ERRTEXT_AduC(uint32_t, int n, uint32_t)
{
    // Only bit 1 counts; n = 1 is unspecified.
    return FirstBit(n, {{1, "Command failed"}});
}

std::string ERRTEXT_Tms470(uint32_t, int n, uint32_t)
{
    return FirstBit(
        n, {{0, "Sector is locked"}, {3, "Low programming voltage"}, {4, "Command failed"}, {5, "Invalid data"}});
}

std::string ERRTEXT_Str91x(uint32_t, int n, uint32_t)
{
    const int state = n >> 4 & 3;
    if (state != 1 && state != 2) {
        return Unspecified(n);
    }
    // Only reached with state 1 or 2; e.g. n = 0x12 has state 1 and bit 1, giving "Sector is
    // locked".
    return FirstBit(n, {{1, "Sector is locked"}, {2, "Program suspended"}, {6, "Erase suspended"}});
}
