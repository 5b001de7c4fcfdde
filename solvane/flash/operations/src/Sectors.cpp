// The sector flag array of an operation and the listings it logs.
#include "operations/OperationFramework.h"

#include "datafile/MemArea.h"
#include "frame/Log.h"
#include "platform/Text.h"

#include <algorithm>

namespace {

// Turns each range of the image into an inclusive first/last pair and skips ranges whose lookup
// fails or whose size is 0. The end is summed in 64 bits, so start 0xFFFFF000 with size 0x1000
// gives last 0xFFFFFFFF without wrapping; start 0x1000 with size 0x200 gives 0x1000 - 0x11FF.
std::vector<AddrRange> ImageRanges(memarea& image)
{
    std::vector<AddrRange> ranges;
    const uint32_t count = MEMAREA_GetNumRanges(image);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t start = 0;
        uint32_t size = 0;
        if (MEMAREA_GetRange(image, i, start, size) && size != 0) {
            ranges.push_back({start, static_cast<uint32_t>(uint64_t{start} + size - 1)});
        }
    }
    return ranges;
}

// Gives sector i's inclusive range, summed in 64 bits like ImageRanges so that a sector ending at
// the top of the address space keeps its last address.
AddrRange SectorRange(const FlashBank& bank, int i)
{
    return {bank.sectorAddr(i), static_cast<uint32_t>(uint64_t{bank.sectorAddr(i)} + bank.sectorSize(i) - 1)};
}

// "<head>, 0x%X - 0x%X, ..." with every range.
void LogWithRanges(std::string line, const std::vector<AddrRange>& ranges)
{
    // Each pass re-formats the whole line with one more range appended. With no ranges, only the
    // head is logged.
    for (const AddrRange& range : ranges) {
        line = TEXT_Printf("%s, 0x%X - 0x%X", line.c_str(), range.first, range.last);
    }
    LOG_Out(line);
}

}  // namespace

std::string OPS_ImageSummary(memarea& image)
{
    const uint32_t ranges = MEMAREA_GetNumRanges(image);
    return TEXT_Printf("%d bytes, %d range%s", static_cast<int>(MEMAREA_GetNumBytes(image)), static_cast<int>(ranges),
                       TEXT_Plural(ranges));
}

// Builds one flag byte per sector, 1 where the bank reports it selected and 0 elsewhere. The
// length is always bank.count().
SectorFlags OPS_FlagSelected(const FlashBank& bank)
{
    SectorFlags flags(static_cast<size_t>(bank.count()));
    for (int i = 0; i < bank.count(); ++i) {
        flags[static_cast<size_t>(i)] = bank.isSelected(i) ? 1 : 0;
    }
    return flags;
}

SectorFlags OPS_FlagAll(const FlashBank& bank)
{
    return SectorFlags(static_cast<size_t>(bank.count()), 1);
}

// Flags the sectors that bank.isAffected reports for the image's non-empty ranges, so a sector
// counts when the image holds data for it.
SectorFlags OPS_FlagAffected(const FlashBank& bank, memarea& image)
{
    const std::vector<AddrRange> ranges = ImageRanges(image);
    SectorFlags flags(static_cast<size_t>(bank.count()));
    for (int i = 0; i < bank.count(); ++i) {
        flags[static_cast<size_t>(i)] = bank.isAffected(i, ranges) ? 1 : 0;
    }
    return flags;
}

int OPS_CountFlagged(const SectorFlags& flags)
{
    // Counts only entries equal to 1.
    return static_cast<int>(std::ranges::count(flags, uint8_t{1}));
}

uint32_t OPS_RangesSize(std::span<const AddrRange> ranges)
{
    // Sums inclusive lengths in 64 bits and clamps the total to UINT32_MAX. A single range 0 -
    // 0xFFFFFFFF is 2^32 bytes and returns 0xFFFFFFFF.
    uint64_t total = 0;
    for (const AddrRange& range : ranges) {
        total += uint64_t{range.last} - range.first + 1;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

// Walks sectors in index order and reads flags at every index, so flags needs at least
// bank.count() entries. A flagged sector that starts right after the previous range's last address
// extends that range. For example, sectors 0x0 - 0xFFF and 0x1000 - 0x1FFF become 0x0 - 0x1FFF,
// while a gap or an unflagged sector in between starts a new range.
std::vector<AddrRange> OPS_FlaggedRanges(const FlashBank& bank, const SectorFlags& flags)
{
    std::vector<AddrRange> ranges;
    for (int i = 0; i < bank.count(); ++i) {
        if (flags[static_cast<size_t>(i)] == 0) {
            continue;
        }
        const AddrRange sector = SectorRange(bank, i);
        if (!ranges.empty() && uint64_t{ranges.back().last} + 1 == sector.first) {
            ranges.back().last = sector.last;
        } else {
            ranges.push_back(sector);
        }
    }
    return ranges;
}

void OPS_LogSelectedListing(const FlashBank& bank)
{
    const std::vector<AddrRange> ranges = bank.ranges(true);
    LogWithRanges(TEXT_Printf("%d of %d sectors selected, %d range%s", bank.numSelected(), bank.count(),
                              static_cast<int>(ranges.size()), TEXT_Plural(ranges.size())),
                  ranges);
}

void OPS_LogWholeChipListing(const FlashBank& bank)
{
    const std::vector<AddrRange> ranges = bank.ranges(false);
    LogWithRanges(TEXT_Printf("%d sector%s, %d range%s", bank.count(), TEXT_Plural(static_cast<uint64_t>(bank.count())),
                              static_cast<int>(ranges.size()), TEXT_Plural(ranges.size())),
                  ranges);
}

void OPS_LogAffectedListing(const FlashBank& bank, const SectorFlags& flags, AffectedPurpose purpose)
{
    struct Run {
        int first;
        int last;
    };
    std::vector<Run> runs;
    // Groups flagged sectors into runs of consecutive indices, not addresses. For example, flags
    // 1,1,0,1 give runs 0-1 and 3-3, so the head line counts 3 of 4 sectors and 2 ranges.
    for (int i = 0; i < bank.count(); ++i) {
        if (flags[static_cast<size_t>(i)] == 0) {
            continue;
        }
        if (!runs.empty() && runs.back().last + 1 == i) {
            runs.back().last = i;
        } else {
            runs.push_back({i, i});
        }
    }
    const char* what = purpose == AffectedPurpose::Erase    ? " to erase"
                       : purpose == AffectedPurpose::Unlock ? " to unlock"
                                                            : "";
    LOG_Out(TEXT_Printf("%d of %d sectors affected%s, %d range%s", OPS_CountFlagged(flags), bank.count(), what,
                        static_cast<int>(runs.size()), TEXT_Plural(runs.size())));
    for (const Run& run : runs) {
        const uint32_t first = bank.sectorAddr(run.first);
        // The run's address span goes from its first sector's start to its last sector's end.
        const uint32_t last = SectorRange(bank, run.last).last;
        if (run.first == run.last) {
            LOG_Out(TEXT_Printf("Affected sector %d (0x%X - 0x%X)", run.first, first, last));
        } else {
            LOG_Out(TEXT_Printf("Affected sectors %d to %d (0x%X - 0x%X)", run.first, run.last, first, last));
        }
    }
}
