/*
 * Drives the data-file commands end to end: open, merge, save, relocate, delete range and
 * eliminate blank areas. They run both as direct calls and through the command-line queue. A
 * ScriptedHost answers dialogs and message boxes queued in advance and records each request, and
 * the log is read back from an in-memory buffer. DATA_SetHooks supplies the project-side
 * callbacks. Each test starts from a data window with two 0x100-byte pattern ranges at 0x100 and
 * 0x300, reached through document. TearDown checks that the log nesting is back to zero and that
 * the host saw no unexpected request.
 */
#include "MemAreaTestUtil.h"
#include "TempFolder.h"

#include "../src/StatusProgress.h"
#include "datafile/Crc32.h"
#include "datafile/DataCommands.h"
#include "datafile/DataFormats.h"

#include "frame/CmdLine.h"
#include "frame/Log.h"
#include "frame/Status.h"
#include "uihost/ScriptedHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

namespace {

class DataCommands : public testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
        LOG_OpenBuffer();
        // Every settings read returns 9, whatever section, key or default is asked for.
        LOG_SetSettingsReader([](std::string_view, std::string_view, int) { return 9; });
        // Each test starts without the state or hooks that an earlier test left behind.
        DATA_ResetState();
        DATA_SetHooks({});
        addPattern(*window, 0x100, 0x100);
        addPattern(*window, 0x300, 0x100);
        // The document only points at the image; the fixture's window keeps owning it.
        document.image = window.get();
    }

    void TearDown() override
    {
        EXPECT_EQ(LOG_Depth(), 0);
        EXPECT_TRUE(host.unexpected().empty());
        LOG_SetSettingsReader(nullptr);
        LOG_CloseBuffer();
        // The command line is reinstalled without a handler, so the lambda that captures this does
        // not outlive the fixture.
        CMDLINE_Init("Solvane ARM", "SolvaneARM.log", 549, nullptr);
        DATA_SetHooks({});
    }

    // Runs one command line through the queue, each command on the data window.
    void runCommandLine(std::vector<std::string> arguments)
    {
        // Each queued id runs its entry in commands, then CMDLINE_Advance moves the queue on. An
        // id missing from the map throws from at().
        CMDLINE_Init("Solvane ARM", folder.file("SolvaneARM.log"), 549, [this](uint32_t id, uint32_t) {
            commands.at(id)();
            CMDLINE_Advance();
        });
        // argv[0] is the program name, as on a real command line.
        arguments.insert(arguments.begin(), "SolvaneARM");
        std::vector<const char*> argv;
        for (const std::string& a : arguments) {
            argv.push_back(a.c_str());
        }
        ASSERT_TRUE(CMDLINE_Scan(argv));
        // At most 50 steps, so a queue that never finishes ends the test instead of hanging it.
        for (int tick = 0; tick < 50 && CMDLINE_IsActive(); ++tick) {
            CMDLINE_Step();
        }
    }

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

    TempFolder folder;
    ScriptedHost host;
    MemAreaPtr window = MEMAREA_Create();
    DataDocument document;
    OpenedDataFile opened;
    // Each id the command line can queue is bound to the command under test on this fixture's
    // document. 549, the id also given to CMDLINE_Init, does nothing.
    std::map<uint32_t, std::function<void()>> commands{
        {DATA_CMD_OPEN, [this] { opened = DATA_CmdOpen(); }},
        {DATA_CMD_MERGE, [this] { DATA_CmdMerge(document); }},
        {DATA_CMD_SAVE, [this] { DATA_CmdSave(document); }},
        {DATA_CMD_SAVE_AS, [this] { DATA_CmdSaveAs(document); }},
        {DATA_CMD_RELOCATE, [this] { DATA_CmdRelocate(document); }},
        {DATA_CMD_DELETE_RANGE, [this] { DATA_CmdDeleteRange(document); }},
        {DATA_CMD_ELIMINATE_BLANK, [this] { DATA_CmdEliminateBlank(document); }},
        {549, [] {}},
    };
};

TEST_F(DataCommands, OpensABinaryFileAtTheGivenAddress)
{
    const std::string path = writeBytes("app.bin", 0x08000000, 100000);
    const OpenedDataFile file = DATA_Open(path, 0x08000000);
    ASSERT_TRUE(file.image);
    EXPECT_EQ(file.path, path);
    EXPECT_EQ(layoutOf(*file.image), (Layout{{0x08000000, 100000}}));
    EXPECT_TRUE(logHas("Opening data file [" + path + "] ..."));
    // Without a selectedSectors hook the logged CRC is 0.
    EXPECT_TRUE(logHas("Data file opened successfully (100000 bytes, 1 range, CRC = 0x00000000)"));
    EXPECT_EQ(STATUS_GetText(0), "Ready");
    EXPECT_TRUE(host.messageBoxes().empty());
}

TEST_F(DataCommands, AsksTheStartAddressOfABinaryFile)
{
    const std::string path = writeBytes("app.raw", 0x1000, 16);
    // With no address given, opening asks for one, and the queued answer supplies 0x1000.
    host.answerValueDialog({0x1000});
    const OpenedDataFile file = DATA_Open(path, std::nullopt);
    ASSERT_TRUE(file.image);
    EXPECT_EQ(MEMAREA_GetFirstAddr(*file.image), 0x1000u);
    ASSERT_EQ(host.requests().size(), 1u);
    EXPECT_EQ(host.requests()[0].caption, " Enter start address");

    // Cancelling the address dialog fails the open; this is logged but shows no message box.
    host.cancelValueDialog();
    EXPECT_FALSE(DATA_Open(path, std::nullopt).image);
    EXPECT_TRUE(logHas("Failed to open data file"));
    EXPECT_TRUE(host.messageBoxes().empty());
}

TEST_F(DataCommands, FailedOpenShowsTheReaderTextOnce)
{
    // The cases are an unknown extension, a bad checksum and a missing file. In the second,
    // 01+00+00+00+01 sums to 0x02, so the expected checksum is FE rather than the FF found.
    const std::pair<std::string, std::string> cases[] = {
        {folder.write("notes.txt", "text"), "Unsupported file type (*.txt)"},
        {folder.write("bad.hex", ":0100000001FF\r\n"), "Error in line 1: Checksum error !\nExpected: 0xFE, found: 0xFF"},
        {folder.file("missing.mot"), "Could not open file [" + folder.file("missing.mot") + "]\nFile not found!"},
    };
    for (const auto& [path, text] : cases) {
        host.clearRecord();
        // One OK answer per case, and the reader's text must appear in exactly one box.
        host.answerMessageBox(MSGRESULT_OK);
        EXPECT_FALSE(DATA_Open(path, std::nullopt).image);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{text});
        EXPECT_EQ(STATUS_GetText(0), "Failed to open data file");
    }
}

TEST_F(DataCommands, BindsTheFileToTheProjectAndComputesTheSectorCrc)
{
    std::vector<std::pair<std::string, uint32_t>> bound;
    std::string projectOpened;
    DataHooks hooks;
    hooks.projectOpen = [] { return true; };
    hooks.setProjectDataFile = [&](const std::string& path, uint32_t start) { bound.emplace_back(path, start); };
    hooks.selectedSectors = [] { return std::vector<AddressRange>{{0x0F00, 0x10FF}, {0x8000, 0xBFFF}}; };
    hooks.openProject = [&](const std::string& path) { projectOpened = path; };
    DATA_SetHooks(hooks);
    const std::string path = writeBytes("app.bin", 0x1000, 0x20);
    ASSERT_TRUE(DATA_Open(path, 0x1000).image);
    EXPECT_EQ(bound, (std::vector<std::pair<std::string, uint32_t>>{{path, 0x1000}}));

    // The CRC input is the selected sectors laid end to end: 0x0F00..0x10FF (0x200 bytes) and
    // 0x8000..0xBFFF (0x4000 bytes). All of it is 0xFF except the 0x20 file bytes at offset 0x100,
    // which is address 0x1000.
    std::vector<uint8_t> expected(0x200 + 0x4000, 0xFF);
    const auto bytes = patternBytes(0x1000, 0x20);
    std::copy(bytes.begin(), bytes.end(), expected.begin() + 0x100);
    char crc[32];
    std::snprintf(crc, sizeof crc, "CRC = 0x%.8X)", CRC32_Update(expected, 0));
    EXPECT_TRUE(logHas(crc)) << LOG_GetText();

    // A .solvane file goes to openProject instead of being read as data, so no image results.
    EXPECT_FALSE(DATA_Open(folder.file("board.solvane"), std::nullopt).image);
    EXPECT_EQ(projectOpened, folder.file("board.solvane"));

    // The project's data file opened at start keeps the project's address,
    // whatever its type; it becomes the address a binary file is offered.
    bound.clear();
    const std::string hex = folder.file("app.hex");
    std::string error;
    // The window is saved as Intel HEX so that a non-binary file can be opened as the project's
    // data file.
    ASSERT_EQ(HEX_Write(*window, hex, error), 0) << error;
    ASSERT_TRUE(DATA_OpenProjectDataFile(hex, 0x8000).image);
    EXPECT_EQ(bound, (std::vector<std::pair<std::string, uint32_t>>{{hex, 0x8000}}));
    host.answerValueDialog({0x8000});
    ASSERT_TRUE(DATA_Open(path, std::nullopt).image);
    // The next binary open offers 0x8000 as its default start.
    EXPECT_EQ(host.requests().back().fields.at(0).value, 0x8000);
}

TEST_F(DataCommands, MergeAddsDataOrLeavesTheWindowUnchanged)
{
    host.answerMessageBox(MSGRESULT_OK);
    // A 0x20-byte file at 0x1F0 overlaps the end of the first range (0x100..0x1FF), so nothing is
    // merged.
    EXPECT_EQ(DATA_Merge(document, writeBytes("over.bin", 0x1F0, 0x20), 0x1F0), -1);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Failed to merge data file."});
    EXPECT_EQ(layoutOf(*window), (Layout{{0x100, 0x100}, {0x300, 0x100}}));

    // 0x200..0x2FF exactly fills the gap, so the ranges join into one of 0x300 bytes, which is the
    // 768 in the log.
    EXPECT_EQ(DATA_Merge(document, writeBytes("gap.bin", 0x200, 0x100), 0x200), 0);
    EXPECT_EQ(layoutOf(*window), (Layout{{0x100, 0x300}}));
    EXPECT_TRUE(holdsPattern(*window));
    EXPECT_TRUE(logHas("Data file merged successfully (768 bytes, 1 range, CRC = 0x00000000)"));
}

TEST_F(DataCommands, SavesBinaryAndCFilesWithTheRangeOfTheCommandLine)
{
    const std::string bin = folder.file("out.bin");
    const std::string c = folder.file("out.c");
    // Each -saveas carries the path, then the start and end in hex, separated by commas.
    runCommandLine({"-saveas" + bin + ",0,FFFF", "-saveas" + c + ",100,10F"});
    EXPECT_EQ(CMDLINE_ExitCode(), 0) << CMDLINE_LastError();
    // 0..0xFFFF reaches past the last data at 0x3FF, and output stops there, which gives 0x400
    // bytes.
    EXPECT_EQ(TempFolder::read(bin).size(), 0x400u);
    EXPECT_NE(TempFolder::read(c).find("_acout[0x10]"), std::string::npos);
    // The document takes the name of the last file saved.
    EXPECT_EQ(document.fileName, c);
    // The log counts the image's bytes and ranges, not what was written to the file.
    EXPECT_TRUE(logHas("Data file saved successfully (512 bytes, 2 ranges)"));
}

TEST_F(DataCommands, SaveAsksTheRangeOfABinaryFileWithinTheImage)
{
    document.title = "Test data";
    // The range fields are bounded by the image, 0x100..0x3FF. Moving the start to 0x300 leaves
    // 0x100 bytes.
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
    // A successful save empties the document's title.
    EXPECT_TRUE(document.title.empty());

    host.cancelValueDialog();
    EXPECT_EQ(DATA_Save(document, folder.file("other.bin"), std::nullopt), -1);
    EXPECT_TRUE(logHas("Failed to save data file"));
    EXPECT_TRUE(host.messageBoxes().empty());
}

TEST_F(DataCommands, SaveUsesTheDocumentsNameAndFormat)
{
    document.fileName = folder.file("app.hex");
    // With a document name set, -save ignores its argument and writes that file in the format of
    // its extension. The HEX file therefore reads back to the same layout, and the change count is
    // reset.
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
    // -relocate-100 shifts the window by -0x100, to 0x0..0xFF and 0x200..0x2FF. -delrange180,27F
    // then cuts 0x200..0x27F from the second range.
    runCommandLine({"-open" + bin + ",2000", "-relocate-100", "-delrange180,27F"});
    EXPECT_EQ(CMDLINE_ExitCode(), 0) << CMDLINE_LastError();
    ASSERT_TRUE(opened.image);
    EXPECT_EQ(MEMAREA_GetFirstAddr(*opened.image), 0x2000u);
    EXPECT_EQ(layoutOf(*window), (Layout{{0x0, 0x100}, {0x280, 0x80}}));

    // A bad hex value stops the run with this error and leaves the window where the first run put
    // it.
    runCommandLine({"-relocatez"});
    EXPECT_EQ(CMDLINE_LastError(), "CMDLINE_GetHexValue: Not a hex value");
    EXPECT_EQ(MEMAREA_GetFirstAddr(*window), 0u);

    opened = {};
    // -open needs a comma and a start address after the path.
    runCommandLine({"-open" + bin});
    EXPECT_EQ(CMDLINE_LastError(), "Separator has to be ','");
    EXPECT_FALSE(opened.image);
}

TEST_F(DataCommands, RelocateAndDeleteRangeRememberTheirValues)
{
    // 0x100 plus the offset 0x1000 gives 0x1100.
    host.answerValueDialog({0x1000});
    DATA_CmdRelocate(document);
    EXPECT_EQ(MEMAREA_GetFirstAddr(*window), 0x1100u);
    // The dialog reopens with the last offset. The minimum allows negative offsets, and after this
    // answer the image stays where it was.
    host.answerValueDialog([](std::span<ValueField> fields) {
        EXPECT_EQ(fields[0].value, 0x1000);
        EXPECT_EQ(fields[0].minimum, -0x7FFFFFFF);
        return 1;
    });
    DATA_CmdRelocate(document);
    EXPECT_EQ(MEMAREA_GetFirstAddr(*window), 0x1100u);

    // 0x1100..0x11FF is exactly the relocated first range, so only 0x1300 remains.
    host.answerValueDialog({0x1100, 0x11FF});
    DATA_CmdDeleteRange(document);
    EXPECT_EQ(layoutOf(*window), (Layout{{0x1300, 0x100}}));
    host.answerValueDialog([](std::span<ValueField> fields) {
        EXPECT_EQ(fields[0].value, 0x1100);
        EXPECT_EQ(fields[1].value, 0x11FF);
        return 1;
    });
    DATA_CmdDeleteRange(document);
}

TEST_F(DataCommands, EliminateBlankAreasLogsBeforeAndAfter)
{
    // The 0xFF block joins the range at 0x300, giving 768 bytes in 2 ranges. Removing it leaves
    // 512.
    MEMAREA_AddFilled(*window, 0x400, 0x100, 0xFF);
    DATA_CmdEliminateBlank(document);
    EXPECT_TRUE(logHas("768 bytes (2 ranges) before eliminate operation"));
    EXPECT_TRUE(logHas("512 bytes (2 ranges) after eliminate operation"));
    EXPECT_TRUE(logHas("Blank areas eliminated successfully"));
}

TEST_F(DataCommands, OpenDialogUsesTheDataFolderAndRemembersTheChoice)
{
    const std::string path = writeBytes("app.bin", 0, 4);
    std::string remembered;
    DataHooks hooks;
    hooks.dataFilesFolder = [&] { return folder.file(""); };
    hooks.rememberDataFilesFolder = [&](const std::string& file) { remembered = file; };
    DATA_SetHooks(hooks);
    host.answerOpenFile(path);
    // The binary file asks for its start address; 0 is queued for it.
    host.answerValueDialog(std::vector<int64_t>{0});
    EXPECT_TRUE(DATA_CmdOpen().image);
    ASSERT_FALSE(host.requests().empty());
    EXPECT_EQ(host.requests()[0].caption, "Open data file");
    // The dialog starts in the hook's folder with a *.* pattern, and the chosen file is passed to
    // rememberDataFilesFolder.
    EXPECT_EQ(host.requests()[0].text, folder.file("*.*"));
    EXPECT_EQ(remembered, path);
}

TEST_F(DataCommands, StatusProgressAtMostEvery76Milliseconds)
{
    uint32_t now = 1000;
    // The clock is injected, so the test sets the time each report sees.
    StatusProgress progress(StatusProgress::Kind::Opening, [&] { return now; });
    progress.report(0x100, 1);
    EXPECT_EQ(STATUS_GetText(0), "Opening data file (Address 0x00000100, 1 Ranges)");
    // 75 ms after the last shown report the text stays. At 76 ms it shows the newest address and
    // range count.
    now += 75;
    progress.report(0x200, 2);
    EXPECT_EQ(STATUS_GetText(0), "Opening data file (Address 0x00000100, 1 Ranges)");
    now += 1;
    progress.report(0x300, 3);
    EXPECT_EQ(STATUS_GetText(0), "Opening data file (Address 0x00000300, 3 Ranges)");
}

} // namespace
