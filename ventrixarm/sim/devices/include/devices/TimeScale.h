// Busy times of the device models follow the datasheets unless a board or a
// test asks for another pace: a time scale divides every busy time (10 runs
// ten times faster than the datasheet, 0.1 ten times slower).
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace ventrix::sim::devices {

// A busy time at the given scale; times that are not 0 stay at least 1 ns.
inline uint64_t scaleNs(uint64_t ns, double factor)
{
    if (ns == 0 || factor == 1)
        return ns;
    return std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(static_cast<double>(ns) / factor)));
}

// A time scale as text: a positive decimal number ("10", "0.5").
inline bool parseTimeScale(std::string_view text, double& factor)
{
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0)
        return false;
    factor = value;
    return true;
}

// The arguments of the simulation command "TimeScale <region> <factor>" after
// the region: true with the factor, or false with the reply that says why not.
inline bool parseTimeScaleCommand(std::string_view args, double& factor, std::string& reply)
{
    const size_t first = args.find_first_not_of(" \t"), last = args.find_last_not_of(" \t");
    if (first != std::string_view::npos && parseTimeScale(args.substr(first, last - first + 1), factor))
        return true;
    reply = "Usage: TimeScale <region> <factor> (a positive number: 10 is ten times faster)";
    return false;
}

}  // namespace ventrix::sim::devices
