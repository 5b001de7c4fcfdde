// Generating test data for the selected sectors: counter words in the
// target's byte order, with a small ARM program at the start.
#include "operations/FlashOperations.h"
#include "operations/OperationFramework.h"

#include "frame/Log.h"
#include "frame/Progress.h"
#include "platform/Text.h"
#include "project/Project.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Generation fills and adds the image in pieces of this many bytes.
constexpr uint32_t kPiece = 0x10000;

// An exception vector table whose reset entry branches to a loop that
// counts R6 and R7.
constexpr std::array<uint32_t, 12> kArmProgram = {
    0xEA000006, 0xEAFFFFFE, 0xEAFFFFFE, 0xEAFFFFFE, 0xEAFFFFFE, 0x94000006,
    0xEAFFFFFE, 0xEAFFFFFE, 0xE3A06000, 0xE2877001, 0xE2866001, 0xEAFFFFFD,
};

// Writes the first `bytes` bytes of the word in the chosen order. For value 0x01020304, big-endian
// gives 01 02 03 04 and little-endian gives 04 03 02 01. With bytes = 2 only 01 02 or 04 03 are
// written, which is how a tail shorter than a word is cut.
void PutWord(uint8_t* at, uint32_t value, bool bigEndian, size_t bytes = 4)
{
    for (size_t i = 0; i < bytes; ++i) {
        const unsigned shift = bigEndian ? 8 * (3 - i) : 8 * i;
        at[i] = static_cast<uint8_t>(value >> shift);
    }
}

void GenerateWorker(memarea& image, const std::vector<AddrRange>& ranges, uint32_t maxSize, bool bigEndian)
{
    // The progress total is the selected size capped at maxSize, so the bar matches the bytes
    // actually generated.
    const uint32_t total = std::min(maxSize, OPS_RangesSize(ranges));
    PROGRESS_SetRange(0, static_cast<int>(std::min<uint32_t>(total, INT32_MAX)));
    std::vector<uint8_t> piece(kPiece);
    uint32_t done = 0;
    uint32_t counter = 0;
    for (size_t i = 0; i < ranges.size() && PROGRESS_Continue(); ++i) {
        const uint64_t rangeLength = uint64_t{ranges[i].last} - ranges[i].first + 1;
        // Each range is cut to the budget still left. A length of 0 means maxSize is used up, and
        // the ranges after it stay empty.
        const auto length = static_cast<uint32_t>(std::min<uint64_t>(rangeLength, maxSize - done));
        if (length == 0) {
            break;
        }
        PROGRESS_SetDetail(TEXT_Printf("Range %d/%d, 0x%X - 0x%X", static_cast<int>(i) + 1,
                                       static_cast<int>(ranges.size()), ranges[i].first,
                                       ranges[i].first + (length - 1)));
        for (uint32_t at = 0; at < length && PROGRESS_Continue(); at += kPiece) {
            const uint32_t n = std::min(kPiece, length - at);
            // The counter grows once per 4-byte step and carries on across pieces and ranges, so
            // the words keep counting through the whole image. A piece of 6 bytes gets one full
            // word and then two bytes of the next.
            for (uint32_t b = 0; b < n; b += 4) {
                PutWord(&piece[b], counter++, bigEndian, std::min<uint32_t>(4, n - b));
            }
            MEMAREA_AddData(image, ranges[i].first + at, std::span(piece.data(), n));
            done += n;
            PROGRESS_SetPos(static_cast<int>(std::min<uint32_t>(done, INT32_MAX)));
        }
    }
    uint32_t start = 0;
    uint32_t size = 0;
    // The program overwrites the start of the image's range 0 only when that range holds all 48
    // bytes of it; a smaller image keeps only counters.
    if (!ranges.empty() && MEMAREA_GetRange(image, 0, start, size) && size >= 4 * kArmProgram.size()) {
        std::array<uint8_t, 4 * kArmProgram.size()> program{};
        for (size_t w = 0; w < kArmProgram.size(); ++w) {
            PutWord(&program[4 * w], kArmProgram[w], bigEndian);
        }
        MEMAREA_WriteBytes(image, start, program);
    }
}

}  // namespace

MemAreaPtr FLASHOP_GenerateTestData(uint32_t maxSize)
{
    OperationTexts texts{
        "Generating test data ...",     "Could not generate test data, not connected", "Generating test data ...",
        "Failed to generate test data", "Generation of test data canceled by user",    ""};
    LOG_BeginOp(texts.start);
    MemAreaPtr image;
    // A connect is needed only when the project's DeviceIndex is 0. Otherwise the bank is used
    // without connecting.
    if (PROJECT_GetFlash().DeviceIndex != 0 || OPS_Connect(texts)) {
        image = MEMAREA_Create();
        if (!image) {
            LOG_Error("Could not generate test data, out of memory");
        } else {
            const FlashBank bank = BANK_Get();
            OPS_LogSelectedListing(bank);
            const std::vector<AddrRange> ranges = bank.ranges(true);
            // EndianMode 1 selects big-endian words; any other value gives little-endian.
            const bool bigEndian = PROJECT_GetCPU().EndianMode == 1;
            OPS_RunWorker(texts, ProgressTitle::Spaced, PercentAlign::Center, [&] {
                GenerateWorker(*image, ranges, maxSize, bigEndian);
                // The success text is set after generation so it reports the image's final byte
                // and range counts.
                texts.success = "Test data generated successfully. (" + OPS_ImageSummary(*image) + ")";
            });
        }
    }
    // Any nonzero result, from an error or a cancel, drops the image, so the caller receives null.
    if (OPS_Finish() != 0) {
        image.reset();
    }
    return image;
}
