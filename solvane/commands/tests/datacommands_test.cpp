/*
 * Tests the data-window file commands without a window or probe: open, merge, save, save-as,
 * relocate, delete range and eliminate blank areas, called directly or queued from a command line.
 * The fixture scripts the frame host's dialogs and message boxes, and any dialog a test leaves
 * unanswered fails it at tear-down. A window holding pattern bytes in two ranges is the document
 * the commands work on. runCommandLine hands each queued id to the commands map, whose entries
 * read their arguments and call the DATA_ command, and then advances the queue. A last test steps
 * StatusProgress with a hand-driven clock.
 */
#include "MemAreaTestUtil.h"
#include "TempFolder.h"

#include "../src/StatusProgress.h"
#include "commands/DataCommands.h"
#include "commands/Menu.h"
#include "datafile/Crc32.h"
#include "datafile/DataFormats.h"
#include "frame/CmdLine.h"
#include "frame/FrameTest.h"
#include "frame/Status.h"
#include "project/DeviceLists.h"
#include "project/FlashBank.h"
#include "project/GlobalSettings.h"
#include "project/Project.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

namespace {

// A data window with two ranges, a private program folder and settings file,
// and no project until a test opens one.
class DataCommands : public FrameTest {
protected:
    DataCommands() : FrameTest("solvane_datacommands_") {}

    void SetUp() override
    {
        FrameTest::SetUp();
        // Unscripted dialogs get no default answer, and TearDown requires host.unexpected() to be
        // empty, so a dialog the test did not answer fails it.
        host.allowUnscripted(false);
        ::setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
        // Clears what the data commands keep between calls, such as the relocation offset and
        // range they offer again, so one test's values do not reach the next.
        DATA_ResetState();
        // Two ranges, 0x100-0x1FF and 0x300-0x3FF, with a 0x100-byte gap that the merge test fills
        // and the relocate and delete tests move and cut.
        addPattern(*window, 0x100, 0x100);
        addPattern(*window, 0x300, 0x100);
        document.image = window.get();
    }

    void TearDown() override
    {
        // Every LOG_BeginOp a command makes must be closed by its LOG_EndOp before the test ends.
        EXPECT_EQ(LOG_Depth(), 0);
        EXPECT_TRUE(host.unexpected().empty());
        if (PROJECT_IsOpen()) {
            PROJECT_Close();
        }
        // Re-initialises the command line with no dispatcher, so the lambda that captures this
        // fixture is not left behind after the fixture is destroyed.
        CMDLINE_Init("Solvane ARM", "SolvaneARM.log", ID_EXIT, nullptr);
        FrameTest::TearDown();
    }

    // Runs one command line through the queue, each command on the data
    // window with the arguments its syntax reads.
    void runCommandLine(std::vector<std::string> arguments)
    {
        // The dispatcher runs the mapped command, then advances the queue; commands.at throws for
        // an id the map lacks, and ID_EXIT maps to an empty action.
        CMDLINE_Init("Solvane ARM", folder.file("SolvaneARM.log"), ID_EXIT, [this](uint32_t id, uint32_t) {
            commands.at(id)();
            CMDLINE_Advance();
        });
        arguments.insert(arguments.begin(), "SolvaneARM");
        std::vector<const char*> argv;
        for (const std::string& a : arguments) {
            argv.push_back(a.c_str());
        }
        ASSERT_TRUE(CMDLINE_Scan(argv));
        // Fifty steps bound a queue that never finishes, and the tests read CMDLINE_ExitCode and
        // CMDLINE_LastError afterwards.
        for (int tick = 0; tick < 50 && CMDLINE_IsActive(); ++tick) {
            CMDLINE_Step();
        }
    }

    // The file holds the pattern bytes that belong at addr, so a file opened or merged at addr
    // keeps holdsPattern true; the return value is the path written.
    std::string writeBytes(const std::string& name, uint32_t addr, uint32_t size)
    {
        const auto bytes = patternBytes(addr, size);
        return folder.write(name, std::string(bytes.begin(), bytes.end()));
    }

    bool logHas(const std::string& text) const { return LOG_GetText().find(text) != std::string::npos; }

    std::vector<std::string> boxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : host.messageBoxes()) {
            texts.push_back(box.text);
        }
        return texts;
    }

    // A command on the data window with the arguments read by its syntax.
    std::function<void()> onDocument(std::optional<CommandArguments> (*read)(),
                                     void (*command)(DataDocument&, const GivenArguments&))
    {
        // read yields no arguments when the command line lacks them or they fail to parse, and in
        // that case the command is not run.
        return [this, read, command] {
            if (const GivenArguments given = read()) {
                command(document, given);
            }
        };
    }

    TempFolder folder;
    MemAreaPtr window = MEMAREA_Create();
    DataDocument document;
    OpenedDataFile opened;
    // The command ids the command line may queue. Open stores its result in opened instead of
    // changing the document.
    std::map<uint32_t, std::function<void()>> commands{
        {ID_FILE_OPEN,
         [this] {
             if (const GivenArguments given = DATA_ReadFileArguments()) {
                 opened = DATA_CmdOpen(given);
             }
         }},
        {ID_FILE_MERGE, onDocument(DATA_ReadFileArguments, DATA_CmdMerge)},
        {ID_FILE_SAVE,
         [this] {
             if (const GivenArguments given = DATA_ReadSaveArguments(document)) {
                 DATA_CmdSave(document, given);
             }
         }},
        {ID_FILE_SAVE_AS, onDocument(DATA_ReadSaveAsArguments, DATA_CmdSaveAs)},
        {ID_RELOCATE, onDocument(DATA_ReadOffsetArgument, DATA_CmdRelocate)},
        {ID_DELETE_RANGE, onDocument(DATA_ReadRangeArguments, DATA_CmdDeleteRange)},
        {ID_ELIMINATE, [this] { DATA_CmdEliminateBlank(document); }},
        {ID_EXIT, [] {}},
    };
};

TEST_F(DataCommands, OpensABinaryFileAtTheGivenAddress)
{
    const std::string path = writeBytes("app.bin", 0x08000000, 100000);
    // With the address given, no dialog is asked: 100000 bytes land as one range at 0x08000000,
    // and the status bar is back to Ready.
    const OpenedDataFile file = DATA_Open(path, 0x08000000);
    ASSERT_TRUE(file.image);
    EXPECT_EQ(file.path, path);
    EXPECT_EQ(layoutOf(*file.image), (Layout{{0x08000000, 100000}}));
    EXPECT_TRUE(logHas("Opening data file [" + path + "] ..."));
    EXPECT_TRUE(logHas("Data file opened successfully (100000 bytes, 1 range, CRC = 0x00000000)"));
    EXPECT_EQ(STATUS_GetText(0), "Ready");
    EXPECT_TRUE(host.messageBoxes().empty());
}

TEST_F(DataCommands, AsksTheStartAddressOfABinaryFile)
{
    const std::string path = writeBytes("app.raw", 0x1000, 16);
    host.answerValueDialog({0x1000});
    // With no address, a binary file asks for one; that dialog is the only request, and its answer
    // 0x1000 becomes the first address.
    const OpenedDataFile file = DATA_Open(path, std::nullopt);
    ASSERT_TRUE(file.image);
    EXPECT_EQ(MEMAREA_GetFirstAddr(*file.image), 0x1000u);
    ASSERT_EQ(host.requests().size(), 1u);
    EXPECT_EQ(host.requests()[0].caption, " Enter start address");

    // Cancelling the address dialog fails the open with a log line and no message box.
    host.cancelValueDialog();
    EXPECT_FALSE(DATA_Open(path, std::nullopt).image);
    EXPECT_TRUE(logHas("Failed to open data file"));
    EXPECT_TRUE(host.messageBoxes().empty());
}

TEST_F(DataCommands, OpensExecutablesByTheirExtensions)
{
    const std::string executable = TempFolder::read(ELF_TEST_DIR "/loader_arm_le.elf");
    auto expected = MEMAREA_Create();
    std::string error;
    ASSERT_EQ(ELF_Read(*expected, ELF_TEST_DIR "/loader_arm_le.elf", error), 0) << error;
    // The reader is chosen by extension in any letter case and gives the same ranges as ELF_Read;
    // no address is asked for an executable.
    for (const char* name : {"app.elf", "app.AXF", "app.out"}) {
        const OpenedDataFile file = DATA_Open(folder.write(name, executable), std::nullopt);
        ASSERT_TRUE(file.image) << name;
        EXPECT_EQ(layoutOf(*file.image), layoutOf(*expected)) << name;
    }
    EXPECT_TRUE(host.requests().empty());  // no start address is asked
    EXPECT_TRUE(host.messageBoxes().empty());
}

TEST_F(DataCommands, FailedOpenShowsTheReaderTextOnce)
{
    const std::pair<std::string, std::string> cases[] = {
        {folder.write("notes.txt", "text"), "Unsupported file type (*.txt)"},
        {folder.write("notes.elf", "text"), "Not an ELF file."},
        {folder.write("bad.hex", ":0100000001FF\r\n"),
         "Error in line 1: Checksum error !\nExpected: 0xFE, found: 0xFF"},
        {folder.file("missing.mot"), "Could not open file [" + folder.file("missing.mot") + "]\nFile not found!"},
    };
    // Each failure shows its reader's text in exactly one box, answered OK, and leaves the failure
    // text in status part 0; clearRecord empties the boxes between cases.
    for (const auto& [path, text] : cases) {
        host.clearRecord();
        host.answerMessageBox(MSGRESULT_OK);
        EXPECT_FALSE(DATA_Open(path, std::nullopt).image);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{text});
        EXPECT_EQ(STATUS_GetText(0), "Failed to open data file");
    }
}

TEST_F(DataCommands, BindsTheFileToTheProjectAndComputesTheSectorCrc)
{
    // A bank of three sectors at 0x0F00; the first and the last are selected.
    FLASHLIST_Parse(
        "header\nTest;Sectors;0;0;0;1;0;16;1;1;0;0;0;0;0;0;0;0;2;0;0;\"200[1],0;6F00[1],200;4000[1],7100;\"\n");
    const std::string project = folder.file("board.solvane");
    ASSERT_EQ(PROJECT_New(project.c_str()), 0);
    ProjectFlash flash = PROJECT_GetFlash();
    flash.DeviceIndex = FLASHLIST_FindByName("Sectors");
    flash.BaseAddr = 0x0F00;
    flash.OrgNumChips = 1;
    flash.BankSelMode = 1;
    flash.aSectorSel = {};
    flash.aSectorSel[0] = flash.aSectorSel[2] = 1;
    PROJECT_SetFlash(flash);
    // With sectors 0 and 2 selected, the bank has two ranges, 0x0F00-0x10FF and 0x8000-0xBFFF.
    ASSERT_EQ(BANK_Get().ranges(true), (std::vector<AddrRange>{{0x0F00, 0x10FF}, {0x8000, 0xBFFF}}));

    const std::string path = writeBytes("app.bin", 0x1000, 0x20);
    // Opening a file while a project is open stores its path and start address in the project.
    ASSERT_TRUE(DATA_Open(path, 0x1000).image);
    EXPECT_EQ(PROJECT_GetGeneral().CurrentFile, path);
    EXPECT_EQ(PROJECT_GetGeneral().DataFileSAddr, 0x1000u);

    // The CRC covers the selected sectors as one buffer of 0x200 + 0x4000 bytes of 0xFF, with the
    // file's 0x20 bytes at offset 0x100, because 0x1000 - 0x0F00 = 0x100 inside the first sector.
    std::vector<uint8_t> expected(0x200 + 0x4000, 0xFF);
    const auto bytes = patternBytes(0x1000, 0x20);
    std::copy(bytes.begin(), bytes.end(), expected.begin() + 0x100);
    char crc[32];
    std::snprintf(crc, sizeof crc, "CRC = 0x%.8X)", CRC32_Update(expected, 0));
    EXPECT_TRUE(logHas(crc)) << LOG_GetText();

    // A project named where a data file was expected is opened in its place.
    ASSERT_EQ(PROJECT_Close(), 0);
    // With no project open, a project path given to DATA_Open opens that project: no image comes
    // back, projectOpened is set, and the project's name is that path.
    const OpenedDataFile named = DATA_Open(project, std::nullopt);
    EXPECT_FALSE(named.image);
    EXPECT_TRUE(named.projectOpened);
    EXPECT_EQ(PROJECT_GetName(), project);

    // The project's data file opened at start keeps the project's address,
    // whatever its type; it becomes the address a binary file is offered.
    const std::string hex = folder.file("app.hex");
    std::string error;
    ASSERT_EQ(HEX_Write(*window, hex, error), 0) << error;
    // A HEX file written from the window opens at the project's address 0x8000 with no dialog, and
    // that address is where the next binary's dialog starts.
    ASSERT_TRUE(DATA_OpenProjectDataFile(hex, 0x8000).image);
    EXPECT_EQ(PROJECT_GetGeneral().CurrentFile, hex);
    EXPECT_EQ(PROJECT_GetGeneral().DataFileSAddr, 0x8000u);
    host.answerValueDialog({0x8000});
    ASSERT_TRUE(DATA_Open(path, std::nullopt).image);
    EXPECT_EQ(host.requests().back().fields.at(0).value, 0x8000);
}

TEST_F(DataCommands, MergeAddsDataOrLeavesTheWindowUnchanged)
{
    host.answerMessageBox(MSGRESULT_OK);
    // over.bin spans 0x1F0-0x20F and overlaps the last 0x10 bytes of the first range, so the merge
    // returns -1, shows one box and changes nothing.
    EXPECT_EQ(DATA_Merge(document, writeBytes("over.bin", 0x1F0, 0x20), 0x1F0), -1);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Failed to merge data file."});
    EXPECT_EQ(layoutOf(*window), (Layout{{0x100, 0x100}, {0x300, 0x100}}));

    // gap.bin fills 0x200-0x2FF exactly, which joins the ranges into one range of 0x300 = 768
    // bytes that still holds the pattern.
    EXPECT_EQ(DATA_Merge(document, writeBytes("gap.bin", 0x200, 0x100), 0x200), 0);
    EXPECT_EQ(layoutOf(*window), (Layout{{0x100, 0x300}}));
    EXPECT_TRUE(holdsPattern(*window));
    EXPECT_TRUE(logHas("Data file merged successfully (768 bytes, 1 range, CRC = 0x00000000)"));
}

TEST_F(DataCommands, SavesBinaryAndCFilesWithTheRangeOfTheCommandLine)
{
    const std::string bin = folder.file("out.bin");
    const std::string c = folder.file("out.c");
    // The bin file's range 0-FFFF yields 0x400 bytes, from 0 up to the image's last address 0x3FF.
    // The C file holds the 0x10 bytes of 100-10F, and the document takes the last name saved.
    runCommandLine({"-saveas" + bin + ",0,FFFF", "-saveas" + c + ",100,10F"});
    EXPECT_EQ(CMDLINE_ExitCode(), 0) << CMDLINE_LastError();
    EXPECT_EQ(TempFolder::read(bin).size(), 0x400u);
    EXPECT_NE(TempFolder::read(c).find("_acout[0x10]"), std::string::npos);
    EXPECT_EQ(document.fileName, c);
    EXPECT_TRUE(logHas("Data file saved successfully (512 bytes, 2 ranges)"));
}

TEST_F(DataCommands, SaveAsksTheRangeOfABinaryFileWithinTheImage)
{
    document.title = "Test data";
    // The dialog limits the range to the image's first and last addresses; a start of 0x300 leaves
    // 0x300-0x3FF, or 0x100 bytes. Saving binds the document to the new file and clears its title.
    host.answerValueDialog([](std::span<ValueField> fields) {
        EXPECT_EQ(fields[0].minimum, 0x100);
        EXPECT_EQ(fields[1].maximum, 0x3FF);
        fields[0].value = 0x300;
        return 0;
    });
    const std::string path = folder.file("part.bin");
    EXPECT_EQ(DATA_Save(document, path, std::nullopt), 0);
    EXPECT_EQ(TempFolder::read(path).size(), 0x100u);
    EXPECT_EQ(document.fileName, path);
    EXPECT_TRUE(document.title.empty());

    // A cancelled range dialog fails the save with -1 and a log line, and shows no box.
    host.cancelValueDialog();
    EXPECT_EQ(DATA_Save(document, folder.file("other.bin"), std::nullopt), -1);
    EXPECT_TRUE(logHas("Failed to save data file"));
    EXPECT_TRUE(host.messageBoxes().empty());
}

TEST_F(DataCommands, SaveUsesTheDocumentsNameAndFormat)
{
    document.fileName = folder.file("app.hex");
    // The word after -save does not name the file. The save writes to document.fileName in the HEX
    // format of its extension, the file reads back with the window's layout, and the change count
    // returns to 0.
    runCommandLine({"-save anything"});
    EXPECT_EQ(CMDLINE_ExitCode(), 0) << CMDLINE_LastError();
    auto back = MEMAREA_Create();
    std::string error;
    ASSERT_EQ(HEX_Read(*back, document.fileName, error), 0) << error;
    EXPECT_EQ(layoutOf(*back), layoutOf(*window));
    EXPECT_EQ(MEMAREA_GetChangeCount(*window), 0u);
}

TEST_F(DataCommands, CommandLineArgumentsAndTheirErrors)
{
    const std::string bin = writeBytes("app.bin", 0x2000, 0x10);
    // -relocate-100 moves the ranges to 0x0-0xFF and 0x200-0x2FF. -delrange180,27F then cuts
    // 0x200-0x27F and leaves 0x280-0x2FF. The open of app.bin at 0x2000 goes to opened, not to the
    // window.
    runCommandLine({"-open" + bin + ",2000", "-relocate-100", "-delrange180,27F"});
    EXPECT_EQ(CMDLINE_ExitCode(), 0) << CMDLINE_LastError();
    ASSERT_TRUE(opened.image);
    EXPECT_EQ(MEMAREA_GetFirstAddr(*opened.image), 0x2000u);
    EXPECT_EQ(layoutOf(*window), (Layout{{0x0, 0x100}, {0x280, 0x80}}));

    // A value that is not hex stops the line with the parser's error, and the window stays at 0.
    runCommandLine({"-relocatez"});
    EXPECT_EQ(CMDLINE_LastError(), "CMDLINE_GetHexValue: Not a hex value");
    EXPECT_EQ(MEMAREA_GetFirstAddr(*window), 0u);

    opened = {};
    // Without ",address", the open switch is rejected and no file is opened.
    runCommandLine({"-open" + bin});
    EXPECT_EQ(CMDLINE_LastError(), "Separator has to be ','");
    EXPECT_FALSE(opened.image);
}

TEST_F(DataCommands, RelocateAndDeleteRangeRememberTheirValues)
{
    // Relocating by 0x1000 moves 0x100 to 0x1100. The next dialog offers 0x1000 again with a
    // minimum of -0x7FFFFFFF, and an answer of 1 leaves the window where it was.
    host.answerValueDialog({0x1000});
    DATA_CmdRelocate(document, std::nullopt);
    EXPECT_EQ(MEMAREA_GetFirstAddr(*window), 0x1100u);
    host.answerValueDialog([](std::span<ValueField> fields) {
        EXPECT_EQ(fields[0].value, 0x1000);
        EXPECT_EQ(fields[0].minimum, -0x7FFFFFFF);
        return 1;
    });
    DATA_CmdRelocate(document, std::nullopt);
    EXPECT_EQ(MEMAREA_GetFirstAddr(*window), 0x1100u);

    // Deleting 0x1100-0x11FF removes the first range, and the next dialog offers the same two
    // addresses again.
    host.answerValueDialog({0x1100, 0x11FF});
    DATA_CmdDeleteRange(document, std::nullopt);
    EXPECT_EQ(layoutOf(*window), (Layout{{0x1300, 0x100}}));
    host.answerValueDialog([](std::span<ValueField> fields) {
        EXPECT_EQ(fields[0].value, 0x1100);
        EXPECT_EQ(fields[1].value, 0x11FF);
        return 1;
    });
    DATA_CmdDeleteRange(document, std::nullopt);
}

TEST_F(DataCommands, EliminateBlankAreasLogsBeforeAndAfter)
{
    // The 0xFF block at 0x400 adjoins 0x300-0x3FF, giving 768 bytes in two ranges before the
    // operation; once the blank bytes are removed, 512 bytes remain in two ranges.
    MEMAREA_AddFilled(*window, 0x400, 0x100, 0xFF);
    DATA_CmdEliminateBlank(document);
    EXPECT_TRUE(logHas("768 bytes (2 ranges) before eliminate operation"));
    EXPECT_TRUE(logHas("512 bytes (2 ranges) after eliminate operation"));
    EXPECT_TRUE(logHas("Blank areas eliminated successfully"));
}

TEST_F(DataCommands, OpenDialogUsesTheDataFolderAndRemembersTheChoice)
{
    std::filesystem::create_directories(folder.file("chosen"));
    const std::string path = writeBytes("chosen/app.bin", 0, 4);
    // The dialog opens in the data folder with a *.* filter, and the folder of the chosen file,
    // with a trailing separator, becomes the new data folder.
    SetDataFilesPath(folder.file(""));
    host.answerOpenFile(path);
    host.answerValueDialog(std::vector<int64_t>{0});
    EXPECT_TRUE(DATA_CmdOpen(std::nullopt).image);
    ASSERT_FALSE(host.requests().empty());
    EXPECT_EQ(host.requests()[0].caption, "Open data file");
    EXPECT_EQ(host.requests()[0].text, folder.file("*.*"));
    EXPECT_EQ(GetDataFilesPath(), folder.file("chosen/"));
}

TEST_F(DataCommands, StatusProgressAtMostEvery76Milliseconds)
{
    uint32_t now = 1000;
    // The clock returns now, so the test moves time by hand.
    StatusProgress progress(StatusProgress::Kind::Opening, [&] { return now; });
    progress.report(0x100, 1);
    EXPECT_EQ(STATUS_GetText(0), "Opening data file (Address 0x00000100, 1 Ranges)");
    // 75 ms after the first report is below kIntervalMs, so the second report is dropped; at 76 ms
    // the third one shows.
    now += 75;
    progress.report(0x200, 2);
    EXPECT_EQ(STATUS_GetText(0), "Opening data file (Address 0x00000100, 1 Ranges)");
    now += 1;
    progress.report(0x300, 3);
    EXPECT_EQ(STATUS_GetText(0), "Opening data file (Address 0x00000300, 3 Ranges)");
}

}  // namespace
