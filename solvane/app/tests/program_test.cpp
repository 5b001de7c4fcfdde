// Whole command lines run by the real program, headless, in a private
// program folder with its own settings and per-user store.
#include "PrivateProgramFolder.h"
#include "production/testing/ProductionFileReader.h"
#include "production/testing/ProductionProject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets its own program folder from makePrivateProgramFolder and a work folder holding
// data.bin; TearDown deletes the whole tree, so no file or setting carries over to the next test.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = makePrivateProgramFolder("solvane_program_test");
        // An empty path stops the test at once; the message blames an unset TAVRIN_PROGRAM_DIR.
        ASSERT_FALSE(root.empty()) << "TAVRIN_PROGRAM_DIR is not set";
        std::string data;
        // data.bin holds the 256 bytes 0x00 to 0xFF in order, so each byte equals its offset and
        // every edit can be checked by position.
        for (int i = 0; i < 256; ++i)
            data += static_cast<char>(i);
        writeFile(root / "work" / "data.bin", data);
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs the program in the work folder; returns its exit code.
    int run(const std::string& arguments)
    {
        // The command changes into work so bare file names in arguments resolve there, hides any
        // display and forces Qt's offscreen platform, and points XDG_RUNTIME_DIR and
        // XDG_CONFIG_HOME into the private folder so per-user state stays there. It also caps the
        // run at 60 seconds and sends stdout and stderr to files that work() reads back. Arguments
        // are pasted unquoted, so the shell splits them on spaces.
        const std::string command = "cd '" + (root / "work").string()
                                    + "' && env -u DISPLAY -u WAYLAND_DISPLAY"
                                      " QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='"
                                    + root.string() + "' XDG_CONFIG_HOME='" + (root / "config").string()
                                    + "' timeout 60 ../prog/SolvaneARM " + arguments + " > stdout.txt 2> stderr.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string work(const std::string& name) { return readFile(root / "work" / name); }
    // The program's command-line log; tests stream it into failure messages so a failed run shows
    // why.
    std::string cmdlineLog() { return work("SolvaneARM.log"); }

    fs::path root;
};

TEST_F(ProgramTest, EditsAndSavesADataFileInEveryFormat)
{
    // data.bin is relocated to 0x1000, then 0x1010..0x101F is deleted and the image is saved in
    // each format; the bin, raw and C files take an address range after a comma.
    ASSERT_EQ(run("data.bin -relocate0x1000 -delrange0x1010,0x101F -saveasout.hex -saveasout.mot -saveasout.srec "
                  "-saveasout.s19 -saveasout.s -saveasout.bin,0x1000,0x10FF -saveasout.raw,0xF00,0x10FF "
                  "-saveasout.c,0x1000,0x100F -exit"),
              0)
        << cmdlineLog();
    std::string expected = work("data.bin");
    // The 16 deleted bytes read back as 0xFF: offsets 0x10..0x1F of the 0x100-byte range
    // 0x1000..0x10FF.
    expected.replace(0x10, 0x10, std::string(0x10, '\xFF'));
    EXPECT_EQ(work("out.bin"), expected);
    // out.raw starts at 0xF00, 0x100 bytes below the data, so it begins with 0x100 bytes of 0xFF.
    EXPECT_EQ(work("out.raw"), std::string(0x100, '\xFF') + expected);

    const std::string c = work("out.c");
    // The array is named after the file out, its length 0x10 comes from the range 0x1000..0x100F,
    // and its lines end in CRLF.
    EXPECT_NE(c.find("static const unsigned char _acout[0x10] = {"), std::string::npos);
    EXPECT_NE(c.find(" 0x00, 0x01,"), std::string::npos);
    EXPECT_NE(c.find(" 0x0F\r\n};"), std::string::npos);

    // Every text format reads back to the same image.
    for (const char* name : {"out.hex", "out.mot", "out.srec", "out.s19", "out.s"}) {
        // Each text file is opened as the data file and saved again as binary over the same range;
        // a failure names the file.
        ASSERT_EQ(run(std::string(name) + " -saveasback.bin,0x1000,0x10FF -exit"), 0) << name << cmdlineLog();
        EXPECT_EQ(work("back.bin"), expected) << name;
    }
}

TEST_F(ProgramTest, OpensAndSavesProjects)
{
    // Any shipped sample project will do.
    fs::path sample;
    // Directory order is unspecified, so whichever .solvane file comes last is used.
    for (const fs::directory_entry& entry :
         fs::directory_iterator(root / "prog" / "Samples" / "Solvane" / "ProjectFiles"))
        if (entry.path().extension() == ".solvane")
            sample = entry.path();
    ASSERT_FALSE(sample.empty());
    // Options take their value right after the name with no space, as in -openprj<path> and
    // -saveprjas<name>.
    ASSERT_EQ(run("-openprj" + sample.string() + " -saveprjascopy.solvane -exit"), 0) << cmdlineLog();
    const std::string copy = work("copy.solvane");
    EXPECT_NE(copy.find("AppVersion"), std::string::npos);
    const std::string original = readFile(sample);
    const size_t device = original.find("DeviceName");
    ASSERT_NE(device, std::string::npos);
    // The original's DeviceName line, up to but not including its newline, must appear unchanged
    // in the copy.
    EXPECT_NE(copy.find(original.substr(device, original.find('\n', device) - device)), std::string::npos);
    // The saved project is the one the next start opens.
    EXPECT_NE(readFile(root / "prog" / "SolvaneARM.ini").find("copy.solvane"), std::string::npos);

    // A bare project file argument opens the project as well.
    ASSERT_EQ(run("copy.solvane data.bin -saveprj -exit"), 0) << cmdlineLog();
    // Opening data.bin after the project and saving with -saveprj writes the data file's name into
    // copy.solvane.
    EXPECT_NE(work("copy.solvane").find("data.bin"), std::string::npos);
}

TEST_F(ProgramTest, FailingCommandStopsTheQueueWithExitCodeOne)
{
    // z is not a hex value, so -relocate fails and the -saveas after it never runs.
    EXPECT_EQ(run("data.bin -relocatez -saveasnot.hex -exit"), 1);
    EXPECT_NE(cmdlineLog().find("CMDLINE_GetHexValue: Not a hex value"), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "work" / "not.hex"));

    // Without the exit option the queue stops the same way; with no display
    // the program then ends on its own.
    EXPECT_EQ(run("missing.hex -saveasnot.hex"), 1);
    EXPECT_NE(cmdlineLog().find("missing.hex"), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "work" / "not.hex"));

    // -open with no comma and address after the file name is refused, unlike the
    // -opendata.bin,<address> form used for production files.
    EXPECT_EQ(run("-opendata.bin -exit"), 1);
    EXPECT_NE(cmdlineLog().find("Separator has to be ','"), std::string::npos);
}

TEST_F(ProgramTest, StartOpensTheProjectsDataFileAndLeavesTheProjectUnchanged)
{
    // The first run saves data.bin as data.hex and makes it the data file of p.solvane; saving the
    // project also makes it the one opened at the next start.
    ASSERT_EQ(run("data.bin -saveasdata.hex -saveprjas" + (root / "work" / "p.solvane").string() + " -exit"), 0)
        << cmdlineLog();
    // The project names the Intel HEX file at another start address.
    std::string project = work("p.solvane");
    // The 26 characters replaced are exactly the key, " = " and the ten-character hex value.
    const size_t at = project.find("DataFileSAddr = 0x00000000");
    ASSERT_NE(at, std::string::npos) << project;
    project.replace(at, 26, "DataFileSAddr = 0x00008000");
    ASSERT_NE(project.find("CurrentFile = \"data.hex\""), std::string::npos) << project;
    writeFile(root / "work" / "p.solvane", project);

    EXPECT_EQ(run("-exit"), 0) << cmdlineLog();
    EXPECT_NE(work("stdout.txt").find("Data file opened successfully (256 bytes"), std::string::npos)
        << work("stdout.txt");
    // No save message and an identical file show that opening at start does not rewrite the
    // project.
    EXPECT_EQ(work("stdout.txt").find("Saving project file"), std::string::npos) << work("stdout.txt");
    EXPECT_EQ(work("p.solvane"), project);
}

TEST_F(ProgramTest, ProjectFileErrorsStopTheQueueWithoutABox)
{
    // A value without quotes, which the project reader rejects at its first character u.
    writeFile(root / "work" / "bad.solvane", "[GENERAL]\r\n  HostName = unquoted\r\n");
    struct Case {
        std::string arguments;
        std::string error;
    };
    // Each case fails before data.bin and -saveasy.hex are reached: a missing project, a save into
    // a folder that does not exist, and a malformed file.
    const Case cases[] = {
        {"-openprjmissing.solvane data.bin -saveasy.hex -exit",
         "Could not open project file [missing.solvane]\nFile not found!"},
        {"-saveprjas" + (root / "none" / "x.solvane").string() + " data.bin -saveasy.hex -exit",
         "Could not save project file [" + (root / "none" / "x.solvane").string() + "]\nPath not found!"},
        {"-openprjbad.solvane data.bin -saveasy.hex -exit", "Expected '\"', got 'u'"},
    };
    // The error goes to the command-line log under a time stamp line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(run(c.arguments), 1);
        std::smatch match;
        const std::string log = cmdlineLog();
        // The log entry is a line "* YYYY-MM-DD, HH:MM:SS" between CRLFs; everything after it must
        // equal the error text, so the error is the log's last content.
        ASSERT_TRUE(std::regex_search(log, match,
                                      std::regex("\r\n\\* [0-9]{4}-[0-9]{2}-[0-9]{2}, [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n")))
            << log;
        EXPECT_EQ(match.suffix().str(), c.error);
        EXPECT_FALSE(fs::exists(root / "work" / "y.hex")) << "the queue stopped";
        // stderr without "Error" shows no message box was raised; the error reached only the log.
        EXPECT_EQ(work("stderr.txt").find("Error"), std::string::npos) << "no box: " << work("stderr.txt");
    }
}

TEST_F(ProgramTest, StoredLogLevelBelowOneOrUnreadable)
{
    // Counts every occurrence, overlapping ones included, by restarting the search one character
    // past each hit.
    auto count = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    // Below 0 counts as 1: the begin and end lines of each command, no detail.
    writeFile(root / "prog" / "SolvaneARM.ini", "[LOG]\r\nLogLevel = -3\r\n");
    // With LogLevel -3 stored, eliminate logs only its begin and end lines.
    EXPECT_EQ(run("data.bin -eliminate -exit"), 0) << cmdlineLog();
    EXPECT_NE(work("stdout.txt").find("Eliminating blank areas ...\n - Blank areas eliminated successfully"),
              std::string::npos)
        << work("stdout.txt");
    EXPECT_EQ(work("stdout.txt").find("before eliminate operation"), std::string::npos) << work("stdout.txt");
    EXPECT_EQ(work("stderr.txt").find("Expected a value"), std::string::npos) << work("stderr.txt");

    // Unreadable: the default level, and one report at start.
    writeFile(root / "prog" / "SolvaneARM.ini", "[LOG]\r\nLogLevel = abc\r\n");
    EXPECT_EQ(run("data.bin -eliminate -exit"), 0) << cmdlineLog();
    EXPECT_NE(work("stdout.txt").find("before eliminate operation"), std::string::npos) << work("stdout.txt");
    // Exactly one "Expecting a number": the bad value is reported once at start, not on every
    // read.
    EXPECT_EQ(count(work("stderr.txt"), "Expecting a number"), 1u) << work("stderr.txt");
}

TEST_F(ProgramTest, GreyedCommandsAreSkipped)
{
    // No data window: relocate and program are greyed and skipped.
    EXPECT_EQ(run("-relocate100 -program -exit"), 0) << cmdlineLog();
    // Skipped commands neither fail the run nor write the command-line log.
    EXPECT_FALSE(fs::exists(root / "work" / "SolvaneARM.log"));
}

TEST_F(ProgramTest, ProductionFilesOfTheSampleProjects)
{
    struct Sample {
        const char* name;
        const char* core;
        const char* coreId;
        uint32_t dataAt;
        uint32_t selectedFrom;  // sectors before it are deselected
    };
    // The ARM7 bank starts at its second sector (0x4000); the data begins before it.
    const Sample samples[] = {{"ARM7_AMD_Am29LV200BB", "ARM7TDMI", "3F0F0F0F", 0x3F80, 0x4000},
                              {"ARM9_2xIntel_28F128J3", "ARM926EJ-S", "07926F0F", 0x10000000, 0x10000000},
                              {"MCU_Luminary_LM3S6965", "Cortex-M3", "3BA00477", 0x100, 0}};
    const std::string data = work("data.bin");
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.name);
        std::string project = productionReady(sampleProjectText(sample.name), sample.core, sample.coreId);
        // Only the ARM7 sample selects from 0x4000; turning the 13 characters "StartBank = 0" into
        // "StartBank = 1" deselects its first sector.
        if (sample.selectedFrom == 0x4000)
            project.replace(project.find("StartBank = 0"), 13, "StartBank = 1");
        writeFile(root / "work" / "ready.solvane", project);
        char address[16];
        // The address follows the comma in uppercase hex without 0x, e.g. 3F80 for the ARM7
        // sample.
        std::snprintf(address, sizeof address, "%X", sample.dataAt);
        ASSERT_EQ(run("-openprjready.solvane -opendata.bin," + std::string(address)
                      + " -savecfgout.cfg -savedatout.dat -exit"),
                  0)
            << cmdlineLog();
        std::string error;
        const std::string cfg = work("out.cfg");
        EXPECT_TRUE(prodfile::readConfig(std::span(reinterpret_cast<const uint8_t*>(cfg.data()), cfg.size()), error))
            << error;
        const std::string dat = work("out.dat");
        const std::optional<prodfile::DataFile> file =
            prodfile::readData(std::span(reinterpret_cast<const uint8_t*>(dat.data()), dat.size()), error);
        ASSERT_TRUE(file) << error;
        // Exactly the image inside the selected sectors.
        const uint32_t skipped = sample.selectedFrom > sample.dataAt ? sample.selectedFrom - sample.dataAt : 0;
        std::string pieces;
        for (const prodfile::Piece& piece : file->pieces) {
            // The pieces must be contiguous, each starting where the previous one ended; the ARM7
            // file starts at 0x3F80 + 0x80 = 0x4000.
            EXPECT_EQ(piece.start, sample.dataAt + skipped + pieces.size());
            pieces.append(piece.bytes.begin(), piece.bytes.end());
        }
        EXPECT_EQ(pieces, data.substr(skipped));
        EXPECT_FALSE(pieces.empty());

        // As shipped, the samples let the probe choose its speed: refused, nothing written.
        fs::remove(root / "work" / "out.cfg");
        writeFile(root / "work" / "sample.solvane", sampleProjectText(sample.name));
        EXPECT_EQ(run("-openprjsample.solvane -savecfgout.cfg -exit"), 1);
        EXPECT_TRUE(
            cmdlineLog().ends_with("Auto speed is not supported by Dravik ARM. You have to select a fixed speed."))
            << cmdlineLog();
        EXPECT_FALSE(fs::exists(root / "work" / "out.cfg"));
    }
}

TEST_F(ProgramTest, HelpGoesToStdoutAndTheOtherOptionsStillRun)
{
    EXPECT_EQ(run("-help data.bin -saveasy.hex -exit"), 0);
    const std::string out = work("stdout.txt");
    EXPECT_NE(out.find("Valid command line options:"), std::string::npos);
    EXPECT_NE(out.find("-openprj"), std::string::npos);
    // Help uses bare LF line ends, unlike the CRLF command-line log.
    EXPECT_EQ(out.find('\r'), std::string::npos);
    EXPECT_TRUE(fs::exists(root / "work" / "y.hex"));
}

}  // namespace
