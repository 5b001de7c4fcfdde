// The blank-check primitive: through the RAMCode's blank-check entry, or by
// reading the flash over the probe.
#include "operations/FlashOperations.h"

#include "QuietProgress.h"
#include "flash/RamCode.h"
#include "platform/Text.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t kReadPiece = 0x4000;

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
    for (uint64_t addr = first; addr <= last; addr += kReadPiece) {
        if (t.report->cancelled()) {
            break;
        }
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(kReadPiece, last - addr + 1));
        if (t.api->ReadMem(static_cast<uint32_t>(addr), n, piece.data()) < 0) {
            t.report->error(
                TEXT_Printf("Failed to read memory (0x%.2X bytes @ address 0x%.8X)", n, static_cast<uint32_t>(addr)));
            break;
        }
        const auto other = std::find_if(piece.begin(), piece.begin() + n, [](uint8_t b) { return b != 0xFF; });
        if (other != piece.begin() + n) {
            const auto offset = static_cast<uint32_t>(other - piece.begin());
            return {false, static_cast<uint32_t>(addr) + offset, *other, false};
        }
        t.report->progressAdvance(n);
    }
    return {};
}

}  // namespace

BlankCheckAnswer FLASHOP_BlankCheck(FlashTarget& t, uint32_t first, uint32_t last, bool progress)
{
    std::optional<QuietProgress> quiet;
    if (!progress) {
        quiet.emplace(t);
    }
    return t.useRAM ? ByRamCode(t, first, last) : ByProbe(t, first, last);
}
