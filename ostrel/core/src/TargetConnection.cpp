/*
 * Drives the probe library for the viewer. It selects USB or TCP/IP, opens the probe, sets the
 * JTAG chain position and the speed, and records the core ID and the speed read back. The
 * adaptive-clocking answer is cached once a probe answers. Disconnect, which the destructor also
 * runs, closes the probe only while connected.
 */
#include "ostrel/TargetConnection.h"

#include "ostrel/ErrorBox.h"
#include "platform/Text.h"

namespace {

constexpr size_t kMaxMessage = 1023;  // characters of a connect error box

}  // namespace

bool OSTREL_IsValidCoreId(uint32_t coreId)
{
    // For example, 0x3F0F0F0F is odd and accepted, while 0x3F0F0F0E (even) and 0xFFFFFFFF (all
    // ones) are rejected.
    return coreId == 0 || ((coreId & 1) != 0 && coreId != 0xFFFFFFFF);
}

std::array<std::string, 3> OSTREL_StatusTexts(const ConnectionState& state, bool withView)
{
    if (!state.connected || !withView)
        return {"Not connected", "", ""};
    return {"Connected", TEXT_Printf("ARM core id: 0x%.8X", state.coreId),
            state.speed == VENTRIXARM_SPEED_ADAPTIVE ? std::string("Adaptive clocking")
                                                     : TEXT_Printf("Speed: %d kHz", state.speed)};
}

TargetConnection::TargetConnection(const VentrixArm& arm) : arm_(arm), memory_(arm) {}

TargetConnection::~TargetConnection()
{
    disconnect();
}

void TargetConnection::select(const OstrelSettings& settings) const
{
    if (settings.ConnectIP)
        arm_.SelectIP(settings.HostName.c_str(), 0);
    else
        arm_.SelectUSB(settings.USBPort);
}

AdaptiveClocking TargetConnection::adaptiveClocking(const OstrelSettings& interfaceSettings)
{
    if (capability_)
        return *capability_;
    VENTRIXARM_SPEED_INFO info{};
    info.SizeOfStruct = sizeof info;
    if (state_.connected) {
        arm_.GetSpeedInfo(&info);
    } else {
        select(interfaceSettings);
        // Open gives null on success and an error text otherwise.
        const bool opened = arm_.Open() == nullptr;
        if (opened)
            arm_.GetSpeedInfo(&info);
        // Close runs whether or not the open succeeded. A failed open is not cached, so the next
        // call asks the probe again.
        arm_.Close();
        if (!opened)
            return AdaptiveClocking::Unknown;
    }
    capability_ = info.SupportAdaptive != 0 ? AdaptiveClocking::Supported : AdaptiveClocking::Unsupported;
    return *capability_;
}

bool TargetConnection::connect(const OstrelSettings& settings)
{
    if (state_.connected)
        return true;
    select(settings);
    if (const char* error = arm_.Open()) {
        OSTREL_ErrorBox(("Could not connect to target:\n" + std::string(error)).substr(0, kMaxMessage));
        arm_.Close();
        return false;
    }
    if (settings.MultipleTargets)
        arm_.ConfigJTAG(settings.IRLen, settings.TAP_Number);
    else
        arm_.ConfigJTAG(0, 0);
    // The maximum speed wins over both the fixed speed and adaptive clocking.
    if (settings.UseMaxSpeed) {
        arm_.SetMaxSpeed();
    } else {
        arm_.SetSpeed(static_cast<uint32_t>(settings.Speed));
        if (settings.UseAdaptive)
            arm_.SetSpeed(VENTRIXARM_SPEED_ADAPTIVE);
    }
    VENTRIXARM_ID_DATA id{};
    // The core ID is 0 when the ID query fails or finds no device on the chain.
    state_.coreId = arm_.GetIdData(&id) == 0 && id.NumDevices > 0 ? id.aId[0] : 0;
    state_.speed = arm_.GetSpeed();
    // Success is judged by the library's connected state, not by Open. A probe that opens with no
    // target answering counts as a failure and is closed.
    state_.connected = arm_.IsConnected() != 0;
    if (!state_.connected) {
        OSTREL_ErrorBox("Could not connect to target for unknown reason");
        arm_.Close();
    }
    return state_.connected;
}

void TargetConnection::disconnect()
{
    if (!state_.connected)
        return;
    state_.connected = false;
    arm_.Close();
}
