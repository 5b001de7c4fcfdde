/*
 * Gives FlashTarget its sector lookups and builds one from the target, project, CPU and bank
 * settings. It also provides the FlashReport that forwards messages, errors and cancel checks to
 * the log and progress modules. That report is a single static instance, so its progress counters
 * are shared by every target built here, and progressTotal must come before the progressAdvance
 * calls it scales.
 */
#include "flash/FlashTarget.h"

#include "frame/Log.h"
#include "frame/Progress.h"
#include "project/FlashBank.h"
#include "target/Target.h"

int FlashTarget::sectorIndex(uint32_t address) const
{
    for (size_t i = 0; i < sectors.size(); ++i) {
        // Subtracting the sector start avoids the overflow that addr + size would hit for a sector
        // at the top of the address space; the first matching sector wins.
        if (address >= sectors[i].addr && address - sectors[i].addr < sectors[i].size) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

uint32_t FlashTarget::sectorStart(uint32_t address) const
{
    const int i = sectorIndex(address);
    // An address in no sector gives 0, the same as a sector starting at address 0.
    return i < 0 ? 0 : sectors[static_cast<size_t>(i)].addr;
}

namespace {

class LogReport final : public FlashReport {
public:
    void out(std::string_view text) override { LOG_Out(text); }
    void error(std::string_view text) override { LOG_Error(text); }
    bool hasError() override { return LOG_HasError(); }
    bool cancelled() override { return PROGRESS_Cancelled(); }
    void progressMessage(std::string_view text) override { PROGRESS_SetMessage(text); }
    void progressTotal(uint32_t total) override
    {
        total_ = total;
        done_ = 0;
        // The bar always runs 0..1000, and byte counts are scaled onto it in progressAdvance.
        PROGRESS_SetRange(0, 1000);
    }
    void progressAdvance(uint32_t bytes) override
    {
        done_ += bytes;
        // E.g. 2,500 of 10,000 bytes gives 250; a zero total shows 0, and the 64-bit count keeps
        // done * 1000 from overflowing.
        PROGRESS_SetPos(total_ == 0 ? 0 : static_cast<int>(done_ * 1000 / total_));
    }

private:
    uint64_t total_ = 0;
    uint64_t done_ = 0;
};

}  // namespace

FlashReport& FLASH_LogReport()
{
    static LogReport report;
    return report;
}

FlashTarget FLASH_TargetFromProject()
{
    FlashTarget t;
    t.api = &TARGET_Api();
    t.report = &FLASH_LogReport();
    t.configCode = TARGET_GetConfigCode();
    const ProjectFlash flash = PROJECT_GetFlash();
    t.base = flash.BaseAddr;
    const FlashBank bank = BANK_Get();
    for (int i = 0; i < bank.count(); ++i) {
        t.sectors.push_back({bank.sectorAddr(i), bank.sectorSize(i)});
    }
    const ProjectCPU cpu = PROJECT_GetCPU();
    t.useRAM = cpu.UseRAM != 0;
    t.ramAddr = cpu.RAMAddr;
    t.ramSize = cpu.RAMSize;
    t.clock = TARGET_GetClock();
    const TargetTimeouts timeouts = TARGET_GetTimeouts();
    t.timeouts = {static_cast<uint32_t>(timeouts.program), static_cast<uint32_t>(timeouts.erase),
                  static_cast<uint32_t>(timeouts.checkBlank), static_cast<uint32_t>(timeouts.calcCRC)};
    // The custom RAMCode is taken only when the project enables it.
    if (flash.UseCustomRAMCode) {
        t.customRamCode = flash.CustomRAMCode;
    }
    return t;
}
