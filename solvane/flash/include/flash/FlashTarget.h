// What the flash layer works on: the probe, the bank and the target RAM of
// one flash configuration, and where it reports. SolvaneARM fills it from
// its project and log; the GDB server and the board utilities fill it from
// their own settings, so all of them share the algorithms.
#pragma once

#include "probe/VentrixArmBinding.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where the flash layer's lines go and who may stop it. Errors mark the
// running operation as failed; the layer then stops at the next step.
class FlashReport {
public:
    virtual ~FlashReport() = default;
    virtual void out(std::string_view text) = 0;
    virtual void error(std::string_view text) = 0;
    virtual bool hasError() = 0;
    virtual bool cancelled() = 0;
    // Progress of a long step: its message, the total and the bytes done.
    virtual void progressMessage(std::string_view) {}
    virtual void progressTotal(uint32_t) {}
    virtual void progressAdvance(uint32_t) {}
};

// SolvaneARM's report: LOG_Out, LOG_Error, LOG_HasError and the progress window.
FlashReport& FLASH_LogReport();

// One sector of the bank at its bank address and size (chips applied).
struct BankSector {
    uint32_t addr = 0;
    uint32_t size = 0;
    bool operator==(const BankSector&) const = default;
};

struct FlashTimeouts {
    uint32_t program = 5000;
    uint32_t erase = 7500;
    uint32_t blankCheck = 5000;
    uint32_t crc = 5000;
};

struct FlashTarget {
    // Memory and flash cycles go through this table; routines run through
    // TARGET_RunCode, which uses the table TARGET_UseApi installed: the same.
    const VentrixArm* api = nullptr;
    FlashReport* report = nullptr;
    uint32_t configCode = 0;
    uint32_t base = 0;  // flash base address of the bank
    std::vector<BankSector> sectors;
    bool useRAM = false;  // RAMCode may run in target RAM
    uint32_t ramAddr = 0;
    uint32_t ramSize = 0;
    uint32_t clock = 0;  // CPU clock in Hz
    FlashTimeouts timeouts;
    std::string customRamCode;  // algorithm 0: the custom RAMCode file

    // Index of the sector holding address, or -1; its start, or 0.
    int sectorIndex(uint32_t address) const;
    uint32_t sectorStart(uint32_t address) const;
};

// The flash target of SolvaneARM's open project and connection.
FlashTarget FLASH_TargetFromProject();
