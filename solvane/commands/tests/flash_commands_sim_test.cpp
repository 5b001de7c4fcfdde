// The flash operations from the menu, where a person answers their
// questions and may press Cancel: the ARM7 sample project on a private
// simulator of its board.
#include "SimulatedCommands.h"

#include "frame/Log.h"
#include "frame/Progress.h"
#include "operations/FlashOperations.h"
#include "probe/VentrixArmBinding.h"
#include "settings/Ini.h"
#include "target/Target.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using ventrix::testing::PrivateSimulator;

// Serial of the board FlashMenu simulates; the simulator keeps that board's state in a folder of
// this name.
constexpr uint32_t kArm7Serial = 50000002;
// Asked before programming when the blank check finds data. Yes erases the affected sectors, No
// programs over them, and Cancel stops.
constexpr const char* kBlankQuestion = "The programming area is not completely empty.\nYou can erase or overwrite the "
                                       "affected area.\n\nDo you want to erase the affected area before program ?";

// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Byte i is (i * 29 + seed * 61 + i / 509) & 0xFF, so i = 600 with seed 1 gives (17400 + 61 + 1) &
// 0xFF = 54. Different seeds give different data at the same offset.
std::string pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 29 + seed * 61 + i / 509) & 0xFF);
    return bytes;
}

class FlashMenu : public SimulatedCommands {
protected:
    // Runs against the simulator of the ARM7TDMI board instead of the default board.
    FlashMenu() : SimulatedCommands("ARM7TDMI.json", kArm7Serial) {}

    // RAMCode runs may take long in a sanitizer build on a busy machine.
    void SetUp() override
    {
        SimulatedCommands::SetUp();
        // Sixty seconds for each RAMCode timeout, set before any project is opened.
        for (const char* timeout : {"TimeoutProgram", "TimeoutErase", "TimeoutCheckBlank", "TimeoutCalcCRC"})
            INI_SetInt("TIMEOUT", timeout, 60000);
    }

    // Opens the ARM7 sample project, changed by the edits, and connects with
    // the flash a hundred times faster than its datasheet.
    void openProject(const std::vector<std::pair<std::string, std::string>>& edits = {})
    {
        std::string project =
            readFile(PrivateSimulator::programDir() / "Samples/Solvane/ProjectFiles/ARM7_AMD_Am29LV200BB.solvane");
        // Each edit replaces the first place its text occurs in the project file.
        for (const auto& [from, to] : edits)
            project.replace(project.find(from), from.size(), to);
        std::ofstream(file("board.solvane"), std::ios::binary) << project;
        PROJECT_Open(file("board.solvane").c_str());
        // TARGET_Connect returns 0 on success; on failure the log is printed.
        ASSERT_FALSE(TARGET_Connect()) << LOG_GetText();
        setFlashPace(100);
    }

    void setFlashPace(int factor)
    {
        char reply[128] = "";
        // The simulator scales the flash timing by factor: 100 runs it a hundred times faster, and
        // the 0.002 used below runs it five hundred times slower.
        ASSERT_EQ(TARGET_Api().ExecCommand(("SimFault TimeScale flash " + std::to_string(factor)).c_str(), reply,
                                           sizeof reply),
                  0)
            << reply;
    }

    // The data window: bytes at address.
    memarea& showData(uint32_t address, const std::string& bytes)
    {
        // Each call opens a new view, which becomes the data window the flash commands read; its
        // image is returned so a test can see a relocation.
        MemAreaPtr image = MEMAREA_Create();
        MEMAREA_AddData(*image, address, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        views.openMemoryView(std::move(image), "", file("fw.hex"));
        return *views.views.back().image;
    }

    std::string readFlash(uint32_t address, uint32_t size)
    {
        // Reads reconnect first whenever the target is no longer connected.
        if (!TARGET_IsConnected()) {
            EXPECT_FALSE(TARGET_Connect()) << LOG_GetText();
        }
        std::string bytes(size, '\0');
        EXPECT_GE(TARGET_Api().ReadMem(address, size, bytes.data()), 0);
        return bytes;
    }

    // The texts of the questions asked (boxes with a question icon).
    std::vector<ScriptedHost::Request> questions() const
    {
        std::vector<ScriptedHost::Request> asked;
        for (const ScriptedHost::Request& box : host.messageBoxes())
            if (box.icon == MsgIcon::Question)
                asked.push_back(box);
        return asked;
    }

    std::string errorBox() const
    {
        // The text of the last error box, or an empty string when none was shown.
        const std::vector<std::string> boxes = errorBoxes();
        return boxes.empty() ? "" : boxes.back();
    }
};

TEST_F(FlashMenu, BlankCheckBeforeProgrammingAsksOnlyAboutAProgrammedArea)
{
    ASSERT_NO_FATAL_FAILURE(openProject());
    // Sector 3, 0x8000 - 0xFFFF: blank, nothing is asked.
    const std::string first = pattern(0x1000, 1);
    // 0x8800-0x97FF lies in sector 3 (0x8000-0xFFFF), which is still blank, so programming asks
    // nothing.
    showData(0x8800, first);
    commands.dispatch(ID_PROGRAM);
    EXPECT_TRUE(questions().empty());
    EXPECT_TRUE(errorBoxes().empty()) << errorBox();
    EXPECT_EQ(readFlash(0x8800, 0x1000), first);

    // Cancel: nothing is programmed.
    const std::string second = pattern(0x1000, 2);
    showData(0x8800, second);
    host.clearRecord();
    // Cancel leaves the flash holding the first pattern; the question's default button is No.
    host.answerMessageBox(MSGRESULT_CANCEL);
    commands.dispatch(ID_PROGRAM);
    ASSERT_EQ(questions().size(), 1u);
    EXPECT_EQ(questions()[0].text, kBlankQuestion);
    EXPECT_EQ(questions()[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(questions()[0].defaultResult, MSGRESULT_NO);
    EXPECT_EQ(errorBox(), "Programming canceled by user\nFailed to program target");
    EXPECT_EQ(readFlash(0x8800, 0x1000), first);

    // Yes: the affected sector is erased first.
    LOG_CloseBuffer();
    // A fresh log buffer, so the erase lines checked next come only from this run.
    LOG_OpenBuffer();
    host.clearRecord();
    host.answerMessageBox(MSGRESULT_YES);
    commands.dispatch(ID_PROGRAM);
    EXPECT_TRUE(errorBoxes().empty()) << errorBox();
    EXPECT_TRUE(logHas("Erasing affected sectors ...")) << LOG_GetText();
    EXPECT_TRUE(logHas("1 of 7 sectors affected to erase, 1 range")) << LOG_GetText();
    EXPECT_TRUE(logHas("Affected sector 3 (0x8000 - 0xFFFF)")) << LOG_GetText();
    EXPECT_TRUE(logHas("Erasing sector 3\r\n")) << LOG_GetText();
    EXPECT_EQ(readFlash(0x8800, 0x1000), second);

    // No: programmed over what is there; clearing bits needs no erase.
    std::string third = second;
    // Each byte of third only clears bits of second (c & 0x5A), which flash can program with no
    // erase, so answering No must still leave the new data.
    std::ranges::transform(third, third.begin(), [](char c) { return static_cast<char>(c & 0x5A); });
    showData(0x8800, third);
    LOG_CloseBuffer();
    LOG_OpenBuffer();
    host.clearRecord();
    host.answerMessageBox(MSGRESULT_NO);
    commands.dispatch(ID_PROGRAM);
    EXPECT_EQ(questions().size(), 1u);
    EXPECT_TRUE(errorBoxes().empty()) << errorBox();
    EXPECT_FALSE(logHas("Erasing")) << LOG_GetText();
    EXPECT_EQ(readFlash(0x8800, 0x1000), third);
}

TEST_F(FlashMenu, FitCheckOffersTheRelocationThatMakesTheDataFit)
{
    // Sectors 1 to 3 selected: 0x4000 - 0xFFFF.
    ASSERT_NO_FATAL_FAILURE(openProject({{"StartBank = 0", "StartBank = 1"}, {"EndBank = 2047", "EndBank = 3"}}));
    struct Case {
        uint32_t at;
        uint32_t size;
        const char* question;  // nullptr: no relocation makes it fit
        const char* relocated;
    };
    // Case 1: 0x100-0x2FF moves by 0x3F00 to 0x4000-0x41FF. Case 2: 0x4102 + 0xBF00 - 1 = 0x10001,
    // past 0xFFFF, and -0x100 moves it to 0x4002-0xFF01. Case 3: 0xC001 bytes exceed the 0xC000
    // bytes of sectors 1 to 3, so no move fits.
    const Case cases[] = {
        {0x100, 0x200,
         "Program (0x100 - 0x2FF) does not fit into selected flash sectors.\nRelocating it by 0x3F00 bytes would fix "
         "this problem.\nDo you want to relocate?",
         "Program relocated for programming by 0x3F00 bytes"},
        {0x4102, 0xBF00,
         "Program (0x4102 - 0x10001) does not fit into selected flash sectors.\nRelocating it by -0x100 bytes would "
         "fix this problem.\nDo you want to relocate?",
         "Program relocated for programming by -0x100 bytes"},
        {0x4000, 0xC001, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        // No, then Yes; the answer is also the seed, so the two runs write different data.
        for (int answer : {MSGRESULT_NO, MSGRESULT_YES}) {
            LOG_CloseBuffer();
            LOG_OpenBuffer();
            host.clearRecord();
            const std::string data = pattern(c.size, answer);
            memarea& image = showData(c.at, data);
            host.answerMessageBox(answer);
            commands.dispatch(ID_PROGRAM);
            // With no relocation to offer, no question is asked, and the Yes pass is skipped.
            if (!c.question) {
                EXPECT_TRUE(questions().empty());
                EXPECT_EQ(errorBox(), "Program (0x4000 - 0x10000) does not fit into selected flash sectors.");
                host.clearRecord();
                break;
            }
            ASSERT_FALSE(questions().empty());
            EXPECT_EQ(questions()[0].text, c.question);
            // No leaves the data where it was and fails the program.
            if (answer == MSGRESULT_NO) {
                EXPECT_EQ(errorBox(), "Could not program target");
                EXPECT_EQ(MEMAREA_GetFirstAddr(image), c.at);
                continue;
            }
            EXPECT_TRUE(errorBoxes().empty()) << errorBox();
            EXPECT_TRUE(logHas(c.relocated)) << LOG_GetText();
            const uint32_t moved = MEMAREA_GetFirstAddr(image);
            // Case 1 moves to 0x4000 and case 2 to 0x4002, and masking the low two bits accepts
            // both.
            EXPECT_EQ(moved & ~3u, 0x4000u);
            EXPECT_TRUE(readFlash(moved, c.size) == data) << "not programmed";
            // Connects again at the fast pace and erases the whole chip, answering Yes, so the
            // next run starts on erased flash.
            ASSERT_FALSE(TARGET_Connect());
            setFlashPace(100);
            host.clearRecord();
            host.answerMessageBox(MSGRESULT_YES);
            commands.dispatch(ID_ERASE_CHIP);
        }
    }
}

TEST_F(FlashMenu, CancelWhileErasingSelectedSectorsNamesTheNextSector)
{
    ASSERT_NO_FATAL_FAILURE(openProject());
    // 0x10000 bytes from address 0 fill sectors 0 to 3.
    const std::string data = pattern(0x10000, 3);
    showData(0, data);
    commands.dispatch(ID_PROGRAM);
    ASSERT_TRUE(errorBoxes().empty()) << errorBox();

    // At a 500th of the datasheet's pace a sector erase takes long enough to
    // press Cancel while sector 2 (0-based) is erased: its run stops, and the
    // loop stops before sector 3. (A routine that polls a busy chip passes the
    // board's time quickly, by up to 100 us per status read.)
    {
        char reply[128] = "";
        ASSERT_EQ(TARGET_Api().ExecCommand("SimFault TimeScale flash 0.002", reply, sizeof reply), 0) << reply;
    }
    std::string title;
    // Runs while the host waits for events during the erase. When the detail names the third of
    // seven selected sectors, the one at 0x6000, it records the progress title and cancels once.
    host.onWaitEvents([&title] {
        const ProgressSnapshot progress = PROGRESS_GetSnapshot();
        if (progress.detail == "Sector 3 of 7 selected (Sector 3, 0x6000)" && !progress.cancelled) {
            title = progress.title;
            PROGRESS_Cancel();
        }
    });
    LOG_CloseBuffer();
    LOG_OpenBuffer();
    host.clearRecord();
    commands.dispatch(ID_ERASE_SECTORS);
    // Removed so that later waits do not cancel.
    host.onWaitEvents(nullptr);
    EXPECT_EQ(title, " Solvane");
    // The cancel stops the erase of that sector and the loop before the next one: 0x0-0x5FFF,
    // sectors 0 and 1, is fully erased, and sector 3 still holds the program.
    EXPECT_EQ(errorBox(), "Sector erase canceled on sector 3\nErase sectors canceled by user");
    EXPECT_TRUE(logHas("7 of 7 sectors selected, 1 range, 0x0 - 0x3FFFF\r\n")) << LOG_GetText();
    EXPECT_TRUE(logHas("Erasing sector 0, 1, 2\r\n")) << LOG_GetText();
    const std::string erased = readFlash(0, 0x6000);
    EXPECT_EQ(std::ranges::count(erased, '\xFF'), 0x6000) << "sectors 0 and 1 not erased";
    EXPECT_TRUE(readFlash(0x8000, 0x8000) == data.substr(0x8000)) << "sector 3 changed";
}

TEST_F(FlashMenu, FailingNestedEraseFailsTheProgram)
{
    // Two seconds instead of sixty, so the faulty erase times out quickly.
    INI_SetInt("TIMEOUT", "TimeoutErase", 2000);
    ASSERT_NO_FATAL_FAILURE(openProject());
    // 0x18000 bytes from address 0 fill sectors 0 to 4 before the fault is set.
    const std::string first = pattern(0x18000, 4);
    showData(0, first);
    commands.dispatch(ID_PROGRAM);
    ASSERT_TRUE(errorBoxes().empty()) << errorBox();

    char reply[128] = "";
    // Sector 0 no longer erases: nothing else is erased before the erase
    // times out, nor after it.
    ASSERT_EQ(TARGET_Api().ExecCommand("SimFault EraseFault flash 0", reply, sizeof reply), 0) << reply;
    showData(0, pattern(0x18000, 5));
    host.clearRecord();
    // Yes to the blank question asks for an erase before programming, which is where the fault
    // strikes.
    host.answerMessageBox(MSGRESULT_YES);
    commands.dispatch(ID_PROGRAM);
    EXPECT_EQ(errorBox(),
              "Timeout while erasing sector, core does not stop\nFailed to erase sectors\nFailed to program "
              "target");
    // The timeout leaves the target disconnected.
    EXPECT_FALSE(TARGET_IsConnected());

    // The chip answers with its erase status until it is reset: its array is
    // read where the simulator keeps it.
    sim.stop();
    // With the simulator stopped, its 0x40000-byte flash array is read from its file:
    // 0x4000-0x17FFF keeps the first program, and every byte from 0x18000 is erased.
    const std::string array = readFile(sim.stateDir() / std::to_string(kArm7Serial) / "flash.bin");
    ASSERT_EQ(array.size(), 0x40000u);
    EXPECT_TRUE(array.substr(0x4000, 0x14000) == first.substr(0x4000)) << "sectors 1 to 4 changed";
    EXPECT_EQ(array.substr(0x18000), std::string(0x28000, '\xFF'));
}

TEST_F(FlashMenu, BlankCheckNamesTheFirstProgrammedAddress)
{
    // The RAMCode reads the 32-bit word at 0x8000, whose top byte in little-endian order is the
    // 0x12 at 0x8003, so it reports 0x12FFFFFF at 0x8000. The host compares single bytes and
    // reports 0x8003.
    struct Case {
        const char* useRam;
        const char* failure;
    };
    // The RAMCode checks words, the host bytes.
    const Case cases[] = {
        {"UseRAM = 1", "Blank check failed @ addr 0x00008000 (Read: 0x12FFFFFF, Expected: 0xFFFFFFFF)"},
        {"UseRAM = 0", "Blank check failed @ addr 0x00008003 (Read: 0x12, Expected: 0xFF)"},
    };
    for (const Case& c : cases) {
        // Each case writes and opens its own copy of the project, with sectors 3 and 4 and its
        // UseRAM value, then connects.
        SCOPED_TRACE(c.useRam);
        // Sectors 3 and 4: 0x8000 - 0x1FFFF.
        ASSERT_NO_FATAL_FAILURE(openProject(
            {{"UseRAM = 1", c.useRam}, {"StartBank = 0", "StartBank = 3"}, {"EndBank = 2047", "EndBank = 4"}}));
        host.clearRecord();
        LOG_CloseBuffer();
        LOG_OpenBuffer();
        host.answerMessageBox(MSGRESULT_YES);
        // The chip erase, answered Yes, makes the target blank before the first check.
        commands.dispatch(ID_ERASE_CHIP);
        commands.dispatch(ID_CHECK_BLANK);
        EXPECT_TRUE(errorBoxes().empty()) << errorBox();
        EXPECT_TRUE(logHas("Blank checking (2 of 7 sectors selected, 1 range(s), 0x8000 - 0x1FFFF) ..."))
            << LOG_GetText();
        EXPECT_TRUE(logHas("Target is blank")) << LOG_GetText();

        // One programmed byte at 0x8003 is enough to fail the next blank check.
        showData(0x8003, "\x12");
        commands.dispatch(ID_PROGRAM);
        ASSERT_TRUE(errorBoxes().empty()) << errorBox();
        commands.dispatch(ID_CHECK_BLANK);
        EXPECT_EQ(errorBox(), std::string(c.failure) + "\nFailed to check blank target");
    }
}

TEST_F(FlashMenu, FillWithZeroClearsEveryByteOfTheSelectedSectors)
{
    // Sectors 1 and 2: 0x4000 - 0x7FFF.
    ASSERT_NO_FATAL_FAILURE(openProject({{"StartBank = 0", "StartBank = 1"}, {"EndBank = 2047", "EndBank = 2"}}));
    showData(0x5000, pattern(0x100, 6));
    commands.dispatch(ID_PROGRAM);
    // Fills sectors 1 and 2 after data was programmed at 0x5000; the bytes just below 0x4000 and
    // from 0x8000 stay 0xFF.
    commands.dispatch(ID_FILL_ZERO);
    EXPECT_TRUE(errorBoxes().empty()) << errorBox();
    EXPECT_TRUE(logHas("Fill operation completed successfully")) << LOG_GetText();
    EXPECT_EQ(readFlash(0x4000, 0x4000), std::string(0x4000, '\0'));
    EXPECT_EQ(readFlash(0x3F00, 0x100), std::string(0x100, '\xFF'));
    EXPECT_EQ(readFlash(0x8000, 0x100), std::string(0x100, '\xFF'));
}

// The RAMCode's data buffer keeps the zeros of the first piece: the next
// sector of the same size is programmed from it without a new download.
TEST_F(FlashMenu, FillWithZeroDownloadsItsZerosOnce)
{
    // Sectors 1 and 2: two 8 KB sectors, 0x4000 - 0x7FFF.
    ASSERT_NO_FATAL_FAILURE(openProject({{"StartBank = 0", "StartBank = 1"}, {"EndBank = 2047", "EndBank = 2"}}));
    // The WriteMem lambda captures nothing, so it reaches the size log and the real probe through
    // these statics.
    static std::vector<uint32_t> writes;  // sizes
    static const VentrixArm* probe = nullptr;
    probe = &PROBE_Api();
    // A copy of the probe's function table with only WriteMem replaced; the target uses it for
    // this one command, and it is released with nullptr afterwards.
    VentrixArm counting = *probe;
    counting.WriteMem = [](uint32_t address, uint32_t size, const void* data) {
        writes.push_back(size);
        return probe->WriteMem(address, size, data);
    };
    TARGET_UseApi(&counting);
    writes.clear();
    commands.dispatch(ID_FILL_ZERO);
    TARGET_UseApi(nullptr);
    // Exactly one write of 0x2000 bytes, one sector's worth, is expected, although two sectors are
    // filled.
    EXPECT_TRUE(logHas("Fill operation completed successfully")) << LOG_GetText();
    EXPECT_EQ(readFlash(0x4000, 0x4000), std::string(0x4000, '\0'));
    // One sector's zeros; the RAMCode image and its RAM test block are smaller.
    EXPECT_EQ(std::ranges::count(writes, 0x2000u), 1);
}

TEST_F(FlashMenu, ReadBackOpensTheTargetMemoryInANewView)
{
    // Sectors 1 and 2: 0x4000 - 0x7FFF, holding data at 0x5000.
    ASSERT_NO_FATAL_FAILURE(openProject({{"StartBank = 0", "StartBank = 1"}, {"EndBank = 2047", "EndBank = 2"}}));
    const std::string data = pattern(0x100, 7);
    showData(0x5000, data);
    commands.dispatch(ID_PROGRAM);
    ASSERT_TRUE(errorBoxes().empty()) << errorBox();

    // Reading the selected sectors gives one range, 0x4000-0x7FFF or 16384 bytes, with the
    // programmed bytes at 0x5000 and 0xFF before them.
    commands.dispatch(ID_READ_SECTORS);
    ASSERT_TRUE(errorBoxes().empty()) << errorBox();
    EXPECT_EQ(views.views.back().title, "Target memory (Selected sectors)");
    memarea& sectors = *views.views.back().image;
    EXPECT_EQ(MEMAREA_GetNumRanges(sectors), 1u);
    EXPECT_EQ(MEMAREA_GetFirstAddr(sectors), 0x4000u);
    EXPECT_EQ(MEMAREA_GetLastAddr(sectors), 0x7FFFu);
    std::string read(0x100, '\0');
    for (uint32_t i = 0; i < 0x100; ++i)
        read[i] = static_cast<char>(MEMAREA_ReadByte(sectors, 0x5000 + i));
    EXPECT_EQ(read, data);
    EXPECT_EQ(MEMAREA_ReadByte(sectors, 0x4FFF), 0xFF);
    EXPECT_TRUE(logHas("Target memory read successfully. (16384 bytes, 1 range)")) << LOG_GetText();

    // The whole chip reads into a new view as 0x40000 bytes.
    commands.dispatch(ID_READ_CHIP);
    EXPECT_EQ(views.views.back().title, "Target memory (Entire flash chip)");
    EXPECT_EQ(MEMAREA_GetNumBytes(*views.views.back().image), 0x40000u);

    // The range dialog starts with the bank's range, then with the last one.
    std::vector<std::pair<int64_t, int64_t>> offered;
    // Each answer records the range offered and returns 0x5000-0x50FF. The first dialog offers
    // 0-0x3FFFF, and the second offers the previous answer.
    const auto answer = [&offered](std::span<ValueField> fields) {
        offered.emplace_back(fields[0].value, fields[1].value);
        fields[0].value = 0x5000;
        fields[1].value = 0x50FF;
        return 0;
    };
    host.answerValueDialog(answer);
    commands.dispatch(ID_READ_RANGE);
    host.answerValueDialog(answer);
    commands.dispatch(ID_READ_RANGE);
    EXPECT_EQ(offered, (std::vector<std::pair<int64_t, int64_t>>{{0, 0x3FFFF}, {0x5000, 0x50FF}}));
    EXPECT_EQ(views.views.back().title, "Target memory (0x5000 - 0x50FF)");
    EXPECT_EQ(MEMAREA_GetNumBytes(*views.views.back().image), 0x100u);
    EXPECT_EQ(MEMAREA_ReadByte(*views.views.back().image, 0x5000), static_cast<uint8_t>(data[0]));
}

TEST_F(FlashMenu, LockWithoutTheDevicesHandlerIsUnsupported)
{
    ASSERT_NO_FATAL_FAILURE(openProject());
    // This project's flash has no handler for a hard unlock, so the command ends in one error box.
    commands.dispatch(ID_UNLOCK_HARD);
    EXPECT_EQ(errorBox(), "Unlock sector: Unsupported flash type / bus width (111600).\nPlease contact the Tavrin "
                          "support team.\nFailed to hard unlock sectors");
}

TEST_F(FlashMenu, TestDataIsCounterWordsUnderTheArmProgram)
{
    ASSERT_NO_FATAL_FAILURE(openProject());
    // Little endian: the ARM program's first words, then counter words.
    const std::string program("\x06\x00\x00\xEA\xFE\xFF\xFF\xEA\xFE\xFF\xFF\xEA\xFE\xFF\xFF\xEA"
                              "\xFE\xFF\xFF\xEA\x06\x00\x00\x94\xFE\xFF\xFF\xEA\xFE\xFF\xFF\xEA"
                              "\x00\x60\xA0\xE3\x01\x70\x87\xE2\x01\x60\x86\xE2\xFD\xFF\xFF\xEA",
                              48);
    std::string counters;
    // Eleven little-endian words counting from 0 to 10, where word k is the bytes k, 0, 0, 0, for
    // 44 bytes in all.
    for (char word = 0; word < 11; ++word)
        counters += std::string{word, 0, 0, 0};
    struct Case {
        int64_t maxSize;
        std::string bytes;  // shorter than 48 bytes: the counter words stay
    };
    // A limit of 0x30 gives the 48-byte program, and 0x2C gives only the counter words. Each
    // generation opens a new view with one range starting at 0.
    for (const Case& c : {Case{0x30, program}, Case{0x2C, counters}}) {
        host.answerValueDialog({c.maxSize});
        commands.dispatch(ID_TEST_GENERATE);
        ASSERT_TRUE(errorBoxes().empty()) << errorBox();
        ASSERT_EQ(views.views.back().title, "Test data (generated by Solvane)");
        memarea& image = *views.views.back().image;
        ASSERT_EQ(MEMAREA_GetNumRanges(image), 1u);
        ASSERT_EQ(MEMAREA_GetNumBytes(image), c.bytes.size());
        std::string bytes;
        for (uint32_t i = 0; i < c.bytes.size(); ++i)
            bytes += static_cast<char>(MEMAREA_ReadByte(image, i));
        EXPECT_EQ(bytes, c.bytes) << c.maxSize;
    }
    // The last success line in the log belongs to the 44-byte run.
    EXPECT_TRUE(logHas("Test data generated successfully. (44 bytes, 1 range)")) << LOG_GetText();
}

TEST_F(FlashMenu, SpeedTestMovesTheBlockEachWay)
{
    ASSERT_NO_FATAL_FAILURE(openProject());
    // Three readings of 0x8000 bytes of the board's RAM.
    host.answerValueDialog([](std::span<ValueField> fields) {
        // Address 0x200000, a block of 0x8000 bytes, and three repetitions.
        fields[0].value = 0x200000;
        fields[1].value = 0x8000;
        fields[2].value = 3;
        return 0;
    });
    commands.dispatch(ID_TEST_SPEED);
    ASSERT_TRUE(errorBoxes().empty()) << errorBox();
    // The progress maximum is 3 * 0x8000 * 2 = 196608 bytes, with each repetition moving the block
    // down and then up.
    EXPECT_EQ(PROGRESS_GetSnapshot().maximum, 3 * 0x8000 * 2);
    // The figures follow the completion message in its box.
    const std::string box = host.messageBoxes().back().text;
    double download = 0;
    double upload = 0;
    const size_t at = box.find("\nDownload speed: ");
    ASSERT_NE(at, std::string::npos) << box;
    // Both speeds must parse from the box text.
    ASSERT_EQ(
        std::sscanf(box.c_str() + at, "\nDownload speed: %lf kB/sec\nUpload speed: %lf kB/sec", &download, &upload), 2)
        << box;
    EXPECT_GT(download, 0);
    EXPECT_GT(upload, 0);
    // What was written: byte i is i mod 255.
    const std::string ram = readFlash(0x200000, 0x8000);
    // Samples every 0x1001st byte: i = 0x1001 = 4097 must hold 4097 mod 255 = 17, and below 0x8000
    // the mod 0x10000 leaves i unchanged.
    for (uint32_t i = 0; i < 0x8000; i += 0x1001)
        EXPECT_EQ(static_cast<uint8_t>(ram[i]), i % 0x10000 % 255) << i;
}

TEST_F(FlashMenu, SecureAndUnsecureAreUnsupportedOnCfiFlash)
{
    ASSERT_NO_FATAL_FAILURE(openProject());
    // Yes to the confirmation; the failure comes after it.
    host.answerMessageBox(MSGRESULT_YES);
    commands.dispatch(ID_SECURE);
    ASSERT_FALSE(questions().empty());
    EXPECT_EQ(questions()[0].text, "This operation will secure the entire chip.\nDo you really want to secure chip?");
    EXPECT_EQ(errorBox(),
              "Secure chip: Unsupported flash type / bus width (111600).\nPlease contact the Tavrin support "
              "team.\nFailed to secure chip");

    // Connects again after the failed secure. The failed unsecure then leaves the target
    // disconnected and the probe closed.
    ASSERT_FALSE(TARGET_Connect());
    host.clearRecord();
    commands.dispatch(ID_UNSECURE);
    EXPECT_EQ(errorBox(), "Unsecure chip: Unsupported flash type / bus width (111600).\nPlease contact the Tavrin "
                          "support team.\nFailed to unsecure chip");
    EXPECT_FALSE(TARGET_IsConnected());
    EXPECT_FALSE(TARGET_IsProbeOpen());
}

// The ARM9 sample project (two Intel chips with soft locks) on a board of
// its own; the flash a hundred times faster than its datasheet.
class LockingBoard : public SimulatedCommands {
protected:
    // The board, its serial, and the text edits that fit the ARM9 sample project to it.
    LockingBoard(const std::string& board, uint32_t serial, std::vector<std::pair<std::string, std::string>> edits)
        : SimulatedCommands(board, serial), edits_(std::move(edits))
    {
    }

    void SetUp() override
    {
        SimulatedCommands::SetUp();
        std::string project =
            readFile(PrivateSimulator::programDir() / "Samples/Solvane/ProjectFiles/ARM9_2xIntel_28F128J3.solvane");
        for (const auto& [from, to] : edits_)
            project.replace(project.find(from), from.size(), to);
        std::ofstream(file("board.solvane"), std::ios::binary) << project;
        PROJECT_Open(file("board.solvane").c_str());
        // AutoUnlock is set to 0 before connecting, and the lock tests expect an erase of locked
        // sectors to fail.
        INI_SetInt("OPERATION", "AutoUnlock", 0);
        connect();
    }

    void connect()
    {
        // Connects and speeds the flash up a hundredfold; it is called again after the failed
        // erase so the test can read back.
        ASSERT_FALSE(TARGET_Connect()) << LOG_GetText();
        char reply[128] = "";
        ASSERT_EQ(TARGET_Api().ExecCommand("SimFault TimeScale flash 100", reply, sizeof reply), 0) << reply;
    }

    // Selects sectors first to last of the bank through StartBank and EndBank.
    void select(uint32_t first, uint32_t last)
    {
        ProjectFlash flash = PROJECT_GetFlash();
        flash.StartBank = first;
        flash.EndBank = last;
        PROJECT_SetFlash(flash);
    }

    std::string readFlash(uint32_t address, uint32_t size)
    {
        std::string bytes(size, '\0');
        EXPECT_GE(TARGET_Api().ReadMem(address, size, bytes.data()), 0);
        return bytes;
    }

    // Sectors 1 to 4 hold data, 2 and 3 are soft locked: erasing sectors 1
    // to 4 fails on sector 2 with failure, and leaves 2 and 3 as they were.
    void eraseLockedSectors(uint32_t sectorSize, const std::string& failure)
    {
        // With the whole bank selected, 16 pattern bytes are programmed at the start of each of
        // sectors 1 to 4, at 0x10000000 + i * sectorSize.
        select(0, 2047);
        for (uint32_t i = 1; i <= 4; ++i) {
            MemAreaPtr image = MEMAREA_Create();
            const std::string data = pattern(0x10, i);
            MEMAREA_AddData(*image, 0x10000000 + i * sectorSize,
                            std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
            ASSERT_EQ(FLASHOP_ProgramNested(*image), 0) << LOG_GetText();
        }
        select(2, 3);
        commands.dispatch(ID_LOCK_SOFT);
        ASSERT_TRUE(errorBoxes().empty()) << errorBoxes().front();
        EXPECT_TRUE(logHas("All selected sectors locked successfully")) << LOG_GetText();

        select(1, 4);
        commands.dispatch(ID_ERASE_SECTORS);
        ASSERT_EQ(errorBoxes().size(), 1u);
        EXPECT_EQ(errorBoxes().front(), failure + "\nFailed to erase sectors");
        // After reconnecting, sector 1 reads erased, while sectors 2 and 3 still hold their bytes.
        ASSERT_NO_FATAL_FAILURE(connect());
        EXPECT_EQ(readFlash(0x10000000 + sectorSize, 0x10), std::string(0x10, '\xFF'));
        EXPECT_EQ(readFlash(0x10000000 + 2 * sectorSize, 0x10), pattern(0x10, 2));
        EXPECT_EQ(readFlash(0x10000000 + 3 * sectorSize, 0x10), pattern(0x10, 3));
    }

    // Unlocked, the erase succeeds.
    void unlockAndErase(uint32_t sectorSize)
    {
        host.clearRecord();
        select(2, 3);
        commands.dispatch(ID_UNLOCK_SOFT);
        ASSERT_TRUE(errorBoxes().empty()) << errorBoxes().front();
        EXPECT_TRUE(logHas("All selected sectors unlocked successfully")) << LOG_GetText();
        select(1, 4);
        commands.dispatch(ID_ERASE_SECTORS);
        ASSERT_TRUE(errorBoxes().empty()) << errorBoxes().front();
        // All four sectors, 4 * sectorSize bytes from sector 1, read back as 0xFF.
        EXPECT_EQ(readFlash(0x10000000 + sectorSize, 4 * sectorSize), std::string(4 * sectorSize, '\xFF'));
    }

private:
    std::vector<std::pair<std::string, std::string>> edits_;
};

// Two Intel chips with non-volatile lock bits, erased by the host, which
// reads the chips' status (their RAMCode would unlock a locked block and
// erase it).
class IntelLocks : public LockingBoard {
protected:
    IntelLocks() : LockingBoard("ARM926.json", 50000003, {{"UseRAM = 1", "UseRAM = 0"}}) {}
};

// One AMD chip (S29GL128P) on the CSB737 board: its soft locks are volatile,
// so a reset at the next connect clears them.
class AmdLocks : public LockingBoard {
protected:
    AmdLocks()
        : LockingBoard("CSB737.json", 50000010,
                       {{"USBSerialNo = 0x02FAF083", "USBSerialNo = 0x02FAF08A"},
                        {"\"28F128J3\"", "\"S29GL128P\""},
                        {"OrgNumChips = 2", "OrgNumChips = 1"}})
    {
    }
};

TEST_F(IntelLocks, SoftLockedSectorsSurviveAnEraseUntilUnlocked)
{
    // With 0x40000-byte sectors, sector 2 starts at 0x10080000, the address the lock-bit failure
    // names.
    ASSERT_NO_FATAL_FAILURE(
        eraseLockedSectors(0x40000, "Could not erase Sector @ 0x10080000  - Block Lock-Bit Detected"));
    unlockAndErase(0x40000);
}

TEST_F(AmdLocks, SoftLockedSectorsSurviveAnEraseUntilUnlocked)
{
    // With 0x20000-byte sectors, sector 2 spans 0x10040000-0x1005FFFF; on this board the erase
    // fails in the blank check after the erase, not on a lock bit.
    ASSERT_NO_FATAL_FAILURE(eraseLockedSectors(
        0x20000, "Blank check after erase reports: Failed to erase sector 2 (0x10040000 - 0x1005FFFF) @ address "
                 "0x10040000"));
    // The reset of the connect cleared the locks: lock again, then unlock.
    host.clearRecord();
    select(2, 3);
    commands.dispatch(ID_LOCK_SOFT);
    ASSERT_TRUE(errorBoxes().empty()) << errorBoxes().front();
    unlockAndErase(0x20000);
}

}  // namespace
