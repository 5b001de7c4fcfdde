// Flash identification: what external flash a project without a device from
// the list is wired to. The chip's CFI query table builds the auto-detected
// device (entry 0 of the flash device list); a chip without CFI is probed
// with the identification commands of the AMD and the Intel command sets.
// The flash IDs of the chips then pick the devices of the list whose
// capabilities the auto-detected device borrows.
//
// Each step is a logged operation (frame/Log.h) on the target's bank. The
// bank's wiring is the bus-width code of the configuration code: chips * 100
// + bits of one chip (108, 116, 216). A step that finds the algorithm puts
// the configuration code of entry 0 into the target.
#pragma once

#include "flash/FlashTarget.h"

#include <array>
#include <cstdint>
#include <string>

// Byte i is the CFI query byte at query address 0x10 + i: "QRY" first.
using CfiBuffer = std::array<uint8_t, 256>;

// Results of reading CFI and of detection.
inline constexpr int FLASH_IDENT_FOUND = 0;
inline constexpr int FLASH_IDENT_NONE = -1;
inline constexpr int FLASH_IDENT_FAILED = -2;

// Reads the CFI query table into cfi ("Reading CFI info ..."). A CFI device
// becomes entry 0 and its IDs are matched with sector comparison. quiet: no
// CFI device is not an error (connect then detects the flash).
int FLASH_ReadCfi(FlashTarget& t, CfiBuffer& cfi, bool quiet);

// Builds entry 0 from a CFI query table: the algorithm of the command set,
// the sectors of the erase block regions (top boot devices reversed). False,
// with entry 0 untouched, when the table does not start with "QRY".
bool FLASH_ParseCfi(const CfiBuffer& cfi);

// Finds the command set of a chip without CFI ("Detecting flash memory ...")
// and matches its IDs with sector copy.
int FLASH_DetectFlash(FlashTarget& t);

// Reads the ID of every chip and walks the list devices with the last chip's
// ID that fit entry 0: with sector comparison they must have its sectors,
// with sector copy entry 0 takes theirs. The first fitting device gives its
// capability bytes to entry 0.
void FLASH_MatchFlashIds(FlashTarget& t, bool copySectors);

// The text of the "Show CFI info" box for a table that starts with "QRY".
std::string FLASH_CfiInfoText(const CfiBuffer& cfi);
