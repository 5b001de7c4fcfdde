// The process-wide project: how the probe is attached, the target interface,
// the CPU with its init sequence and work RAM, the flash bank and the
// production programmer settings, stored as a ".solvane" project file.
//
// Each sub-record is read and replaced whole: getters return a copy (zeros
// while no project is open, the flash device index then -1), setters
// normalise, compare and store, and a store that changes anything marks the
// project modified.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

inline constexpr int PROJECT_MAX_INIT_STEPS = 128;
inline constexpr int PROJECT_MAX_JTAG_DEVICES = 8;
inline constexpr int PROJECT_NUM_SECTOR_FLAGS = 2048;
inline constexpr uint32_t PROJECT_MAX_RAM_SIZE = 0x18000;
inline constexpr const char* PROJECT_UNNAMED = "new project";

// Text limits of the file format, terminator included.
inline constexpr size_t PROJECT_PATH_SIZE = 260;
inline constexpr size_t PROJECT_HOST_SIZE = 128;
inline constexpr size_t PROJECT_DEVICE_NAME_SIZE = 64;
inline constexpr size_t PROJECT_COMMENT_SIZE = 80;

struct ProjectGeneral {
    std::string CurrentFile;
    std::string HostName;
    uint32_t DataFileSAddr = 0;
    uint8_t ConnectMode = 0;  // 0 USB by port, 1 USB by serial number, 2 TCP/IP
    uint8_t USBPort = 0;
    uint32_t USBSerialNo = 0;
    uint8_t GUIMode = 0;
    bool operator==(const ProjectGeneral&) const = default;
};

struct JtagDevice {
    std::string Name;
    uint32_t ID = 0;
    uint32_t IRLen = 0;
    bool operator==(const JtagDevice&) const = default;
};

struct ProjectConnection {
    uint8_t TargetIF = 0;         // 0 JTAG, 1 SWD
    uint8_t MultipleTargets = 0;  // 0 auto, 1 simple, 2 detailed
    uint8_t UseMaxSpeed0 = 0;
    uint8_t UseMaxSpeed1 = 0;
    uint8_t UseAdaptive0 = 0;
    uint8_t UseAdaptive1 = 0;
    uint32_t Speed0 = 0;  // kHz
    uint32_t Speed1 = 0;
    uint32_t TAP_Number = 0;
    uint32_t IRLen = 0;
    uint32_t NumDevices = 0;
    std::array<JtagDevice, PROJECT_MAX_JTAG_DEVICES> aDevice{};
    bool operator==(const ProjectConnection&) const = default;
};

// One step of the CPU init sequence; action is a row of the action table.
struct InitStep {
    int Action = 0;
    uint32_t Value0 = 0;
    uint32_t Value1 = 0;
    std::string Comment;
    bool operator==(const InitStep&) const = default;
};

struct ProjectCPU {
    int McuIndex = 0;   // "ChipName" in the file
    uint32_t Core = 0;  // top byte: device family, 0xFF automatic
    uint32_t CoreID = 0;
    uint32_t ClockSpeed = 0;  // Hz
    uint32_t RAMAddr = 0;
    uint32_t RAMSize = 0;
    uint32_t NumInitSteps = 0;
    uint8_t CheckCoreID = 0;
    uint8_t UseRAM = 0;
    uint8_t UseAutoSpeed = 0;
    uint8_t EndianMode = 0;  // 1 big endian
    uint8_t HasInternalFlash = 0;
    std::array<InitStep, PROJECT_MAX_INIT_STEPS> aInitStep{};
    bool operator==(const ProjectCPU&) const = default;
};

struct ProjectFlash {
    int DeviceIndex = 0;  // "DeviceName" in the file; 0 automatic detection
    uint32_t BaseAddr = 0;
    uint32_t StartBank = 0;
    uint32_t EndBank = 0;
    uint8_t OrgNumBits = 0;   // 8, 16 or 32
    uint8_t OrgNumChips = 0;  // 1, 2 or 4
    uint8_t CheckId = 0;      // 0 no, 1 manufacturer, 2 product, 3 both
    uint8_t BankSelMode = 0;  // 1 by aSectorSel, 0 by StartBank..EndBank
    uint8_t UseCustomRAMCode = 0;
    uint8_t AutoDetect = 0;  // derived: DeviceIndex == 0
    std::array<uint8_t, PROJECT_NUM_SECTOR_FLAGS> aSectorSel{};
    std::string CustomRAMCode;
    bool operator==(const ProjectFlash&) const = default;
};

struct ProjectProduction {
    uint32_t Threshold = 0;  // mV
    uint32_t Delay = 0;      // ms
    uint8_t EraseType = 0;
    uint8_t VerifyType = 0;
    uint8_t AutoPerformsErase = 0;
    uint8_t AutoPerformsProgram = 0;
    uint8_t AutoPerformsVerify = 0;
    uint8_t AutoPerformsSoftLock = 0;
    uint8_t AutoPerformsSoftUnlock = 0;
    uint8_t AutoPerformsHardLock = 0;
    uint8_t AutoPerformsHardUnlock = 0;
    uint8_t AutoPerformsSecure = 0;
    uint8_t AutoPerformsUnsecure = 0;
    uint8_t AutoPerformsStartApp = 0;
    uint8_t ProgramSN = 0;
    uint32_t SNAddr = 0;
    uint32_t SNInc = 0;
    bool operator==(const ProjectProduction&) const = default;
};

// The values of a new project.
ProjectGeneral PROJECT_NewGeneral();
ProjectConnection PROJECT_NewConnection();
ProjectCPU PROJECT_NewCPU();
ProjectFlash PROJECT_NewFlash();
ProjectProduction PROJECT_NewProduction();

// The work RAM sizes a project may use, smallest first (2 KB to 96 KB).
std::span<const uint32_t> PROJECT_RamSizes();
// The largest work RAM: the MCU's RAM size with HasInternalFlash, else PROJECT_MAX_RAM_SIZE.
uint32_t PROJECT_RamLimit(const ProjectCPU& cpu);
// size limited to limit and rounded down to the nearest entry of
// PROJECT_RamSizes (at least the smallest).
uint32_t PROJECT_RoundRamSize(uint32_t size, uint32_t limit);

// Lifecycle; each returns 0 on success, -1 on failure. New and Open close
// the current project first; a path of nullptr asks with a file dialog
// (New: an unnamed project).
int PROJECT_New(const char* path);
int PROJECT_Open(const char* path);
int PROJECT_Close();
int PROJECT_Save();
int PROJECT_SaveAs(const char* path);

bool PROJECT_IsOpen();
bool PROJECT_IsNamed();
bool PROJECT_IsModified();
// The path, "new project" when unnamed, empty when closed.
std::string PROJECT_GetName();
// True when a project is open; otherwise the error box "No project file opened.".
bool PROJECT_Require();

ProjectGeneral PROJECT_GetGeneral();
void PROJECT_SetGeneral(const ProjectGeneral& general);
ProjectConnection PROJECT_GetConnection();
void PROJECT_SetConnection(const ProjectConnection& connection);
ProjectCPU PROJECT_GetCPU();
void PROJECT_SetCPU(const ProjectCPU& cpu);
ProjectFlash PROJECT_GetFlash();
void PROJECT_SetFlash(const ProjectFlash& flash);
ProjectProduction PROJECT_GetProduction();
void PROJECT_SetProduction(const ProjectProduction& production);

// Records the data file last opened or saved, and the start address used
// for a binary one. Nothing happens without an open project or a path.
void PROJECT_SetDataFile(const char* path, uint32_t startAddress);

// The i-th init step, or an empty step when i is out of range.
InitStep PROJECT_GetInitStep(int i);
// Whether sector i of the project's bank is selected.
bool PROJECT_IsSectorSelected(int i);

// What the layers above must hear of the project, which cannot call them:
// the program's windows and the flash layer's cached identification. Each
// may be left empty.
struct ProjectHooks {
    // Shows the project window after New and Open.
    std::function<void()> openWindow;
    // The project changed state or contents: caption and project window refresh.
    std::function<void()> changed;
    // Device, base address or chip count changed: forget the cached flash identification.
    std::function<void()> resetFlashIdentity;
};
void PROJECT_SetHooks(ProjectHooks hooks);
