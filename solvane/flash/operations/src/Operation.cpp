// The skeleton every flash operation follows: settings, connection, the
// worker under the progress window and its three outcomes, the sector
// worker and the probe's indicators.
#include "operations/OperationFramework.h"

#include "QuietProgress.h"
#include "datafile/MemArea.h"
#include "flash/RamCode.h"
#include "frame/Log.h"
#include "frame/Msg.h"
#include "frame/Progress.h"
#include "platform/Text.h"
#include "project/GlobalSettings.h"
#include "target/Target.h"

#include <algorithm>
#include <array>
#include <vector>

OperationSettings OPS_GetSettings()
{
    OperationSettings settings;
    // Any AutoMode other than 1 or 2, including values out of range, gives the affected sectors.
    const int mode = GetAutoMode();
    settings.autoMode = mode == 1   ? AutoEraseMode::SelectedSectors
                        : mode == 2 ? AutoEraseMode::Chip
                                    : AutoEraseMode::AffectedSectors;
    settings.autoUnlock = GetAutoUnlock() != 0;
    settings.autoBlankCheck = GetAutoBlankCheck() != 0;
    settings.skipBlankAreas = GetSkipBlankAreas() != 0;
    return settings;
}

namespace {

// One record of VENTRIXARM_INDICATORS_SetState: indicator, override, state,
// on time, off time.
using IndicatorRecord = std::array<uint16_t, 5>;

// count says how many of the two records are sent; only AutoStart uses both.
struct IndicatorUse {
    Indicator use;
    std::array<IndicatorRecord, 2> records;
    int count;
};

// The table has one entry for every Indicator, and its records are sent exactly as they stand.
constexpr IndicatorUse kIndicators[] = {
    {Indicator::EraseActivity, {{{0, 1, 0, 80, 80}}}, 1},
    {Indicator::ProgramActivity, {{{0, 1, 0, 300, 300}}}, 1},
    {Indicator::VerifyActivity, {{{0, 1, 0, 100, 100}}}, 1},
    {Indicator::ActivityOff, {{{0, 0, 0, 0, 0}}}, 1},
    {Indicator::AutoStart, {{{3, 1, 0, 0, 1}, {2, 1, 0, 1, 0}}}, 2},
    {Indicator::AutoSucceeded, {{{3, 1, 0, 1, 0}}}, 1},
    {Indicator::AutoEnd, {{{2, 1, 0, 0, 1}}}, 1},
    {Indicator::BusyOn, {{{2, 1, 1, 1, 0}}}, 1},
    {Indicator::BusyOff, {{{2, 1, 0, 0, 1}}}, 1},
    {Indicator::OkOn, {{{3, 1, 1, 1, 0}}}, 1},
    {Indicator::OkOff, {{{3, 1, 0, 0, 1}}}, 1},
};

}  // namespace

// Finds the entry by a linear search and sends its records in table order, one call with a count
// of 1 per record.
void OPS_SetIndicator(const FlashTarget& t, Indicator indicator)
{
    for (const IndicatorUse& entry : kIndicators) {
        if (entry.use != indicator) {
            continue;
        }
        for (int i = 0; i < entry.count; ++i) {
            const IndicatorRecord& r = entry.records[static_cast<size_t>(i)];
            const VENTRIXARM_INDICATOR_CTRL control{r[0], r[1], r[2], r[3], r[4]};
            t.api->INDICATORS_SetState(1, &control);
        }
    }
}

bool OPS_Connect(const OperationTexts& texts)
{
    // A nonzero result from TARGET_Connect counts as not connected.
    if (TARGET_Connect()) {
        LOG_Error(texts.notConnected);
        return false;
    }
    return true;
}

int OPS_Finish()
{
    // The result is taken before LOG_Finish closes the operation.
    const int result = LOG_HasError() ? -1 : 0;
    LOG_Finish();
    return result;
}

void OPS_LogOutcome(const OperationTexts& texts)
{
    if (LOG_HasError()) {
        LOG_Error(texts.failed);
    } else if (texts.successExtra.empty()) {
        LOG_Done(texts.success);
    } else {
        LOG_DoneWith(texts.success, texts.successExtra);
    }
}

// The outcome is logged while the window is still open, and the window closes last. A cancel takes
// precedence over any error the worker logged.
void OPS_RunWorker(OperationTexts& texts, ProgressTitle title, PercentAlign align, const std::function<void()>& work)
{
    // The cancel button is always shown; only the alignment of the percentage varies.
    const int flags =
        PROGRESS_CANCEL_BUTTON | (align == PercentAlign::Right ? PROGRESS_PERCENT_RIGHT : PROGRESS_PERCENT_CENTER);
    PROGRESS_Open(MSG_GetMainWindow(), title == ProgressTitle::Spaced ? " Solvane" : "Solvane", texts.caption, flags);
    PROGRESS_RunWorker(work);
    // A cancel is reported as such even though the worker logged where it
    // stopped as an error.
    if (PROGRESS_Cancelled()) {
        LOG_Error(texts.canceled);
    } else {
        OPS_LogOutcome(texts);
    }
    PROGRESS_Close();
}

// Without target RAM use, this is true and nothing is prepared.
bool OPS_PrepareRamCode(FlashTarget& t)
{
    return !t.useRAM || RAMCODE_Prepare(t);
}

// On the RAM path, the sector goes in pieces of up to the RAMCode plan's size. A piece longer than
// zerosInBuffer downloads the zeros; a shorter one programs from the buffer. For example, with a
// plan size of 0x1000 and a sector of 0x2800, the pieces are 0x1000 (downloaded), then 0x1000 and
// 0x800 (buffered), and later sectors never download again.
void OPS_ProgramZeros(FlashTarget& t, const BankSector& sector, uint32_t& zerosInBuffer)
{
    if (t.useRAM) {
        if (!RAMCODE_Prepare(t)) {
            return;
        }
        const std::vector<uint8_t> zeros(RAMCODE_GetPlan().size, 0x00);
        // The loop stops when the progress window no longer lets the work continue, or at the
        // first nonzero result.
        for (uint32_t done = 0; done < sector.size && PROGRESS_Continue();) {
            const auto piece = static_cast<uint32_t>(std::min<size_t>(sector.size - done, zeros.size()));
            const uint32_t at = sector.addr + done;
            const int result = piece > zerosInBuffer ? RAMCODE_ProgramChunk(t, at, {zeros.data(), piece})
                                                     : RAMCODE_ProgramBuffered(t, at, piece);
            if (result != 0) {
                return;
            }
            zerosInBuffer = std::max(zerosInBuffer, piece);
            done += piece;
        }
        return;
    }
    // Without RAM use, a memarea filled with zeros over the sector is programmed while a
    // QuietProgress is held.
    MemAreaPtr zeros = MEMAREA_Create();
    if (!zeros || MEMAREA_AddFilled(*zeros, sector.addr, sector.size, 0x00) != 0) {
        LOG_Error("Could not create memarea.");
        return;
    }
    QuietProgress quiet(t);
    FLASH_Program(t, *zeros);
}

void OPS_SectorWorker(FlashTarget& t, const SectorWork& work)
{
    if (work.prepareRamCode && !OPS_PrepareRamCode(t)) {
        return;
    }
    const SectorFlags& flags = *work.flags;
    // The progress range counts only the flagged sectors; i is the running count of flagged
    // sectors reached so far.
    const int n = OPS_CountFlagged(flags);
    PROGRESS_SetRange(0, n);
    if (work.activity) {
        OPS_SetIndicator(t, *work.activity);
    }
    int i = 0;
    for (size_t j = 0; j < flags.size(); ++j) {
        // The error and cancel checks come before the flag test, so a cancel is noticed even at an
        // unflagged sector, and its text names that 0-based index.
        if (LOG_HasError()) {
            break;
        }
        if (PROGRESS_Cancelled()) {
            LOG_Error(TEXT_Printf("%s %d", work.cancelText, static_cast<int>(j)));
            break;
        }
        if (flags[j] == 0) {
            continue;
        }
        ++i;
        // The detail shows the sector 1-based, while the step and the cancel text get the 0-based
        // j.
        PROGRESS_SetDetail(TEXT_Printf("Sector %d of %d selected (Sector %d, 0x%X)", i, n, static_cast<int>(j) + 1,
                                       t.sectors[j].addr));
        work.step(static_cast<int>(j));
        PROGRESS_SetPos(i);
    }
    // Reached also after a break, so the indicator is switched off after an error or a cancel.
    if (work.activity) {
        OPS_SetIndicator(t, Indicator::ActivityOff);
    }
}
