// The flash device list and the MCU device list.
//
// Both lists are read once at start-up from "ETC/Solvane/Flash.csv" and
// "ETC/Solvane/MCU.csv" in the program folder and live for the whole run.
// Entry 0 of the flash list is the auto-detected device, which flash
// identification and custom RAMCode descriptions overwrite at run time; every
// other entry is constant after loading. All calls are thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Sectors beyond this count are not kept: the per-sector selection and
// operation tables of a bank hold this many entries.
inline constexpr int FLASH_MAX_SECTORS = 2048;

// One sector of one chip: offset from the chip's start and size, in bytes.
struct FlashSector {
    uint32_t offset = 0;
    uint32_t size = 0;
    bool operator==(const FlashSector&) const = default;
};

struct FlashDevice {
    std::string manufacturer;
    std::string name;   // at most 63 characters; the key projects use
    uint32_t id16 = 0;  // manufacturer << 16 | device, chip used 16 or 32 bits wide
    uint32_t id8 = 0;   // the same for a chip used 8 bits wide
    // Seventeen capability bytes, in the order of the list's columns 5 to 21.
    uint8_t internal = 0;  // flash inside an MCU
    uint8_t algorithm = 0;
    uint8_t variant = 0;
    uint8_t width = 0;             // widest bus width in bits (the width inside its MCU)
    uint8_t sectorErase = 0;       // single sectors can be erased
    uint8_t chipEraseOneStep = 0;  // chip erase is one call, not a walk over the sectors
    uint8_t zerosBeforeErase = 0;  // sectors are programmed with zeros before erasing
    uint8_t softLock = 0;
    uint8_t production1 = 0;
    uint8_t unlockScope = 0;  // 1: the automatic unlock unlocks the whole chip
    uint8_t hardLock = 0;
    uint8_t production2 = 0;
    uint8_t hardUnlock = 0;
    uint8_t production3 = 0;
    uint8_t autoUnlockMode = 0;  // 2: no automatic unlock before erase
    uint8_t secure = 0;
    uint8_t unsecure = 0;
    std::vector<FlashSector> sectors;

    bool operator==(const FlashDevice&) const = default;
};

struct McuDevice {
    std::string manufacturer;
    std::string name;
    int flashDevice = 0;            // index into the flash list, 1 or more
    uint32_t core = 0xFFFFFFFF;     // Core value for projects (top byte: family)
    uint8_t notFullySupported = 0;  // warn at connect
    uint8_t reserved = 0;
    uint8_t endianChoices = 0;  // 0 little only, 1 big only, 2 both
    uint32_t coreId = 0;
    uint32_t flashBase = 0;
    uint32_t ramAddr = 0;
    uint32_t ramSize = 0;  // largest RAM size that may be configured

    bool operator==(const McuDevice&) const = default;
};

// ---- Flash device list ----

// Reads the list (nullptr: "ETC/Solvane/Flash.csv" in the program folder) as
// a logged operation. 0, or -1 when an error was logged.
int FLASHLIST_Load(const char* path = nullptr);
// Replaces entries 1..n by the lines of text (header line skipped); entry 0
// is reset. Returns the number of devices read. Errors go to LOG_Error.
int FLASHLIST_Parse(std::string_view text);
// Number of entries, entry 0 included.
int FLASHLIST_GetCount();
// A copy of entry index, or nothing when out of range.
std::optional<FlashDevice> FLASHLIST_Get(int index);
// Index of the entry with that name (case ignored), or -1. Callers treat
// indices below 1 as not found.
int FLASHLIST_FindByName(std::string_view name);
// Overwrites entry 0 (sectors beyond FLASH_MAX_SECTORS are dropped with the
// sector-count error).
void FLASHLIST_WriteAuto(const FlashDevice& device);
// Restores entry 0's record to the auto-detect values with sector erase
// allowed; its sectors stay until cleared.
void FLASHLIST_ResetAuto();
// Appends a sector to an entry. 0, or -1 when the entry is full ("Too many
// flash sectors specified" is logged unless the operation already has an
// error) or does not exist.
int FLASHLIST_AddSector(int index, uint32_t offset, uint32_t size);
void FLASHLIST_ClearSectors(int index);
int FLASHLIST_GetNumSectors(int index);
// 0 and the sector, or -1 when out of range.
int FLASHLIST_GetSector(int index, int sector, FlashSector* out);
// Sum of the sector sizes of one chip.
uint32_t FLASHLIST_GetChipSize(int index);
// First index at or after start (negative: 0) whose 8-bit (id8) or 16-bit ID
// equals id, or -1.
int FLASHLIST_FindNextById(int start, uint32_t id, bool id8);

// ---- MCU device list ----

// Reads the list (nullptr: "ETC/Solvane/MCU.csv" in the program folder) as a
// logged operation; the flash list must be loaded first. 0, or -1.
int MCULIST_Load(const char* path = nullptr);
// Replaces the entries by the lines of text. Returns the number of entries.
int MCULIST_Parse(std::string_view text);
int MCULIST_GetCount();
std::optional<McuDevice> MCULIST_Get(int index);
// "<manufacturer> <name>", or the name alone without a manufacturer; empty
// when out of range.
std::string MCULIST_GetDisplayName(int index);
// Index by display name (case ignored), or -1.
int MCULIST_FindByName(std::string_view displayName);
bool MCULIST_IsNotFullySupported(int index);
// Whether the flash algorithm of the MCU's internal flash needs the CPU
// clock (ALGO_NeedsClock).
bool MCULIST_NeedsClock(int index);

// The Core value of an MCU list line's core column: 1 and 2 name any core
// of the Cortex-M3 and ColdFire families, 0 and 3 to 254 mean automatic, 255
// and above are taken as they are.
uint32_t MCULIST_CoreFromColumn(uint32_t column);
// Core kind of the flash configuration code for a Core value: 1 Cortex-M,
// 2 ColdFire, 0 anything else (ARM7/ARM9 and automatic).
int CORE_GetKind(uint32_t core);
