// The production programmer's files, read back by the independent reader,
// and their download into the fake probe's file store.
#include "frame/FrameTest.h"
#include "frame/Log.h"
#include "frame/Progress.h"
#include "probe/testing/FakeProbe.h"
#include "production/Production.h"
#include "production/testing/ProductionFileReader.h"
#include "project/DeviceLists.h"
#include "project/FlashBank.h"
#include "project/InitSequence.h"
#include "project/Project.h"
#include "project/SettingsRules.h"
#include "target/Target.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Reads the whole file into memory; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Loads the device lists, sends all target calls to the fake probe, and opens a fresh
// production-ready copy of a sample project. Every build uses the fixed time in tm_.
class ProductionTest : public FrameTest {
protected:
    ProductionTest() : FrameTest("solvane_production_") {}

    void SetUp() override
    {
        FrameTest::SetUp();
        const std::string program = std::getenv("TAVRIN_PROGRAM_DIR");
        // Both device lists are loaded before any sample project is opened.
        ASSERT_EQ(FLASHLIST_Load((program + "/ETC/Solvane/Flash.csv").c_str()), 0);
        ASSERT_EQ(MCULIST_Load((program + "/ETC/Solvane/MCU.csv").c_str()), 0);
        TARGET_UseApi(&probe.api());
        TargetHooks hooks;
        // The hook discards whatever exit function the target layer hands to it.
        hooks.registerExit = [](void (*)()) {};
        TARGET_SetHooks(hooks);
        openSample("ARM9_2xIntel_28F128J3");
    }

    void TearDown() override
    {
        // Probe and project are closed while the fake API is still installed, and only then is it
        // detached.
        TARGET_CloseProbe();
        PROJECT_Close();
        TARGET_UseApi(nullptr);
        FrameTest::TearDown();
    }

    void openSample(const std::string& name)
    {
        // Works on a copy in the test directory, because closing saves changes; overwriting means
        // each reopen starts again from the shipped sample.
        const std::filesystem::path copy = dir / (name + ".solvane");
        std::filesystem::copy_file(std::string(std::getenv("TAVRIN_PROGRAM_DIR")) + "/Samples/Solvane/ProjectFiles/"
                                       + name + ".solvane",
                                   copy, std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(PROJECT_Open(copy.c_str()), 0);
        makeProductionReady();
    }

    // What the production programmer needs: fixed speeds and a detailed scan chain.
    static void makeProductionReady()
    {
        // Meets the rules that the refusal test checks: no automatic speed, a detailed chain
        // (MultipleTargets 2) and two devices with 4-bit IR lengths.
        ProjectConnection c = PROJECT_GetConnection();
        c.UseMaxSpeed0 = c.UseMaxSpeed1 = 0;
        c.MultipleTargets = 2;
        c.NumDevices = 2;
        c.aDevice[0] = {"ETB", 0x0B900F0F, 4};
        c.aDevice[1] = {"ARM926EJ-S", 0x07926F0F, 4};
        c.TAP_Number = 1;
        c.IRLen = 4;
        PROJECT_SetConnection(c);
    }

    // On a refusal this records a failure and returns an empty vector, which the reader then
    // rejects as shorter than the header.
    std::vector<uint8_t> config()
    {
        std::string refusal;
        const std::optional<std::vector<uint8_t>> file = PROD_BuildConfig(tm_, refusal);
        EXPECT_TRUE(file) << refusal;
        return file.value_or(std::vector<uint8_t>{});
    }

    static bool logHas(const std::string& text) { return LOG_GetText().find(text) != std::string::npos; }

    FakeProbe probe;
    // tm_year counts from 1900 and tm_mon from 0, so 126, 2 and 5 become 2026-03-05; with 09:07
    // this is the date in both expected header texts.
    static std::tm time()
    {
        std::tm t{};
        t.tm_year = 126;
        t.tm_mon = 2;
        t.tm_mday = 5;
        t.tm_hour = 9;
        t.tm_min = 7;
        return t;
    }
    const std::tm tm_ = time();
};

TEST_F(ProductionTest, ConfigurationFileHoldsTheProjectRecordByRecord)
{
    // Non-default CPU, connection and production values, so each record shows whether it follows
    // the project.
    ProjectCPU cpu = PROJECT_GetCPU();
    cpu.CheckCoreID = 1;
    cpu.UseAutoSpeed = 0;
    cpu.ClockSpeed = 96000000;
    cpu.NumInitSteps = 3;
    cpu.aInitStep[0] = {INITSEQ_FindAction("Reset"), 0, 20, ""};
    cpu.aInitStep[1] = {INITSEQ_FindAction("Write 32bit"), 0xFFFFFC20, 0x601, "init PLL"};
    cpu.aInitStep[2] = {INITSEQ_FindAction("Delay"), 0, 5, ""};
    PROJECT_SetCPU(cpu);
    ProjectConnection c = PROJECT_GetConnection();
    c.Speed0 = 30;
    c.UseAdaptive1 = 1;
    PROJECT_SetConnection(c);
    ProjectProduction p = PROJECT_GetProduction();
    p.AutoPerformsVerify = 0;
    p.EraseType = 3;
    p.AutoPerformsStartApp = 1;
    p.SNAddr = 0x10001000;
    PROJECT_SetProduction(p);

    const std::vector<uint8_t> bytes = config();
    std::string error;
    const std::optional<prodfile::ConfigFile> file = prodfile::readConfig(bytes, error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->header.text, "Dravik ARM Config File V1.0 - Generated 2026-03-05 09:07 with Solvane ARM V4.08l");

    std::vector<uint32_t> tags;
    for (const prodfile::Record& record : file->records)
        tags.push_back(record.tag);
    // Order matters: tag 207 appears once for each of the three init steps.
    const std::vector<uint32_t> expectedTags = {100, 101, 102, 110, 111, 112, 113, 200, 201, 202, 203, 204,
                                                205, 206, 207, 207, 207, 300, 301, 400, 401, 403, 404, 410,
                                                411, 412, 413, 414, 415, 416, 417, 420, 421, 422};
    EXPECT_EQ(tags, expectedTags);

    // A missing or repeated tag gives the 0xDEADBEEF marker, so it fails the comparison instead of
    // passing as zero.
    auto value = [&](uint32_t tag) { return file->find(tag) ? file->find(tag)->value() : 0xDEADBEEF; };
    auto size = [&](uint32_t tag) { return file->find(tag) ? file->find(tag)->data.size() : 0; };
    const std::map<uint32_t, uint32_t> values = {
        {100, 0}, {101, 30000},      {102, 0xFFFFFFFF}, {110, 4},        {111, 1},          {112, 8},
        {113, 2}, {200, 0x09FFFFFF}, {201, 0x0792603F}, {202, 96000000}, {203, 0x00300000}, {204, 0x10000},
        {205, 0}, {206, 3},          {300, 1},          {400, 3000},     {401, 500},        {403, 3},
        {404, 0}, {410, 1},          {411, 0},          {412, 1},        {413, 0},          {414, 0},
        {415, 0}, {416, 0},          {417, 1},          {420, 0},        {421, 0x10001000}, {422, 1},
    };
    for (const auto& [tag, expected] : values)
        EXPECT_EQ(value(tag), expected) << "tag " << tag;
    // The sizes separate one-byte from four-byte records, because value() reads both kinds the
    // same way.
    for (uint32_t tag : {100u, 205u, 403u, 404u, 410u, 411u, 417u, 420u})
        EXPECT_EQ(size(tag), 1u) << "tag " << tag;
    for (uint32_t tag : {101u, 102u, 110u, 200u, 206u, 300u, 400u, 421u, 422u})
        EXPECT_EQ(size(tag), 4u) << "tag " << tag;

    // The init steps in order: action, value 0, value 1.
    const std::vector<const prodfile::Record*> steps = file->all(207);
    ASSERT_EQ(steps.size(), 3u);
    // An init step record holds three words: action, value 0 and value 1.
    EXPECT_EQ(steps[1]->data.size(), 12u);
    EXPECT_EQ(steps[0]->word(0), 6u);  // Reset
    EXPECT_EQ(steps[0]->word(2), 20u);
    EXPECT_EQ(steps[1]->word(0), 17u);  // Write 32bit
    EXPECT_EQ(steps[1]->word(1), 0xFFFFFC20u);
    EXPECT_EQ(steps[1]->word(2), 0x601u);
    EXPECT_EQ(steps[2]->word(0), 0u);  // Delay

    // Two 28F128J3 x16 side by side at 0x10000000: ARM7/9, algorithm 10, 2 chips,
    // 16 bits, variant 0, little endian; 128 sectors of 2 x 128 KB.
    const prodfile::Record* bank = file->find(301);
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(bank->data.size(), 84u);
    EXPECT_EQ(bank->word(0), 1021600u);
    EXPECT_EQ(bank->word(1), 0x00890018u);
    // Columns 5 to 21 of the device: sector erase (bit 2), soft lock (bit 4),
    // unlock scope 1 (bits 20, 21); CheckId 3 (bits 26, 27).
    EXPECT_EQ(bank->word(2), (1u << 2) | (1u << 4) | (1u << 20) | (3u << 26));
    // From word 3 on, the sector layout is a run of (start, count, size) triples: 128 sectors of
    // 0x40000 at 0x10000000.
    EXPECT_EQ(bank->word(3), 0x10000000u);
    EXPECT_EQ(bank->word(4), 128u);
    EXPECT_EQ(bank->word(5), 0x40000u);
    // The remaining triple slots are zero when the layout needs only one block.
    for (size_t i = 6; i < 21; ++i)
        EXPECT_EQ(bank->word(i), 0u) << "word " << i;
}

TEST_F(ProductionTest, WithoutCoreIdCheckAndWithAutomaticClockThoseRecordsAreLeftOut)
{
    ProjectCPU cpu = PROJECT_GetCPU();
    cpu.CheckCoreID = 0;
    cpu.UseAutoSpeed = 1;
    PROJECT_SetCPU(cpu);
    std::string error;
    const std::optional<prodfile::ConfigFile> file = prodfile::readConfig(config(), error);
    ASSERT_TRUE(file) << error;
    // The core ID and clock speed records are left out entirely, not written as zero.
    EXPECT_TRUE(file->all(201).empty());
    EXPECT_TRUE(file->all(202).empty());
    EXPECT_EQ(file->all(207).size(), 1u);  // the sample's one step
}

TEST_F(ProductionTest, SectorLayoutHasOneBlockPerRunOfEqualSectors)
{
    // Am29LV200BB: 16 KB, 2 x 8 KB, 32 KB, 3 x 64 KB at 0.
    PROJECT_Close();
    openSample("ARM7_AMD_Am29LV200BB");
    std::string error;
    const std::optional<prodfile::ConfigFile> file = prodfile::readConfig(config(), error);
    ASSERT_TRUE(file) << error;
    const prodfile::Record* bank = file->find(301);
    ASSERT_NE(bank, nullptr);
    // Four triples, (0, 1, 0x4000), (0x4000, 2, 0x2000), (0x8000, 1, 0x8000) and (0x10000, 3,
    // 0x10000), followed by two unused zero triples.
    const uint32_t expected[18] = {0,       1, 0x4000,  0x4000, 2, 0x2000, 0x8000, 1, 0x8000,
                                   0x10000, 3, 0x10000, 0,      0, 0,      0,      0, 0};
    for (size_t i = 0; i < 18; ++i)
        EXPECT_EQ(bank->word(3 + i), expected[i]) << "word " << 3 + i;
    EXPECT_EQ(bank->word(0), 111600u);
}

// Each case changes one setting: the build must be refused, show exactly its own message, and
// leave no file behind.
TEST_F(ProductionTest, SettingsTheProgrammerCannotExecuteAreRefusedAndNothingIsWritten)
{
    struct Case {
        const char* name;
        void (*change)(ProjectSettings&);
        std::string text;
    };
    const std::string autoSpeed = "Auto speed is not supported by Dravik ARM. You have to select a fixed speed.";
    const std::string core =
        "Selected CPU core is not supported by Dravik ARM. Only ARM7/ARM9 and Cortex-M3 cores are supported.";
    const Case cases[] = {
        {"auto speed before init", [](ProjectSettings& s) { s.connection.UseMaxSpeed0 = 1; }, autoSpeed},
        {"auto speed after init", [](ProjectSettings& s) { s.connection.UseMaxSpeed1 = 1; }, autoSpeed},
        {"chain auto detection", [](ProjectSettings& s) { s.connection.MultipleTargets = 0; },
         "Auto detection of JTAG scan chain is not supported by Dravik ARM. Please use detailed configuration."},
        {"simple chain", [](ProjectSettings& s) { s.connection.MultipleTargets = 1; },
         "Simple configuration of JTAG scan chain is not supported by Dravik ARM. Please use detailed configuration."},
        {"empty chain", [](ProjectSettings& s) { s.connection.NumDevices = 0; },
         "The JTAG scan chain is not configured . Please configure the JTAG scan chain."},
        {"auto core", [](ProjectSettings& s) { s.cpu.Core = 0xFFFFFFFF; },
         "Auto detection of CPU core is not supported by Dravik ARM. Please select the CPU core."},
        {"ARM11", [](ProjectSettings& s) { s.cpu.Core = 0x0BFFFFFF; }, core},
        {"ColdFire", [](ProjectSettings& s) { s.cpu.Core = 0x02FFFFFF; }, core},
        {"flash auto detection", [](ProjectSettings& s) { s.flash.DeviceIndex = 0; },
         "Auto detection of flash device is not supported by Dravik ARM. Please select the flash device."},
    };
    // Closing saves the changed project: each case starts from a fresh copy.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PROJECT_Close();
        openSample("ARM9_2xIntel_28F128J3");
        // The change goes through the stored settings, so the builder reads it the same way it
        // reads a loaded project.
        ProjectSettings settings = PRJSET_Load();
        c.change(settings);
        PRJSET_Store(settings);
        // Clears the boxes from earlier cases, so errorBoxes holds only this case's message.
        host.clearRecord();
        const std::filesystem::path out = dir / "refused.cfg";
        EXPECT_EQ(PROD_SaveConfig(out.c_str()), -1);
        EXPECT_EQ(errorBoxes(), std::vector<std::string>{c.text});
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // With SWD the scan chain is not asked about.
    PROJECT_Close();
    openSample("ARM9_2xIntel_28F128J3");
    ProjectConnection swd = PROJECT_GetConnection();
    // MultipleTargets 0 was refused in the loop; with TargetIF 1 the same value is accepted and
    // the file is written.
    swd.TargetIF = 1;
    swd.MultipleTargets = 0;
    PROJECT_SetConnection(swd);
    EXPECT_EQ(PROD_SaveConfig((dir / "swd.cfg").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "swd.cfg"));
}

class DataFileTest : public ProductionTest {
protected:
    void SetUp() override
    {
        ProductionTest::SetUp();
        // LM3S6965: 256 sectors of 1 KB; the bank moved to 0x08000000.
        PROJECT_Close();
        openSample("MCU_Luminary_LM3S6965");
        ProjectFlash flash = PROJECT_GetFlash();
        // Together with selection flags all set, every sector of the moved bank starts out
        // selected.
        flash.BaseAddr = 0x08000000;
        flash.BankSelMode = 1;
        flash.aSectorSel.fill(1);
        PROJECT_SetFlash(flash);
    }

    // Clears every selection flag and sets only the listed ones; the indices must lie inside
    // aSectorSel.
    void selectOnly(std::initializer_list<int> sectors)
    {
        ProjectFlash flash = PROJECT_GetFlash();
        flash.aSectorSel.fill(0);
        for (int i : sectors)
            flash.aSectorSel[static_cast<size_t>(i)] = 1;
        PROJECT_SetFlash(flash);
    }

    prodfile::DataFile data()
    {
        std::string error;
        const std::optional<prodfile::DataFile> file =
            prodfile::readData(PROD_BuildData(*image, BANK_Get(), tm_), error);
        EXPECT_TRUE(file) << error;
        return file.value_or(prodfile::DataFile{});
    }

    void addBytes(uint32_t address, uint32_t count)
    {
        std::vector<uint8_t> bytes(count);
        for (uint32_t i = 0; i < count; ++i)
            bytes[i] = static_cast<uint8_t>((address + i) * 7 + (address + i) / 251);
        ASSERT_EQ(MEMAREA_AddData(*image, address, bytes), 0);
        for (uint32_t i = 0; i < count; ++i)
            expected[address + i] = bytes[i];
    }

    // What the pieces say is at which address.
    static std::map<uint32_t, uint8_t> contents(const prodfile::DataFile& file)
    {
        std::map<uint32_t, uint8_t> bytes;
        for (const prodfile::Piece& piece : file.pieces)
            for (uint32_t i = 0; i < piece.length; ++i)
                bytes[piece.start + i] = piece.bytes[i];
        return bytes;
    }

    MemAreaPtr image = MEMAREA_Create();
    std::map<uint32_t, uint8_t> expected;
};

TEST_F(DataFileTest, ImageInsideSelectedSectorsInPiecesOfAtMost2048Bytes)
{
    // 5000 bytes split as 2048 + 2048 + 904; three directory entries fit easily in H = 2048.
    addBytes(0x08000000, 5000);
    const prodfile::DataFile file = data();
    EXPECT_EQ(file.header.text, "Dravik ARM Data File V1.0 - Generated 2026-03-05 09:07 with Solvane ARM V4.08l");
    EXPECT_EQ(file.header.sizeField, 2048u);
    ASSERT_EQ(file.pieces.size(), 3u);
    const uint32_t lengths[] = {2048, 2048, 904};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(file.pieces[i].start, 0x08000000 + 2048 * i);
        EXPECT_EQ(file.pieces[i].length, lengths[i]);
    }
    // Proves the pieces cover exactly the added bytes, each at its own address.
    EXPECT_EQ(contents(file), expected);
}

TEST_F(DataFileTest, HoldsExactlyTheImageRestrictedToTheSelectedSectors)
{
    // Data before the bank, in sector 0 (not selected), across sectors 1 to 3
    // with a gap, and in sector 9; sectors 1, 3 and 9 are selected.
    addBytes(0x07FFFF00, 0x100);
    // Covers sector 0 and 0x08000400 to 0x08000500 of sector 1; the next run leaves a gap up to
    // 0x08000600 and reaches 0x08000D00 inside sector 3.
    addBytes(0x08000000, 0x500);
    addBytes(0x08000600, 0x700);
    addBytes(0x08002600, 0x20);
    selectOnly({1, 3, 9});
    // The selected 1 KB sectors 1, 3 and 9 are 0x08000400, 0x08000C00 and 0x08002400, each running
    // 0x400 bytes.
    std::map<uint32_t, uint8_t> inside;
    for (const auto& [address, value] : expected)
        if ((address >= 0x08000400 && address < 0x08000800) || (address >= 0x08000C00 && address < 0x08001000)
            || (address >= 0x08002400 && address < 0x08002800))
            inside[address] = value;
    const prodfile::DataFile file = data();
    EXPECT_EQ(contents(file), inside);
    // A piece's first and last byte must lie in the same 2048-byte window.
    for (const prodfile::Piece& piece : file.pieces)
        EXPECT_EQ(piece.start / 2048, (piece.start + piece.length - 1) / 2048)
            << "a piece crosses a 2048-byte boundary";
    // The first selected range starts inside a 2048-byte window: its piece and slot begin there.
    ASSERT_FALSE(file.pieces.empty());
    EXPECT_EQ(file.pieces.front().start, 0x08000400u);
    EXPECT_EQ(file.pieces.front().bytes.front(), expected[0x08000400]);
}

TEST_F(DataFileTest, ManyPiecesMoveTheSlotsToTheNext2048ByteBoundary)
{
    // 200 pieces: the directory needs 256 + 16 x 201 bytes, so H = 4096.
    for (uint32_t i = 0; i < 200; ++i)
        addBytes(0x08000000 + 0x400 * i, 0x10);
    const prodfile::DataFile file = data();
    EXPECT_EQ(file.header.sizeField, 4096u);
    EXPECT_EQ(file.pieces.size(), 200u);
    EXPECT_EQ(contents(file), expected);

    expected.clear();
    // A new empty image gives no pieces, and H falls back to the smallest size, 2048.
    image = MEMAREA_Create();
    const prodfile::DataFile none = data();
    EXPECT_EQ(none.header.sizeField, 2048u);
    EXPECT_TRUE(none.pieces.empty());
}

TEST_F(DataFileTest, SaveErrorsLeaveNoFile)
{
    addBytes(0x08000000, 16);
    const std::string missingFolder = (dir / "none" / "x.dat").string();
    // A folder that does not exist makes the platform's error text, here "Path not found!", follow
    // the path in the box.
    EXPECT_EQ(PROD_SaveData(image.get(), missingFolder.c_str()), -1);
    EXPECT_EQ(PROD_SaveData(image.get(), ""), -1);
    // Passing a null image is refused before any build, so y.dat must not appear.
    EXPECT_EQ(PROD_SaveData(nullptr, (dir / "y.dat").c_str()), -1);
    // One box for each failure, in call order.
    EXPECT_EQ(errorBoxes(), (std::vector<std::string>{"Could not save file [" + missingFolder + "]\nPath not found!",
                                                      "Unable to save file. No filename specified.",
                                                      "No data file open. Please ensure that you have opened a "
                                                      "data file."}));
    EXPECT_FALSE(std::filesystem::exists(dir / "y.dat"));

    EXPECT_EQ(PROD_SaveData(image.get(), (dir / "z.dat").c_str()), 0);
    std::string error;
    // A successful save writes the same bytes the reader accepts.
    EXPECT_TRUE(prodfile::readData(readFile(dir / "z.dat"), error)) << error;
}

class DownloadTest : public ProductionTest {
protected:
    std::vector<uint8_t> stored(const char* name)
    {
        // A size of zero or less leaves the vector empty and skips the read.
        const int size = probe.api().EMU_FILE_GetSize(name);
        std::vector<uint8_t> bytes(static_cast<size_t>(std::max(size, 0)));
        if (size > 0)
            probe.api().EMU_FILE_Read(name, bytes.data(), 0, static_cast<uint32_t>(size));
        return bytes;
    }
};

TEST_F(DownloadTest, WritesTheFileInPiecesOf128KBWithProgress)
{
    // 0x50000 bytes is 327680, the count in both log lines, and takes three writes of up to
    // 0x20000.
    std::vector<uint8_t> bytes(0x50000);  // two and a half pieces
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + i / 4093);
    // A longer file already in the store; the stored result must still equal bytes exactly, which
    // depends on the delete.
    probe.api().EMU_FILE_Write("Dravik.dat", bytes.data(), 0x60000, 16);  // an older, longer file
    probe.clearCalls();

    EXPECT_EQ(PROD_Download("Dravik.dat", bytes), 0);
    EXPECT_EQ(stored("Dravik.dat"), bytes);
    EXPECT_TRUE(probe.called("EMU_FILE_Delete", {"Dravik.dat"}));
    // The zero-count write at offset 0x50000 comes first, then the pieces in offset order.
    EXPECT_EQ(probe.calls("EMU_FILE_Write"),
              (std::vector<ProbeCall>{{"EMU_FILE_Write", {"Dravik.dat", 0x50000, 0}},
                                      {"EMU_FILE_Write", {"Dravik.dat", 0, 0x20000}},
                                      {"EMU_FILE_Write", {"Dravik.dat", 0x20000, 0x20000}},
                                      {"EMU_FILE_Write", {"Dravik.dat", 0x40000, 0x10000}}}));
    EXPECT_TRUE(logHas("Downloading \"Dravik.dat\" (327680 bytes) ..."));
    EXPECT_TRUE(logHas("Downloading (327680 bytes) ..."));
    EXPECT_TRUE(logHas("File downloaded successfully"));
    // The dialog is shown once and hidden once, and nothing is left busy afterwards.
    EXPECT_EQ(host.progressShown(), 1);
    EXPECT_EQ(host.progressHidden(), 1);
    EXPECT_FALSE(PROGRESS_IsBusy());
    EXPECT_TRUE(errorBoxes().empty());
}

TEST_F(DownloadTest, CancelStopsBetweenPieces)
{
    const std::vector<uint8_t> bytes(0x50000, 0x5A);
    // Cancels during the first write that carries data; the check before the next piece then stops
    // the loop.
    probe.script.EMU_FILE_Write.does([this](const char* name, const uint8_t* data, uint32_t offset, uint32_t count) {
        if (count != 0)
            PROGRESS_Cancel();  // pressed while the first piece is written
        return probe.script.EMU_FILE_Write.own(name, data, offset, count);
    });
    EXPECT_EQ(PROD_Download("Dravik.dat", bytes), -1);
    // The stored file already has its full length, set by the zero-count write, even though only
    // one piece was written.
    EXPECT_EQ(stored("Dravik.dat").size(), 0x50000u);
    // Two calls: the zero-count write and the first piece.
    EXPECT_EQ(probe.script.EMU_FILE_Write.calls(), 2u);
    EXPECT_EQ(errorBoxes(), std::vector<std::string>{"Downloading canceled by user"});
}

TEST_F(DownloadTest, FailuresOfTheProbeEndTheDownload)
{
    const std::vector<uint8_t> bytes(0x30000, 1);
    // Call 2 is the first piece; the probe's message and the download failure end up in one box.
    probe.script.EMU_FILE_Write.failsOnCall(2, -1, "Could not write file \"Dravik.cfg\" on Ventrix");
    EXPECT_EQ(PROD_Download("Dravik.cfg", bytes), -1);
    EXPECT_EQ(probe.script.EMU_FILE_Write.calls(), 2u) << "no piece after the error";
    EXPECT_EQ(errorBoxes(), std::vector<std::string>{"Could not write file \"Dravik.cfg\" on Ventrix\n"
                                                     "Failed to download to emulator"});

    // Closing the probe makes the next download open it again, where the scripted OpenEx failure
    // is hit.
    TARGET_CloseProbe();
    host.clearRecord();
    probe.script.OpenEx.returns("No Ventrix found");
    EXPECT_EQ(PROD_Download("Dravik.cfg", bytes), -1);
    // The probe's own text comes first, followed by the message from the failed open.
    EXPECT_EQ(errorBoxes(), std::vector<std::string>{"No Ventrix found\nCould not download to emulator"});
}

}  // namespace
