// Texts the status window shows for the server's state, kept apart from the
// widgets so that they can be checked without a display.
#pragma once

#include "gdbserver/ServerState.h"

#include <span>
#include <string>

struct SpeedChoice {
    const char* text;
    int kHz;
};

// Entries of the initial speed list, in order.
std::span<const SpeedChoice> GDBVIEW_SpeedChoices();
// Index of the entry for kHz; the 30 kHz entry when none matches.
int GDBVIEW_SpeedIndex(int kHz);

std::string GDBVIEW_DebuggerText(const ServerStatusValues& status);
std::string GDBVIEW_ProbeText(const ServerStatusValues& status);
std::string GDBVIEW_TargetText(const ServerStatusValues& status);
std::string GDBVIEW_SpeedText(int kHz);  // "Auto", "Adaptive", "%d kHz"
std::string GDBVIEW_VoltageText(const ServerStatusValues& status);
// The "Connect" button is offered after two failed target connections.
bool GDBVIEW_ConnectOffered(const ServerStatusValues& status);
// Status bar parts 1 to 3.
std::string GDBVIEW_DownloadedText(const ServerStatusValues& status);
std::string GDBVIEW_ChainText(const ServerStatusValues& status);
std::string GDBVIEW_PositionText(const ServerStatusValues& status);
