/*
 * Applies one of the project's two JTAG speed settings to the probe, slot 0 when index is 0 and
 * slot 1 for any other index. It then reads back the speed the probe actually took and logs that,
 * so the log shows what the probe did rather than what was asked.
 */
#include "Connection.h"

#include "frame/Log.h"
#include "platform/Text.h"

void SetInterfaceSpeed(const VentrixArm& arm, const ProjectConnection& connection, int index)
{
    const bool useMax = index == 0 ? connection.UseMaxSpeed0 : connection.UseMaxSpeed1;
    const bool useAdaptive = index == 0 ? connection.UseAdaptive0 : connection.UseAdaptive1;
    if (useMax) {
        arm.SetMaxSpeed();
    } else {
        arm.SetSpeed(index == 0 ? connection.Speed0 : connection.Speed1);
        if (useAdaptive) {
            // A probe without adaptive clocking keeps the fixed speed set before.
            arm.SetSpeed(VENTRIXARM_SPEED_ADAPTIVE);
        }
    }
    const uint16_t speed = arm.GetSpeed();
    if (speed == VENTRIXARM_SPEED_ADAPTIVE) {
        LOG_Out("Using adaptive clocking instead of fixed JTAG speed");
        return;
    }
    // Only reached when adaptive clocking was asked for and the probe kept the fixed speed.
    if (useAdaptive && !useMax) {
        LOG_Out("The connected Ventrix does not support adaptive clocking");
    }
    LOG_Out(TEXT_Printf("JTAG speed: %d kHz (%s)", speed, useMax ? "Auto" : "Fixed"));
}
