// The command table: names, help texts and syntax, in the order the names
// are matched and "help" lists them.
#include "MonitorCommands.h"

// Returns the same table on every call, and the reference stays valid for the rest of the program.
// Each entry holds the handler, its names, a help text and a syntax text. Some names are two
// words, such as "flash device" or "semihosting enable". Several commands have more than one name,
// such as "setbp" and "bi" or the four names of the word-memory command.
const std::vector<MonitorCommand>& MONITOR_Commands()
{
    // A function-local static, built once on the first call; the language guarantees its
    // initialization is thread-safe. Adjacent string literals join at compile time, and help texts
    // break their lines with CR LF. The eight entries from AllowRemoteRead on have a null help
    // text. halt, go, regs, DisableChecks and EnableChecks have a null syntax text.
    static const std::vector<MonitorCommand> table = {
        {monitor::listeningPort,
         {"remoteport", "port"},
         "Changes the port on which the GDB server listens for connections.",
         "<Value>"},
        {monitor::selectAttachment,
         {"select"},
         "Selects the way Ventrix / Ombrex is connected to the host system.",
         "USB|IP = <Hostname>"},
        {monitor::targetInterface,
         {"interface", "if"},
         "Selects the target interface used by Ventrix / Ombrex.",
         "JTAG|SWD"},
        {monitor::jtagConfiguration,
         {"jtagconf"},
         "Configures a JTAG scan chain with multiple devices on it.\r\nFor more detailed information of how to "
         "configure a "
         "scan chain with\r\nmultiple devices please refer to the Ventrix / Ombrex User Guide.",
         "<IRPre> <DRPre>"},
        {monitor::byteOrder,
         {"endian"},
         "Sets the endianess of the target system. The endianess can either be\r\nbig or little.",
         "BIG|LITTLE"},
        {monitor::interfaceSpeed,
         {"speed"},
         "Sets the JTAG speed of Ventrix / Ombrex. Speed can be either fixed (in kHz),\r\nautomatic recognized or "
         "adaptive. In general, adaptive is recommended if the\r\ntarget has an RTCK signal which is connected to the "
         "corresponding RTCK pin\r\nof the device (S-cores only). Please refer to the Ventrix / Ombrex User\r\nGuide "
         "for more detailed information.",
         "<Speed>|AUTO|ADAPTIVE"},
        {monitor::reset,
         {"reset"},
         "Resets and halts the target CPU using the given reset type and delay.",
         "[<Type> [<Delay>]]"},
        {monitor::halt, {"halt"}, "Halts the target CPU.", nullptr},
        {monitor::go, {"go"}, "Starts the target CPU.", nullptr},
        {monitor::step,
         {"step", "si"},
         "Performs one or more single instruction steps, where <NumSteps> is the\r\nnumber of instruction steps to "
         "perform. If <NumSteps> is not specified\r\nonly one instruction step will be performed.",
         "[<NumSteps>]"},
        {monitor::delay,
         {"sleep"},
         "Sleeps for a given time, where <Delay> is the time pediod in milliseconds\r\nto delay.",
         "<Delay>"},
        {monitor::waitForHalt,
         {"waithalt", "wh"},
         "Waits for the target to halt code execution, where <Timeout> is the maximum\r\ntime period in milliseconds "
         "to "
         "wait.",
         "<Timeout>"},
        {monitor::coreRegister,
         {"reg"},
         "Reads or writes from/to a given register. If <Value> is specified, this\r\ncommand writes the value into the "
         "given register. Otherwise this command\r\nreads the given register.",
         "<RegIndex> [= <Value>]"},
        {monitor::registerDump, {"regs"}, "Reads and displays all registers.", nullptr},
        {monitor::cp15Register,
         {"cp15"},
         "Reads or writes from/to a given cp15 register. If <Value> is specified,\r\nthis command writes the value to "
         "the given cp15 register. Otherwise this\r\ncommand reads from the given cp15 register.",
         "<CRn>,<CRm>,<op1>,<op2> [= <Value>]"},
        {monitor::iceRegister,
         {"wice", "rmib"},
         "Writes to a given IceBreaker register, where <Value> is the data to write.",
         "<RegIndex> = <Value>"},
        {monitor::setBreakpoint,
         {"setbp", "bi"},
         "Sets an instruction breakpoint at the given address, where <Mask> is the\r\naddress mask to be used. If no "
         "mask "
         "is specified a default mask of 0x03\r\nis used (matches for breakpoints on ARM instructions).\r\nFor "
         "breakpoints on THUMB instructions a mask of 0x01 should be specified.",
         "<Address> [<Mask>]"},
        {monitor::clearBreakpoints,
         {"clrbp", "ci"},
         "Removes an instruction breakpoint, where <BPHandle> is the handle of the\r\nbreakpoint to be removed. If no "
         "handle is specified this command removes\r\nall pending breakpoints.",
         "[<BPHandle>]"},
        {monitor::watchBytes,
         {"bdb"},
         "Sets a data watchpoint (8-bit access) at the given address.",
         "[R|W] <Address> [<Data> [<DataMask>]]"},
        {monitor::watchHalfwords,
         {"bdh"},
         "Sets a data watchpoint (16-bit access) at the given address.",
         "[R|W] <Address> [<Data> [<DataMask>]]"},
        {monitor::watchWords,
         {"bd"},
         "Sets a data watchpoint (32-bit access) at the given address.",
         "[R|W] <Address> [<Data> [<DataMask>]]"},
        {monitor::clearWatchpoints,
         {"clrwp", "cd"},
         "Removes a data watchpoint, where <WPHandle> is the handle of the\r\nwatchpoint to be removed. If no handle "
         "is "
         "specified this command removes\r\nall pending watchpoints.",
         "[<WPHandle>]"},
        {monitor::memoryU8,
         {"MemU8", "WriteU8"},
         "Reads or writes a byte from/to a given address. If <Value> is specified,\r\nthis command writes the value to "
         "the given address. Otherwise this command\r\nreads from the given address.",
         "<Address> [= <Value>]"},
        {monitor::memoryU16,
         {"MemU16", "WriteU16"},
         "Reads or writes a halfword from/to a given address. If <Value> is specified,\r\nthis command writes the "
         "value "
         "to the given address. Otherwise this command\r\nreads from the given address.",
         "<Address> [= <Value>]"},
        {monitor::memoryU32,
         {"MemU32", "WriteU32", "mww", "long"},
         "Reads or writes a word from/to a given address. If <Value> is specified,\r\nthis command writes the value to "
         "the given address. Otherwise this command\r\nreads from the given address.",
         "<Address> [= <Value>]"},
        {monitor::loadBinary,
         {"loadbin"},
         "Loads a binary file into target memory. If <Address> is not specified,\r\nthe data will be loaded to address "
         "0x0.",
         "<Filename> [<Address>]"},
        {monitor::flashDevice,
         {"flash device"},
         "Selects the specified flash device for flash programming. This is necessary\r\nto use the flash download "
         "and/or flash breakpoints features.",
         "<DeviceName>"},
        {monitor::flashDownload,
         {"flash download"},
         "Enables flash download for the device specified by the \"flash device\"\r\ncommand.",
         "<Value>"},
        {monitor::flashBreakpoints,
         {"flash breakpoints"},
         "Enables flash breakpoints for the device specified by the \"flash device\"\r\ncommand.",
         "<Value>"},
        {monitor::flashCpuClock,
         {"flash cpuclock"},
         "Sets the clock frequency the target CPU is running at. Correct setting\r\nof the CPU clock frequency is "
         "required by some flash algorithms to program\r\nthe flash memory of the target properly.",
         "<Value>"},
        {monitor::semihostingEnable,
         {"semihosting enable"},
         "Enables semi-hosting with the specified vector address. If no vector address\r\nis specified, the SWI vector "
         "(at address 0x8) will be used.",
         "[<VectorAddr>]"},
        {monitor::semihostingArmSwi,
         {"semihosting ARMSWI"},
         "Sets the SWI number used for semi-hosting in ARM mode.",
         "<Value>"},
        {monitor::semihostingThumbSwi,
         {"semihosting ThumbSWI"},
         "Sets the SWI number used for semi-hosting in thumb mode.",
         "<Value>"},
        {monitor::allowRemoteRead, {"AllowRemoteRead"}, nullptr, "<Value>"},
        {monitor::allowRemoteWrite, {"AllowRemoteWrite"}, nullptr, "<Value>"},
        {monitor::readClocks, {"ReadClocks"}, nullptr, "<Value>"},
        {monitor::writeClocks, {"WriteClocks"}, nullptr, "<Value>"},
        {monitor::verifyDownload, {"VerifyDownload"}, nullptr, "<Value>"},
        {monitor::allowSimulation, {"AllowSimulation"}, nullptr, "<Value>"},
        {monitor::disableChecks, {"DisableChecks"}, nullptr, nullptr},
        {monitor::enableChecks, {"EnableChecks"}, nullptr, nullptr},
    };
    // The setbp help agrees with monitor::setBreakpoint, which uses mask 3 when none is given and
    // sets a 2-byte breakpoint for mask 1 and a 4-byte one otherwise. bdb, bdh and bd pass address
    // masks 0, 1 and 3 to the shared watch parser. clrbp and clrwp with a handle of 0 remove
    // everything, just as with no handle.
    return table;
}
