/*
 * Guards the host name with a mutex, copies the atomic status fields one by one into a plain
 * ServerStatusValues, and maps a device family to a core display name. The snapshot reads each
 * field separately, so it can mix values taken at slightly different moments.
 */
#include "gdbserver/ServerState.h"

#include <VentrixARM.h>

#include <cstring>

std::string ServerConfig::hostName() const
{
    std::lock_guard guard(hostNameLock_);
    return hostName_;
}

void ServerConfig::setHostName(std::string name)
{
    // Names are capped at 127 characters: a 200-character name keeps its first 127.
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
    case VENTRIXARM_DEV_FAMILY_ARM7:
    case VENTRIXARM_DEV_FAMILY_ARM9: return irLength == 4 ? "ARM7" : "ARM9";
    case VENTRIXARM_DEV_FAMILY_CM1: return "Cortex-M1";
    case VENTRIXARM_DEV_FAMILY_CF: return "ColdFire";
    case VENTRIXARM_DEV_FAMILY_CM3: return "Cortex-M3";
    case VENTRIXARM_DEV_FAMILY_SIM: return "Simulation";
    case VENTRIXARM_DEV_FAMILY_XSCALE: return "XScale";
    case VENTRIXARM_DEV_FAMILY_CM0: return "Cortex-M0";
    case VENTRIXARM_DEV_FAMILY_ARM10: return "ARM10";
    case VENTRIXARM_DEV_FAMILY_ARM11: return "ARM11";
    default: return "???";
    }
}
