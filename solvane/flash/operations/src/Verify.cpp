// Checking the flash against the data image: byte by byte over the probe,
// or by CRC over the affected sectors, the selected ones or the whole chip.
#include "operations/FlashOperations.h"
#include "operations/OperationFramework.h"

#include "datafile/Crc32.h"
#include "datafile/MemArea.h"
#include "flash/RamCode.h"
#include "frame/Log.h"
#include "frame/Progress.h"
#include "platform/Text.h"

#include <algorithm>
#include <vector>

namespace {

// Largest block read and compared in one probe access; the three compare buffers are sized to it.
constexpr uint32_t kVerifyBlock = 0x4000;
// Image gaps up to this many bytes are bridged, so nearby ranges are read in one block rather than
// several small ones.
constexpr uint32_t kVerifyGap = 1024;
// Largest piece one CRC step covers; the read buffers of the CRC path are sized to it.
constexpr uint32_t kCrcPiece = 0x20000;

// The next block of the image from cursor on: gaps up to 1 KB bridged,
// whole words. data and present may be empty.
uint32_t NextBlock(memarea& image, uint64_t cursor, uint32_t last, std::span<uint8_t> data, std::span<uint8_t> present,
                   uint32_t& start)
{
    // The cursor is 64-bit, so after a block that ends at 0xFFFFFFFF it goes past last and ends
    // the walk instead of wrapping to 0.
    if (cursor > last) {
        return 0;
    }
    // The block starts no earlier than cursor, ends no later than last, and bridges gaps of up to
    // kVerifyGap bytes. It is at most kVerifyBlock bytes long.
    const MemBlockRequest request{static_cast<uint32_t>(cursor), last, kVerifyGap, 0xFF, kVerifyBlock, 2, 2};
    return MEMAREA_GetData(image, request, data, present, start);
}

// Walks the image twice with the same block rules. The first pass passes empty spans and only adds
// up block lengths for the progress total. The second reads each block from the target and
// compares it. It stops at the first mismatch, a failed read or a cancel.
void VerifyWorker(FlashTarget& t, memarea& image)
{
    OPS_PrepareRamCode(t);
    // Widens the image to whole words, e.g. data at 0x1002-0x1005 is walked as 0x1000-0x1007.
    const uint32_t first = MEMAREA_GetFirstAddr(image) & ~3u;
    const uint32_t last = MEMAREA_GetLastAddr(image) | 3u;
    uint64_t total = 0;
    uint32_t start = 0;
    for (uint64_t cursor = first;;) {
        const uint32_t length = NextBlock(image, cursor, last, {}, {}, start);
        if (length == 0) {
            break;
        }
        total += length;
        cursor = uint64_t{start} + length;
    }
    // The progress total is 32-bit, so a larger sum is capped at UINT32_MAX.
    t.report->progressTotal(static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX)));
    OPS_SetIndicator(t, Indicator::VerifyActivity);
    std::vector<uint8_t> expected(kVerifyBlock), present(kVerifyBlock), read(kVerifyBlock);
    // PROGRESS_Continue is checked before every block, so a cancel ends the loop between blocks.
    for (uint64_t cursor = first; PROGRESS_Continue();) {
        PROGRESS_SetDetail(TEXT_Printf("Verifying @ address 0x%.8X", static_cast<uint32_t>(cursor)));
        const uint32_t length = NextBlock(image, cursor, last, expected, present, start);
        if (length == 0) {
            break;
        }
        if (t.api->ReadMem(start, length, read.data()) < 0) {
            LOG_Error(TEXT_Printf("Failed to read memory (0x%.2X bytes @ address 0x%.8X)", length, start));
            break;
        }
        bool same = true;
        for (uint32_t i = 0; i < length && same; ++i) {
            // Bytes whose present flag is zero, such as bridged gap bytes, are skipped, so only
            // bytes the image holds can fail.
            if (present[i] != 0 && read[i] != expected[i]) {
                LOG_Error(TEXT_Printf("Verification failed @ address 0x%.8X (Read: 0x%.2X, Expected: 0x%.2X)",
                                      start + i, read[i], expected[i]));
                same = false;
            }
        }
        if (!same) {
            break;
        }
        // The next cursor follows the block's actual start, which can lie past the cursor when the
        // image has a gap there.
        cursor = uint64_t{start} + length;
        t.report->progressAdvance(length);
    }
    OPS_SetIndicator(t, Indicator::ActivityOff);
}

// CRC of a flash piece as the target holds it: through the RAMCode, or read
// over the probe and computed here when no target RAM may be used.
int TargetCrc(FlashTarget& t, uint32_t start, uint32_t length, uint32_t& crc, std::vector<uint8_t>& buffer)
{
    // Both paths add to the crc passed in, so pieces chain into one CRC. The read path needs a
    // buffer of at least length bytes, which kCrcPiece-sized buffers give.
    if (t.useRAM) {
        return RAMCODE_Crc(t, start, length, crc);
    }
    if (t.api->ReadMem(start, length, buffer.data()) < 0) {
        LOG_Error(TEXT_Printf("Failed to read memory (0x%.2X bytes @ address 0x%.8X)", length, start));
        return -1;
    }
    crc = CRC32_Update(std::span(buffer.data(), length), crc);
    return 0;
}

// Calls visit(start, length) for the pieces of at most kCrcPiece bytes of
// the ranges until it returns false.
template <typename Visit>
void ForEachPiece(std::span<const AddrRange> ranges, Visit visit)
{
    for (const AddrRange& range : ranges) {
        // at is 64-bit, so stepping past a range that ends at 0xFFFFFFFF ends the loop instead of
        // wrapping. For example, range 0x0-0x2FFFF gives pieces 0x0 (0x20000 bytes) and 0x20000
        // (0x10000 bytes).
        for (uint64_t at = range.first; at <= range.last; at += kCrcPiece) {
            const auto length = static_cast<uint32_t>(std::min<uint64_t>(kCrcPiece, uint64_t{range.last} - at + 1));
            if (!visit(static_cast<uint32_t>(at), length)) {
                return;
            }
        }
    }
}

// Works out the expected CRC from the image over the same ranges and in the same piece order as
// the target walk, both starting from 0, so the two match only if the flash holds the image's
// bytes. It returns at once if the RAMCode cannot be prepared.
void CrcWorker(FlashTarget& t, memarea& image, const std::vector<AddrRange>& ranges, OperationTexts& texts,
               const char* success)
{
    std::vector<uint8_t> buffer(kCrcPiece);
    if (!OPS_PrepareRamCode(t)) {
        return;
    }
    OPS_SetIndicator(t, Indicator::VerifyActivity);
    const uint32_t expected = FLASHOP_ImageCrc(image, ranges);
    t.report->progressTotal(OPS_RangesSize(ranges));
    uint32_t crc = 0;
    ForEachPiece(ranges, [&](uint32_t start, uint32_t length) {
        if (!PROGRESS_Continue()) {
            return false;
        }
        PROGRESS_SetDetail(TEXT_Printf("Calculating CRC of range 0x%.8X - 0x%.8X", start, start + (length - 1)));
        if (TargetCrc(t, start, length, crc, buffer) != 0) {
            return false;
        }
        t.report->progressAdvance(length);
        return true;
    });
    // A check that did not run to its end has nothing to compare.
    if (PROGRESS_Continue() && crc != expected) {
        LOG_Error(
            TEXT_Printf("Incorrect CRC of target program detected (CRC: 0x%.8X, Expected: 0x%.8X)", crc, expected));
    }
    // The success text carries the expected CRC; texts is the caller's object, so OPS_Finish sees
    // this text.
    texts.success = TEXT_Printf("%s (CRC = 0x%.8X)", success, expected);
    OPS_SetIndicator(t, Indicator::ActivityOff);
}

}  // namespace

// Each piece starts as all 0xFF, and the image's bytes are copied in at their offsets, so
// addresses the image lacks count as 0xFF.
uint32_t FLASHOP_ImageCrc(memarea& image, std::span<const AddrRange> ranges)
{
    std::vector<uint8_t> piece(kCrcPiece);
    std::vector<uint8_t> block(kCrcPiece);
    uint32_t crc = 0;
    ForEachPiece(ranges, [&](uint32_t start, uint32_t length) {
        std::fill_n(piece.begin(), length, uint8_t{0xFF});
        // Every gap bridged: one block holds all of the image's bytes in the piece.
        const MemBlockRequest request{start, start + (length - 1), 0xFFFFFFFF, 0xFF, length, 0, 0};
        uint32_t begin = 0;
        const uint32_t got = MEMAREA_GetData(image, request, block, {}, begin);
        // begin is where the returned block starts. For example, data at 0x20100-0x201FF in the
        // piece at 0x20000 gives begin 0x20100 and got 0x100, which is copied to offset 0x100.
        std::copy_n(block.begin(), got, piece.begin() + (begin - start));
        crc = CRC32_Update(std::span(piece.data(), length), crc);
        return true;
    });
    return crc;
}

// Compares every loaded byte over the probe, with no RAMCode CRC.
int FLASHOP_Verify(memarea& image)
{
    OperationTexts texts{TEXT_Printf("Verifying target (%s) ...", OPS_ImageSummary(image).c_str()),
                         "Could not verify target, not connected",
                         "Verifying target ...",
                         "Failed to verify target",
                         "Verify canceled by user",
                         "All loaded bytes verified OK!"};
    LOG_BeginOp(texts.start);
    if (OPS_Connect(texts)) {
        FlashTarget t = FLASH_TargetFromProject();
        OPS_RunWorker(texts, ProgressTitle::Flash, PercentAlign::Center, [&] { VerifyWorker(t, image); });
    }
    return OPS_Finish();
}

int FLASHOP_VerifyCrc(memarea& image, CrcScope scope)
{
    struct ScopeTexts {
        const char* start;
        const char* success;  // followed by " (CRC = 0x%.8X)"
    };
    // Indexed by the numeric value of CrcScope, so the rows must stay in the enum's order:
    // affected, selected, chip.
    static constexpr ScopeTexts kScopes[] = {
        {"Verifying CRC of affected sectors ...", "CRC of affected sectors verified successfully"},
        {"Verifying CRC of selected sectors ...", "CRC of selected sectors verified successfully"},
        {"Verifying CRC of entire chip ...", "CRC of entire chip verified successfully"},
    };
    const ScopeTexts& scopeTexts = kScopes[static_cast<int>(scope)];
    // The success text starts empty; CrcWorker fills it in with the CRC.
    OperationTexts texts{scopeTexts.start,       "Could not calculate CRC, not connected", "Calculating CRC ...",
                         "Failed to verify CRC", "CRC calculation canceled by user",       ""};
    LOG_BeginOp(texts.start);
    if (OPS_Connect(texts)) {
        const FlashBank bank = BANK_Get();
        SectorFlags flags;
        switch (scope) {
        case CrcScope::AffectedSectors:
            flags = OPS_FlagAffected(bank, image);
            OPS_LogAffectedListing(bank, flags, AffectedPurpose::Crc);
            break;
        case CrcScope::SelectedSectors:
            flags = OPS_FlagSelected(bank);
            OPS_LogSelectedListing(bank);
            break;
        case CrcScope::Chip:
            flags = OPS_FlagAll(bank);
            OPS_LogWholeChipListing(bank);
            break;
        }
        // Flags are merged into address ranges, and both the image CRC and the target CRC run over
        // exactly these ranges.
        const std::vector<AddrRange> ranges = OPS_FlaggedRanges(bank, flags);
        FlashTarget t = FLASH_TargetFromProject();
        OPS_RunWorker(texts, ProgressTitle::Flash, PercentAlign::Center,
                      [&] { CrcWorker(t, image, ranges, texts, scopeTexts.success); });
    }
    return OPS_Finish();
}
