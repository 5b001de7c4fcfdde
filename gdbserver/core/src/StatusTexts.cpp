/*
 * Turns the server's status values into the short texts of a status display, and keeps the table
 * of speed choices offered for selection. Every function reads only its argument or the constant
 * table and builds a new string, so they can be called in any order. Numbers are put into text
 * through one snprintf helper with a 96-byte buffer.
 */
#include "gdbserver/StatusTexts.h"

#include <algorithm>
#include <cstdio>

namespace {

// Each choice pairs a label with the kHz value that GDBVIEW_SpeedText turns back into text: 0 is
// Auto and 0xFFFF is Adaptive. A choice's index is its position in this table.
constexpr SpeedChoice speeds[] = {
    {"Auto", 0},        {"Adaptive", 0xFFFF}, {"5 kHz", 5},         {"10 kHz", 10},     {"20 kHz", 20},
    {"30 kHz", 30},     {"50 kHz", 50},       {"100 kHz", 100},     {"200 kHz", 200},   {"300 kHz", 300},
    {"400 kHz", 400},   {"500 kHz", 500},     {"600 kHz", 600},     {"750 kHz", 750},   {"900 kHz", 900},
    {"1000 kHz", 1000}, {"1333 kHz", 1334},   {"1600 kHz", 1600},   {"2000 kHz", 2000}, {"2667 kHz", 2667},
    {"3200 kHz", 3200}, {"4000 kHz", 4000},   {"4800 kHz", 4800},   {"5333 kHz", 5334}, {"6000 kHz", 6000},
    {"8000 kHz", 8000}, {"9600 kHz", 9600},   {"12000 kHz", 12000},
};

template <typename... Args>
std::string format(const char* text, Args... args)
{
    // Text longer than 95 characters is cut off by snprintf, which always leaves the buffer
    // terminated.
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, text, args...);
    return buffer;
}

}  // namespace

std::span<const SpeedChoice> GDBVIEW_SpeedChoices()
{
    return speeds;
}

int GDBVIEW_SpeedIndex(int kHz)
{
    const auto found =
        std::find_if(std::begin(speeds), std::end(speeds), [&](const SpeedChoice& s) { return s.kHz == kHz; });
    // A value not in the table gives index 5, the 30 kHz entry; for example, 25 finds nothing and
    // yields 5.
    return static_cast<int>(found == std::end(speeds) ? 5 : found - std::begin(speeds));
}

std::string GDBVIEW_DebuggerText(const ServerStatusValues& s)
{
    // The address is printed with its top byte first.
    if (s.DebuggerState == DEBUGGER_CONNECTED)
        return format("Connected to %d.%d.%d.%d", s.DebuggerAddr >> 24, s.DebuggerAddr >> 16 & 0xFF,
                      s.DebuggerAddr >> 8 & 0xFF, s.DebuggerAddr & 0xFF);
    return s.DebuggerState == DEBUGGER_WAITING ? "Waiting for connection" : "Not connected";
}

std::string GDBVIEW_ProbeText(const ServerStatusValues& s)
{
    return s.ProbeState ? "Connected" : "Not connected";
}

std::string GDBVIEW_TargetText(const ServerStatusValues& s)
{
    if (s.TargetState < 2)
        return s.ProbeState ? "Not connected" : "No communication";
    if (s.DebuggerState != DEBUGGER_CONNECTED)
        return format("%s, Core Id: 0x%.8X", s.CoreName, s.CoreId);
    const char* state = s.TargetState == TARGET_RUNNING     ? "Running"
                        : s.TargetState == TARGET_EXECUTING ? "Executing"
                                                            : "Halted";
    return format("%s, %s", s.CoreName, state);
}

std::string GDBVIEW_SpeedText(int kHz)
{
    if (kHz == 0)
        return "Auto";
    return kHz == 0xFFFF ? "Adaptive" : format("%d kHz", kHz);
}

std::string GDBVIEW_VoltageText(const ServerStatusValues& s)
{
    if (!s.ProbeState)
        return "";
    // VTref is in thousandths of a volt and is rounded to hundredths: 3296 gives 330, printed as
    // 3.30 V.
    const int hundredths = (s.VTref + 5) / 10;
    return format("%d.%.2d V", hundredths / 100, hundredths % 100);
}

bool GDBVIEW_ConnectOffered(const ServerStatusValues& s)
{
    return s.ProbeState && s.TargetState <= 1 && s.ConnectAttempts > 1;
}

std::string GDBVIEW_DownloadedText(const ServerStatusValues& s)
{
    // Under 1024 the count is exact; from 1024 up it is whole kilobytes rounded down, so 1536
    // bytes shows as 1 KB.
    return s.BytesDownloaded < 1024 ? format("%d Bytes downloaded", static_cast<int>(s.BytesDownloaded))
                                    : format("%d KB downloaded", static_cast<int>(s.BytesDownloaded / 1024));
}

std::string GDBVIEW_ChainText(const ServerStatusValues& s)
{
    if (!s.ProbeState)
        return "No communication";
    if (s.TargetState < 2)
        return "Not connected";
    // Only a count of exactly one drops the IR length; any other count, zero included, shows it.
    return s.NumDevices == 1 ? "1 JTAG device" : format("%d JTAG devices, IRLen=%d", s.NumDevices, s.TotalIRLen);
}

std::string GDBVIEW_PositionText(const ServerStatusValues& s)
{
    return s.TargetState >= 2 && s.IRPre > 0 ? format("IRPre=%d, DRPre=%d", s.IRPre, s.DRPre) : "";
}
