// Command lines and argument texts from the outside: the scan, the queue and
// the argument readers, and the value dialog's field model.
#include "frame/CmdLine.h"
#include "frame/ValueDialog.h"
#include "uihost/ScriptedHost.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Feeds any bytes to the command-line scan, queue and readers and to the value-field parser,
// formatter and checker.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptedHost host;
    host.allowUnscripted(true);

    // Arguments are separated by line feeds.
    const std::string input(reinterpret_cast<const char*>(data), size);
    // argv[0] is a fixed name, which the scan skips; the text after the last line feed, possibly
    // empty, is the last argument.
    std::vector<std::string> arguments{"SolvaneARM"};
    size_t start = 0;
    for (size_t end; (end = input.find('\n', start)) != std::string::npos; start = end + 1)
        arguments.push_back(input.substr(start, end - start));
    arguments.push_back(input.substr(start));
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());

    int command = 0;
    // 549 is the exit option's id. Each command gets one of three reader patterns in turn and then
    // advances, as an executor must.
    CMDLINE_Init("Solvane ARM", "/dev/null", 549, [&command](uint32_t, uint32_t) {
        std::string text;
        switch (command++ % 3) {
        case 0:
            CMDLINE_GetHexValue();
            CMDLINE_GetChar();
            CMDLINE_GetHexValue();
            break;
        case 1: CMDLINE_GetString(text, 259); break;
        default:
            CMDLINE_GetString(text, 3);
            CMDLINE_GetHexValue();
            break;
        }
        CMDLINE_Advance();
    });
    CMDLINE_Scan(argv);
    // Bounded, since each step either runs one command or ends the queue.
    for (int tick = 0; tick < 64 && CMDLINE_IsActive(); ++tick)
        CMDLINE_Step();

    ValueField fields[] = {{16, -0x1000, 0xFFFFFFFF, "&Start address", 0}, {10, 1, 10, "&Readings", 0}};
    // Each field parses the input, reparses its own formatted value and takes one character in
    // mid-text.
    for (ValueField& field : fields) {
        const int64_t value = VALUE_ParseField(field, input);
        VALUE_ParseField(field, VALUE_FormatField(field, value));
        VALUE_AcceptChar(field, input, input.size() / 2, size ? static_cast<char>(data[0]) : 'x');
    }
    const std::vector<std::string> texts{input, input.substr(0, size / 2)};
    VALUE_CheckFields(fields, texts);
    return 0;
}
