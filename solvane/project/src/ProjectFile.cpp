/*
 * Converts between the project document's sectioned key/value store (the PRJDOC_ calls) and the
 * ProjectRecords model. Reading goes section by section through small helpers. These fall back to
 * a default when a key is missing, clamp numbers into range, and map old keys and old step names
 * onto current ones. Flash is read before the CPU because the CPU reader may reset the flash
 * device index and also looks at the flash's custom RAM code flag. Writing clears the document
 * first and then sets every key again, so any key not written here is gone after a save.
 */
#include "ProjectFile.h"

#include "frame/AppInfo.h"
#include "project/DeviceLists.h"
#include "project/InitSequence.h"
#include "settings/PrjDoc.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Section names shared by the readers and PROJECTFILE_Write; a key must be read from the same
// section it is written to.
constexpr const char* kGeneral = "GENERAL";
constexpr const char* kJtag = "JTAG";
constexpr const char* kCpu = "CPU";
constexpr const char* kFlash = "FLASH";
constexpr const char* kProduction = "PRODUCTION";

// Builds indexed keys; for example Key("Device", 2, "_Name") gives "Device2_Name".
std::string Key(const char* prefix, int index, const char* suffix)
{
    return prefix + std::to_string(index) + suffix;
}

bool Has(const char* section, const std::string& key, uint32_t* value)
{
    // A key counts as present only when PRJDOC_GetU32 returns 0, so this serves both to fetch a
    // value and to test whether a key exists.
    return PRJDOC_GetU32(section, key.c_str(), value) == 0;
}

uint32_t U32(const char* section, const std::string& key, uint32_t fallback)
{
    uint32_t value = 0;
    // A present key is taken as stored, including 0; only a missing or unreadable key gives the
    // fallback.
    return Has(section, key, &value) ? value : fallback;
}

// A number clamped into [minimum, maximum]; values written with a minus sign
// count as below the minimum.
uint32_t Ranged(const char* section, const std::string& key, uint32_t minimum, uint32_t maximum, uint32_t fallback)
{
    uint32_t value = 0;
    if (!Has(section, key, &value)) {
        return fallback;
    }
    if (static_cast<int32_t>(value) < 0) {
        return minimum;
    }
    // For example, with minimum 1 and maximum 12000, a stored 20000 becomes 12000 and a stored 0
    // becomes 1.
    return std::clamp(value, minimum, maximum);
}

uint8_t Flag(const char* section, const std::string& key, uint32_t maximum, uint32_t fallback)
{
    // Every caller in this file passes a maximum of at most 4, so the narrowing cast keeps the
    // clamped value intact.
    return static_cast<uint8_t>(Ranged(section, key, 0, maximum, fallback));
}

std::string Text(const char* section, const std::string& key, size_t size)
{
    std::vector<char> buffer(size, '\0');
    // A failed read gives an empty string. The result stops at the first NUL in the zero-filled
    // buffer.
    if (PRJDOC_GetString(section, key.c_str(), buffer.data(), size) != 0) {
        return {};
    }
    return std::string(buffer.data());
}

ProjectGeneral ReadGeneral()
{
    ProjectGeneral g;
    g.CurrentFile = Text(kGeneral, "CurrentFile", PROJECT_PATH_SIZE);
    g.HostName = Text(kGeneral, "HostName", PROJECT_HOST_SIZE);
    g.DataFileSAddr = U32(kGeneral, "DataFileSAddr", 0);
    uint32_t mode = 0;
    // Documents without a ConnectMode key fall back to the ConnectIP flag. ConnectIP 1 becomes
    // mode 2 and anything else becomes mode 0, so this path never yields mode 1.
    if (Has(kGeneral, "ConnectMode", &mode)) {
        g.ConnectMode = Flag(kGeneral, "ConnectMode", 2, 0);
    } else {
        g.ConnectMode = Flag(kGeneral, "ConnectIP", 1, 0) == 1 ? 2 : 0;
    }
    g.USBPort = Flag(kGeneral, "USBPort", 3, 0);
    g.USBSerialNo = U32(kGeneral, "USBSerialNo", 0);
    g.GUIMode = Flag(kGeneral, "GUIMode", 1, 0);
    return g;
}

ProjectConnection ReadConnection()
{
    ProjectConnection c;
    // TargetIF lives in the GENERAL section, unlike the other connection values; PROJECTFILE_Write
    // writes it there too.
    c.TargetIF = Flag(kGeneral, "TargetIF", 1, 0);
    c.MultipleTargets = Flag(kJtag, "MultipleTargets", 2, 0);
    c.UseMaxSpeed0 = Flag(kJtag, "UseMaxSpeed0", 1, 0);
    c.UseMaxSpeed1 = Flag(kJtag, "UseMaxSpeed1", 1, 1);
    c.UseAdaptive0 = Flag(kJtag, "UseAdaptive0", 1, 0);
    c.UseAdaptive1 = Flag(kJtag, "UseAdaptive1", 1, 0);
    // The 1..12000 kHz bounds match the ends of the speed list offered by the settings rules. The
    // defaults are 5 kHz for the init speed and 4000 kHz afterwards.
    c.Speed0 = Ranged(kJtag, "Speed0", 1, 12000, 5);
    c.Speed1 = Ranged(kJtag, "Speed1", 1, 12000, 4000);
    c.TAP_Number = Ranged(kJtag, "TAP_Number", 0, 15, 0);
    c.IRLen = Ranged(kJtag, "IRLen", 0, 255, 0);
    // Clamping NumDevices to PROJECT_MAX_JTAG_DEVICES keeps the loop below inside aDevice. Entries
    // past NumDevices keep their default values.
    c.NumDevices = Ranged(kJtag, "NumDevices", 0, PROJECT_MAX_JTAG_DEVICES, 0);
    for (int i = 0; i < static_cast<int>(c.NumDevices); ++i) {
        JtagDevice& d = c.aDevice[static_cast<size_t>(i)];
        d.Name = Text(kJtag, Key("Device", i, "_Name"), PROJECT_DEVICE_NAME_SIZE);
        d.ID = U32(kJtag, Key("Device", i, "_ID"), 0);
        d.IRLen = U32(kJtag, Key("Device", i, "_IRLen"), 0);
    }
    return c;
}

ProjectFlash ReadFlash()
{
    ProjectFlash f;
    // A negative lookup result, for a name not in the flash list, becomes index 0. The summary
    // rows then show that index as auto detection.
    f.DeviceIndex = std::max(FLASHLIST_FindByName(Text(kFlash, "DeviceName", PROJECT_DEVICE_NAME_SIZE)), 0);
    f.BaseAddr = U32(kFlash, "BaseAddr", 0);
    f.StartBank = Ranged(kFlash, "StartBank", 0, PROJECT_NUM_SECTOR_FLAGS - 1, 0);
    // The defaults select the whole span, from the first bank index to the last,
    // PROJECT_NUM_SECTOR_FLAGS - 1.
    f.EndBank = Ranged(kFlash, "EndBank", 0, PROJECT_NUM_SECTOR_FLAGS - 1, PROJECT_NUM_SECTOR_FLAGS - 1);
    f.OrgNumBits = static_cast<uint8_t>(Ranged(kFlash, "OrgNumBits", 8, 32, 16));
    f.OrgNumChips = static_cast<uint8_t>(Ranged(kFlash, "OrgNumChips", 1, 4, 1));
    f.CheckId = Flag(kFlash, "CheckId", 3, 3);
    f.BankSelMode = Flag(kFlash, "BankSelMode", 1, 1);
    f.UseCustomRAMCode = Flag(kFlash, "UseCustomRAMCode", 1, 0);
    // A negative return zeroes every sector flag, so a missing or unreadable key reads as no
    // sector selected.
    if (PRJDOC_GetBytes(kFlash, "aSectorSel", f.aSectorSel.data(), f.aSectorSel.size()) < 0) {
        f.aSectorSel.fill(0);
    }
    f.CustomRAMCode = Text(kFlash, "CustomRAMCode", PROJECT_PATH_SIZE);
    return f;
}

// Step names of older versions: the reset kinds became reset types.
struct OldResetName {
    std::string_view name;
    uint32_t type;
};
// Each old name turns into the Reset action, with Value0 set to the type listed beside it.
constexpr OldResetName kOldResetNames[] = {
    {"Reset WP", 4}, {"Reset DBGRQ", 5}, {"Reset BP@0", 1}, {"Reset ADI", 2}, {"Reset SOFT", 6},
};

// Resolves a stored step in three tiers. A known action name is kept with its values. An old reset
// name becomes Reset with Value0 replaced; for example "Reset SOFT" gives Value0 6, while Value1
// and Comment stay as read. Any other name becomes Delay with both values zeroed and the comment
// kept.
InitStep ReadStep(int i)
{
    InitStep step;
    const std::string name = Text(kCpu, Key("InitStep", i, "_Action"), 64);
    step.Value0 = U32(kCpu, Key("InitStep", i, "_Value0"), 0);
    step.Value1 = U32(kCpu, Key("InitStep", i, "_Value1"), 0);
    step.Comment = Text(kCpu, Key("InitStep", i, "_Comment"), PROJECT_COMMENT_SIZE);
    step.Action = INITSEQ_FindAction(name);
    if (step.Action >= 0) {
        return step;
    }
    step.Action = INITSEQ_FindAction("Reset");
    for (const OldResetName& old : kOldResetNames) {
        if (old.name == name) {
            step.Value0 = old.type;
            return step;
        }
    }
    step.Action = INITSEQ_FindAction("Delay");
    step.Value0 = 0;
    step.Value1 = 0;
    return step;
}

// Must run after ReadFlash. An unknown chip name on a CPU marked as having internal flash clears
// that mark and sets the flash device index back to 0. UseRAM also depends on the flash's custom
// RAM code flag.
ProjectCPU ReadCpu(ProjectFlash& flash)
{
    ProjectCPU c;
    c.HasInternalFlash = Flag(kCpu, "HasInternalFlash", 1, 1);
    c.McuIndex = MCULIST_FindByName(Text(kCpu, "ChipName", 128));
    if (c.McuIndex < 0) {
        c.McuIndex = 0;
        if (c.HasInternalFlash) {
            c.HasInternalFlash = 0;
            flash.DeviceIndex = 0;
        }
    }
    uint32_t core = 0;
    // Without a Core key, Core is built from DeviceFamily: the family goes in the top byte and the
    // low 24 bits are all ones. Family 0 becomes 0xFF. For example, DeviceFamily 7 gives
    // 0x07FFFFFF, and a missing family gives 0xFFFFFFFF.
    if (Has(kCpu, "Core", &core)) {
        c.Core = core;
    } else {
        uint32_t family = Ranged(kCpu, "DeviceFamily", 0, 32, 0);
        c.Core = (family == 0 ? 0xFFu : family) << 24 | 0xFFFFFF;
    }
    c.CoreID = U32(kCpu, "CoreID", 0);
    c.ClockSpeed = U32(kCpu, "ClockSpeed", 0);
    c.RAMAddr = U32(kCpu, "RAMAddr", 0);
    // The minimum is 2048 bytes; a missing key gives 4096.
    c.RAMSize = Ranged(kCpu, "RAMSize", 2048, 0xFFFFFFFF, 4096);
    c.NumInitSteps = Ranged(kCpu, "NumInitSteps", 0, PROJECT_MAX_INIT_STEPS, 0);
    c.CheckCoreID = Flag(kCpu, "CheckCoreID", 1, 0);
    // Custom RAM code turns UseRAM on whatever the stored flag says. This relies on the flash
    // record being read first.
    c.UseRAM = Flag(kCpu, "UseRAM", 1, 0) || flash.UseCustomRAMCode;
    c.UseAutoSpeed = Flag(kCpu, "UseAutoSpeed", 1, 1);
    c.EndianMode = Flag(kCpu, "EndianMode", 1, 0);
    for (int i = 0; i < static_cast<int>(c.NumInitSteps); ++i) {
        c.aInitStep[static_cast<size_t>(i)] = ReadStep(i);
    }
    return c;
}

ProjectProduction ReadProduction()
{
    ProjectProduction p;
    p.Threshold = Ranged(kProduction, "Threshold", 0, 10000, 3000);
    p.Delay = Ranged(kProduction, "Delay", 0, 10000, 500);
    p.EraseType = Flag(kProduction, "EraseType", 4, 1);
    p.AutoPerformsErase = Flag(kProduction, "AutoPerformsErase", 1, 1);
    p.AutoPerformsProgram = Flag(kProduction, "AutoPerformsProgram", 1, 1);
    p.AutoPerformsVerify = Flag(kProduction, "AutoPerformsVerify", 1, 1);
    uint32_t verifyType = 0;
    // A stored VerifyType is clamped to 1..2. Documents without one take 2 when AutoPerformsVerify
    // is set. Otherwise they take 1, and the auto-verify flag is then taken from
    // AutoPerformsVerifyCRC, which defaults to on.
    if (Has(kProduction, "VerifyType", &verifyType)) {
        p.VerifyType = static_cast<uint8_t>(Ranged(kProduction, "VerifyType", 1, 2, 1));
    } else if (p.AutoPerformsVerify) {
        p.VerifyType = 2;
    } else {
        p.VerifyType = 1;
        p.AutoPerformsVerify = Flag(kProduction, "AutoPerformsVerifyCRC", 1, 1);
    }
    // The lock and unsecure steps are not offered by "Auto"; their stored
    // values are not taken.
    p.AutoPerformsSoftLock = 0;
    p.AutoPerformsSoftUnlock = 1;
    p.AutoPerformsHardLock = 0;
    p.AutoPerformsHardUnlock = 0;
    p.AutoPerformsUnsecure = 0;
    p.AutoPerformsSecure = Flag(kProduction, "AutoPerformsSecure", 1, 0);
    p.AutoPerformsStartApp = Flag(kProduction, "AutoPerformsStartApp", 1, 0);
    p.ProgramSN = Flag(kProduction, "ProgramSN", 1, 0);
    p.SNAddr = U32(kProduction, "SNAddr", 0);
    // The serial number step defaults to 1 when the key is missing.
    p.SNInc = U32(kProduction, "SNInc", 1);
    return p;
}

void SetInt(const char* section, const std::string& key, uint32_t value)
{
    // Values at or above 0x80000000 are written as negative numbers; Ranged reads a negative
    // number back as its minimum.
    PRJDOC_SetInt(section, key.c_str(), static_cast<int32_t>(value));
}

void SetHex(const char* section, const std::string& key, uint32_t value)
{
    PRJDOC_SetHex(section, key.c_str(), value);
}

void SetText(const char* section, const std::string& key, const std::string& text)
{
    PRJDOC_SetString(section, key.c_str(), text.c_str());
}

}  // namespace

// The order matters: ReadCpu may change r.flash.DeviceIndex and reads r.flash.UseCustomRAMCode, so
// the flash record has to exist before it.
ProjectRecords PROJECTFILE_Read()
{
    ProjectRecords r;
    r.general = ReadGeneral();
    r.connection = ReadConnection();
    r.flash = ReadFlash();
    r.cpu = ReadCpu(r.flash);
    r.production = ReadProduction();
    return r;
}

void PROJECTFILE_Write(const ProjectRecords& r)
{
    // Clearing first means the document holds exactly the keys below. AppVersion goes in with a
    // null section, outside the named sections.
    PRJDOC_Clear();
    SetInt(nullptr, "AppVersion", APP_VERSION);

    const ProjectGeneral& g = r.general;
    SetText(kGeneral, "CurrentFile", g.CurrentFile);
    SetHex(kGeneral, "DataFileSAddr", g.DataFileSAddr);
    SetText(kGeneral, "HostName", g.HostName);
    SetInt(kGeneral, "ConnectMode", g.ConnectMode);
    SetInt(kGeneral, "USBPort", g.USBPort);
    SetHex(kGeneral, "USBSerialNo", g.USBSerialNo);
    SetInt(kGeneral, "GUIMode", g.GUIMode);
    SetInt(kGeneral, "TargetIF", r.connection.TargetIF);

    const ProjectConnection& c = r.connection;
    SetInt(kJtag, "NumDevices", c.NumDevices);
    // The loop bound is capped at the array size, so a NumDevices above PROJECT_MAX_JTAG_DEVICES
    // is still written as a count but never indexes past aDevice.
    for (int i = 0; i < static_cast<int>(std::min<uint32_t>(c.NumDevices, PROJECT_MAX_JTAG_DEVICES)); ++i) {
        const JtagDevice& d = c.aDevice[static_cast<size_t>(i)];
        SetText(kJtag, Key("Device", i, "_Name"), d.Name);
        SetHex(kJtag, Key("Device", i, "_ID"), d.ID);
        SetHex(kJtag, Key("Device", i, "_IRLen"), d.IRLen);
    }
    SetInt(kJtag, "MultipleTargets", c.MultipleTargets);
    SetInt(kJtag, "UseMaxSpeed0", c.UseMaxSpeed0);
    SetInt(kJtag, "UseMaxSpeed1", c.UseMaxSpeed1);
    SetInt(kJtag, "UseAdaptive0", c.UseAdaptive0);
    SetInt(kJtag, "UseAdaptive1", c.UseAdaptive1);
    SetInt(kJtag, "Speed0", c.Speed0);
    SetInt(kJtag, "Speed1", c.Speed1);
    SetInt(kJtag, "TAP_Number", c.TAP_Number);
    SetInt(kJtag, "IRLen", c.IRLen);

    const ProjectCPU& cpu = r.cpu;
    SetInt(kCpu, "NumInitSteps", cpu.NumInitSteps);
    for (int i = 0; i < static_cast<int>(std::min<uint32_t>(cpu.NumInitSteps, PROJECT_MAX_INIT_STEPS)); ++i) {
        const InitStep& s = cpu.aInitStep[static_cast<size_t>(i)];
        // A step whose action index does not resolve is written without an _Action key; its values
        // and comment are still written.
        if (const InitAction* action = INITSEQ_GetAction(s.Action)) {
            SetText(kCpu, Key("InitStep", i, "_Action"), std::string(action->name));
        }
        SetHex(kCpu, Key("InitStep", i, "_Value0"), s.Value0);
        SetHex(kCpu, Key("InitStep", i, "_Value1"), s.Value1);
        SetText(kCpu, Key("InitStep", i, "_Comment"), s.Comment);
    }
    SetHex(kCpu, "RAMAddr", cpu.RAMAddr);
    SetHex(kCpu, "RAMSize", cpu.RAMSize);
    SetInt(kCpu, "UseRAM", cpu.UseRAM);
    SetHex(kCpu, "CoreID", cpu.CoreID);
    SetInt(kCpu, "CheckCoreID", cpu.CheckCoreID);
    SetHex(kCpu, "ClockSpeed", cpu.ClockSpeed);
    SetHex(kCpu, "UseAutoSpeed", cpu.UseAutoSpeed);
    SetInt(kCpu, "EndianMode", cpu.EndianMode);
    SetInt(kCpu, "HasInternalFlash", cpu.HasInternalFlash);
    SetHex(kCpu, "Core", cpu.Core);
    // This is the inverse of the read fallback: a top byte of 0xFF is written as DeviceFamily 0,
    // and for example Core 0x09FFFFFF gives 9. Core itself is also written, so later reads take it
    // directly.
    const uint32_t family = cpu.Core >> 24;
    SetHex(kCpu, "DeviceFamily", family == 0xFF ? 0 : family);
    // The reader matches this display name through MCULIST_FindByName, so the two lookups must
    // agree for the chip to survive a save and reload.
    SetText(kCpu, "ChipName", MCULIST_GetDisplayName(cpu.McuIndex));

    const ProjectFlash& f = r.flash;
    const auto device = FLASHLIST_Get(f.DeviceIndex);
    // An index that does not resolve is written as an empty device name.
    SetText(kFlash, "DeviceName", device ? device->name : std::string());
    SetHex(kFlash, "BaseAddr", f.BaseAddr);
    SetInt(kFlash, "OrgNumBits", f.OrgNumBits);
    SetInt(kFlash, "OrgNumChips", f.OrgNumChips);
    SetInt(kFlash, "CheckId", f.CheckId);
    SetInt(kFlash, "BankSelMode", f.BankSelMode);
    SetInt(kFlash, "StartBank", f.StartBank);
    SetInt(kFlash, "EndBank", f.EndBank);
    SetInt(kFlash, "UseCustomRAMCode", f.UseCustomRAMCode);
    SetInt(kFlash, "AutoDetect", f.AutoDetect);
    SetText(kFlash, "CustomRAMCode", f.CustomRAMCode);
    // The whole sector flag array is written as one byte block, matching PRJDOC_GetBytes in
    // ReadFlash.
    PRJDOC_SetBytes(kFlash, "aSectorSel", f.aSectorSel.data(), f.aSectorSel.size());

    const ProjectProduction& p = r.production;
    SetHex(kProduction, "Threshold", p.Threshold);
    SetHex(kProduction, "Delay", p.Delay);
    SetInt(kProduction, "EraseType", p.EraseType);
    SetInt(kProduction, "VerifyType", p.VerifyType);
    SetInt(kProduction, "AutoPerformsErase", p.AutoPerformsErase);
    SetInt(kProduction, "AutoPerformsProgram", p.AutoPerformsProgram);
    SetInt(kProduction, "AutoPerformsVerify", p.AutoPerformsVerify);
    SetInt(kProduction, "AutoPerformsSoftLock", p.AutoPerformsSoftLock);
    SetInt(kProduction, "AutoPerformsSoftUnlock", p.AutoPerformsSoftUnlock);
    SetInt(kProduction, "AutoPerformsHardLock", p.AutoPerformsHardLock);
    SetInt(kProduction, "AutoPerformsHardUnlock", p.AutoPerformsHardUnlock);
    SetInt(kProduction, "AutoPerformsSecure", p.AutoPerformsSecure);
    SetInt(kProduction, "AutoPerformsUnsecure", p.AutoPerformsUnsecure);
    SetInt(kProduction, "AutoPerformsStartApp", p.AutoPerformsStartApp);
    SetInt(kProduction, "ProgramSN", p.ProgramSN);
    SetHex(kProduction, "SNAddr", p.SNAddr);
    SetHex(kProduction, "SNInc", p.SNInc);
}
