// The flash layer's row of each algorithm: the host-side handlers (slots in
// the order of the handler table; an empty slot is nullptr) and the RAMCode
// images. The records themselves (parameters, flags, widths) are
// project/FlashAlgo.h.
#pragma once

#include "flash/FlashTarget.h"

#include <cstdint>
#include <span>
#include <string>

struct memarea;

struct FlashHandlers {
    // Slot 1: the text of an algorithm-specific RAMCode error number n.
    std::string (*ErrorText)(uint32_t configCode, int n, uint32_t address) = nullptr;
    // Slot 2: true to go on; may patch the image.
    bool (*CheckData)(FlashTarget& t, memarea& image) = nullptr;
    // Slot 3: an image read at run time (custom RAMCode); built-in images are
    // looked up by configuration code instead. Empty: none.
    std::span<const uint8_t> (*GetRAMCode)(FlashTarget& t) = nullptr;
    // Slot 4: parameter kind 9.
    uint32_t (*CalcParam)(const FlashTarget& t, uint32_t sectorStart, uint32_t sectorIndex) = nullptr;
    // Slots 5-7: true to go on; empty means go on.
    bool (*ConfirmErase)(uint32_t configCode) = nullptr;
    bool (*ConfirmSecure)(uint32_t configCode) = nullptr;
    bool (*ConfirmUnsecure)(uint32_t configCode) = nullptr;
    // Slots 8-17: 0 on success (time-outs and failed steps are reported and
    // still return 0); non-zero for a configuration the handler does not serve.
    int (*Identify)(FlashTarget& t, int chip, uint32_t& id) = nullptr;
    int (*EraseSector)(FlashTarget& t, uint32_t sectorAddr, int sectorIndex, uint32_t timeoutMs) = nullptr;
    int (*EraseChip)(FlashTarget& t, uint32_t timeoutMs) = nullptr;
    int (*ProgramWord)(FlashTarget& t, uint32_t address, uint32_t value) = nullptr;
    int (*SoftLock)(FlashTarget& t, uint32_t sectorAddr, int sectorIndex) = nullptr;
    int (*SoftUnlock)(FlashTarget& t, uint32_t sectorAddr, int sectorIndex) = nullptr;
    int (*HardLock)(FlashTarget& t, uint32_t sectorAddr, int sectorIndex) = nullptr;
    int (*HardUnlock)(FlashTarget& t, uint32_t sectorAddr, int sectorIndex) = nullptr;
    int (*Secure)(FlashTarget& t) = nullptr;
    int (*Unsecure)(FlashTarget& t) = nullptr;
    // Slots 19-22. PrepareTarget may change the clock (0: measure it again).
    int (*PrepareTarget)(FlashTarget& t, uint32_t& clock) = nullptr;
    int (*RestoreTarget)(FlashTarget& t) = nullptr;
    int (*PrepareRAM)(FlashTarget& t) = nullptr;
    int (*RestoreRAM)(FlashTarget& t) = nullptr;
};

// The handlers of an algorithm number; nullptr where the table has no
// record (25, and numbers from 28). Families that have not landed yet have
// a row without handlers.
const FlashHandlers* FLASH_GetHandlers(int algorithm);
const FlashHandlers* FLASH_GetHandlersByCode(uint32_t configCode);

// The built-in RAMCode image of a configuration code; empty when none.
std::span<const uint8_t> FLASH_FindBuiltinRamCode(uint32_t configCode);
