// Where the probe is, how the server and the target interface are set up,
// and semihosting.
#include "MonitorCommands.h"

#include "platform/Text.h"

namespace monitor {

// The port is stored only when it parses and is at most 65535. No reply is given either way, and
// only the setting changes here.
void listeningPort(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    uint32_t port;
    if (args.number(port, reply) && port <= 0xFFFF)
        context.config.Port = static_cast<int>(port);
}

// "USB" or "IP = <Host>"; anything else, including "IP" without '=', changes nothing and gives no
// reply.
void selectAttachment(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    if (args.word("USB")) {
        context.config.UseTCPIP = 0;
        whenProbeOpen(context, [&] { context.probe.arm.SelectUSB(0); });
        reply = "Select connection via USB";
    } else if (args.word("IP") && args.skip('=')) {
        args.skipBlanks();
        std::string host(args.rest());
        // The host is the rest of the line with trailing blanks cut.
        while (!host.empty() && CommandCursor::isBlank(host.back()))
            host.pop_back();
        // An empty host, or one of 128 characters or more, falls back to "localhost".
        if (host.empty() || host.size() >= 128)
            host = "localhost";
        // The setting is stored even with the probe closed, and ProbeWatch::open selects the
        // attachment from it on the next open.
        context.config.UseTCPIP = 1;
        context.config.setHostName(host);
        whenProbeOpen(context, [&] { context.probe.arm.SelectIP(host.c_str(), 0); });
        reply = "Select connection via TCP/IP";
    }
}

// "JTAG" or "SWD"; any other word leaves the setting unchanged and gives no reply.
void targetInterface(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    int tif;
    if (args.word("JTAG"))
        tif = 0;
    else if (args.word("SWD"))
        tif = 1;
    else
        return;
    context.config.TargetIF = tif;
    whenProbeOpen(context, [&] { context.probe.arm.TIF_Select(tif); });
    reply = tif ? "Select SWD as target interface" : "Select JTAG as target interface";
}

// "<IRPre>, <DRPre>" with an optional comma. The values are stored for later opens and applied at
// once when the probe is open. The reply echoes the requested values, not the ones read back.
void jtagConfiguration(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    uint32_t ir;
    uint32_t dr;
    if (!args.number(ir, reply))
        return;
    args.skip(',');
    if (!args.number(dr, reply))
        return;
    context.config.IRPre = static_cast<int>(ir);
    context.config.DRPre = static_cast<int>(dr);
    // After ConfigJTAG the library's own values are read back into the status.
    whenProbeOpen(context, [&] {
        context.probe.arm.ConfigJTAG(static_cast<int>(ir), static_cast<int>(dr));
        int irPre = 0;
        int drPre = 0;
        context.probe.arm.GetConfigData(&irPre, &drPre);
        context.status.IRPre = irPre;
        context.status.DRPre = drPre;
    });
    reply =
        TEXT_Printf("JTAG configuration changed: IRPre = %d, DRPre = %d", static_cast<int>(ir), static_cast<int>(dr));
}

// "BIG" or "LITTLE"; any other word changes nothing and gives no reply.
void byteOrder(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    if (args.word("BIG")) {
        context.target.setEndian(1);
        reply = "Target endianess set to \"big endian\"";
    } else if (args.word("LITTLE")) {
        context.target.setEndian(0);
        reply = "Target endianess set to \"little endian\"";
    }
}

void interfaceSpeed(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    // The reply shows the speed the probe took (the last one known when it
    // is not open).
    const auto apply = [&](auto&& setSpeed) {
        whenProbeOpen(context, [&] {
            setSpeed();
            context.status.Speed = context.probe.arm.GetSpeed();
        });
    };
    const VentrixArm& arm = context.probe.arm;
    if (args.word("auto")) {
        apply([&] { arm.SetMaxSpeed(); });
        reply = TEXT_Printf("Select auto JTAG speed (%d kHz)", context.status.Speed.load());
    } else if (args.word("adaptive")) {
        apply([&] { arm.SetSpeed(VENTRIXARM_SPEED_ADAPTIVE); });
        reply = "Select adaptive clocking instead of fixed JTAG speed";
    } else {
        uint32_t speed;
        if (!args.number(speed, reply))
            return;
        // Values above 50000 are taken as Hz: 4000000 sets 4000 kHz and the reply carries the unit
        // warning.
        const bool hertz = speed > 50000;
        apply([&] { arm.SetSpeed(hertz ? speed / 1000 : speed); });
        reply = TEXT_Printf(hertz ? "ERROR: JTAG speed too high. Unit is kHz, not Hz. JTAG speed set to %d kHz"
                                  : "JTAG speed set to %d kHz",
                            context.status.Speed.load());
    }
}

// "[= <VectorAddr>]", 0x8 by default. The vector is armed now only if a target is connected;
// otherwise only the settings change.
void semihostingEnable(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    uint32_t vector = 0x8;
    if (args.skip('=') && !args.number(vector, reply))
        return;
    context.config.SemihostingVectorAddr = vector;
    context.config.SemihostingEnabled = 1;
    whenTargetConnected(context, [&] { context.target.semihosting().armVector(); });
    reply = TEXT_Printf("Semi-hosting enabled (VectorAddr = 0x%.2X)", vector);
}

void semihostingArmSwi(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    uint32_t number;
    if (!args.number(number, reply))
        return;
    // Numbers above 0xFFFFFF are ignored. The reply prints the stored number, so a rejected value
    // shows the old one.
    if (number <= 0xFFFFFF)
        context.config.ARMSWI = number;
    reply = TEXT_Printf("Semi-hosting ARM SWI number set to 0x%.2X", context.config.ARMSWI.load());
}

void semihostingThumbSwi(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    uint32_t number;
    if (!args.number(number, reply))
        return;
    // The Thumb number is limited to 0xFF; larger values are ignored, and the reply shows the
    // number kept.
    if (number <= 0xFF)
        context.config.ThumbSWI = number;
    reply = TEXT_Printf("Semi-hosting Thumb SWI number set to 0x%.2X", context.config.ThumbSWI.load());
}

void verifyDownload(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    uint32_t on;
    if (!args.number(on, reply))
        return;
    // Any non-zero value turns verification on.
    context.config.VerifyDownload = on ? 1 : 0;
    reply = TEXT_Printf("VerifyDownload %s", on ? "ON" : "OFF");
}

}  // namespace monitor
