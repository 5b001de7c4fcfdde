// What every flash operation of the flash programmer shares: the operation
// settings, the sector flags and their listings, the sector worker, the
// probe's indicators, the worker under the progress window with its three
// outcomes, and the preliminaries of programming (fit check, blank check
// before programming, automatic unlock and erase).
//
// An operation runs inside the log's operation bracket (frame/Log.h): an
// error logged anywhere, also in a nested operation, stops every later step
// up to the outermost operation, which reports them all.
#pragma once

#include "flash/Dispatch.h"
#include "flash/FlashTarget.h"
#include "project/FlashBank.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct memarea;

// The settings of section OPERATION, read from the settings file at each call.
struct OperationSettings {
    AutoEraseMode autoMode = AutoEraseMode::AffectedSectors;  // AutoMode 0, 1, 2
    bool autoUnlock = true;
    bool autoBlankCheck = true;
    bool skipBlankAreas = false;  // read back leaves blank areas out
};
OperationSettings OPS_GetSettings();

// The texts of one operation; the outcome lines and the progress window's caption.
struct OperationTexts {
    std::string start;
    std::string notConnected;
    std::string caption;
    std::string failed;
    std::string canceled;
    std::string success;
    std::string successExtra = {};  // follows the completion message on a new line
};

// "%d bytes, %d range%s" of the data image: "Programming target (...) ...".
std::string OPS_ImageSummary(memarea& image);

// ---- Sectors ----

// One byte per sector of the bank, 1 when the operation touches the sector.
using SectorFlags = std::vector<uint8_t>;
SectorFlags OPS_FlagSelected(const FlashBank& bank);
SectorFlags OPS_FlagAll(const FlashBank& bank);
SectorFlags OPS_FlagAffected(const FlashBank& bank, memarea& image);
int OPS_CountFlagged(const SectorFlags& flags);
// The number of bytes in the ranges, at most UINT32_MAX: a progress total.
uint32_t OPS_RangesSize(std::span<const AddrRange> ranges);
// The flagged sectors as merged address ranges.
std::vector<AddrRange> OPS_FlaggedRanges(const FlashBank& bank, const SectorFlags& flags);

// "%d of %d sectors selected, %d range%s, 0x%X - 0x%X, ..."
void OPS_LogSelectedListing(const FlashBank& bank);
// "%d sector%s, %d range%s, 0x%X - 0x%X, ..."
void OPS_LogWholeChipListing(const FlashBank& bank);
// The affected listing: the head line with the purpose ("to erase", "to
// unlock" or none), then one line per run of flagged sectors.
enum class AffectedPurpose { Erase, Unlock, Crc };
void OPS_LogAffectedListing(const FlashBank& bank, const SectorFlags& flags, AffectedPurpose purpose);

// ---- Indicators of the probe ----

enum class Indicator {
    EraseActivity,
    ProgramActivity,
    VerifyActivity,
    ActivityOff,
    AutoStart,
    AutoSucceeded,
    AutoEnd,
    BusyOn,
    BusyOff,
    OkOn,
    OkOff,
};
void OPS_SetIndicator(const FlashTarget& t, Indicator indicator);

// ---- Running an operation ----

// Connects when needed; on failure logs the not-connected text. True when connected.
bool OPS_Connect(const OperationTexts& texts);
// Closes the operation (LOG_Finish); -1 when an error was logged, else 0.
int OPS_Finish();

enum class ProgressTitle { Flash, Spaced };  // "Solvane", " Solvane"
enum class PercentAlign { Center, Right };
// Steps 7 to 9 of every operation: work runs on a worker thread under the
// progress window with texts.caption; then exactly one outcome: the failed
// text after an error, the canceled text (as an error) after Cancel, else
// LOG_Done with texts.success, which the work may have completed.
void OPS_RunWorker(OperationTexts& texts, ProgressTitle title, PercentAlign align, const std::function<void()>& work);
// Step 8 without a worker: the failed text after an error, else LOG_Done.
void OPS_LogOutcome(const OperationTexts& texts);

// The loop over the flagged sectors in index order with the progress line
// "Sector %d of %d selected (Sector %d, 0x%X)". Before each sector it stops
// at a logged error and, after Cancel, logs cancelText with the 0-based
// sector index as an error.
struct SectorWork {
    const SectorFlags* flags = nullptr;
    bool prepareRamCode = false;  // with target RAM use, prepare first
    std::optional<Indicator> activity;
    const char* cancelText = "";  // "... canceled on sector %d"
    std::function<void(int sector)> step;
};
void OPS_SectorWorker(FlashTarget& t, const SectorWork& work);

// With target RAM use, prepares the RAMCode; true when ready or not used.
bool OPS_PrepareRamCode(FlashTarget& t);

// Programs zeros over the sector (RAMCode or word by word) without moving
// the progress window; "Could not create memarea." when no image is made.
// zerosInBuffer: how many zero bytes the RAMCode's data buffer holds (0 at
// the start of a worker); a piece downloads its zeros only when it is longer.
void OPS_ProgramZeros(FlashTarget& t, const BankSector& sector, uint32_t& zerosInBuffer);

// ---- Preliminaries of programming ----

// The image against the selected sectors; offers a relocation that makes it
// fit. False after an error was logged.
bool OPS_FitCheck(memarea& image);
// Whether the affected area is to be erased before programming; asks when
// it is not blank. Cancel logs "Programming canceled by user".
bool OPS_BlankCheckBeforeProgram(memarea& image);
// The automatic unlock of the device's soft locks as a nested operation.
enum class UnlockTrigger { EraseSectors, EraseChip, Program };
void OPS_AutoUnlock(UnlockTrigger trigger, bool willErase, memarea* image);
// The automatic erase before programming as a nested operation.
void OPS_AutoErase(memarea& image);
