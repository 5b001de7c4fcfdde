// The one RAMCode runner: chooses the image of the flash configuration,
// plans the work RAM, tests and loads it once per outermost operation, and
// runs the image's entries (ramcode/RamCodeAbi.h) through TARGET_RunCode.
#pragma once

#include "flash/FlashTarget.h"
#include "ramcode/RamCodeAbi.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct memarea;

// Work RAM: the image, its workspace and stack, then the data buffer.
struct BufferPlan {
    uint32_t offset = 0;  // buffer offset from the RAM address
    uint32_t size = 0;    // 0: not enough RAM
    bool operator==(const BufferPlan&) const = default;
};
// Plans the buffer for ramSize bytes of RAM (pure). The buffer is aligned
// to the programming unit; 96 KB of RAM are used at most, and algorithm 4
// keeps the top 32 bytes for the boot ROM.
BufferPlan RAMCODE_PlanBuffer(uint32_t configCode, uint32_t imageSize, uint32_t ramSize);

// Prepares the target once (image choice, buffer plan, PrepareRAM and
// PrepareTarget, RAM test, download); true when ready, false after an
// error was reported.
bool RAMCODE_Prepare(FlashTarget& t);
bool RAMCODE_IsPrepared();
BufferPlan RAMCODE_GetPlan();
// Forgets the preparation: at the end of the outermost operation and at a
// disconnect.
void RAMCODE_Release();

// Programs one chunk (start and length on the programming unit, length up
// to the buffer size). 0 on success; failures are reported.
int RAMCODE_ProgramChunk(FlashTarget& t, uint32_t address, std::span<const uint8_t> data);
// The same for a chunk whose bytes the data buffer already holds: the first
// length bytes of what the last chunk downloaded.
int RAMCODE_ProgramBuffered(FlashTarget& t, uint32_t address, uint32_t length);
// Fast programming of every byte of the image. 0 on success.
int RAMCODE_Program(FlashTarget& t, memarea& image);
// Erase through the image's erase entry. 0 on success.
int RAMCODE_EraseSector(FlashTarget& t, int sectorIndex);
int RAMCODE_EraseChip(FlashTarget& t);
// Blank check of [start, start + size); 0 when it ran (result says what it
// found).
struct BlankCheckResult {
    bool blank = true;
    uint32_t addr = 0;   // first word that is not blank
    uint32_t value = 0;  // what it holds
};
int RAMCODE_BlankCheck(FlashTarget& t, uint32_t start, uint32_t size, BlankCheckResult& result);
// CRC32 (polynomial 0xEDB88320) of [start, start + size) updating crc.
int RAMCODE_Crc(FlashTarget& t, uint32_t start, uint32_t size, uint32_t& crc);
// Runs the restore entry when the target is prepared (disconnect).
void RAMCODE_Restore(FlashTarget& t);

// The device description of a custom image: its header and block regions.
struct RamCodeDescription {
    ramcode_device_header header{};
    std::vector<ramcode_block_region> regions;
};
// Prepares the target, runs the describe entry and reads the description
// through the probe. 0, or -1 after an error was reported.
int RAMCODE_ReadDescription(FlashTarget& t, RamCodeDescription& description);

// The text in parentheses for a program or erase result code.
std::string RAMCODE_ResultText(uint32_t configCode, int result, uint32_t address);
