/*
 * Rules and helpers behind the project settings dialogs: snapshot and commit of the records,
 * choice lists, values derived when an MCU or flash device is picked, checks on the flash
 * organisation, sector texts, clipboard byte records and global options. Dialogs edit a
 * ProjectSettings copy taken by PRJSET_Load and commit it with PRJSET_Store. Picking an MCU also
 * picks its flash device through PRJSET_ChooseFlashDevice. Clipboard records are fixed-size
 * little-endian layouts and are accepted back only when their size matches exactly.
 */
#include "project/SettingsRules.h"

#include "platform/Text.h"
#include "project/FlashAlgo.h"
#include "project/GlobalSettings.h"
#include "project/InitSequence.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Ascending list of offered speeds; its ends match the 1..12000 kHz clamp applied when the project
// is read.
constexpr uint32_t kSpeedsKHz[] = {5,    10,   20,   30,   50,   100,  200,  300,  400,  500,  600,  750,  900,
                                   1000, 1334, 1600, 2000, 2667, 3200, 4000, 4800, 5334, 6000, 8000, 9600, 12000};

// Each value holds its family in the top byte. PRJSET_CoreChoiceIndex matches on that byte alone,
// so the lower bits do not affect which entry is selected.
constexpr CoreChoice kCores[] = {
    {"Auto", 0xFFFFFFFF}, {"ARM7", 0x07FFFFFF}, {"ARM9", 0x09FFFFFF}, {"ARM11", 0x0BFFFFFF}, {"Cortex-M3", 0x030000FF},
};

constexpr LogLevelChoice kLogLevels[] = {
    {"Start/Stop only", 1}, {"Level 1", 2}, {"Level 2", 3}, {"Level 3", 4}, {"Level 4", 5}, {"All messages", 9},
};

// Compared with the top byte of Core; cores of this family do not allow automatic clock speed.
constexpr uint32_t kFamilyCortexM3 = 3;
// The init step record is three 4-byte words (action, Value0, Value1) followed by the comment
// field. The JTAG device record is the name field followed by two words.
constexpr size_t kInitStepRecordSize = 12 + PROJECT_COMMENT_SIZE;
constexpr size_t kJtagDeviceRecordSize = PROJECT_DEVICE_NAME_SIZE + 8;

uint32_t family(uint32_t core)
{
    return core >> 24;
}

void putU32(std::string& out, uint32_t value)
{
    // Little-endian: 0x11223344 is appended as the bytes 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t getU32(std::string_view bytes, size_t at)
{
    uint32_t value = 0;
    // Reads the four bytes at at, at+1, at+2 and at+3 as little-endian. Callers check the total
    // record size first, so these offsets stay inside bytes.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// Text in a zero-padded field of size bytes (at most size - 1 characters).
void putText(std::string& out, std::string_view text, size_t size)
{
    // Always appends exactly size bytes. With size 4, "abcdef" becomes "abc" plus one NUL, and
    // "ab" becomes "ab" plus two NULs.
    text = text.substr(0, size - 1);
    out += text;
    out.append(size - text.size(), '\0');
}

std::string getText(std::string_view bytes, size_t at, size_t size)
{
    // Reads at most size - 1 bytes and stops at the first NUL, mirroring putText; the field's last
    // byte is never read.
    const std::string_view field = bytes.substr(at, size - 1);
    return std::string(field.substr(0, field.find('\0')));
}

}  // namespace

ProjectSettings PRJSET_Load()
{
    return {PROJECT_GetGeneral(), PROJECT_GetConnection(), PROJECT_GetCPU(), PROJECT_GetFlash(),
            PROJECT_GetProduction()};
}

void PRJSET_Store(const ProjectSettings& settings)
{
    PROJECT_SetGeneral(settings.general);
    PROJECT_SetConnection(settings.connection);
    PROJECT_SetFlash(settings.flash);
    PROJECT_SetCPU(settings.cpu);
    PROJECT_SetProduction(settings.production);
}

// ---- Target interface ----

std::span<const uint32_t> PRJSET_SpeedsKHz()
{
    return kSpeedsKHz;
}

uint32_t PRJSET_SimpleIRLen(uint32_t position)
{
    // Four IR bits per position; for example, position 3 gives 12.
    return 4 * position;
}

void PRJSET_SelectJtagDevice(ProjectConnection& connection, uint32_t k)
{
    // k is capped at NumDevices, and IRLen becomes the sum of the IR lengths of the devices before
    // k. For example, lengths 4, 5 and 4 with k = 2 give TAP 2 and IRLen 9.
    k = std::min(k, connection.NumDevices);
    connection.TAP_Number = k;
    connection.IRLen = std::accumulate(connection.aDevice.begin(), connection.aDevice.begin() + k, uint32_t{0},
                                       [](uint32_t sum, const JtagDevice& device) { return sum + device.IRLen; });
}

uint32_t PRJSET_TotalIRLen(const ProjectConnection& connection)
{
    // Sums every listed device, capped at the array size.
    const uint32_t n = std::min<uint32_t>(connection.NumDevices, PROJECT_MAX_JTAG_DEVICES);
    return std::accumulate(connection.aDevice.begin(), connection.aDevice.begin() + n, uint32_t{0},
                           [](uint32_t sum, const JtagDevice& device) { return sum + device.IRLen; });
}

// ---- CPU ----

std::span<const CoreChoice> PRJSET_CoreChoices()
{
    return kCores;
}

int PRJSET_CoreChoiceIndex(uint32_t core)
{
    // Returns the first entry whose top byte matches, or -1 when none does. For example,
    // 0x09001234 selects ARM9, at index 2.
    for (size_t i = 0; i < std::size(kCores); ++i)
        if (family(kCores[i].core) == family(core))
            return static_cast<int>(i);
    return -1;
}

std::string PRJSET_RamSizeText(uint32_t size)
{
    // Whole kilobytes, truncated; for example, 3000 bytes gives "2 KB".
    return std::to_string(size / 1024) + " KB";
}

void PRJSET_ChooseMcu(ProjectSettings& settings, int mcuIndex)
{
    const std::optional<McuDevice> mcu = MCULIST_Get(mcuIndex);
    // An index with no list entry leaves the settings untouched.
    if (!mcu)
        return;
    ProjectCPU& cpu = settings.cpu;
    cpu.McuIndex = mcuIndex;
    cpu.HasInternalFlash = 1;
    cpu.Core = mcu->core;
    cpu.CoreID = mcu->coreId;
    cpu.CheckCoreID = 1;
    cpu.UseRAM = 1;
    cpu.RAMAddr = mcu->ramAddr;
    cpu.RAMSize = PROJECT_RoundRamSize(mcu->ramSize, mcu->ramSize);
    // Endian is forced only when the MCU allows a single mode. A value of 2 or more keeps the
    // current choice.
    if (mcu->endianChoices == 0)
        cpu.EndianMode = 0;
    else if (mcu->endianChoices == 1)
        cpu.EndianMode = 1;
    // Checked after Core is set from the MCU, so the new core decides whether auto speed is kept.
    if (!PRJSET_AutoClockAllowed(cpu))
        cpu.UseAutoSpeed = 0;

    ProjectFlash& flash = settings.flash;
    // The flash device is chosen first, and the device's own width then overrides whatever bus
    // width that choice kept.
    PRJSET_ChooseFlashDevice(flash, mcu->flashDevice);
    flash.BaseAddr = mcu->flashBase;
    if (const std::optional<FlashDevice> device = FLASHLIST_Get(mcu->flashDevice))
        flash.OrgNumBits = device->width;
    flash.OrgNumChips = 1;
}

bool PRJSET_ShowsClock(const ProjectCPU& cpu)
{
    return cpu.HasInternalFlash && MCULIST_NeedsClock(cpu.McuIndex);
}

bool PRJSET_AutoClockAllowed(const ProjectCPU& cpu)
{
    return family(cpu.Core) != kFamilyCortexM3;
}

EndianChoices PRJSET_EndianChoices(const ProjectCPU& cpu)
{
    // Both choices are open when there is no internal flash, the MCU is unknown, or the MCU allows
    // both; otherwise only the mode matching endianChoices is allowed.
    const std::optional<McuDevice> mcu = cpu.HasInternalFlash ? MCULIST_Get(cpu.McuIndex) : std::nullopt;
    if (!mcu || mcu->endianChoices >= 2)
        return {true, true};
    return {mcu->endianChoices == 0, mcu->endianChoices == 1};
}

// ---- Flash ----

std::vector<int> PRJSET_BitsChoices(const FlashDevice& device)
{
    // External devices offer all three widths. An internal device offers only the widths
    // ALGO_CheckOrganisation accepts with one chip, where an empty message means accepted, so the
    // list may be empty.
    if (!device.internal)
        return {8, 16, 32};
    std::vector<int> widths;
    for (int bits : {8, 16, 32})
        if (ALGO_CheckOrganisation(device.algorithm, device.width, 1, bits).empty())
            widths.push_back(bits);
    return widths;
}

std::vector<int> PRJSET_ChipsChoices(const FlashDevice& device)
{
    if (device.internal)
        return {1};
    return {1, 2, 4};
}

void PRJSET_ChooseFlashDevice(ProjectFlash& flash, int deviceIndex)
{
    const std::optional<FlashDevice> device = FLASHLIST_Get(deviceIndex);
    if (!device)
        return;
    flash.DeviceIndex = deviceIndex;
    flash.UseCustomRAMCode = 0;
    // The full ID check (3) is chosen only for an external device whose 8-bit and 16-bit IDs are
    // both non-zero; otherwise the check is off.
    flash.CheckId = !device->internal && device->id16 != 0 && device->id8 != 0 ? 3 : 0;
    // Keep the wiring where the device allows it.
    const std::vector<int> bits = PRJSET_BitsChoices(*device);
    // A width that is not allowed is replaced by the widest allowed one, the last in the ascending
    // list. With no allowed width the old value stays.
    if (std::ranges::find(bits, flash.OrgNumBits) == bits.end() && !bits.empty())
        flash.OrgNumBits = static_cast<uint8_t>(bits.back());
    const std::vector<int> chips = PRJSET_ChipsChoices(*device);
    if (std::ranges::find(chips, flash.OrgNumChips) == chips.end())
        flash.OrgNumChips = static_cast<uint8_t>(chips.front());
}

// Returns an empty string when the flash setup is usable, otherwise a message. Custom RAM code
// skips every check. Index 0 is checked against entry 0 and the fixed width and chip limits. A
// negative or unknown index reports that no device is selected, and any other index defers to the
// algorithm's organisation check.
std::string PRJSET_CheckFlash(const ProjectFlash& flash)
{
    if (flash.UseCustomRAMCode)
        return {};
    if (flash.DeviceIndex == 0) {
        const std::optional<FlashDevice> detected = FLASHLIST_Get(0);
        if (detected && detected->internal)
            return "No CFI compliant flash device selected !";
        if (flash.OrgNumBits == 32)
            return "The selected flash device can not be used in 32-bit mode !";
        if (flash.OrgNumBits == 16 && flash.OrgNumChips > 2)
            return "You can not use more than two 16-bit chips simultaneously !";
        return {};
    }
    const std::optional<FlashDevice> device = flash.DeviceIndex > 0 ? FLASHLIST_Get(flash.DeviceIndex) : std::nullopt;
    if (!device)
        return "No flash device selected !";
    return ALGO_CheckOrganisation(device->algorithm, device->width, flash.OrgNumChips, flash.OrgNumBits);
}

std::string PRJSET_SectorStartText(const FlashBank& bank, int i)
{
    return TEXT_Printf("Sector[%d]: 0x%X", i, bank.sectorAddr(i));
}

std::string PRJSET_SectorEndText(const FlashBank& bank, int i)
{
    // The end address is inclusive: start + size - 1.
    return TEXT_Printf("Sector[%d]: 0x%X", i, bank.sectorAddr(i) + bank.sectorSize(i) - 1);
}

std::string PRJSET_SectorRangeText(const FlashBank& bank, int i)
{
    return TEXT_Printf("Sector[%d]: 0x%X - 0x%X", i, bank.sectorAddr(i), bank.sectorAddr(i) + bank.sectorSize(i) - 1);
}

std::string PRJSET_SelectedRangesText(const FlashBank& bank)
{
    const int sectors = bank.numSelected();
    const std::vector<AddrRange> ranges = bank.ranges(true);
    const auto count = static_cast<int>(ranges.size());
    // The heading counts sectors and ranges with plural suffixes. Each range then follows on its
    // own CRLF-separated line, padded to at least four hex digits.
    std::string text =
        TEXT_Printf("%d Sector%s, %d Range%s:", sectors, TEXT_Plural(sectors), count, TEXT_Plural(count));
    for (const AddrRange& range : ranges)
        text += TEXT_Printf("\r\n0x%.4X - 0x%.4X", range.first, range.last);
    return text;
}

// ---- Clipboard records ----

std::string PRJSET_InitStepToClipboard(const InitStep& step)
{
    std::string record;
    putU32(record, static_cast<uint32_t>(step.Action));
    putU32(record, step.Value0);
    putU32(record, step.Value1);
    putText(record, step.Comment, PROJECT_COMMENT_SIZE);
    return record;
}

std::optional<InitStep> PRJSET_InitStepFromClipboard(std::string_view bytes)
{
    // The exact size check also guarantees the fixed offsets read below are in range.
    if (bytes.size() != kInitStepRecordSize)
        return std::nullopt;
    InitStep step;
    step.Action = static_cast<int>(getU32(bytes, 0));
    // A record whose action index does not resolve is rejected rather than pasted.
    if (!INITSEQ_GetAction(step.Action))
        return std::nullopt;
    step.Value0 = getU32(bytes, 4);
    step.Value1 = getU32(bytes, 8);
    step.Comment = getText(bytes, 12, PROJECT_COMMENT_SIZE);
    return step;
}

std::string PRJSET_JtagDeviceToClipboard(const JtagDevice& device)
{
    std::string record;
    putText(record, device.Name, PROJECT_DEVICE_NAME_SIZE);
    putU32(record, device.ID);
    putU32(record, device.IRLen);
    return record;
}

std::optional<JtagDevice> PRJSET_JtagDeviceFromClipboard(std::string_view bytes)
{
    // Only the size is checked; any ID and IR length values are accepted.
    if (bytes.size() != kJtagDeviceRecordSize)
        return std::nullopt;
    JtagDevice device;
    device.Name = getText(bytes, 0, PROJECT_DEVICE_NAME_SIZE);
    device.ID = getU32(bytes, PROJECT_DEVICE_NAME_SIZE);
    device.IRLen = getU32(bytes, PROJECT_DEVICE_NAME_SIZE + 4);
    return device;
}

// ---- Global settings ----

GlobalOptions PRJSET_LoadGlobal()
{
    GlobalOptions options;
    // Copies each global setting into one struct, so a dialog can edit them together and
    // PRJSET_StoreGlobal can write them back one by one.
    options.AutoMode = GetAutoMode();
    options.AutoDisconnect = GetAutoDisconnect();
    options.AutoUnlock = GetAutoUnlock();
    options.AutoBlankCheck = GetAutoBlankCheck();
    options.SkipBlankAreas = GetSkipBlankAreas();
    options.LogLevel = GetLogLevel();
    options.EnableVentrixLog = GetEnableVentrixLog();
    options.VentrixLogFile = GetVentrixLogFile();
    return options;
}

void PRJSET_StoreGlobal(const GlobalOptions& options)
{
    SetAutoMode(options.AutoMode);
    SetAutoDisconnect(options.AutoDisconnect);
    SetAutoUnlock(options.AutoUnlock);
    SetAutoBlankCheck(options.AutoBlankCheck);
    SetSkipBlankAreas(options.SkipBlankAreas);
    SetLogLevel(options.LogLevel);
    SetEnableVentrixLog(options.EnableVentrixLog);
    SetVentrixLogFile(options.VentrixLogFile);
}

std::span<const LogLevelChoice> PRJSET_LogLevelChoices()
{
    return kLogLevels;
}
