/*
 * Prints recorded probe calls in test messages as name(arg, arg): numbers below 10, negatives
 * included, in decimal, larger ones as 0x-prefixed uppercase hex, strings in quotes, anything else
 * as null.
 */
#include "probe/testing/ProbeCall.h"

#include <ios>
#include <ostream>

std::ostream& operator<<(std::ostream& out, const ProbeArg& arg)
{
    if (const auto* number = std::get_if<int64_t>(&arg.value_)) {
        // Small numbers read best in decimal, addresses and masks in hex.
        if (*number < 10)
            return out << *number;
        // Decimal and lowercase are restored afterwards so later output on the same stream is
        // unaffected.
        return out << "0x" << std::hex << std::uppercase << *number << std::dec << std::nouppercase;
    }
    if (const auto* text = std::get_if<std::string>(&arg.value_))
        return out << '"' << *text << '"';
    return out << "null";
}

std::ostream& operator<<(std::ostream& out, const ProbeCall& call)
{
    out << call.name << '(';
    for (size_t i = 0; i < call.args.size(); ++i)
        out << (i ? ", " : "") << call.args[i];
    return out << ')';
}
