// The RAMCode runner: one prepared image per outermost operation, its
// entries run through TARGET_RunCode with the registers of the protocol.
#include "flash/RamCode.h"

#include "datafile/MemArea.h"
#include "flash/AlgoHandlers.h"
#include "flash/Dispatch.h"
#include "platform/Text.h"
#include "project/DeviceLists.h"
#include "project/FlashAlgo.h"
#include "ramcode/RamCodeAbi.h"
#include "target/RunCode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace {

// The image goes down with the first RAM test block.
constexpr uint32_t kTestBlock = 2048;
// Bytes blank-checked per run of the RAMCode entry; larger ranges are split into runs of this
// size.
constexpr uint32_t kBlankCheckPiece = 0x20000;
// Passed to the CRC entry in register 3.
constexpr uint32_t kCrcPolynomial = 0xEDB88320;
constexpr uint32_t kRestoreTimeoutMs = 2000;
constexpr uint32_t kDescribeTimeoutMs = 500;
// A description region record is three 32-bit fields.
constexpr uint32_t kRegionBytes = 12;

struct Prepared {
    bool ready = false;
    BufferPlan plan;
};
// The one prepared image shared by every operation: ready is set by RAMCODE_Prepare and cleared
// only by RAMCODE_Release, and plan gives the data buffer's size and offset in target RAM.
Prepared state;

std::span<const uint8_t> ChooseImage(FlashTarget& t)
{
    // The family's GetRAMCode is used first, then a built-in image; a code with no family gets no
    // image.
    const FlashHandlers* handlers = FLASH_GetHandlersByCode(t.configCode);
    std::span<const uint8_t> image;
    if (handlers && handlers->GetRAMCode) {
        image = handlers->GetRAMCode(t);
    } else if (handlers) {
        image = FLASH_FindBuiltinRamCode(t.configCode);
    }
    // The text is added only when no earlier error explains the missing image.
    if (image.empty() && !t.report->hasError()) {
        t.report->error(TEXT_Printf("No matching RAMCode found (%u)", t.configCode));
    }
    return image;
}

uint32_t WordAt(const std::vector<uint8_t>& bytes, uint32_t offset, bool bigEndian)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 4);
    // memcpy gives host order; swapping for big-endian cores makes the printed word match the
    // target's view on a little-endian host.
    return bigEndian ? __builtin_bswap32(word) : word;
}

// Writes the image inside a 2048-byte pattern and reads it back; reports
// the first difference.
bool TestFirstBlock(FlashTarget& t, std::span<const uint8_t> image)
{
    // Four bytes more so that the second word behind the last one reads 0.
    std::vector<uint8_t> written(kTestBlock + 4), read(kTestBlock + 4);
    for (uint32_t i = 0; i < kTestBlock; ++i) {
        // Fills with i % 255, so the pattern has a period of 255 rather than 256.
        written[i] = static_cast<uint8_t>(i % 255);
    }
    // The image replaces the start of the pattern; the rest of the block stays pattern.
    std::ranges::copy(image, written.begin());
    if (t.api->WriteMem(t.ramAddr, kTestBlock, written.data()) < 0) {
        t.report->error(TEXT_Printf("RAM check failed @ address 0x%.8X.", t.ramAddr));
        return false;
    }
    // The read result is not checked here; any wrong byte shows up in the comparison below.
    t.api->ReadMem(t.ramAddr, kTestBlock, read.data());
    for (uint32_t k = 0; k < kTestBlock; k += 4) {
        if (std::memcmp(&written[k], &read[k], 4) == 0) {
            continue;
        }
        const bool bigEndian = ALGO_DecodeConfig(t.configCode).bigEndian;
        t.report->error(TEXT_Printf("RAM check failed @ address 0x%.8X.", t.ramAddr + k));
        t.report->error(
            TEXT_Printf("Write: 0x%.8X %.8X", WordAt(written, k, bigEndian), WordAt(written, k + 4, bigEndian)));
        t.report->error(TEXT_Printf("Read: 0x%.8X %.8X", WordAt(read, k, bigEndian), WordAt(read, k + 4, bigEndian)));
        // k counts the bytes before the first bad word.
        t.report->error(TEXT_Printf("(%u bytes of RAM have been checked successfully)", k));
        return false;
    }
    return true;
}

// Where a routine's end leaves the PC, from the image start, by core kind:
// the run accepts a stop at its base or 2 bytes before it. ARM7/ARM9 images
// leave the image for start - 2 and Cortex-M images stop on the breakpoint
// at the start; the HALT of a ColdFire image stops with the PC behind it, so
// that run's base is start + 2. (Its address trigger, armed from that base,
// then stops the fetch of the HALT at start = base - 2 first: also accepted.)
constexpr std::array<uint32_t, 3> kStopOffset = {0, 0, 2};

int RunEntry(FlashTarget& t, uint32_t entry, std::initializer_list<std::pair<int, uint32_t>> inputs, uint32_t timeoutMs,
             const char* activity)
{
    for (const auto& [reg, value] : inputs) {
        TARGET_WriteReg(t.configCode, reg, value);
    }
    const uint32_t kind = ALGO_DecodeConfig(t.configCode).coreFamily;
    // A core family beyond the table uses offset 0.
    const uint32_t stop = kind < kStopOffset.size() ? kStopOffset[kind] : 0;
    // The entry and buffer addresses are shifted by the same stop offset as the base, so they keep
    // their place in the image. Callers treat any non-zero result as a failed run.
    return TARGET_RunCode(t.configCode, t.ramAddr + stop, entry - stop, state.plan.offset - stop, timeoutMs, activity);
}

uint32_t Reg(const FlashTarget& t, int reg)
{
    return TARGET_ReadReg(t.configCode, reg);
}

// Loads the three parameter registers from `first` on with the kinds'
// values for address; kind 0 leaves its register alone.
void LoadParams(FlashTarget& t, const std::array<AlgoParam, 3>& kinds, int first, uint32_t address)
{
    // The registers are first, first + 1 and first + 2: programming uses 5 to 7 and erasing uses 1
    // to 3.
    for (int i = 0; i < 3; ++i) {
        const int kind = static_cast<int>(kinds[static_cast<size_t>(i)]);
        if (kind != 0) {
            TARGET_WriteReg(t.configCode, first + i, FLASH_ParamValue(t, kind, address));
        }
    }
}

// The chunks of fast programming, in order, each handed to visit until it
// returns false. Without the chunks-may-cross-sectors flag no chunk spans
// two sectors.
template <typename Visit>
void ForEachChunk(const FlashTarget& t, memarea& image, const FlashAlgo& algo, std::vector<uint8_t>& buffer,
                  Visit visit)
{
    const uint32_t first = MEMAREA_GetFirstAddr(image);
    const uint32_t last = MEMAREA_GetLastAddr(image);
    // The program unit as a bit count; e.g. a 4-byte unit gives 2.
    const int unitBits =
        std::countr_zero(ALGO_ProgramUnit(algo, static_cast<int>(ALGO_DecodeConfig(t.configCode).chips)));
    // Kept 64-bit so that start + length past 0xFFFFFFFF ends the loop instead of wrapping.
    uint64_t current = first;
    while (current <= last) {
        // Each chunk is capped at the buffer size of the plan.
        MemBlockRequest request{static_cast<uint32_t>(current), last, 3, 0xFF, state.plan.size, unitBits, unitBits};
        uint64_t sectorEnd = 0;
        if (!algo.chunksCrossSectors) {
            // The first sector in bank order that ends beyond current; when there is none, the
            // remaining data is left unvisited.
            const auto sector = std::ranges::find_if(
                t.sectors, [current](const BankSector& s) { return uint64_t{s.addr} + s.size > current; });
            if (sector == t.sectors.end()) {
                return;
            }
            sectorEnd = uint64_t{sector->addr} + sector->size;
            // The request is clamped to that sector; e.g. current 0x0FF0 before a sector at
            // 0x1000..0x1FFF gives start 0x1000 and end min(last, 0x1FFF).
            request.start = static_cast<uint32_t>(std::max<uint64_t>(current, sector->addr));
            request.end = static_cast<uint32_t>(std::min<uint64_t>(last, sectorEnd - 1));
        }
        uint32_t start = 0;
        const uint32_t length = MEMAREA_GetData(image, request, buffer, {}, start);
        // An empty request ends the walk in crossing mode; otherwise the walk moves on to the next
        // sector.
        if (length == 0) {
            if (algo.chunksCrossSectors) {
                return;
            }
            current = sectorEnd;
            continue;
        }
        if (!visit(start, std::span<const uint8_t>(buffer.data(), length))) {
            return;
        }
        // The next request starts right after the returned chunk, not after the request's end.
        current = uint64_t{start} + length;
    }
}

}  // namespace

bool RAMCODE_Prepare(FlashTarget& t)
{
    // Repeated calls return at once until RAMCODE_Release clears the flag.
    if (state.ready) {
        return true;
    }
    const std::span<const uint8_t> image = ChooseImage(t);
    if (image.empty()) {
        return false;
    }
    state.plan = RAMCODE_PlanBuffer(t.configCode, static_cast<uint32_t>(image.size()), t.ramSize);
    if (state.plan.size == 0) {
        t.report->error("Not enough target RAM available");
        return false;
    }
    // The handlers prepare the target before the image is written.
    if (FLASH_PrepareHandlers(t) != 0 || !TestFirstBlock(t, image)) {
        return false;
    }
    if (t.ramSize > kTestBlock) {
        // RAM beyond the first block is tested by the image's own RAM-check entry: register 1
        // holds the start and register 2 the length, and register 0 returns the bytes found good.
        if (RunEntry(t, RAMCODE_ENTRY_RAM_CHECK, {{1, t.ramAddr + kTestBlock}, {2, t.ramSize - kTestBlock}},
                     t.timeouts.blankCheck, "checking target RAM")
            != 0) {
            return false;
        }
        const uint32_t found = kTestBlock + Reg(t, 0);
        if (found != t.ramSize) {
            // Rounded down to whole KB; e.g. 64 KB of RAM with 30,000 good bytes gives found =
            // 32,048 and a size of 31,744, reported as 31 KB.
            const uint32_t size = found & ~1023u;
            // Any size other than the configured one, larger or smaller, replans the buffer.
            state.plan = RAMCODE_PlanBuffer(t.configCode, static_cast<uint32_t>(image.size()), size);
            if (state.plan.size == 0) {
                t.report->error("Not enough target RAM available");
                return false;
            }
            t.report->out(
                TEXT_Printf("RAM check found %u KB target RAM instead of %u KB", size / 1024, t.ramSize / 1024));
        }
    }
    t.report->out("RAM tested O.K.");
    state.ready = true;
    return true;
}

bool RAMCODE_IsPrepared()
{
    return state.ready;
}

BufferPlan RAMCODE_GetPlan()
{
    return state.plan;
}

void RAMCODE_Release()
{
    // Only the flag is cleared; the next use downloads and tests the image again.
    state.ready = false;
}

std::string RAMCODE_ResultText(uint32_t configCode, int result, uint32_t address)
{
    static constexpr const char* kTexts[] = {
        "success",         "block verification error", "item verification error", "timeout occurred",
        "program error",   "program 1 over 0",         "sector is locked",        "erase error",
        "no flash memory",
    };
    if (result >= 0) {
        // Non-negative results index the table, e.g. 6 gives "sector is locked"; numbers past its
        // end give "unspecified error".
        return result < static_cast<int>(std::size(kTexts)) ? kTexts[result] : "unspecified error";
    }
    const FlashHandlers* handlers = FLASH_GetHandlersByCode(configCode);
    const int n = -result;
    // A negative result is a family error number; its magnitude goes to the family's ErrorText,
    // and the text is prefixed with "Algo" and the algorithm label.
    const std::string text = handlers && handlers->ErrorText ? handlers->ErrorText(configCode, n, address)
                                                             : TEXT_Printf("Unspecified error #%d", n);
    return TEXT_Printf("Algo%u: %s", ALGO_Label(configCode), text.c_str());
}

int RAMCODE_ProgramChunk(FlashTarget& t, uint32_t address, std::span<const uint8_t> data)
{
    if (!ALGO_GetByCode(t.configCode) || !RAMCODE_Prepare(t)) {
        return -1;
    }
    // The data goes into the plan's buffer; callers keep it within plan.size bytes.
    if (t.api->WriteMem(t.ramAddr + state.plan.offset, static_cast<uint32_t>(data.size()), data.data()) < 0) {
        t.report->error(TEXT_Printf("Failed to download data to target RAM @ 0x%.8X", t.ramAddr + state.plan.offset));
        return -1;
    }
    return RAMCODE_ProgramBuffered(t, address, static_cast<uint32_t>(data.size()));
}

int RAMCODE_ProgramBuffered(FlashTarget& t, uint32_t address, uint32_t length)
{
    const std::optional<FlashAlgo> algo = ALGO_GetByCode(t.configCode);
    if (!algo || !RAMCODE_Prepare(t)) {
        return -1;
    }
    LoadParams(t, algo->programParams, 5, address);
    // The length is passed as length / 2, e.g. 4,096 bytes as 2,048; the algorithm's parameters
    // are loaded into registers 5 to 7 first.
    if (RunEntry(t, RAMCODE_ENTRY_PROGRAM, {{3, address}, {4, length / 2}}, t.timeouts.program, "programming") != 0) {
        return -1;
    }
    const int result = static_cast<int>(Reg(t, 0));
    if (result != 0) {
        // Register 0 holds the result and register 1 the failing address.
        const uint32_t failed = Reg(t, 1);
        t.report->error(TEXT_Printf("Programming failed @ address 0x%.8X (%s)", failed,
                                    RAMCODE_ResultText(t.configCode, result, failed).c_str()));
        return -1;
    }
    return 0;
}

int RAMCODE_Program(FlashTarget& t, memarea& image)
{
    const std::optional<FlashAlgo> algo = ALGO_GetByCode(t.configCode);
    if (!algo || !RAMCODE_Prepare(t)) {
        return -1;
    }
    std::vector<uint8_t> buffer(state.plan.size);
    uint32_t total = 0;
    // The first pass only totals the chunk sizes for the progress bar; the second walks the same
    // chunks and programs them.
    ForEachChunk(t, image, *algo, buffer, [&total](uint32_t, std::span<const uint8_t> chunk) {
        total += static_cast<uint32_t>(chunk.size());
        return true;
    });
    t.report->progressTotal(total);
    t.report->progressMessage("Programming in fast mode\n(With use of RAM)");
    int result = 0;
    ForEachChunk(t, image, *algo, buffer, [&](uint32_t start, std::span<const uint8_t> chunk) {
        if (t.report->cancelled()) {
            t.report->error(TEXT_Printf("Programming canceled @ addr 0x%.8X", start));
            result = -1;
            return false;
        }
        t.report->progressMessage(TEXT_Printf("Programming @ address 0x%.8X", start));
        if (RAMCODE_ProgramChunk(t, start, chunk) != 0) {
            result = -1;
            return false;
        }
        t.report->progressAdvance(static_cast<uint32_t>(chunk.size()));
        // The walk also stops on an error logged during the chunk, which the final check turns
        // into -1.
        return !t.report->hasError();
    });
    return result != 0 || t.report->hasError() ? -1 : 0;
}

namespace {

int RunErase(FlashTarget& t, bool chip, uint32_t address, const char* activity, const std::string& failure)
{
    const std::optional<FlashAlgo> algo = ALGO_GetByCode(t.configCode);
    if (!algo || !RAMCODE_Prepare(t)) {
        return -1;
    }
    LoadParams(t, algo->eraseParams, 1, address);
    // Register 0 selects chip or sector erase; the parameters go into registers 1 to 3. A chip
    // erase takes them for the bank base.
    if (RunEntry(t, RAMCODE_ENTRY_ERASE, {{0, chip ? RAMCODE_ERASE_CHIP : RAMCODE_ERASE_SECTOR}}, t.timeouts.erase,
                 activity)
        != 0) {
        return -1;
    }
    const int result = static_cast<int>(Reg(t, 0));
    if (result != 0) {
        t.report->error(failure + " (" + RAMCODE_ResultText(t.configCode, result, address) + ")");
        return -1;
    }
    return 0;
}

}  // namespace

int RAMCODE_EraseSector(FlashTarget& t, int sectorIndex)
{
    const uint32_t address = t.sectors.at(static_cast<size_t>(sectorIndex)).addr;
    return RunErase(t, false, address, "erasing sector",
                    TEXT_Printf("Failed to erase sector %d @ address 0x%.8X", sectorIndex, address));
}

int RAMCODE_EraseChip(FlashTarget& t)
{
    return RunErase(t, true, t.base, "erasing chip", "Failed to erase chip");
}

int RAMCODE_BlankCheck(FlashTarget& t, uint32_t start, uint32_t size, BlankCheckResult& result)
{
    // Returns 0 whether or not the range is blank; -1 means only that preparing or running the
    // entry failed.
    result = {};
    if (!RAMCODE_Prepare(t)) {
        return -1;
    }
    for (uint64_t piece = start; piece < uint64_t{start} + size; piece += kBlankCheckPiece) {
        const uint32_t length =
            static_cast<uint32_t>(std::min<uint64_t>(kBlankCheckPiece, uint64_t{start} + size - piece));
        // Items are words, rounded up; e.g. 10 bytes give 3 words.
        const uint32_t words = (length + 3) / 4;
        if (RunEntry(t, RAMCODE_ENTRY_BLANK_CHECK, {{1, static_cast<uint32_t>(piece)}, {2, words}},
                     t.timeouts.blankCheck, "blank checking")
            != 0) {
            return -1;
        }
        const uint32_t left = Reg(t, 2);
        // Register 2 returns the items not yet tested; more than were requested cannot be a real
        // position, so the result points at the start of the piece.
        if (left > words) {
            t.report->error(TEXT_Printf("NumItemsLeft is greater than number of tested items after blank check.\n"
                                        "Address range: 0x%X - 0x%X, Items: 0x%X > 0x%X !",
                                        static_cast<uint32_t>(piece), static_cast<uint32_t>(piece + length - 1), left,
                                        words));
            result.blank = false;
            result.addr = static_cast<uint32_t>(piece);
            return 0;
        }
        if (left != 0) {
            result.blank = false;
            // The first non-blank word; e.g. 0x8000 words with 0x7FFE left gives piece + 8, and
            // register 0 holds the value found there.
            result.addr = static_cast<uint32_t>(piece) + (words - left) * 4;
            result.value = Reg(t, 0);
            return 0;
        }
        t.report->progressAdvance(length);
    }
    return 0;
}

int RAMCODE_Crc(FlashTarget& t, uint32_t start, uint32_t size, uint32_t& crc)
{
    // crc is both the starting value passed in register 0 and the result read back from it;
    // registers 1 and 2 hold the start and size.
    if (!RAMCODE_Prepare(t)
        || RunEntry(t, RAMCODE_ENTRY_CRC, {{0, crc}, {1, start}, {2, size}, {3, kCrcPolynomial}}, t.timeouts.crc,
                    "calculating CRC")
               != 0) {
        return -1;
    }
    crc = Reg(t, 0);
    return 0;
}

void RAMCODE_Restore(FlashTarget& t)
{
    if (state.ready) {
        // The entry's result is ignored.
        RunEntry(t, RAMCODE_ENTRY_RESTORE, {}, kRestoreTimeoutMs, "restoring target");
    }
}

int RAMCODE_ReadDescription(FlashTarget& t, RamCodeDescription& description)
{
    description = {};
    if (!RAMCODE_Prepare(t)) {
        return -1;
    }
    t.report->out("Reading device description ...");
    if (RunEntry(t, RAMCODE_ENTRY_DESCRIBE, {}, kDescribeTimeoutMs, "reading device description") != 0) {
        return -1;
    }
    // Register 0 gives the region count; registers 1 and 2 give the header and region offsets
    // within the image in RAM.
    const uint32_t count = Reg(t, 0);
    const uint32_t header = t.ramAddr + Reg(t, 1);
    const uint32_t regions = t.ramAddr + Reg(t, 2);
    // A description of more regions than a bank has sectors is not one.
    if (count > FLASH_MAX_SECTORS) {
        t.report->error(TEXT_Printf("Invalid device description (%u block regions)", count));
        return -1;
    }
    // The count check above keeps this vector within FLASH_MAX_SECTORS records.
    std::vector<uint8_t> bytes(count * kRegionBytes);
    if (t.api->ReadMem(header, sizeof description.header, &description.header) < 0
        || (count != 0 && t.api->ReadMem(regions, static_cast<uint32_t>(bytes.size()), bytes.data()) < 0)) {
        t.report->error(TEXT_Printf("Failed to read device description @ address 0x%.8X", header));
        return -1;
    }
    // Region fields are little-endian whatever the core's byte order.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = bytes.data() + i * kRegionBytes;
        description.regions.push_back({BYTEORDER_Load32(record, false), BYTEORDER_Load32(record + 4, false),
                                       BYTEORDER_Load32(record + 8, false)});
    }
    return 0;
}
