/*
 * Detects, identifies and verifies the devices of a JTAG scan chain for the settings dialog.
 * JTAG_FindKnownDevice matches an ID against a table to get a name and IR length;
 * TARGET_DetectChain reads the chain from the probe, names its devices and fills in unknown IR
 * lengths where the totals allow; TARGET_VerifyChain compares the chain with the configured one
 * and reports in message boxes. Both queries open the probe through ProbeSession and leave it open
 * or closed as they found it.
 */
#include "target/ScanChain.h"
#include "frame/Msg.h"
#include "platform/Text.h"
#include "probe/VentrixArmBinding.h"
#include "target/Target.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A row matches an ID when the ID masked with mask equals id.
struct KnownDeviceRow {
    std::string_view name;
    uint32_t id;
    uint32_t mask;
    uint32_t irLen;
};

constexpr KnownDeviceRow kKnownDevices[] = {
    {"ARM7TDMI Core", 0x0F0F0000, 0x0FFFF000, 4},    {"ARM7TDMI Core", 0x3100E02F, 0xFFFFFFFF, 4},
    {"ARM7TDMI-S Core", 0x0F1F0000, 0x0FFFF000, 4},  {"ARM9TDMI Core", 0x00900000, 0x0FFFF000, 4},
    {"ARM9TDMI-S Core", 0x01900000, 0x0FFFF000, 4},  {"ARM920T Core", 0x00920000, 0x0FFFF000, 4},
    {"ARM920T Core", 0x05B0203F, 0xEFFFFFFF, 4},     {"ARM922T Core", 0x00922000, 0x0FFFF000, 4},
    {"ARM940T Core", 0x00940000, 0x0FFFF000, 4},     {"ARM9E-S Core", 0x05900000, 0x0FFFF000, 4},
    {"ARM926EJ-S Core", 0x07926000, 0x0FFFF000, 4},  {"ARM946E-S Core", 0x05946000, 0x0FFFF000, 4},
    {"ARM966E-S Core", 0x05966000, 0x0FFFF000, 4},   {"ARM968E-S Core", 0x05968000, 0x0FFFF000, 4},
    {"ARM1020T Core", 0x00A20000, 0x0FFFF000, 4},    {"ARM1020E Core", 0x04A20000, 0x0FFFF000, 4},
    {"ARM1022E Core", 0x04A22000, 0x0FFFF000, 4},    {"ARM1026EJ-S Core", 0x07A26000, 0x0FFFF000, 4},
    {"ARM1136 Core", 0x07B36000, 0x0FFFF000, 5},     {"ARM1156 Core", 0x07B56000, 0x0FFFF000, 5},
    {"ARM1176 Core", 0x07B76000, 0x0FFFF000, 5},     {"ARM11MP Core", 0x07B37000, 0x0FFFF000, 5},
    {"ARM ETB", 0x0B900F0F, 0x0FFFFFFF, 4},          {"Cortex-M3 Core", 0x0BA00000, 0x0FFFF000, 4},
    {"AVR Core", 0x0940303F, 0x0FFFFFFF, 4},         {"AVR Core", 0x0960203F, 0x0FFFFFFF, 4},
    {"AVR Core", 0x0960803F, 0x0FFFFFFF, 4},         {"AVR Core", 0x0960903F, 0x0FFFFFFF, 4},
    {"AVR Core", 0x0970203F, 0x0FFFFFFF, 4},         {"AVR Core", 0x0970303F, 0x0FFFFFFF, 4},
    {"AVR Core", 0x0970403F, 0x0FFFFFFF, 4},         {"AVR Core", 0x0980103F, 0x0FFFFFFF, 4},
    {"AVR Core", 0x0980203F, 0x0FFFFFFF, 4},         {"ST Flash", 0x04570041, 0x0FFFFFFF, 8},
    {"ST Boundary Scan", 0x0457F041, 0x0FFFFFFF, 5}, {"ST TMC", 0x06410041, 0x0FFFFFFF, 5},
};

// Gives the single row of [first, last) without a known IR length what is
// left of the stretch's total IR length.
void FillMissingIrLength(std::vector<JtagDevice>& devices, size_t first, size_t last, uint32_t total)
{
    JtagDevice* missing = nullptr;
    int missingCount = 0;
    uint32_t sum = 0;
    for (size_t i = first; i < last; ++i) {
        if (devices[i].IRLen == 0) {
            missing = &devices[i];
            ++missingCount;
        } else {
            sum += devices[i].IRLen;
        }
    }
    // Only a single unknown can be solved: with a total of 9 and a known length of 4 the unknown
    // gets 5; with two unknowns, or a total not above the known sum, nothing changes.
    if (missingCount == 1 && total > sum) {
        missing->IRLen = total - sum;
    }
}

// Opens the probe for a settings-dialog query and closes it again unless a
// connection was using it already.
class ProbeSession {
public:
    // ownsProbe_ is declared before open_, so it is set before TARGET_OpenProbe runs; reordering
    // the fields would make every session see the probe as already open.
    ProbeSession() : ownsProbe_(!TARGET_IsProbeOpen()), open_(TARGET_OpenProbe()) {}
    ~ProbeSession()
    {
        // Closes only a probe this session found closed; after a failed open this is harmless,
        // since TARGET_CloseProbe checks its flag.
        if (ownsProbe_) {
            TARGET_CloseProbe();
        }
    }
    ProbeSession(const ProbeSession&) = delete;
    ProbeSession& operator=(const ProbeSession&) = delete;
    bool open() const { return open_; }

private:
    bool ownsProbe_;
    bool open_;
};

}  // namespace

KnownJtagDevice JTAG_FindKnownDevice(uint32_t id)
{
    // The first matching row wins, so a broad row listed before a narrow one hides it; no match
    // gives IR length 0.
    for (const KnownDeviceRow& row : kKnownDevices) {
        if ((id & row.mask) == row.id) {
            return {row.name, row.irLen};
        }
    }
    return {"Unknown JTAG Device", 0};
}

int TARGET_DetectChain(DetectedChain& chain)
{
    ProbeSession session;
    if (!session.open()) {
        return -1;
    }
    const VentrixArm& arm = TARGET_Api();
    VENTRIXARM_ID_DATA id{};
    if (arm.GetIdData(&id) != 0) {
        return -1;
    }
    int irBefore = 0;
    int devicesBefore = 0;
    arm.GetConfigData(&irBefore, &devicesBefore);
    // The device count is clamped to the probe's table and the target's position to at most that
    // count.
    const size_t count = static_cast<size_t>(std::clamp(id.NumDevices, 0, VENTRIXARM_MAX_JTAG_DEVICES));
    const size_t position = std::min(static_cast<size_t>(std::max(devicesBefore, 0)), count);
    // The clamped position and irBefore become the TAP number and IR length; negative values
    // become 0.
    chain.TAP_Number = static_cast<uint32_t>(position);
    chain.IRLen = static_cast<uint32_t>(std::max(irBefore, 0));
    chain.devices.clear();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t deviceId = arm.JTAG_GetDeviceId(static_cast<int>(i));
        const KnownJtagDevice known = JTAG_FindKnownDevice(deviceId);
        chain.devices.push_back({std::string(known.name), deviceId, known.irLen});
    }
    // The devices before the target add up to the target's IR position.
    FillMissingIrLength(chain.devices, 0, position, chain.IRLen);
    // The target and the devices after it share the scan length left over after irBefore; a scan
    // length not above it leaves their lengths unknown.
    FillMissingIrLength(chain.devices, position, count, id.ScanLen > chain.IRLen ? id.ScanLen - chain.IRLen : 0);
    return 0;
}

int TARGET_VerifyChain(WindowHandle dialog, std::span<const JtagDevice> expected)
{
    ProbeSession session;
    if (!session.open()) {
        return -1;
    }
    const VentrixArm& arm = TARGET_Api();
    VENTRIXARM_ID_DATA id{};
    arm.GetIdData(&id);
    // The count must match first; then IDs are compared in chain order and the first mismatch is
    // reported.
    if (id.NumDevices != static_cast<int>(expected.size())) {
        MSG_Error(dialog, TEXT_Printf("Number of devices does not match configuration. (Expected = %d, Found = %d)",
                                      static_cast<int>(expected.size()), id.NumDevices));
        return -1;
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        const uint32_t found = arm.JTAG_GetDeviceId(static_cast<int>(i));
        if (found != expected[i].ID) {
            MSG_Error(dialog,
                      TEXT_Printf("Id of device %d does not match configuration. (Expected = 0x%.8X, Found = 0x%.8X)",
                                  static_cast<int>(i), expected[i].ID, found));
            return -1;
        }
    }
    // Success is confirmed with an information box.
    MSG_Box(dialog, "Configuration verified successfully", {}, {MsgButtons::Ok, MsgIcon::Information, false},
            MSGRESULT_OK);
    return 0;
}
