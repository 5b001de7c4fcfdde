// The blank-check primitive (through the RAMCode's blank-check entry, or by
// reading the flash over the probe) and the blank check of the selected
// sectors.
#include "operations/FlashOperations.h"
#include "operations/OperationFramework.h"

#include "QuietProgress.h"
#include "flash/RamCode.h"
#include "frame/Log.h"
#include "frame/Progress.h"
#include "platform/Text.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Bytes read over the probe per request, and so also the step by which the probe check moves the
// progress window.
constexpr uint32_t kReadPiece = 0x4000;

// Starts from the default answer marked as coming from the RAMCode. Only a run that succeeds and
// reports the range not blank replaces it with the failing address and the value read there. The
// length is last - first + 1 because last is inclusive.
BlankCheckAnswer ByRamCode(FlashTarget& t, uint32_t first, uint32_t last)
{
    BlankCheckAnswer answer;
    answer.byRamCode = true;
    BlankCheckResult result;
    // A failed preparation or run has logged its error, which stops the operation.
    if (RAMCODE_BlankCheck(t, first, last - first + 1, result) == 0 && !result.blank) {
        answer = {false, result.addr, result.value, true};
    }
    return answer;
}

BlankCheckAnswer ByProbe(FlashTarget& t, uint32_t first, uint32_t last)
{
    std::vector<uint8_t> piece(kReadPiece);
    // The address is 64-bit so that stepping past a range that ends at 0xFFFFFFFF ends the loop
    // instead of wrapping. With first 0xFFFFC000, one piece covers the rest and addr then becomes
    // 0x100000000.
    for (uint64_t addr = first; addr <= last; addr += kReadPiece) {
        // A cancel or a failed read ends the scan with the default answer. A failed read is
        // reported through t.report first.
        if (t.report->cancelled()) {
            break;
        }
        // The last piece is cut to the range. For example, 0x0 - 0x5FFF is read as 0x4000 bytes
        // and then 0x2000 bytes.
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(kReadPiece, last - addr + 1));
        if (t.api->ReadMem(static_cast<uint32_t>(addr), n, piece.data()) < 0) {
            t.report->error(
                TEXT_Printf("Failed to read memory (0x%.2X bytes @ address 0x%.8X)", n, static_cast<uint32_t>(addr)));
            break;
        }
        const auto other = std::find_if(piece.begin(), piece.begin() + n, [](uint8_t b) { return b != 0xFF; });
        if (other != piece.begin() + n) {
            // The first byte other than 0xFF gives the answer; its address is the piece's start
            // plus its offset. byRamCode false makes the caller's message expect 0xFF.
            const auto offset = static_cast<uint32_t>(other - piece.begin());
            return {false, static_cast<uint32_t>(addr) + offset, *other, false};
        }
        // Progress moves only for pieces found blank, so a failing piece never counts.
        t.report->progressAdvance(n);
    }
    return {};
}

void CheckBlankWorker(FlashTarget& t, const FlashBank& bank)
{
    const std::vector<AddrRange> ranges = bank.ranges(true);
    std::string line = TEXT_Printf("Blank checking (%d of %d sectors selected, %d range(s)", bank.numSelected(),
                                   bank.count(), static_cast<int>(ranges.size()));
    for (const AddrRange& range : ranges) {
        line = TEXT_Printf("%s, 0x%X - 0x%X", line.c_str(), range.first, range.last);
    }
    LOG_Out(line + ") ...");
    if (!OPS_PrepareRamCode(t)) {
        return;
    }
    t.report->progressTotal(OPS_RangesSize(ranges));
    // The loop goes on only while the progress window allows it. The detail line counts ranges
    // from 1.
    for (size_t i = 0; i < ranges.size() && PROGRESS_Continue(); ++i) {
        PROGRESS_SetDetail(TEXT_Printf("Range %d/%d, 0x%X - 0x%X", static_cast<int>(i) + 1,
                                       static_cast<int>(ranges.size()), ranges[i].first, ranges[i].last));
        const BlankCheckAnswer answer = FLASHOP_BlankCheck(t, ranges[i].first, ranges[i].last, true);
        // When an error is already logged, such as a failed RAMCode run, no second blank-check
        // message follows. The expected value in the message depends on which path gave the
        // answer.
        if (!answer.blank && !LOG_HasError()) {
            LOG_Error(TEXT_Printf(answer.byRamCode
                                      ? "Blank check failed @ addr 0x%.8X (Read: 0x%X, Expected: 0xFFFFFFFF)"
                                      : "Blank check failed @ addr 0x%.8X (Read: 0x%X, Expected: 0xFF)",
                                  answer.addr, answer.value));
        }
    }
}

}  // namespace

// Runs the blank check of the selected sectors as one operation and returns -1 when any error was
// logged, else 0.
int FLASHOP_CheckBlank()
{
    OperationTexts texts{"Blank checking target ...",    "Could not check blank, not connected", "Blank checking ...",
                         "Failed to check blank target", "Blank check canceled by user",         "Target is blank"};
    LOG_BeginOp(texts.start);
    if (OPS_Connect(texts)) {
        const FlashBank bank = BANK_Get();
        FlashTarget t = FLASH_TargetFromProject();
        OPS_RunWorker(texts, ProgressTitle::Spaced, PercentAlign::Right, [&] { CheckBlankWorker(t, bank); });
    }
    return OPS_Finish();
}

// first and last are both inclusive. Without progress, a QuietProgress on t is held until the
// check returns; with progress, the probe path advances the window by the bytes it reads.
BlankCheckAnswer FLASHOP_BlankCheck(FlashTarget& t, uint32_t first, uint32_t last, bool progress)
{
    std::optional<QuietProgress> quiet;
    if (!progress) {
        quiet.emplace(t);
    }
    return t.useRAM ? ByRamCode(t, first, last) : ByProbe(t, first, last);
}
