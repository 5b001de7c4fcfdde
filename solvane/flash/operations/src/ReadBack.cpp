// Reading the target's memory back into a new image: a range, the selected
// sectors or the whole chip. Blank areas are found by the RAMCode's blank
// check without reading them over the probe, and left out with
// SkipBlankAreas.
#include "operations/FlashOperations.h"
#include "operations/OperationFramework.h"

#include "datafile/MemArea.h"
#include "frame/Log.h"
#include "frame/Progress.h"
#include "platform/Text.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kReadBlock = 0x4000;
// Runs of 0xFF at least this long are blank areas.
constexpr uint32_t kBlankRun = 64;

// Reads [first, last] (widened to whole words) into image.
void ReadInto(FlashTarget& t, memarea& image, uint32_t first, uint32_t last, bool skipBlank)
{
    if (!OPS_PrepareRamCode(t)) {
        return;
    }
    uint64_t s = first & ~3u;
    const uint64_t e = last | 3u;
    bool checkBlank = true;
    std::vector<uint8_t> block(kReadBlock);
    while (s <= e && PROGRESS_Continue()) {
        if (t.useRAM && checkBlank) {
            const BlankCheckAnswer answer =
                FLASHOP_BlankCheck(t, static_cast<uint32_t>(s), static_cast<uint32_t>(e), true);
            if (LOG_HasError()) {
                return;
            }
            if (answer.blank) {
                if (!skipBlank) {
                    MEMAREA_AddFilled(image, static_cast<uint32_t>(s), static_cast<uint32_t>(e - s + 1), 0xFF);
                }
                return;
            }
            if (!skipBlank && answer.addr > s) {
                MEMAREA_AddFilled(image, static_cast<uint32_t>(s), static_cast<uint32_t>(answer.addr - s), 0xFF);
            }
            s = answer.addr;
            checkBlank = false;
        }
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(e - s + 1, kReadBlock));
        const auto at = static_cast<uint32_t>(s);
        if (t.api->ReadMem(at, n, block.data()) < 0) {
            LOG_Error(TEXT_Printf("Failed to read memory (0x%.2X bytes @ address 0x%.8X)", n, at));
            return;
        }
        const std::span<const uint8_t> data(block.data(), n);
        if (skipBlank) {
            checkBlank = !MEMAREA_AddNonBlank(image, at, data, kBlankRun);
        } else {
            MEMAREA_AddData(image, at, data);
            checkBlank = true;
        }
        t.report->progressAdvance(n);
        s += n;
    }
}

// The read-back skeleton: texts, connect, the listing, the worker over the
// ranges (with "Range %d/%d" lines when there may be several); the image,
// or none after an error or a cancel.
MemAreaPtr ReadBack(const std::string& start, const std::function<std::vector<AddrRange>()>& listRanges,
                    bool rangeLines)
{
    OperationTexts texts{start,
                         "Could not read target memory, not connected",
                         "Reading target memory ...",
                         "Failed to read back target memory",
                         "Read target memory canceled by user",
                         ""};
    LOG_BeginOp(texts.start);
    MemAreaPtr image = MEMAREA_Create();
    if (!image) {
        LOG_Error("Could not read target memory, out of memory");
    } else if (OPS_Connect(texts)) {
        const std::vector<AddrRange> ranges = listRanges();
        const bool skipBlank = OPS_GetSettings().skipBlankAreas;
        FlashTarget t = FLASH_TargetFromProject();
        OPS_RunWorker(texts, ProgressTitle::Spaced, PercentAlign::Center, [&] {
            t.report->progressTotal(OPS_RangesSize(ranges));
            for (size_t i = 0; i < ranges.size() && PROGRESS_Continue(); ++i) {
                const AddrRange& range = ranges[i];
                PROGRESS_SetDetail(rangeLines ? TEXT_Printf("Range %d/%d, 0x%X - 0x%X", static_cast<int>(i) + 1,
                                                            static_cast<int>(ranges.size()), range.first, range.last)
                                              : TEXT_Printf("Range 0x%X - 0x%X", range.first, range.last));
                ReadInto(t, *image, range.first, range.last, skipBlank);
            }
            const uint32_t count = MEMAREA_GetNumRanges(*image);
            texts.success =
                TEXT_Printf("Target memory read successfully. (%d bytes, %d range%s)",
                            static_cast<int>(MEMAREA_GetNumBytes(*image)), static_cast<int>(count), TEXT_Plural(count));
        });
    }
    if (OPS_Finish() != 0) {
        image.reset();
    }
    return image;
}

// The merged ranges of the selected sectors or of all, after their listing.
MemAreaPtr ReadBank(const char* start, bool selectedOnly)
{
    return ReadBack(
        start,
        [selectedOnly] {
            const FlashBank bank = BANK_Get();
            if (selectedOnly) {
                OPS_LogSelectedListing(bank);
            } else {
                OPS_LogWholeChipListing(bank);
            }
            return bank.ranges(selectedOnly);
        },
        true);
}

}  // namespace

MemAreaPtr FLASHOP_ReadRange(uint32_t first, uint32_t last)
{
    return ReadBack(
        TEXT_Printf("Reading target memory (0x%.8X - 0x%.8X) ...", first, last),
        [=] {
            return std::vector<AddrRange>{{first, last}};
        },
        false);
}

MemAreaPtr FLASHOP_ReadSelectedSectors()
{
    return ReadBank("Reading selected sectors ...", true);
}

MemAreaPtr FLASHOP_ReadChip()
{
    return ReadBank("Reading entire flash chip ...", false);
}
