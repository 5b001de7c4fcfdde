// Breakpoints and data watchpoints set and removed by hand; they join the
// debugger's, so that the end of the session removes them too.
#include "MonitorCommands.h"

namespace {

// "[R|W] <Address> [<Data> [<DataMask>]]"; addressMask gives the access
// width (0: byte, 1: halfword, 3: word).
void watch(MonitorContext& context, CommandCursor& args, std::string& reply, uint32_t addressMask)
{
    uint8_t access = 8;
    uint8_t accessMask = 0xF7;
    if (args.word("R")) {
        accessMask = 0xF6;
    } else if (args.word("W")) {
        access = 9;
        accessMask = 0xF6;
    }
    uint32_t address;
    if (!args.number(address, reply))
        return;
    address &= ~addressMask;
    // Without data any value matches; with it, all of it must.
    uint32_t data = 0;
    uint32_t dataMask = 0xFFFFFFFF;
    if (!args.atEnd()) {
        if (!args.skip(','))
            args.skip('=');
        if (!args.number(data, reply))
            return;
        dataMask = 0;
        if (!args.atEnd()) {
            if (!args.skip(','))
                args.skip('=');
            if (!args.number(dataMask, reply))
                return;
        }
    }
    ProbeLockGuard guard(context.probe.lock);
    context.target.breakpoints().setDataWatchpoint(address, addressMask, data, dataMask, access, accessMask);
}

// "[<Handle>]": one by its probe-library handle, or all without one.
void clear(MonitorContext& context, CommandCursor& args, std::string& reply, bool breakpoints)
{
    uint32_t handle = 0;
    if (!args.atEnd() && !args.number(handle, reply))
        return;
    ProbeLockGuard guard(context.probe.lock);
    Breakpoints& all = context.target.breakpoints();
    if (handle == 0)
        all.removeAll(breakpoints, !breakpoints);
    else if (breakpoints)
        all.removeBreakpointByHandle(static_cast<int>(handle));
    else
        all.removeWatchpointByHandle(static_cast<int>(handle));
}

}  // namespace

namespace monitor {

void setBreakpoint(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    uint32_t address;
    uint32_t mask = 3;
    if (!args.number(address, reply))
        return;
    args.skip(',');
    if (!args.atEnd() && !args.number(mask, reply))
        return;
    ProbeLockGuard guard(context.probe.lock);
    context.target.breakpoints().setBreakpoint(address, mask == 1 ? 2 : 4);
}

void clearBreakpoints(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    clear(context, args, reply, true);
}

void watchBytes(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    watch(context, args, reply, 0);
}

void watchHalfwords(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    watch(context, args, reply, 1);
}

void watchWords(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    watch(context, args, reply, 3);
}

void clearWatchpoints(MonitorContext& context, CommandCursor& args, std::string& reply)
{
    clear(context, args, reply, false);
}

}  // namespace monitor
