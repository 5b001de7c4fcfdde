/*
 * Holds the flash device list and the MCU device list in two process-wide vectors guarded by one
 * mutex, and answers lookups on them by index, name and ID. Entry 0 of the flash list is the
 * auto-detected device: parsing puts it first, and every flash accessor calls EnsureAuto under the
 * lock, so the list has that entry even before anything is loaded. Each parse builds a complete
 * new vector without the lock and swaps it in at the end, so a reader sees either the old list or
 * the new one. MCU lines name their flash device, so those names resolve only against a flash list
 * that is already loaded. The Get functions return copies, not references into the shared vectors.
 */
#include "project/DeviceLists.h"

#include "Csv.h"
#include "ListFile.h"
#include "arch/CoreArch.h"
#include "frame/Log.h"
#include "project/FlashAlgo.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace {

// Guards both gFlash and gMcu.
std::mutex gLock;
std::vector<FlashDevice> gFlash;
std::vector<McuDevice> gMcu;

// FLASHLIST_Parse starts every new list with this fresh entry, so a reload discards anything
// written into entry 0 before. FLASHLIST_ResetAuto also builds on it.
FlashDevice AutoDevice()
{
    FlashDevice device;
    device.name = "Auto detected flash memory";
    device.algorithm = 1;
    device.width = 16;
    return device;
}

// The list always has its entry 0.
void EnsureAuto()
{
    // Callers hold gLock when they call this.
    if (gFlash.empty()) {
        gFlash.push_back(AutoDevice());
    }
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // std::ranges::equal also compares lengths, so a prefix never matches. Converting to unsigned
    // char keeps std::tolower defined for bytes above 127.
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

void ReportTooManySectors()
{
    // When an error is already logged, this message is not added.
    if (!LOG_HasError()) {
        LOG_Error("Too many flash sectors specified");
    }
}

// Appends with the sector limit; false when the device is full.
bool AppendSector(FlashDevice& device, FlashSector sector)
{
    // Returning false ends ParseSectors' walk, so the rest of the sector list is ignored once
    // FLASH_MAX_SECTORS sectors are stored.
    if (device.sectors.size() >= FLASH_MAX_SECTORS) {
        ReportTooManySectors();
        return false;
    }
    device.sectors.push_back(sector);
    return true;
}

std::string_view Field(const std::vector<std::string>& fields, size_t i)
{
    // Missing columns read as empty, which Hex and Dec turn into 0.
    return i < fields.size() ? std::string_view(fields[i]) : std::string_view();
}

FlashDevice ParseFlashLine(std::string_view line)
{
    const auto fields = devlist::Fields(line);
    FlashDevice device;
    device.manufacturer = Field(fields, 0);
    device.name = Field(fields, 1).substr(0, 63);
    device.id16 = devlist::Hex(Field(fields, 2));
    device.id8 = devlist::Hex(Field(fields, 3));
    // The order of these pointers is the column order: internal is column 4 and unsecure is column
    // 20, which puts the sector list in column 21.
    uint8_t* const bytes[] = {
        &device.internal,    &device.algorithm,        &device.variant,          &device.width,
        &device.sectorErase, &device.chipEraseOneStep, &device.zerosBeforeErase, &device.softLock,
        &device.production1, &device.unlockScope,      &device.hardLock,         &device.production2,
        &device.hardUnlock,  &device.production3,      &device.autoUnlockMode,   &device.secure,
        &device.unsecure,
    };
    size_t column = 4;
    for (uint8_t* byte : bytes) {
        *byte = static_cast<uint8_t>(devlist::Dec(Field(fields, column++)));
    }
    // Columns past 21 are ignored.
    devlist::ParseSectors(Field(fields, column), [&](FlashSector s) { return AppendSector(device, s); });
    return device;
}

}  // namespace

// ---- Flash device list ----

int FLASHLIST_Parse(std::string_view text)
{
    // Devices from the file get indices from 1 on, and the returned count leaves out entry 0.
    std::vector<FlashDevice> devices{AutoDevice()};
    for (const std::string_view line : devlist::DataLines(text)) {
        devices.push_back(ParseFlashLine(line));
    }
    const int count = static_cast<int>(devices.size()) - 1;
    // The lock is held only for the swap, not while parsing.
    std::lock_guard lock(gLock);
    gFlash = std::move(devices);
    return count;
}

int FLASHLIST_Load(const char* path)
{
    return devlist::LoadListFile({"flash", "Flash.csv"}, path, FLASHLIST_Parse);
}

int FLASHLIST_GetCount()
{
    std::lock_guard lock(gLock);
    EnsureAuto();
    // The count includes entry 0, so it is at least 1.
    return static_cast<int>(gFlash.size());
}

std::optional<FlashDevice> FLASHLIST_Get(int index)
{
    std::lock_guard lock(gLock);
    EnsureAuto();
    if (index < 0 || index >= static_cast<int>(gFlash.size())) {
        return std::nullopt;
    }
    return gFlash[static_cast<size_t>(index)];
}

int FLASHLIST_FindByName(std::string_view name)
{
    std::lock_guard lock(gLock);
    EnsureAuto();
    for (size_t i = 0; i < gFlash.size(); ++i) {
        // The first match wins, so a later device with the same name cannot be found by name.
        // Entry 0 can match as well.
        if (EqualNoCase(gFlash[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void FLASHLIST_WriteAuto(const FlashDevice& device)
{
    // Truncating and reporting happen on a local copy before the lock is taken.
    FlashDevice copy = device;
    if (copy.sectors.size() > FLASH_MAX_SECTORS) {
        copy.sectors.resize(FLASH_MAX_SECTORS);
        ReportTooManySectors();
    }
    std::lock_guard lock(gLock);
    EnsureAuto();
    // Replaces entry 0 as a whole, including its name.
    gFlash[0] = std::move(copy);
}

void FLASHLIST_ResetAuto()
{
    std::lock_guard lock(gLock);
    EnsureAuto();
    // Keeps the sectors of entry 0 but returns every other field to the defaults, with sectorErase
    // set to 1.
    FlashDevice reset = AutoDevice();
    reset.sectorErase = 1;
    reset.sectors = std::move(gFlash[0].sectors);
    gFlash[0] = std::move(reset);
}

int FLASHLIST_AddSector(int index, uint32_t offset, uint32_t size)
{
    std::unique_lock lock(gLock);
    EnsureAuto();
    if (index < 0 || index >= static_cast<int>(gFlash.size())) {
        return -1;
    }
    FlashDevice& device = gFlash[static_cast<size_t>(index)];
    if (device.sectors.size() >= FLASH_MAX_SECTORS) {
        // The lock is released first, so the log call runs without gLock held.
        lock.unlock();
        ReportTooManySectors();
        return -1;
    }
    device.sectors.push_back({offset, size});
    return 0;
}

void FLASHLIST_ClearSectors(int index)
{
    std::lock_guard lock(gLock);
    EnsureAuto();
    if (index >= 0 && index < static_cast<int>(gFlash.size())) {
        gFlash[static_cast<size_t>(index)].sectors.clear();
    }
}

int FLASHLIST_GetNumSectors(int index)
{
    std::lock_guard lock(gLock);
    EnsureAuto();
    if (index < 0 || index >= static_cast<int>(gFlash.size())) {
        return 0;
    }
    return static_cast<int>(gFlash[static_cast<size_t>(index)].sectors.size());
}

int FLASHLIST_GetSector(int index, int sector, FlashSector* out)
{
    std::lock_guard lock(gLock);
    EnsureAuto();
    if (index < 0 || index >= static_cast<int>(gFlash.size())) {
        return -1;
    }
    const auto& sectors = gFlash[static_cast<size_t>(index)].sectors;
    if (sector < 0 || sector >= static_cast<int>(sectors.size())) {
        return -1;
    }
    *out = sectors[static_cast<size_t>(sector)];
    return 0;
}

uint32_t FLASHLIST_GetChipSize(int index)
{
    std::lock_guard lock(gLock);
    EnsureAuto();
    if (index < 0 || index >= static_cast<int>(gFlash.size())) {
        return 0;
    }
    // The sum wraps modulo 2^32 if the sizes add up past 32 bits.
    uint32_t total = 0;
    for (const FlashSector& s : gFlash[static_cast<size_t>(index)].sectors) {
        total += s.size;
    }
    return total;
}

int FLASHLIST_FindNextById(int start, uint32_t id, bool id8)
{
    std::lock_guard lock(gLock);
    EnsureAuto();
    // A negative start counts as 0. Passing the previous result plus one continues the search.
    for (size_t i = static_cast<size_t>(std::max(start, 0)); i < gFlash.size(); ++i) {
        // id8 chooses which of the two stored IDs is compared.
        if ((id8 ? gFlash[i].id8 : gFlash[i].id16) == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// ---- MCU device list ----

uint32_t MCULIST_CoreFromColumn(uint32_t column)
{
    // Column 1 and column 2 map to fixed core IDs. Other values below 255, including 0 from an
    // empty column, map to 0xFFFFFFFF, which CORE_GetKind treats as Other and so reports as Arm.
    // Values of 255 and above pass through unchanged.
    if (column == 1)
        return 0x03FFFFFF;
    if (column == 2)
        return 0x02FFFFFF;
    if (column < 255)
        return 0xFFFFFFFF;
    return column;
}

int CORE_GetKind(uint32_t core)
{
    // The top byte of a core ID is the probe library's device family; what
    // is neither Cortex-M nor ColdFire runs as an ARM7/ARM9.
    const CoreKind kind = core >= 0xFF000000 ? CoreKind::Other : ARCH_CoreKind(static_cast<int>(core >> 24));
    return static_cast<int>(kind == CoreKind::Other ? CoreKind::Arm : kind);
}

int MCULIST_Parse(std::string_view text)
{
    std::vector<McuDevice> devices;
    for (const std::string_view line : devlist::DataLines(text)) {
        const auto fields = devlist::Fields(line);
        McuDevice mcu;
        mcu.manufacturer = Field(fields, 0);
        mcu.name = Field(fields, 1);
        // The first line that lacks a manufacturer or a name ends parsing, and all lines after it
        // are ignored.
        if (mcu.manufacturer.empty() || mcu.name.empty()) {
            break;
        }
        const std::string_view flashName = Field(fields, 2);
        mcu.flashDevice = FLASHLIST_FindByName(flashName);
        // Both -1 (not found) and 0 (the auto entry) are rejected. The line is logged and skipped,
        // and parsing goes on.
        if (mcu.flashDevice < 1) {
            LOG_Out("Could not find flash device \"" + std::string(flashName) + "\" !");
            continue;
        }
        // Column 3 is read as hexadecimal before it is mapped.
        mcu.core = MCULIST_CoreFromColumn(devlist::Hex(Field(fields, 3)));
        mcu.notFullySupported = static_cast<uint8_t>(devlist::Dec(Field(fields, 4)));
        mcu.reserved = static_cast<uint8_t>(devlist::Dec(Field(fields, 5)));
        mcu.endianChoices = static_cast<uint8_t>(devlist::Dec(Field(fields, 6)));
        mcu.coreId = devlist::Hex(Field(fields, 7));
        mcu.flashBase = devlist::Hex(Field(fields, 8));
        mcu.ramAddr = devlist::Hex(Field(fields, 9));
        mcu.ramSize = devlist::Hex(Field(fields, 10));
        devices.push_back(std::move(mcu));
    }
    const int count = static_cast<int>(devices.size());
    // As with the flash list, the new vector replaces the old one only under the lock.
    std::lock_guard lock(gLock);
    gMcu = std::move(devices);
    return count;
}

int MCULIST_Load(const char* path)
{
    // The first entry is the fallback of projects whose MCU is unknown and
    // is not counted as a device.
    return devlist::LoadListFile({"MCU", "MCU.csv"}, path,
                                 [](std::string_view text) { return std::max(MCULIST_Parse(text) - 1, 0); });
}

int MCULIST_GetCount()
{
    std::lock_guard lock(gLock);
    // Includes the fallback first entry that MCULIST_Load does not count.
    return static_cast<int>(gMcu.size());
}

std::optional<McuDevice> MCULIST_Get(int index)
{
    std::lock_guard lock(gLock);
    if (index < 0 || index >= static_cast<int>(gMcu.size())) {
        return std::nullopt;
    }
    return gMcu[static_cast<size_t>(index)];
}

static std::string DisplayName(const McuDevice& mcu)
{
    // Manufacturer and name are joined with one space. MCULIST_FindByName compares against this
    // same form.
    return mcu.manufacturer.empty() ? mcu.name : mcu.manufacturer + " " + mcu.name;
}

std::string MCULIST_GetDisplayName(int index)
{
    // MCULIST_Get takes and releases the lock, so DisplayName works on the copy.
    const auto mcu = MCULIST_Get(index);
    return mcu ? DisplayName(*mcu) : std::string();
}

int MCULIST_FindByName(std::string_view displayName)
{
    std::lock_guard lock(gLock);
    for (size_t i = 0; i < gMcu.size(); ++i) {
        // The display string is rebuilt for each entry while the lock is held.
        if (EqualNoCase(DisplayName(gMcu[i]), displayName)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool MCULIST_IsNotFullySupported(int index)
{
    const auto mcu = MCULIST_Get(index);
    return mcu && mcu->notFullySupported != 0;
}

bool MCULIST_NeedsClock(int index)
{
    const auto mcu = MCULIST_Get(index);
    if (!mcu) {
        return false;
    }
    // MCULIST_Get has already released gLock before FLASHLIST_Get takes it. This order matters
    // because std::mutex is not recursive.
    const auto flash = FLASHLIST_Get(mcu->flashDevice);
    return flash && ALGO_NeedsClock(flash->algorithm);
}
