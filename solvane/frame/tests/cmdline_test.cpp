/*
 * Drives the command-line queue end to end. Arguments are scanned into commands, and each step
 * runs one through a recording executor. The tests check command ids and argument texts, warning
 * and help boxes during the scan, exit codes and last errors, and the error log file with its
 * timestamp. They also cover the queue and argument limits and the hex and string readers that
 * handlers call.
 */
#include "FrameFixture.h"
#include "frame/Msg.h"

#include <array>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// One executed command: its id and the argument text read by the executor, which is empty when a
// handler ran.
struct Executed {
    uint32_t id;
    std::string argument;
    bool operator==(const Executed&) const = default;
};

class CmdLineTest : public FrameFixture {
protected:
    // Installs an executor that records each command with its argument text
    // (read through CMDLINE_GetChar unless a handler reads it), runs the
    // handler given for its identifier and advances the queue.
    void SetUp() override
    {
        FrameFixture::SetUp();
        CMDLINE_Init("Solvane ARM", logFile.string(), 549, [this](uint32_t id, uint32_t) {
            auto handler = handlers.find(id);
            if (handler != handlers.end()) {
                // A handler reads the argument itself, so nothing is read here and the record's
                // text stays empty.
                executed.push_back({id, ""});
                handler->second();
            } else {
                std::string argument;
                // A zero character ends the argument.
                while (char c = CMDLINE_GetChar())
                    argument += c;
                executed.push_back({id, argument});
            }
            CMDLINE_Advance();
        });
    }

    bool scan(std::vector<std::string> arguments)
    {
        // Program name as argv[0], so every given string is scanned as an option or file.
        arguments.insert(arguments.begin(), "SolvaneARM");
        std::vector<const char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        return CMDLINE_Scan(argv);
    }

    void runQueue()
    {
        // At most 100 steps, so a queue that never ends fails the test instead of hanging.
        for (int tick = 0; tick < 100 && CMDLINE_IsActive(); ++tick)
            CMDLINE_Step();
        EXPECT_FALSE(CMDLINE_IsActive());
    }

    std::map<uint32_t, std::function<void()>> handlers;
    std::vector<Executed> executed;
};

TEST_F(CmdLineTest, OptionsAndFilesBecomeQueuedCommandsInOrder)
{
    // Each argument with the command it must produce. A .BIN file gets ",0" added, "-save
    // anything" keeps everything after the option name including the space, and "/exit" is
    // accepted like a dash option.
    const std::pair<const char*, Executed> cases[] = {
        {"-openprj/p/board.solvane", {521, "/p/board.solvane"}},
        {"/p/app.hex", {511, "/p/app.hex"}},
        {"/p/app.BIN", {511, "/p/app.BIN,0"}},
        {"-saveprjas/p/x.solvane", {523, "/p/x.solvane"}},
        {"-saveprj", {522, ""}},
        {"-savecfg/p/Dravik.cfg", {530, "/p/Dravik.cfg"}},
        {"-saveas/p/out.bin,0,FF", {514, "/p/out.bin,0,FF"}},
        {"-save anything", {513, " anything"}},
        {"-programverify", {641, ""}},
        {"-program", {640, ""}},
        {"-relocate-100", {550, "-100"}},
        {"-auto", {642, ""}},
        {"/exit", {549, ""}},
    };
    std::vector<std::string> arguments;
    std::vector<Executed> expected;
    for (const auto& [argument, command] : cases) {
        arguments.push_back(argument);
        expected.push_back(command);
    }
    EXPECT_TRUE(scan(arguments));
    // One command per tick.
    CMDLINE_Step();
    EXPECT_EQ(executed.size(), 1u);
    runQueue();
    EXPECT_EQ(executed, expected);
    EXPECT_EQ(CMDLINE_ExitCode(), 0);
    EXPECT_FALSE(std::filesystem::exists(logFile)) << "no error, no log file";
}

TEST_F(CmdLineTest, UnknownOptionWarnsAndTheOthersStillRun)
{
    // One OK answer for each expected warning box.
    host.answerMessageBox(MSGRESULT_OK);
    host.answerMessageBox(MSGRESULT_OK);
    // A bare "-" gives an empty option name; both bad options warn during the scan, the scan still
    // succeeds and -connect runs.
    EXPECT_TRUE(scan({"-frobnicate", "-", "-connect"}));
    const auto boxes = host.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "\"frobnicate\" is not a valid command !");
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].icon, MsgIcon::Warning);
    EXPECT_EQ(boxes[1].text, "\"\" is not a valid command !");
    runQueue();
    EXPECT_EQ(executed, (std::vector<Executed>{{600, ""}}));
}

TEST_F(CmdLineTest, HelpBoxDuringScan)
{
    host.answerMessageBox(MSGRESULT_OK);
    host.answerMessageBox(MSGRESULT_OK);
    // -help and -? each show the help box during the scan and queue nothing, so only -connect
    // runs.
    EXPECT_TRUE(scan({"-help", "-?", "-connect"}));
    const auto boxes = host.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Commandline");
    EXPECT_EQ(boxes[0].icon, MsgIcon::Information);
    EXPECT_EQ(boxes[0].text, CMDLINE_HelpText());
    runQueue();
    EXPECT_EQ(executed.size(), 1u);
}

TEST_F(CmdLineTest, HelpText)
{
    const std::string text = CMDLINE_HelpText();
    // Entry lines end in CRLF, while the syntax line inside an entry follows a bare LF.
    EXPECT_TRUE(text.starts_with("Valid command line options:\r\n\r\n-openprj\t\t Opens an existing project\n"
                                 "\t\t   Syntax:\t -openprj<FILENAME>\r\n-saveprjas"));
    EXPECT_NE(text.find("\r\n-download\t\t Downloads configuration to emulator\r\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\r\n-help\t\t Displays this box\r\n-?\t\t Displays this box\r\n"));
    EXPECT_LE(text.size(), 2000u);
}

TEST_F(CmdLineTest, OptionTableMatchesLongerNamesFirst)
{
    const auto options = CMDLINE_Options();
    // Options are matched by prefix in table order, so no name may begin with an earlier one; an
    // earlier -save would swallow -saveprjas.
    for (size_t i = 0; i < options.size(); ++i)
        for (size_t j = i + 1; j < options.size(); ++j)
            EXPECT_FALSE(options[j].name.starts_with(options[i].name))
                << "-" << options[j].name << " is hidden by -" << options[i].name;
}

TEST_F(CmdLineTest, ErrorWithExitQueuedEndsAtOnceWithCodeOne)
{
    handlers[600] = [] { MSG_Error(nullptr, "Could not connect to target."); };
    // With -exit queued, the failure skips -program and runs exit at once, with no box.
    EXPECT_TRUE(scan({"-connect", "-program", "-exit"}));
    runQueue();
    EXPECT_EQ(executed, (std::vector<Executed>{{600, ""}, {549, ""}}));
    EXPECT_EQ(CMDLINE_ExitCode(), 1);
    EXPECT_EQ(CMDLINE_LastError(), "Could not connect to target.");
    EXPECT_TRUE(host.messageBoxes().empty());
    // "\r\n* YYYY-MM-DD, hh:mm:ss\r\n" then the message.
    const std::string log = logFileText();
    // The header is 26 characters: CRLF, "* ", a 10-character date, ", ", an 8-character time,
    // CRLF.
    const std::string stamp = log.substr(0, 26);
    int fields[6] = {};
    char end[3] = {};
    // Seven conversions: the six numbers plus the closing CRLF read by %2c.
    EXPECT_EQ(std::sscanf(stamp.c_str(), "\r\n* %4d-%2d-%2d, %2d:%2d:%2d%2c", &fields[0], &fields[1], &fields[2],
                          &fields[3], &fields[4], &fields[5], end),
              7)
        << log;
    EXPECT_EQ(stamp.substr(0, 4), "\r\n* ");
    // Index 8 is the dash after the four-digit year.
    EXPECT_EQ(stamp[8], '-');
    EXPECT_EQ(stamp.substr(24), "\r\n");
    EXPECT_EQ(log.substr(26), "Could not connect to target.");
}

TEST_F(CmdLineTest, ErrorWithoutExitLeavesTheProgramIdle)
{
    handlers[600] = [] { CMDLINE_ReportError("Separator has to be ','"); };
    // Without -exit, the queue stops after the failing command and the program is not ended.
    EXPECT_TRUE(scan({"-connect", "-program"}));
    runQueue();
    EXPECT_EQ(executed, (std::vector<Executed>{{600, ""}}));
    EXPECT_EQ(CMDLINE_ExitCode(), 1);
}

TEST_F(CmdLineTest, EngineBoxesOnlyWhenSwitchedOnAndNoExitQueued)
{
    // With boxes switched on and no exit queued, the reported error shows one box captioned with
    // the name given to CMDLINE_Init.
    CMDLINE_EnableMessageBoxes(true);
    host.answerMessageBox(MSGRESULT_OK);
    handlers[600] = [] { CMDLINE_ReportError("first"); };
    scan({"-connect"});
    runQueue();
    const auto boxes = host.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Solvane ARM");
    EXPECT_EQ(boxes[0].text, "first");
}

TEST_F(CmdLineTest, LogFileIsEmptiedOnFirstWriteAndKeptOpen)
{
    {
        // The inner scope closes the stream, so "old run" is on disk before logging starts.
        std::ofstream(logFile) << "old run";
    }
    CMDLINE_LogText("warning one\r\n");
    CMDLINE_LogText("warning two\r\n");
    EXPECT_EQ(logFileText(), "warning one\r\nwarning two\r\n");
}

TEST_F(CmdLineTest, QueueLimitsFailTheQueueInsteadOfDroppingCommands)
{
    // Twenty-two commands in all, over the limit of 20 named in the message. The scan fails the
    // whole queue, so only the exit runs.
    std::vector<std::string> arguments(CMDLINE_MAX_COMMANDS, "-connect");
    arguments.push_back("-disconnect");
    arguments.push_back("-exit");
    EXPECT_TRUE(scan(arguments));
    EXPECT_EQ(CMDLINE_ExitCode(), 1);
    EXPECT_EQ(CMDLINE_LastError(), "Too many command line options (at most 20): no command has been run");
    runQueue();
    EXPECT_EQ(executed, (std::vector<Executed>{{549, ""}})) << "nothing runs, the program ends";
}

TEST_F(CmdLineTest, OverlongArgumentFailsTheQueue)
{
    const std::string fits(CMDLINE_MAX_ARGUMENT, 'a');
    // The second argument is one character over CMDLINE_MAX_ARGUMENT, so nothing runs, not even
    // the fitting first one.
    scan({"-open" + fits, "-open" + fits + "a"});
    EXPECT_EQ(CMDLINE_ExitCode(), 1);
    runQueue();
    EXPECT_TRUE(executed.empty());
}

struct HexCase {
    std::string argument;
    // Expected return of CMDLINE_GetHexValue.
    int32_t value;
    const char* error;  // "" when none
    const char* rest;   // what the caller reads afterwards
};

class CmdLineReaderTest : public CmdLineTest {
protected:
    // Runs -relocate<argument> with a handler that calls read.
    void runRelocate(const std::string& argument, std::function<void()> read)
    {
        // read is captured by reference and only called during CMDLINE_Step below, while it is
        // still in scope.
        CMDLINE_Init("Solvane ARM", logFile.string(), 549, [&read](uint32_t, uint32_t) {
            read();
            CMDLINE_Advance();
        });
        const std::string option = "-relocate" + argument;
        const std::array<const char*, 2> argv{"SolvaneARM", option.c_str()};
        ASSERT_TRUE(CMDLINE_Scan(argv));
        CMDLINE_Step();
    }

    static std::string rest()
    {
        std::string text;
        while (char c = CMDLINE_GetChar())
            text += c;
        return text;
    }
};

TEST_F(CmdLineReaderTest, GetHexValue)
{
    // Digits are read until a non-hex character, which stays unread: "1g" leaves "g". "FFFFFFFF"
    // wraps to -1 as int32_t, and "00x1" fails at "x", because 0x counts as a prefix only at the
    // start.
    const HexCase cases[] = {
        {"100", 0x100, "", ""},
        {"-100", -0x100, "", ""},
        {"0x1F", 0x1F, "", ""},
        {"0x", 0, "", ""},
        {"FFFFFFFF", -1, "", ""},
        {"1F,20", 0x1F, "", ",20"},
        {"10-5", 0x10, "", "-5"},
        {"123456789ABCDEF", 0x56789ABC, "", ""},  // 12 characters converted, 32 bits kept
        {"z", -1, "CMDLINE_GetHexValue: Not a hex value", "z"},
        {"1g", -1, "CMDLINE_GetHexValue: Not a hex value", "g"},
        {"00x1", -1, "CMDLINE_GetHexValue: Not a hex value", "x1"},
        {"1x", 0, "Not a hex value", ""},
        {",5", 0, "Not a hex value", ""},
        {"", 0, "CMDLINE_GetHexValue: Missing value", ""},
        {std::string(CMDLINE_MAX_VALUE, '0'), 0, "", ""},
        {std::string(CMDLINE_MAX_VALUE + 1, '0'), -1, "CMDLINE_GetHexValue: Value too long (at most 111 characters)",
         "0"},
    };
    for (const HexCase& c : cases) {
        // 12345 shows the reader never ran.
        int32_t value = 12345;
        std::string left;
        runRelocate(c.argument, [&] {
            value = CMDLINE_GetHexValue();
            left = rest();
        });
        // The label is cut to 20 characters, so the long cases stay readable.
        const std::string label = "argument \"" + c.argument.substr(0, 20) + "\"";
        EXPECT_EQ(value, c.value) << label;
        EXPECT_EQ(CMDLINE_LastError(), c.error) << label;
        // A nonempty expected error means exit code 1.
        EXPECT_EQ(CMDLINE_ExitCode(), *c.error ? 1 : 0) << label;
        EXPECT_EQ(left, c.rest) << label;
    }
}

TEST_F(CmdLineReaderTest, GetString)
{
    struct Case {
        std::string argument;
        size_t size;
        int result;
        const char* text;
        const char* error;
        const char* rest;
    };
    // A comma ends the string except in first place, where ",abc" is taken whole. With size 4,
    // "abcd" fits, while "abcde" returns -1, keeps four characters and leaves "e".
    const Case cases[] = {
        {"/p/a.bin,1000", 259, 0, "/p/a.bin", "", ",1000"},
        {",abc", 259, 0, ",abc", "", ""},
        {"abcd", 4, 0, "abcd", "", ""},
        {"abcde", 4, -1, "abcd", "CMDLINE_GetString: String to long", "e"},
        {"", 259, -1, "", "CMDLINE_GetString: Missing string", ""},
    };
    for (const Case& c : cases) {
        // 7 shows the reader never ran.
        int result = 7;
        std::string text;
        std::string left;
        runRelocate(c.argument, [&] {
            result = CMDLINE_GetString(text, c.size);
            left = rest();
        });
        EXPECT_EQ(result, c.result) << c.argument;
        EXPECT_EQ(text, c.text) << c.argument;
        EXPECT_EQ(CMDLINE_LastError(), c.error) << c.argument;
        EXPECT_EQ(left, c.rest) << c.argument;
    }
}

}  // namespace
