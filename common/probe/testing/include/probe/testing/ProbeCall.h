// One call to the fake probe library as its record keeps it, in a form that
// tests compare directly:
//
//     EXPECT_EQ(probe.calls("WriteReg"), (std::vector<ProbeCall>{{"WriteReg", {8, 0xD3}}}));
//
// A failed comparison prints the calls as "WriteReg(8, 0xD3)".
#pragma once

#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

// An argument of a recorded call: a number or an input text. A null text is
// recorded as null, which differs from "". Numbers may be given as the
// library's enumerators (register indexes).
class ProbeArg {
public:
    template <typename T>
    requires std::integral<T> || std::is_enum_v<T> ProbeArg(T number) : value_(static_cast<int64_t>(number)) {}
    ProbeArg(const char* text) : value_(text ? Value(std::string(text)) : Value(Null{})) {}

    bool operator==(const ProbeArg&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const ProbeArg& arg);

private:
    struct Null {
        bool operator==(const Null&) const = default;
    };
    using Value = std::variant<Null, int64_t, std::string>;
    Value value_;
};

struct ProbeCall {
    std::string name;            // without the VENTRIXARM_ prefix
    std::vector<ProbeArg> args;  // the numbers and input texts in order; buffers,
                                 // records and handlers passed by pointer are left out
    bool operator==(const ProbeCall&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ProbeCall& call);
