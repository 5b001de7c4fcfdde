// Building the production programmer's configuration and data files.
#include "production/Production.h"

#include "datafile/Crc32.h"
#include "frame/AppInfo.h"
#include "platform/Text.h"
#include "project/DeviceLists.h"
#include "project/FlashAlgo.h"
#include "project/SettingsRules.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Header layout: bytes 0 to 247 hold the text, 248 to 251 the size field and 252 to 255 the CRC.
constexpr uint32_t kHeaderTextSize = 248;
constexpr uint32_t kSizeOffset = 248;
constexpr uint32_t kCrcOffset = 252;
// Each data-file directory entry is four words: piece start, length, file offset of its slot and
// the CRC so far.
constexpr uint32_t kDirectoryEntrySize = 16;
// The configuration buffer grows in steps of this many zero bytes.
constexpr size_t kConfigGrowth = 2048;
constexpr int kSectorLayoutBlocks = 6;
constexpr uint32_t kAdaptiveClocking = 0xFFFFFFFF;

// Each configuration record is a 4-byte data length, the 4-byte tag, then the data.
enum Tag : uint32_t {
    TAG_END = 0,
    TAG_TARGET_IF = 100,
    TAG_SPEED_BEFORE_INIT = 101,
    TAG_SPEED_AFTER_INIT = 102,
    TAG_IR_LEN = 110,
    TAG_TAP_NUMBER = 111,
    TAG_TOTAL_IR_LEN = 112,
    TAG_NUM_DEVICES = 113,
    TAG_CORE = 200,
    TAG_CORE_ID = 201,
    TAG_CLOCK_SPEED = 202,
    TAG_RAM_ADDR = 203,
    TAG_RAM_SIZE = 204,
    TAG_ENDIAN = 205,
    TAG_NUM_INIT_STEPS = 206,
    TAG_INIT_STEP = 207,
    TAG_NUM_BANKS = 300,
    TAG_BANK = 301,
    TAG_THRESHOLD = 400,
    TAG_DELAY = 401,
    TAG_AUTO_ERASE = 403,
    TAG_AUTO_VERIFY = 404,
    TAG_AUTO_PROGRAM = 410,
    TAG_AUTO_SOFT_LOCK = 411,  // to 417: the other actions of "Auto", in the order of the production record
    TAG_PROGRAM_SN = 420,
    TAG_SN_ADDR = 421,
    TAG_SN_INC = 422,
};

// Writes value little-endian to bytes at through at+3, whatever the host's byte order. Those bytes
// must already exist, because this only overwrites.
void putU32(std::vector<uint8_t>& file, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The header text, zero-padded to 248 bytes, and room for size and CRC.
std::vector<uint8_t> header(const char* kind, const std::tm& t)
{
    // tm counts years from 1900 and months from 0, hence the two offsets.
    const std::string text =
        TEXT_Printf("Dravik ARM %s File V1.0 - Generated %.4d-%.2d-%.2d %.2d:%.2d with %s", kind, t.tm_year + 1900,
                    t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, std::string(APP_SHORT_NAME).c_str());
    std::vector<uint8_t> file(PROD_HEADER_SIZE, 0);
    // At most 247 characters are copied, so byte 247 stays zero and the text is terminated within
    // its 248 bytes.
    std::copy_n(text.begin(), std::min<size_t>(text.size(), kHeaderTextSize - 1), file.begin());
    return file;
}

// Size field and CRC: bytes 0 to 247, then 256 up to checkedEnd; 248 to 255 are not summed.
void seal(std::vector<uint8_t>& file, uint32_t sizeField, size_t checkedEnd)
{
    // The CRC skips the size and CRC fields, so they can be written after it, and checkedEnd must
    // be at least 256. For a 400-byte file the CRC covers bytes 0 to 247 and 256 to 399.
    const std::span<const uint8_t> bytes(file);
    uint32_t crc = CRC32_Update(bytes.first(kHeaderTextSize), 0);
    crc = CRC32_Update(bytes.subspan(PROD_HEADER_SIZE, checkedEnd - PROD_HEADER_SIZE), crc);
    putU32(file, kSizeOffset, sizeField);
    putU32(file, kCrcOffset, crc);
}

// The record sequence of the configuration file.
class Records {
public:
    // Appends records to a file it holds by reference, so the file must outlive it.
    explicit Records(std::vector<uint8_t>& file) : file_(file) {}

    void add(uint32_t tag, std::span<const uint8_t> data)
    {
        // A record starts at the current end. A 32-bit record takes 12 bytes and an 8-bit one 9,
        // with no padding between records.
        const size_t at = file_.size();
        grow(8 + data.size());
        putU32(file_, at, static_cast<uint32_t>(data.size()));
        putU32(file_, at + 4, tag);
        std::copy(data.begin(), data.end(), file_.begin() + static_cast<ptrdiff_t>(at + 8));
    }
    void u8(uint32_t tag, uint8_t value) { add(tag, std::array{value}); }
    void u32(uint32_t tag, uint32_t value) { add(tag, words({value})); }
    void end() { add(TAG_END, {}); }

    static std::vector<uint8_t> words(std::initializer_list<uint32_t> values)
    {
        std::vector<uint8_t> data(values.size() * 4);
        size_t at = 0;
        for (uint32_t value : values) {
            putU32(data, at, value);
            at += 4;
        }
        return data;
    }

private:
    // The file is exactly as long as its records; the buffer below grows in
    // 2048-byte steps, zero-filled.
    void grow(size_t n)
    {
        const size_t size = file_.size() + n;
        // Capacity is rounded up to a multiple of 2048, so a file needing 2060 bytes reserves
        // 4096. The size grows by exactly n, keeping the file's end at its last record.
        if (size > file_.capacity())
            file_.reserve((size + kConfigGrowth - 1) / kConfigGrowth * kConfigGrowth);
        file_.resize(size, 0);
    }

    std::vector<uint8_t>& file_;
};

// Returns the first reason, in the order checked, that the settings cannot be used, or nothing
// when every check passes.
std::optional<std::string> refusal(const ProjectSettings& s)
{
    const ProjectConnection& c = s.connection;
    if (c.UseMaxSpeed0 || c.UseMaxSpeed1)
        return "Auto speed is not supported by Dravik ARM. You have to select a fixed speed.";
    if (c.TargetIF == 0) {
        if (c.MultipleTargets == 0)
            return "Auto detection of JTAG scan chain is not supported by Dravik ARM. Please use detailed "
                   "configuration.";
        if (c.MultipleTargets == 1)
            return "Simple configuration of JTAG scan chain is not supported by Dravik ARM. Please use detailed "
                   "configuration.";
        if (c.NumDevices == 0)
            return "The JTAG scan chain is not configured . Please configure the JTAG scan chain.";
    }
    // The family is the top byte of Core, e.g. 0x01000000 gives 1. 0 and 0xFF get the
    // auto-detection message, and only 1, 3, 6, 7 and 9 pass.
    const uint32_t family = s.cpu.Core >> 24;
    if (family == 0xFF || family == 0)
        return "Auto detection of CPU core is not supported by Dravik ARM. Please select the CPU core.";
    if (family != 1 && family != 3 && family != 6 && family != 7 && family != 9)
        return "Selected CPU core is not supported by Dravik ARM. Only ARM7/ARM9 and Cortex-M3 cores are supported.";
    if (s.flash.AutoDetect)
        return "Auto detection of flash device is not supported by Dravik ARM. Please select the flash device.";
    return std::nullopt;
}

uint32_t speedHz(uint8_t adaptive, uint32_t kHz)
{
    // A nonzero adaptive flag wins over the speed; otherwise kHz becomes Hz, so 4000 gives
    // 4000000.
    return adaptive ? kAdaptiveClocking : kHz * 1000;
}

// The device's columns 5 to 21 packed with the project's ID check.
uint32_t capabilityWord(const FlashDevice& d, uint8_t checkId)
{
    // Flag columns set bits 0 to 8 when nonzero. Two-bit fields keep only their column's low two
    // bits, so autoUnlockMode 5 puts 1 in bits 16 and 17. Bits 9 to 15 and 28 to 31 stay zero.
    auto bit = [](uint8_t column, int at) { return static_cast<uint32_t>(column != 0) << at; };
    auto twoBits = [](uint8_t column, int at) { return static_cast<uint32_t>(column & 3) << at; };
    return bit(d.internal, 0) | bit(d.zerosBeforeErase, 1) | bit(d.sectorErase, 2) | bit(d.chipEraseOneStep, 3)
           | bit(d.softLock, 4) | bit(d.hardLock, 5) | bit(d.hardUnlock, 6) | bit(d.secure, 7) | bit(d.unsecure, 8)
           | twoBits(d.autoUnlockMode, 16) | twoBits(d.production1, 18) | twoBits(d.unlockScope, 20)
           | twoBits(d.production2, 22) | twoBits(d.production3, 24) | twoBits(checkId, 26);
}

std::vector<uint8_t> bankRecord(const ProjectFlash& flash, const FlashDevice& device, const FlashBank& bank)
{
    // The record opens with the configuration code, the device ID for the bus width (id8 when
    // OrgNumBits is 8, id16 otherwise) and the capability word.
    std::vector<uint8_t> data = Records::words({BANK_GetConfigCode(), flash.OrgNumBits == 8 ? device.id8 : device.id16,
                                                capabilityWord(device, flash.CheckId)});
    // Runs of equal sectors, up to six; the blocks after the last run stay 0.
    const std::vector<SectorGroup> groups = bank.groups();
    // Six 12-byte blocks follow, so the data is always 84 bytes, and groups past the sixth are not
    // written.
    for (int i = 0; i < kSectorLayoutBlocks; ++i) {
        const SectorGroup g = i < static_cast<int>(groups.size()) ? groups[static_cast<size_t>(i)] : SectorGroup{};
        const std::vector<uint8_t> block = Records::words({g.start, g.count, g.size});
        data.insert(data.end(), block.begin(), block.end());
    }
    return data;
}

}  // namespace

// Refuses before anything is built, then appends the records in a fixed order after the header.
// TAG_CORE_ID and TAG_CLOCK_SPEED appear only under their settings, so the later records have no
// fixed offsets.
std::optional<std::vector<uint8_t>> PROD_BuildConfig(const std::tm& time, std::string& refusalText)
{
    const ProjectSettings s = PRJSET_Load();
    if (const std::optional<std::string> reason = refusal(s)) {
        refusalText = *reason;
        return std::nullopt;
    }
    const std::optional<FlashDevice> device = FLASHLIST_Get(s.flash.DeviceIndex);
    if (!device) {
        refusalText = "No flash device selected !";
        return std::nullopt;
    }
    std::vector<uint8_t> file = header("Config", time);
    Records records(file);

    const ProjectConnection& c = s.connection;
    records.u8(TAG_TARGET_IF, c.TargetIF);
    records.u32(TAG_SPEED_BEFORE_INIT, speedHz(c.UseAdaptive0, c.Speed0));
    records.u32(TAG_SPEED_AFTER_INIT, speedHz(c.UseAdaptive1, c.Speed1));
    records.u32(TAG_IR_LEN, c.IRLen);
    records.u32(TAG_TAP_NUMBER, c.TAP_Number);
    records.u32(TAG_TOTAL_IR_LEN, PRJSET_TotalIRLen(c));
    records.u32(TAG_NUM_DEVICES, c.NumDevices);

    const ProjectCPU& cpu = s.cpu;
    records.u32(TAG_CORE, cpu.Core);
    if (cpu.CheckCoreID)
        records.u32(TAG_CORE_ID, cpu.CoreID);
    if (!cpu.UseAutoSpeed)
        records.u32(TAG_CLOCK_SPEED, cpu.ClockSpeed);
    records.u32(TAG_RAM_ADDR, cpu.RAMAddr);
    records.u32(TAG_RAM_SIZE, cpu.RAMSize);
    records.u8(TAG_ENDIAN, cpu.EndianMode);
    records.u32(TAG_NUM_INIT_STEPS, cpu.NumInitSteps);
    // One record per step, each holding three words: action, first value and second value.
    for (uint32_t i = 0; i < cpu.NumInitSteps; ++i) {
        const InitStep& step = cpu.aInitStep[i];
        records.add(TAG_INIT_STEP, Records::words({static_cast<uint32_t>(step.Action), step.Value0, step.Value1}));
    }

    records.u32(TAG_NUM_BANKS, 1);
    records.add(TAG_BANK, bankRecord(s.flash, *device, BANK_Get()));

    const ProjectProduction& p = s.production;
    records.u32(TAG_THRESHOLD, p.Threshold);
    records.u32(TAG_DELAY, p.Delay);
    // Erase and verify hold the chosen type when Auto performs that step, and 0 otherwise.
    records.u8(TAG_AUTO_ERASE, p.AutoPerformsErase ? p.EraseType : 0);
    records.u8(TAG_AUTO_VERIFY, p.AutoPerformsVerify ? p.VerifyType : 0);
    records.u8(TAG_AUTO_PROGRAM, p.AutoPerformsProgram);
    const uint8_t actions[] = {p.AutoPerformsSoftLock,   p.AutoPerformsSoftUnlock, p.AutoPerformsHardLock,
                               p.AutoPerformsHardUnlock, p.AutoPerformsSecure,     p.AutoPerformsUnsecure,
                               p.AutoPerformsStartApp};
    // The seven actions take tags 411 to 417 in the array's order.
    for (uint32_t i = 0; i < std::size(actions); ++i)
        records.u8(TAG_AUTO_SOFT_LOCK + i, actions[i]);
    records.u8(TAG_PROGRAM_SN, p.ProgramSN);
    records.u32(TAG_SN_ADDR, p.SNAddr);
    records.u32(TAG_SN_INC, p.SNInc);
    records.end();

    // The size field is the whole file's length, and the CRC runs to its end.
    seal(file, static_cast<uint32_t>(file.size()), file.size());
    return file;
}

std::vector<uint8_t> PROD_BuildData(memarea& image, const FlashBank& bank, const std::tm& time)
{
    // The pieces: the image's bytes inside each selected range, cut at every
    // 2048-byte boundary (and wherever the image has a gap).
    struct Piece {
        uint32_t start;
        std::vector<uint8_t> bytes;
    };
    std::vector<Piece> pieces;
    std::vector<uint8_t> block(PROD_SLOT_SIZE);
    for (const AddrRange& selected : bank.ranges(true)) {
        // Kept 64-bit so that passing a range that ends at 0xFFFFFFFF gives 0x100000000 and ends
        // the loop, instead of wrapping to 0.
        uint64_t cursor = selected.first;
        while (cursor <= selected.last) {
            MemBlockRequest request;
            request.start = static_cast<uint32_t>(cursor);
            // The window ends at the end of the cursor's 2048-byte block or at the range end,
            // whichever comes first; cursor 0x1900 gives 0x1FFF.
            request.end = static_cast<uint32_t>(std::min<uint64_t>(selected.last, cursor | (PROD_SLOT_SIZE - 1)));
            request.maxLen = PROD_SLOT_SIZE;
            uint32_t start = 0;
            // The piece is placed at the start reported here, which is not necessarily the cursor.
            uint32_t length = MEMAREA_GetData(image, request, block, {}, start);
            if (length == 0) {
                // Nothing up to the window's end: go on at the next window with data.
                request.end = selected.last;
                request.maxLen = 1;
                // With maxLen 1 and no buffer, this only looks for the next address with data up
                // to the range end. Finding none ends the range.
                if (MEMAREA_GetData(image, request, {}, {}, start) == 0)
                    break;
                cursor = start;
                continue;
            }
            pieces.push_back({start, std::vector<uint8_t>(block.begin(), block.begin() + length)});
            // The next read starts right after the piece.
            cursor = uint64_t{start} + length;
        }
    }

    const auto count = static_cast<uint32_t>(pieces.size());
    // The directory holds count + 1 entries after the header, the last left zero, and the first
    // slot starts at the next 2048 boundary. For 3 pieces: 256 + 16 × 4 = 320, rounded to 2048,
    // giving a file of 8192 bytes.
    const uint32_t directoryEnd = PROD_HEADER_SIZE + kDirectoryEntrySize * (count + 1);
    const uint32_t slots = (directoryEnd + PROD_SLOT_SIZE - 1) / PROD_SLOT_SIZE * PROD_SLOT_SIZE;
    std::vector<uint8_t> file = header("Data", time);
    file.resize(slots + size_t{PROD_SLOT_SIZE} * count, 0);
    uint32_t runningCrc = 0;
    // Each piece fills the start of its own slot, and the rest of the slot stays zero. Entry i's
    // CRC covers the bytes of pieces 0 to i, not the padding.
    for (uint32_t i = 0; i < count; ++i) {
        const Piece& piece = pieces[i];
        const uint32_t slot = slots + PROD_SLOT_SIZE * i;
        std::copy(piece.bytes.begin(), piece.bytes.end(), file.begin() + slot);
        runningCrc = CRC32_Update(piece.bytes, runningCrc);
        const uint32_t entry = PROD_HEADER_SIZE + kDirectoryEntrySize * i;
        putU32(file, entry, piece.start);
        putU32(file, entry + 4, static_cast<uint32_t>(piece.bytes.size()));
        putU32(file, entry + 8, slot);
        putU32(file, entry + 12, runningCrc);
    }
    // The size field is the offset of the first slot, and the header CRC stops there. Slot
    // contents are covered only by the running CRCs.
    seal(file, slots, slots);
    return file;
}
