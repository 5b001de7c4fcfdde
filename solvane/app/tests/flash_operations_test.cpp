// The flash operations from the command line: the real program, headless,
// against a private simulator of a sample project's board. What the flash
// holds afterwards is read over a second connection of the probe library.
#include "PrivateProgramFolder.h"

#include "probe/VentrixArmBinding.h"
#include "ventrixarm/PrivateSimulator.h"

#include <gtest/gtest.h>

#include <chrono>

#include <thread>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using ventrix::testing::PrivateSimulator;

namespace {

// Intel HEX of bytes at address, written here so that the test does not
// depend on the program's own writer.
std::string intelHex(uint32_t address, const std::string& bytes)
{
    auto record = [](uint8_t type, uint16_t offset, const std::string& data) {
        std::string line = ":";
        char text[3];
        uint8_t sum = 0;
        auto put = [&](uint8_t byte) {
            std::snprintf(text, sizeof text, "%02X", byte);
            line += text;
            sum = static_cast<uint8_t>(sum + byte);
        };
        put(static_cast<uint8_t>(data.size()));
        put(static_cast<uint8_t>(offset >> 8));
        put(static_cast<uint8_t>(offset));
        put(type);
        for (char c : data)
            put(static_cast<uint8_t>(c));
        std::snprintf(text, sizeof text, "%02X", static_cast<uint8_t>(-sum));
        return line + text + "\n";
    };
    std::string hex;
    uint32_t upper = 0xFFFFFFFF;
    for (size_t at = 0; at < bytes.size(); at += 16) {
        const uint32_t a = address + static_cast<uint32_t>(at);
        if (a >> 16 != upper) {
            upper = a >> 16;
            hex += record(4, 0, {static_cast<char>(upper >> 8), static_cast<char>(upper)});
        }
        hex += record(0, static_cast<uint16_t>(a), bytes.substr(at, 16));
    }
    return hex + record(1, 0, "");
}

// CRC-32 as the flash programmer computes it (reflected, start 0, no final
// inversion), bit by bit.
uint32_t crc32(const std::string& bytes)
{
    uint32_t crc = 0;
    for (char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return crc;
}

// Byte strings compared without printing kilobytes of them.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    const auto [a, e] = std::ranges::mismatch(actual, expected);
    char where[96];
    std::snprintf(where, sizeof where, "%zu and %zu bytes, first difference at offset 0x%zX", actual.size(),
                  expected.size(), static_cast<size_t>(a - actual.begin()));
    return ::testing::AssertionFailure() << where;
}

std::string pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xFF);
    return bytes;
}

struct Board {
    const char* file;
    uint32_t serial;
    const char* project;  // sample project that selects the board
    uint32_t flashBase;
};
const Board kArm7{"ARM7TDMI.json", 50000002, "ARM7_AMD_Am29LV200BB", 0x00000000};
const Board kArm9{"ARM926.json", 50000003, "ARM9_2xIntel_28F128J3", 0x10000000};
// Byte counts of every ReadMem request of the probe library's log that
// reaches into [first, last].
std::vector<uint32_t> readsWithin(const std::string& log, uint32_t first, uint32_t last)
{
    std::vector<uint32_t> sizes;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        unsigned address = 0, size = 0;
        const size_t at = line.find("ReadMem(");
        if (at != std::string::npos && std::sscanf(line.c_str() + at, "ReadMem(0x%X, 0x%X bytes)", &address, &size) == 2
            && size != 0 && address <= last && address + (size - 1) >= first)
            sizes.push_back(size);
    }
    return sizes;
}

class FlashCommandLine : public ::testing::Test {
protected:
    void TearDown() override
    {
        sim.reset();
        PROBE_SetLibraryPath(nullptr);
        if (!root.empty())
            fs::remove_all(root);
    }

    // Starts the board's simulator with the flash a hundred times faster
    // than its datasheet, and puts the sample project into the work folder.
    void start(const Board& board, const std::vector<std::pair<std::string, std::string>>& projectEdits = {})
    {
        board_ = board;
        root = makePrivateProgramFolder("solvane_flash_ops_test");
        ASSERT_FALSE(root.empty()) << "TAVRIN_PROGRAM_DIR is not set";
        sim = std::make_unique<PrivateSimulator>(board.file, board.serial);
        ASSERT_TRUE(sim->running());
        PROBE_SetLibraryPath((root / "prog" / "libVentrixARM.so").c_str());
        exec("SimFault TimeScale flash 100");
        ASSERT_NO_FATAL_FAILURE(project(projectEdits));
        settings();
    }

    // The board's sample project with the edits, as the project of the next runs.
    void project(const std::vector<std::pair<std::string, std::string>>& edits)
    {
        std::string text = readFile(root / "prog" / "Samples" / "Solvane" / "ProjectFiles"
                                    / (std::string(board_.project) + ".solvane"));
        ASSERT_FALSE(text.empty());
        for (const auto& [from, to] : edits) {
            const size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        }
        writeFile(root / "work" / "board.solvane", text);
    }

    // The program's settings file: RAMCode runs may take long in a sanitizer
    // build on a busy machine; then the given sections.
    void settings(const std::string& sections = "", int eraseTimeoutMs = 60000)
    {
        writeFile(root / "prog" / "SolvaneARM.ini",
                  "[TIMEOUT]\r\nTimeoutProgram = 60000\r\nTimeoutErase = " + std::to_string(eraseTimeoutMs)
                      + "\r\nTimeoutCheckBlank = 60000\r\nTimeoutCalcCRC = 60000\r\n" + sections);
    }

    // Runs SolvaneARM with the board's project; returns its exit code.
    int run(const std::string& arguments)
    {
        const std::string command = "cd '" + (root / "work").string()
                                    + "' && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen"
                                      " XDG_RUNTIME_DIR='"
                                    + root.string() + "' XDG_CONFIG_HOME='" + (root / "config").string()
                                    + "' timeout 300 ../prog/SolvaneARM -openprjboard.solvane " + arguments
                                    + " > stdout.txt 2> stderr.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string work(const std::string& name) { return readFile(root / "work" / name); }
    std::string cmdlineLog() { return work("SolvaneARM.log"); }
    std::string out() { return work("stdout.txt"); }

    // A second connection to the simulated probe, as another tool would open it.
    template <typename Use>
    void withProbe(Use use)
    {
        const VentrixArm& arm = PROBE_Api();
        ASSERT_EQ(arm.SelectUSB(0), 0);
        const char* failure = arm.Open();
        ASSERT_EQ(failure, nullptr) << failure;
        use(arm);
        arm.Close();
    }

    std::string exec(const std::string& command)
    {
        std::string answer;
        withProbe([&](const VentrixArm& arm) {
            char reply[256] = "";
            EXPECT_EQ(arm.ExecCommand(command.c_str(), reply, sizeof reply), 0) << command << ": " << reply;
            answer = reply;
        });
        return answer;
    }

    std::string readFlash(uint32_t address, uint32_t size)
    {
        std::string bytes(size, '\0');
        withProbe([&](const VentrixArm& arm) {
            arm.Halt();
            EXPECT_GE(arm.ReadMem(address, size, bytes.data()), 0);
        });
        return bytes;
    }

    fs::path root;
    std::unique_ptr<PrivateSimulator> sim;
    Board board_{};
};

TEST_F(FlashCommandLine, AutoProgramsExactlyTheFileOnTheArm7AndArm9Boards)
{
    for (const Board& board : {kArm7, kArm9}) {
        SCOPED_TRACE(board.project);
        ASSERT_NO_FATAL_FAILURE(start(board));
        // Into the middle of the bank, across a sector boundary.
        const uint32_t at = board.flashBase + 0x7000;
        const std::string data = pattern(0x5123, 1);
        writeFile(root / "work" / "fw.hex", intelHex(at, data));
        ASSERT_EQ(run("fw.hex -auto -exit"), 0) << cmdlineLog() << out();
        EXPECT_NE(out().find("Target erased, programmed and verified successfully - Completed after"),
                  std::string::npos)
            << out();
        EXPECT_TRUE(sameBytes(readFlash(at - 0x1000, 0x1000), std::string(0x1000, '\xFF')));
        EXPECT_TRUE(sameBytes(readFlash(at, static_cast<uint32_t>(data.size())), data));
        EXPECT_TRUE(sameBytes(readFlash(at + static_cast<uint32_t>(data.size()), 0x1000), std::string(0x1000, '\xFF')));
        // The probe shows the outcome of the automatic sequence.
        EXPECT_EQ(exec("SimIndicator 3"), "on");
        EXPECT_EQ(exec("SimIndicator 2"), "off");
        EXPECT_EQ(exec("SimIndicator 0"), "auto");
        TearDown();
    }
}

TEST_F(FlashCommandLine, ProgramUnlocksTheSoftLockingIntelChipsAsTheSettingSays)
{
    ASSERT_NO_FATAL_FAILURE(start(kArm9));
    const std::string data = pattern(0x800, 7);
    writeFile(root / "work" / "fw.hex", intelHex(0x10040000, data));
    settings("[OPERATION]\r\nAutoUnlock = 0\r\n");
    ASSERT_EQ(run("fw.hex -program -exit"), 0) << cmdlineLog();
    EXPECT_EQ(out().find("unlocking"), std::string::npos) << out();

    // The device unlocks as a whole: the chip, before any erase.
    settings("[OPERATION]\r\nAutoUnlock = 1\r\n");
    ASSERT_EQ(run("fw.hex -program -exit"), 0) << cmdlineLog();
    EXPECT_NE(out().find(" - Soft unlocking chip ...\n    - Unlock operation completed successfully\n"),
              std::string::npos)
        << out();
    EXPECT_TRUE(sameBytes(readFlash(0x10040000, 0x800), data));
}

TEST_F(FlashCommandLine, EraseChipLeavesTheFlashBlankAndVerifyFindsAChangedByte)
{
    ASSERT_NO_FATAL_FAILURE(start(kArm7));
    const std::string data = pattern(0x9000, 2);
    writeFile(root / "work" / "fw.hex", intelHex(0x2000, data));
    ASSERT_EQ(run("fw.hex -program -exit"), 0) << cmdlineLog();
    ASSERT_TRUE(sameBytes(readFlash(0x2000, 0x9000), data));
    EXPECT_EQ(run("fw.hex -verify -exit"), 0) << cmdlineLog();

    // One byte of the flash changes while the board is off.
    sim->stop();
    const fs::path flash = sim->stateDir() / std::to_string(kArm7.serial) / "flash.bin";
    std::string contents = readFile(flash);
    ASSERT_EQ(contents.size(), 0x40000u);
    contents[0x2000 + 0x4321] = static_cast<char>(data[0x4321] ^ 0x10);
    writeFile(flash, contents);
    ASSERT_TRUE(sim->start());
    EXPECT_EQ(run("fw.hex -verify -exit"), 1);
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "Verification failed @ address 0x00006321 (Read: 0x%.2X, Expected: 0x%.2X)\nFailed to verify target",
                  static_cast<uint8_t>(data[0x4321] ^ 0x10), static_cast<uint8_t>(data[0x4321]));
    EXPECT_TRUE(cmdlineLog().ends_with(expected)) << cmdlineLog();

    exec("SimFault TimeScale flash 100");
    ASSERT_EQ(run("-erasechip -exit"), 0) << cmdlineLog();
    EXPECT_TRUE(sameBytes(readFlash(0, 0x40000), std::string(0x40000, '\xFF')));
}

TEST_F(FlashCommandLine, DataOutsideTheSelectedSectorsIsNotRelocatedWithoutAnAnswer)
{
    // The bank starts at its second sector, 0x4000; the data at 0x100.
    ASSERT_NO_FATAL_FAILURE(start(kArm7, {{"StartBank = 0", "StartBank = 1"}}));
    writeFile(root / "work" / "fw.hex", intelHex(0x100, pattern(0x200, 3)));
    EXPECT_EQ(run("fw.hex -program -exit"), 1);
    EXPECT_TRUE(cmdlineLog().ends_with("Could not program target")) << cmdlineLog();
    EXPECT_NE(out().find("Program (0x100 - 0x2FF) does not fit into selected flash sectors."), std::string::npos)
        << out();
    EXPECT_TRUE(sameBytes(readFlash(0, 0x8000), std::string(0x8000, '\xFF')));
}

TEST_F(FlashCommandLine, FailingEraseInTheAutomaticSequenceStopsBeforeProgramming)
{
    ASSERT_NO_FATAL_FAILURE(start(kArm7));
    const std::string first = pattern(0x18000, 4);
    writeFile(root / "work" / "a.hex", intelHex(0, first));
    ASSERT_EQ(run("a.hex -auto -exit"), 0) << cmdlineLog();

    // Sector 0 (0x0 - 0x3FFF) no longer erases: the chip's erase never ends
    // for an algorithm that does not watch DQ5.
    exec("SimFault EraseFault flash 0");
    settings("", 2000);
    writeFile(root / "work" / "b.hex", intelHex(0, pattern(0x18000, 5)));
    EXPECT_EQ(run("b.hex -auto -exit"), 1);
    EXPECT_TRUE(cmdlineLog().ends_with(
        "Timeout while erasing sector, core does not stop\nFailed to erase sectors\nFailed to auto program target"))
        << cmdlineLog();
    EXPECT_NE(out().find("Erasing sector 0\n"), std::string::npos) << out();
    EXPECT_EQ(out().find("Programming target"), std::string::npos) << out();
    EXPECT_EQ(exec("SimIndicator 3"), "off");
    EXPECT_EQ(exec("SimIndicator 2"), "off");
    // The chip answers with its erase status until it is reset, so its
    // array is read where the simulator keeps it: outside the failing
    // sector nothing was erased or programmed.
    sim->stop();
    const std::string array = readFile(sim->stateDir() / std::to_string(kArm7.serial) / "flash.bin");
    EXPECT_TRUE(sameBytes(array.substr(0x4000, 0x14000), first.substr(0x4000)));
    EXPECT_TRUE(sameBytes(array.substr(0x18000), std::string(0x28000, '\xFF')));
}

TEST_F(FlashCommandLine, CrcOfSelectedSectorsCountsTheMissingHalfAsBlank)
{
    // Sectors 4 and 5 (0x10000 - 0x2FFFF) selected; the data covers sector 4.
    ASSERT_NO_FATAL_FAILURE(start(kArm7, {{"StartBank = 0", "StartBank = 4"}, {"EndBank = 2047", "EndBank = 5"}}));
    settings("[OPERATION]\r\nAutoMode = 1\r\n[LOG]\r\nLogLevel = 9\r\n");
    const std::string data = pattern(0x10000, 6);
    writeFile(root / "work" / "fw.hex", intelHex(0x10000, data));
    ASSERT_EQ(run("fw.hex -auto -exit"), 0) << cmdlineLog() << out();
    char expected[96];
    std::snprintf(expected, sizeof expected, "CRC of selected sectors verified successfully (CRC = 0x%.8X)",
                  crc32(data + std::string(0x10000, '\xFF')));
    EXPECT_NE(out().find(expected), std::string::npos) << out();
    EXPECT_NE(out().find("2 of 7 sectors selected, 1 range, 0x10000 - 0x2FFFF"), std::string::npos) << out();
}

TEST_F(FlashCommandLine, CrcWithoutTargetRamIsComputedFromTheFlashReadBack)
{
    // No RAMCode: erased and programmed word by word over the probe.
    ASSERT_NO_FATAL_FAILURE(start(kArm7, {{"UseRAM = 1", "UseRAM = 0"}}));
    const std::string data = pattern(0x400, 8);
    writeFile(root / "work" / "fw.hex", intelHex(0x10000, data));
    ASSERT_EQ(run("fw.hex -auto -exit"), 0) << cmdlineLog() << out();
    char expected[96];
    std::snprintf(expected, sizeof expected, "CRC of affected sectors verified successfully (CRC = 0x%.8X)",
                  crc32(data + std::string(0x10000 - data.size(), '\xFF')));
    EXPECT_NE(out().find(expected), std::string::npos) << out();
    EXPECT_TRUE(sameBytes(readFlash(0x10000, 0x400), data));
}

TEST_F(FlashCommandLine, ReadRangeAfterAutoSavesExactlyTheProgrammedImage)
{
    ASSERT_NO_FATAL_FAILURE(start(kArm7));
    const std::string data = pattern(0x5124, 9);
    writeFile(root / "work" / "fw.hex", intelHex(0x7000, data));
    ASSERT_EQ(run("fw.hex -auto -readrange0x7000,0xC123 -saveasback.hex -exit"), 0) << cmdlineLog() << out();
    EXPECT_NE(out().find("Target memory read successfully. (20772 bytes, 1 range)"), std::string::npos) << out();
    // An independent reader compares both files.
    const std::string compare =
        "cd '" + (root / "work").string() + "' && srec_cmp fw.hex -intel back.hex -intel > srec_cmp.txt 2>&1";
    EXPECT_EQ(std::system(compare.c_str()), 0) << work("srec_cmp.txt");
}

TEST_F(FlashCommandLine, BlankSectorIsReadBackWithoutReadingItOverTheProbe)
{
    ASSERT_NO_FATAL_FAILURE(start(kArm7));
    const std::string probeLog = (root / "work" / "probe.log").string();
    const std::string logging = "[LOG]\r\nEnableVentrixLog = 1\r\nVentrixLogFile = \"" + probeLog + "\"\r\n";
    // Sector 4, 0x10000 - 0x1FFFF, is blank: the RAMCode says so.
    settings(logging + "[OPERATION]\r\nSkipBlankAreas = 0\r\n");
    ASSERT_EQ(run("-readrange0x10000,0x1FFFF -saveasblank.bin,0x10000,0x1FFFF -exit"), 0) << cmdlineLog() << out();
    EXPECT_NE(out().find("Target memory read successfully. (65536 bytes, 1 range)"), std::string::npos) << out();
    EXPECT_TRUE(sameBytes(work("blank.bin"), std::string(0x10000, '\xFF')));
    EXPECT_TRUE(readsWithin(work("probe.log"), 0x10000, 0x1FFFF).empty()) << work("probe.log");

    settings(logging + "[OPERATION]\r\nSkipBlankAreas = 1\r\n");
    ASSERT_EQ(run("-readrange0x10000,0x1FFFF -exit"), 0) << cmdlineLog() << out();
    EXPECT_NE(out().find("Target memory read successfully. (0 bytes, 0 ranges)"), std::string::npos) << out();

    // Blank runs of 64 bytes and more inside what is read are left out, shorter ones stay.
    std::string data = pattern(0x400, 10);
    std::fill_n(data.begin() + 0x100, 100, '\xFF');
    std::fill_n(data.begin() + 0x300, 40, '\xFF');
    writeFile(root / "work" / "fw.hex", intelHex(0x20000, data));
    ASSERT_EQ(run("fw.hex -program -readrange0x20000,0x203FF -saveasback.hex -exit"), 0) << cmdlineLog() << out();
    EXPECT_NE(out().find("Target memory read successfully. (924 bytes, 2 ranges)"), std::string::npos) << out();
}

}  // namespace

// A firmware programmed at 0, where the ARM7 board's flash holds the reset
// vector, runs from flash after the program has disconnected: it keeps
// counting in the first word of SRAM for a second connection to see.
TEST_F(FlashCommandLine, StartApplicationLeavesTheFirmwareRunningFromFlash)
{
    ASSERT_NO_FATAL_FAILURE(start(kArm7));
    fs::copy_file(COUNT_IN_RAM_BIN, root / "work" / "fw.bin");
    ASSERT_EQ(run("fw.bin -auto -startapp -exit"), 0) << cmdlineLog() << out();
    EXPECT_NE(out().find("Target application started"), std::string::npos) << out();

    const auto loops = [&] {
        uint32_t count = 0;
        withProbe([&](const VentrixArm& arm) {
            // An ARM7 core shows its memory to the debugger while halted.
            EXPECT_EQ(arm.IsHalted(), 0);
            arm.Halt();
            EXPECT_GE(arm.ReadMem(0x00200000, 4, &count), 0);
            arm.Go();
        });
        return count;
    };
    const uint32_t first = loops();
    EXPECT_GT(first, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GT(loops(), first);
}
