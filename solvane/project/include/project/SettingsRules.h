// The rules of the project and global settings dialogs that need no window:
// the value lists the pages offer, what a choice presets, the checks before
// settings are accepted, and the clipboard records of init steps and JTAG
// devices. The dialogs show them; tests call them directly.
#pragma once

#include "project/DeviceLists.h"
#include "project/FlashBank.h"
#include "project/Project.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Every section of the project as the settings sheet edits it: each page
// works on its copy, the sheet stores them together.
struct ProjectSettings {
    ProjectGeneral general;
    ProjectConnection connection;
    ProjectCPU cpu;
    ProjectFlash flash;
    ProjectProduction production;
    bool operator==(const ProjectSettings&) const = default;
};
// Copies of the open project's sections.
ProjectSettings PRJSET_Load();
// Stores every section (the flash bank first: the CPU's core and RAM limit follow its MCU).
void PRJSET_Store(const ProjectSettings& settings);

// ---- Edits of the fixed-size lists (JTAG devices, init steps) ----

// Inserts item at index (count = append); false when the list is full or index is past the end.
template <typename T, size_t N>
bool PRJSET_ListInsert(std::array<T, N>& items, uint32_t& count, uint32_t index, const T& item)
{
    if (count >= N || index > count)
        return false;
    for (uint32_t i = count; i > index; --i)
        items[i] = items[i - 1];
    items[index] = item;
    ++count;
    return true;
}
template <typename T, size_t N>
bool PRJSET_ListDelete(std::array<T, N>& items, uint32_t& count, uint32_t index)
{
    if (index >= count)
        return false;
    for (uint32_t i = index; i + 1 < count; ++i)
        items[i] = items[i + 1];
    items[--count] = T{};
    return true;
}
// Swaps entries index and index + 1.
template <typename T, size_t N>
bool PRJSET_ListSwapWithNext(std::array<T, N>& items, uint32_t count, uint32_t index)
{
    if (index + 1 >= count)
        return false;
    std::swap(items[index], items[index + 1]);
    return true;
}

// ---- Target interface ----

// Fixed interface speeds offered, kHz.
std::span<const uint32_t> PRJSET_SpeedsKHz();
// Simple configuration: the IR length proposed for a position (ARM7/ARM9 devices have 4).
uint32_t PRJSET_SimpleIRLen(uint32_t position);
// Detailed configuration: selecting device k makes it the target, with the
// IR lengths of devices 0 to k - 1 before it.
void PRJSET_SelectJtagDevice(ProjectConnection& connection, uint32_t k);
uint32_t PRJSET_TotalIRLen(const ProjectConnection& connection);

// ---- CPU ----

struct CoreChoice {
    std::string_view name;
    uint32_t core;
};
// "Auto", "ARM7", "ARM9", "ARM11", "Cortex-M3".
std::span<const CoreChoice> PRJSET_CoreChoices();
// The choice whose core family is that of core; -1 for another family.
int PRJSET_CoreChoiceIndex(uint32_t core);
// "2 KB" ... "96 KB".
std::string PRJSET_RamSizeText(uint32_t size);
// The MCU choice: internal flash, core, core ID (checked), work RAM, byte
// order and RAM size of the entry, the fixed clock for Cortex-M3 cores, and
// the MCU's internal flash as the flash bank (one chip at its bus width).
void PRJSET_ChooseMcu(ProjectSettings& settings, int mcuIndex);
// The clock setting is shown for an MCU whose flash algorithm needs the CPU clock.
bool PRJSET_ShowsClock(const ProjectCPU& cpu);
// Cortex-M3 cores cannot measure their clock: the "Auto detection" choice is off.
bool PRJSET_AutoClockAllowed(const ProjectCPU& cpu);
struct EndianChoices {
    bool little = true;
    bool big = true;
};
// What the MCU allows; both without an MCU.
EndianChoices PRJSET_EndianChoices(const ProjectCPU& cpu);

// ---- Flash ----

// Bus widths offered: 8, 16 and 32, for an internal flash only those its
// algorithm drives up to the device's width.
std::vector<int> PRJSET_BitsChoices(const FlashDevice& device);
// Chips in parallel offered: 1, 2 and 4; 1 for an internal flash.
std::vector<int> PRJSET_ChipsChoices(const FlashDevice& device);
// Choosing a device of the list: the ID check presets to both IDs for an
// external device that has an 8-bit and a 16-bit ID, else to none.
void PRJSET_ChooseFlashDevice(ProjectFlash& flash, int deviceIndex);
// The check when the flash page is left or applied: empty when accepted,
// else the refusal. A DeviceIndex of -1 means the device choice has no device yet.
std::string PRJSET_CheckFlash(const ProjectFlash& flash);
// "Sector[%d]: 0x%X" with the sector's start or last address, and
// "Sector[%d]: 0x%X - 0x%X" with both.
std::string PRJSET_SectorStartText(const FlashBank& bank, int i);
std::string PRJSET_SectorEndText(const FlashBank& bank, int i);
std::string PRJSET_SectorRangeText(const FlashBank& bank, int i);
// "%d Sector%s, %d Range%s:" and one "\r\n0x%.4X - 0x%.4X" per merged range.
std::string PRJSET_SelectedRangesText(const FlashBank& bank);

// ---- Clipboard records ----

inline constexpr std::string_view PRJSET_INITSTEP_FORMAT = "SolvaneARM_CPU_InitStep";
inline constexpr std::string_view PRJSET_JTAGDEVICE_FORMAT = "SolvaneARM_JTAG_Device";
// One init step: action, value 0 and value 1 (u32 little endian each), then
// the comment in 80 bytes, zero-padded.
std::string PRJSET_InitStepToClipboard(const InitStep& step);
// Nothing for a record of another size or with an unknown action.
std::optional<InitStep> PRJSET_InitStepFromClipboard(std::string_view bytes);
// One JTAG device: the name in 64 bytes, zero-padded, then ID and IR length
// (u32 little endian each).
std::string PRJSET_JtagDeviceToClipboard(const JtagDevice& device);
std::optional<JtagDevice> PRJSET_JtagDeviceFromClipboard(std::string_view bytes);

// ---- Global settings ----

// The settings of the global settings dialog (sections OPERATION and LOG).
struct GlobalOptions {
    int AutoMode = 0;
    int AutoDisconnect = 0;
    int AutoUnlock = 0;
    int AutoBlankCheck = 0;
    int SkipBlankAreas = 0;
    int LogLevel = 0;
    int EnableVentrixLog = 0;
    std::string VentrixLogFile;
    bool operator==(const GlobalOptions&) const = default;
};
GlobalOptions PRJSET_LoadGlobal();
void PRJSET_StoreGlobal(const GlobalOptions& options);
struct LogLevelChoice {
    std::string_view name;
    int level;
};
// "Start/Stop only", "Level 1" to "Level 4", "All messages".
std::span<const LogLevelChoice> PRJSET_LogLevelChoices();
