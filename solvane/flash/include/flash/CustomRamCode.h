// Algorithm 0: a RAMCode image of the user's own, read from the project's
// custom RAMCode file, that describes the flash device it drives.
#pragma once

#include "flash/FlashTarget.h"
#include "project/DeviceLists.h"
#include "ramcode/RamCodeAbi.h"

#include <cstdint>
#include <span>
#include <vector>

// Largest custom RAMCode file image; an image must also fit into the first
// RAM test block with the run's stop window (RAMCODE_MAX_SIZE) to be used.
inline constexpr uint32_t CUSTOM_MAX_FILE_IMAGE = 0x4000;

// Algorithm 0's GetRAMCode: reads the target's custom RAMCode file anew as
// Intel HEX (.hex), Motorola S-records (.mot, .srec, .s19) or binary (.bin),
// the extension's case ignored. The image from the lowest to the highest
// address of the file's data, gaps 0xFF; empty after a reported error.
std::span<const uint8_t> CUSTOM_ReadRamCode(FlashTarget& t);

// The sectors of one chip that the block regions describe: each region
// begins at its start offset, or where the previous one ended when that is
// later. Stops one sector beyond FLASH_MAX_SECTORS, which the device list
// refuses with its own message.
std::vector<FlashSector> CUSTOM_SectorsOf(std::span<const ramcode_block_region> regions);

// Reads the custom RAMCode's device description into algorithm 0's record
// and flash device entry 0 (with its sectors) and logs what it found. 0, or
// -1 after an error was reported; entry 0 then holds no sectors.
int CUSTOM_ReadDescription(FlashTarget& t);
