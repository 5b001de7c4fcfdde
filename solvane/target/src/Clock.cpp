#include "Connection.h"

#include "frame/Log.h"
#include "platform/Text.h"
#include "project/DeviceLists.h"

#include <string>

namespace {

void LogProbeDetail(const char* text)
{
    LOG_Out(text ? text : "");
}

// Runs the library's measurement. Its result alone decides what a failure
// means (an error or only a warning), so the library's own failure text is
// logged as a detail line meanwhile, not as an error of the operation.
int MeasureInRam(const VentrixArm& arm, uint32_t ramAddr)
{
    arm.SetErrorOutHandler(LogProbeDetail);
    const int measured = arm.MeasureCPUSpeed(ramAddr, 0);
    arm.SetErrorOutHandler(ReportProbeError);
    return measured;
}

}  // namespace

uint32_t MeasureCpuClock(const VentrixArm& arm, const ProjectCPU& cpu)
{
    if (!cpu.HasInternalFlash || !MCULIST_NeedsClock(cpu.McuIndex)) {
        return 0;
    }
    uint32_t clock = cpu.ClockSpeed;
    std::string note;
    if (cpu.UseRAM) {
        const int measured = MeasureInRam(arm, cpu.RAMAddr);
        if (cpu.UseAutoSpeed) {
            if (measured == 0) {
                LOG_Error("Auto detection of CPU clock frequency is not supported for this core");
            } else if (measured < 0) {
                LOG_Error("Failed to measure CPU clock frequency");
            } else {
                clock = static_cast<uint32_t>(measured);
                note = " (Auto detected)";
            }
        } else if (measured > 0) {
            // The measurement is rough: anything from 80 % to 110 % of the
            // selected clock counts as a match.
            const double selected = cpu.ClockSpeed;
            const double ratio = (selected + measured) / selected;
            const char* deviation = ratio < 1.8 ? "lower" : ratio > 2.1 ? "higher" : nullptr;
            if (deviation) {
                LOG_Warn(TEXT_Printf(
                    "Measured CPU clock frequency is %s than selected. (Measured: %d kHz, Selected: %d kHz)", deviation,
                    measured / 1000, static_cast<int>(cpu.ClockSpeed / 1000)));
            }
            note = TEXT_Printf(" (Measured: %d kHz)", measured / 1000);
        } else if (measured < 0) {
            LOG_Warn("Failed to measure CPU clock frequency");
            note = " (Not verified)";
        }  // else 0: the core cannot measure its clock; the selected one stands, without a note
    }
    if (!LOG_HasError()) {
        LOG_Out(TEXT_Printf("CPU clock frequency: %d kHz%s", static_cast<int>(clock / 1000), note.c_str()));
    }
    return clock;
}
