// The flash operations of the flash programmer on the open project's bank:
// erase, program, program and verify, the automatic sequence, verify, the
// CRC checks and the soft unlocks. Each is one logged operation (nested
// when called inside another one); the result is 0, or -1 when an error was
// logged or the operation was canceled.
//
// They run on the user-interface thread; their loops run on a worker thread
// under the progress window. Questions go through the UI host (under the
// command line they take their default answers).
#pragma once

#include "datafile/MemArea.h"
#include "flash/FlashTarget.h"
#include "project/FlashBank.h"

#include <cstdint>
#include <span>

// The blank-check primitive over [first, last]: through the RAMCode with
// target RAM use (a failed preparation answers blank: it logged its error),
// else by reading the flash over the probe. With progress, the report's
// progress advances by the bytes examined. A cancel answers blank.
struct BlankCheckAnswer {
    bool blank = true;
    uint32_t addr = 0;   // the first address that is not blank
    uint32_t value = 0;  // what it holds: a word (RAMCode) or a byte (probe)
    bool byRamCode = false;
};
BlankCheckAnswer FLASHOP_BlankCheck(FlashTarget& t, uint32_t first, uint32_t last, bool progress);

// Blank check of the selected sectors: "Target is blank", or the first
// address that is not.
int FLASHOP_CheckBlank();

// Reads the target's memory into a new image: a range, the selected sectors
// or the whole chip. None after an error or a cancel (the image is dropped).
MemAreaPtr FLASHOP_ReadRange(uint32_t first, uint32_t last);
MemAreaPtr FLASHOP_ReadSelectedSectors();
MemAreaPtr FLASHOP_ReadChip();

// Test data for the selected sectors, at most maxSize bytes: counter words
// in the target's byte order, a small ARM program in the first 48 bytes.
// None after an error or a cancel.
MemAreaPtr FLASHOP_GenerateTestData(uint32_t maxSize);

// Secures the chip; unsecures it over the probe alone (a secured chip does
// not pass the connect), leaving it disconnected.
int FLASHOP_SecureChip();
int FLASHOP_UnsecureChip();
// Leaves the target running the application in its flash, disconnected.
int FLASHOP_StartApplication();

// Writes and reads [address, address + size) readings times and logs the
// speeds in kB/sec.
int FLASHOP_SpeedTest(uint32_t address, uint32_t size, int readings);

// Programs every byte of the selected sectors to 0.
int FLASHOP_FillZero();

// Soft or hard locks and unlocks of the selected sectors.
enum class LockAction { SoftLock, HardLock, SoftUnlock, HardUnlock };
int FLASHOP_LockSectors(LockAction action);

// withUnlock: the automatic unlock before erasing (menu and command line).
int FLASHOP_EraseChip(bool withUnlock);
int FLASHOP_EraseSelectedSectors(bool withUnlock);
int FLASHOP_EraseAffectedSectors(memarea& image);

// Programs the data image; a plain program checks the data, checks blank,
// unlocks and erases first as the settings say, a nested one does not.
int FLASHOP_Program(memarea& image);
int FLASHOP_ProgramNested(memarea& image);
int FLASHOP_ProgramVerify(memarea& image);
// Unlock, erase, program, verify, secure and start as the project's
// production keys say.
int FLASHOP_Auto(memarea& image);
// Reads the flash back and compares the bytes the image holds.
int FLASHOP_Verify(memarea& image);

enum class CrcScope { AffectedSectors, SelectedSectors, Chip };
int FLASHOP_VerifyCrc(memarea& image, CrcScope scope);
// CRC32 of the ranges as the flash would hold them after programming: the
// image's bytes, 0xFF where it has none.
uint32_t FLASHOP_ImageCrc(memarea& image, std::span<const AddrRange> ranges);

enum class UnlockScope { Chip, SelectedSectors, AffectedSectors };
int FLASHOP_SoftUnlock(UnlockScope scope, memarea* image);
