// The flash operations' entry points into the algorithm table: each looks
// up the handlers and flags of the configuration code and chooses RAMCode or
// the host-side handler as the table says. Failures are reported through the
// target's FlashReport; the result is 0 on success.
#pragma once

#include "flash/FlashTarget.h"

#include <cstdint>

struct memarea;

int FLASH_Identify(FlashTarget& t, int chip, uint32_t& id);
int FLASH_EraseSector(FlashTarget& t, int sectorIndex);
int FLASH_EraseChip(FlashTarget& t);
// Fast mode through RAMCode when target RAM use is on, else word by word.
int FLASH_Program(FlashTarget& t, memarea& image);
int FLASH_ProgramSlow(FlashTarget& t, memarea& image);
int FLASH_Lock(FlashTarget& t, int sectorIndex, bool hard);
int FLASH_Unlock(FlashTarget& t, int sectorIndex, bool hard);
int FLASH_Secure(FlashTarget& t);
int FLASH_Unsecure(FlashTarget& t);

// Asked before an operation starts: false ends it without a message.
bool FLASH_CheckData(FlashTarget& t, memarea& image);
bool FLASH_ConfirmErase(const FlashTarget& t);
bool FLASH_ConfirmSecure(const FlashTarget& t);
bool FLASH_ConfirmUnsecure(const FlashTarget& t);

// PrepareRAM, then PrepareTarget; 0 on success, else "Failed to prepare target".
int FLASH_PrepareHandlers(FlashTarget& t);
// At a disconnect: the RAMCode restore when prepared, then RestoreTarget and
// RestoreRAM; their results are not evaluated.
void FLASH_Restore(FlashTarget& t);

// What the automatic erase before programming erases.
enum class AutoErase { Chip, SelectedSectors, AffectedSectors, Nothing };
enum class AutoEraseMode { AffectedSectors, SelectedSectors, Chip };
// skipBlankCheck: also the blank check before programming is left out.
AutoErase FLASH_AutoErase(uint32_t configCode, bool deviceErasesSectors, AutoEraseMode mode, bool& skipBlankCheck);

// The value of one parameter kind for an address (project/FlashAlgo.h).
uint32_t FLASH_ParamValue(const FlashTarget& t, int kind, uint32_t address);
