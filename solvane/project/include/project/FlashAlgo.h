// The algorithm table: what each algorithm number of the flash device list
// means for the flash operations. A record is pure data -- the parameters of
// the RAMCode routines, the programming unit, the flags, the bus widths and
// the workspace -- so that connect and the device lists can ask it; the flash
// layer adds the handlers and RAMCode images of each algorithm.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// Algorithm numbers 0 to ALGO_COUNT - 1; number 25 has no record.
inline constexpr int ALGO_COUNT = 28;

// What is loaded into one parameter register before a RAMCode routine runs.
// Sector lookups use the bank's sectors times the number of chips; the clock
// is the CPU clock in Hz that connect measured or the project gave.
enum class AlgoParam : uint8_t {
    None = 0,         // the register is left untouched
    FlashBase = 1,    // flash base address of the bank
    SectorIndex = 2,  // 0-based index of the sector holding the address; all ones if none
    SectorStart = 3,  // start of the sector holding the address; 0 if none
    ClockHz = 4,
    ClockDiv909 = 5,     // clock / 909 + 1
    ClockDiv909090 = 6,  // clock / 909 090 + 1
    ClockKHz = 7,        // clock / 1000 + 1
    ClockDiv666666 = 8,  // clock / 666 666 + 1
    Calculated = 9,      // the algorithm's own parameter function
};

struct FlashAlgo {
    std::array<AlgoParam, 3> programParams{};  // R5, R6, R7 of the program routine
    std::array<AlgoParam, 3> eraseParams{};    // R1, R2, R3 of the erase routine
    uint32_t programUnitShift = 0;             // log2 of one chip's programming unit in bytes
    bool implicitErase = false;                // IE: programming a page erases it
    bool ramCodeErasesSectors = false;         // RS
    bool ramCodeErasesChip = false;            // RC
    bool chunksCrossSectors = false;           // X: one program call may span sectors
    bool supportsX8 = false;                   // chip data widths the algorithm drives
    bool supportsX16 = false;
    bool supportsX32 = false;
    bool paramNeedsClock = false;  // CK: the parameter function depends on the clock
    bool imageRange = false;       // RB: a fetch outside the RAMCode's 2 KB stops the core
    uint32_t workspaceSize = 0;    // bytes behind the image for stack and variables

    bool operator==(const FlashAlgo&) const = default;
};

// The record of an algorithm number; none for 25 and for numbers outside
// 0 to ALGO_COUNT - 1. Entry 0 (custom RAMCode) holds the defaults that a
// device description completes.
std::optional<FlashAlgo> ALGO_Get(int algorithm);

// What a custom RAMCode's device description says of its flash: the fields
// of entry 0 that it sets.
struct AlgoDescription {
    uint32_t programUnitShift = 0;
    bool implicitErase = false;
    bool ramCodeErasesSectors = false;
    bool ramCodeErasesChip = false;
    bool chunksCrossSectors = false;

    bool operator==(const AlgoDescription&) const = default;
};
// Completes entry 0 from a device description, and takes it back to the
// table's defaults. Thread-safe.
void ALGO_SetCustom(const AlgoDescription& description);
void ALGO_ResetCustom();

// The flash configuration code keys every algorithm lookup and handler: one
// decimal number of the fields below, from the left core family (1 place),
// algorithm (2), chips (1), chip width (2), variant (1) and byte order (1).
// 111600 is an ARM7/ARM9 core, algorithm 1, one x16 chip, little-endian.
struct FlashConfig {
    uint32_t coreFamily = 0;  // 0 ARM7/ARM9, 1 Cortex-M, 2 ColdFire
    uint32_t algorithm = 0;
    uint32_t chips = 1;      // in parallel: 1, 2 or 4
    uint32_t chipBits = 16;  // data width of one chip: 8, 16 or 32
    uint32_t variant = 0;
    bool bigEndian = false;

    bool operator==(const FlashConfig&) const = default;
};
uint32_t ALGO_EncodeConfig(const FlashConfig& config);
FlashConfig ALGO_DecodeConfig(uint32_t configCode);
// Core family and algorithm together, the number messages print as "Algo%d".
inline uint32_t ALGO_Label(uint32_t configCode)
{
    return configCode / 100000;
}

// The algorithm number of a flash configuration code, and its record.
int ALGO_NumberOf(uint32_t configCode);
std::optional<FlashAlgo> ALGO_GetByCode(uint32_t configCode);

// Whether the algorithm needs the CPU clock: one of its six parameters is a
// clock value, or is calculated while its parameter function needs the clock.
// False for numbers without a record.
bool ALGO_NeedsClock(int algorithm);
// Bytes of one programming unit with chips in parallel: 2 to the power of
// the unit shift plus chips / 2 (1, 2 and 4 chips add 0, 1 and 2).
uint32_t ALGO_ProgramUnit(const FlashAlgo& algo, int chips);

// Whether a flash device of the algorithm, at most maxBits wide, can be used
// as chips chips of chipBits each: empty when it can, otherwise the message
// that refuses the organisation.
std::string ALGO_CheckOrganisation(int algorithm, uint32_t maxBits, uint32_t chips, uint32_t chipBits);
