#include "gdbserver/ServerState.h"

#include <cstring>

std::string ServerConfig::hostName() const
{
    std::lock_guard guard(hostNameLock_);
    return hostName_;
}

void ServerConfig::setHostName(std::string name)
{
    if (name.size() > 127)
        name.resize(127);
    std::lock_guard guard(hostNameLock_);
    hostName_ = std::move(name);
}

ServerStatusValues ServerStatus::snapshot() const
{
    ServerStatusValues v;
    v.DebuggerState = DebuggerState;
    v.DebuggerAddr = DebuggerAddr;
    v.ProbeState = ProbeState;
    v.Speed = Speed;
    v.TargetState = TargetState;
    v.CoreId = CoreId;
    std::strncpy(v.CoreName, CoreName.load(), sizeof v.CoreName - 1);
    v.BytesDownloaded = BytesDownloaded;
    v.StopSignal = StopSignal;
    v.ConnectAttempts = ConnectAttempts;
    v.VTref = VTref;
    v.PrevVTref = PrevVTref;
    v.IRPre = IRPre;
    v.DRPre = DRPre;
    v.NumDevices = NumDevices;
    v.TotalIRLen = TotalIRLen;
    return v;
}

const char* GDBSERVER_CoreName(int family, int irLength)
{
    switch (family) {
    case 0:
    case 7:
    case 9: return irLength == 4 ? "ARM7" : "ARM9";
    case 1: return "Cortex-M1";
    case 2: return "ColdFire";
    case 3: return "Cortex-M3";
    case 4: return "Simulation";
    case 5: return "XScale";
    case 6: return "Cortex-M0";
    case 10: return "ARM10";
    case 11: return "ARM11";
    default: return "???";
    }
}
