// The server's configuration and live status records.
//
// Both are shared by the session, probe and worker threads and read by the
// window on every timer tick. Each field is a single word written by one
// thread at a time, so the fields are atomics and the window takes plain
// snapshots.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

struct ServerConfig {
    std::atomic<int> InitialSpeed{5};
    std::atomic<int> IRPre{0};
    std::atomic<int> DRPre{0};
    std::atomic<int> Endian{1};  // 1 big, 0 little
    std::atomic<int> StayOnTop{1};
    std::atomic<int> LogWinEnabled{0};
    std::atomic<int> LogFileEnabled{0};
    std::atomic<int> CacheDataRead{0};
    std::atomic<int> UseTCPIP{0};
    std::atomic<int> TargetIF{0};  // 0 JTAG, 1 SWD
    std::atomic<int> AllowEarlyReply{0};
    std::atomic<int> VerifyDownload{0};
    std::atomic<int> InitRegs{1};
    std::atomic<int> ResetType{0};  // carried through the settings file only
    std::atomic<int> ResetDelay{0};
    std::atomic<uint32_t> VectorCatchMask{0};
    std::atomic<int> AutoRestartSWI{0};
    std::atomic<int> SuppressSemihostingWarning{0};
    std::atomic<int> SemihostingEnabled{0};
    std::atomic<uint32_t> SemihostingVectorAddr{0x8};
    std::atomic<uint32_t> ARMSWI{0x123456};
    std::atomic<uint32_t> ThumbSWI{0xAB};
    // Listening port and whether the listener accepts other hosts than this
    // one (it serves full target control and, through semihosting, host files).
    std::atomic<int> Port{2331};
    std::atomic<int> ListenAll{0};

    std::string hostName() const;
    void setHostName(std::string name);  // at most 127 characters

private:
    mutable std::mutex hostNameLock_;
    std::string hostName_ = "localhost";
};

enum DebuggerState : int { DEBUGGER_NONE = 0, DEBUGGER_WAITING = 1, DEBUGGER_CONNECTED = 2 };
enum TargetState : int {
    TARGET_NONE = 0,
    TARGET_HALTED = 3,
    TARGET_RUNNING = 4,    // started by the window or the "go" command
    TARGET_EXECUTING = 5,  // started by the debugger; the session polls for the halt
};

// Plain copy of the status for the window.
struct ServerStatusValues {
    int DebuggerState = 0;
    uint32_t DebuggerAddr = 0;  // IPv4, first byte most significant
    int ProbeState = 0;
    int Speed = 0;
    int TargetState = 0;
    uint32_t CoreId = 0;
    char CoreName[16] = {};
    uint32_t BytesDownloaded = 0;
    int StopSignal = 15;
    int ConnectAttempts = 0;
    int VTref = 0;
    int PrevVTref = 0;
    int IRPre = 0;
    int DRPre = 0;
    int NumDevices = 0;
    int TotalIRLen = 0;

    bool operator==(const ServerStatusValues&) const = default;
};

struct ServerStatus {
    std::atomic<int> DebuggerState{0};
    std::atomic<uint32_t> DebuggerAddr{0};
    std::atomic<int> ProbeState{0};
    std::atomic<int> Speed{0};
    std::atomic<int> TargetState{0};
    std::atomic<uint32_t> CoreId{0};
    std::atomic<const char*> CoreName{""};  // points to a static name
    std::atomic<uint32_t> BytesDownloaded{0};
    std::atomic<int> StopSignal{15};
    std::atomic<int> ConnectAttempts{0};
    std::atomic<int> VTref{0};
    std::atomic<int> PrevVTref{0};
    std::atomic<int> IRPre{0};
    std::atomic<int> DRPre{0};
    std::atomic<int> NumDevices{0};
    std::atomic<int> TotalIRLen{0};

    ServerStatusValues snapshot() const;
};

// Name of a core family as VENTRIXARM_GetDeviceFamily reports it; irLength is
// the first device's instruction register length (tells ARM7 from ARM9).
const char* GDBSERVER_CoreName(int family, int irLength);
