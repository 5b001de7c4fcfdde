/*
 * Test probe that records each call as a formatted text line in the single FakeProbe instance's
 * calls list. Memory reads are answered from its memory map, and reads at addresses in
 * failingReads are flagged. FakeProbeApi fills a VentrixArm function table once with these
 * functions, so code under test can call through it. A test sets memory and failingReads
 * beforehand and compares calls afterwards.
 */
#include "FakeProbe.h"

#include <cstdio>

FakeProbe& FakeProbe::Get()
{
    static FakeProbe probe;
    return probe;
}

namespace {

void Record(const char* format, uint32_t a = 0, uint32_t b = 0)
{
    char text[128];
    // Both a and b are always passed, even when the format uses fewer. Any text beyond 127
    // characters is cut off.
    std::snprintf(text, sizeof text, format, a, b);
    FakeProbe::Get().calls.emplace_back(text);
}

template <typename T>
int ReadItem(const char* name, uint32_t address, T* data, uint8_t* status)
{
    Record(name, address);
    FakeProbe& probe = FakeProbe::Get();
    *data = static_cast<T>(probe.memory.contains(address) ? probe.memory[address] : 0);
    *status = probe.failingReads.contains(address) ? 1 : 0;
    return 1;
}


int ExecCommand(const char* sIn, char* sReply, int BufferSize)
{
    FakeProbe::Get().calls.push_back(std::string("ExecCommand(") + sIn + ", " + std::to_string(BufferSize) + ")");
    // Every command gets an empty reply and return value 0.
    sReply[0] = 0;
    return 0;
}
// The second argument is ignored; one call logs a single address line.
int ReadMemU8(uint32_t Addr, uint32_t, uint8_t* pData, uint8_t* pStatus) { return ReadItem("ReadMemU8(0x%X)", Addr, pData, pStatus); }
int ReadMemU16(uint32_t Addr, uint32_t, uint16_t* pData, uint8_t* pStatus) { return ReadItem("ReadMemU16(0x%X)", Addr, pData, pStatus); }
int ReadMemU32(uint32_t Addr, uint32_t, uint32_t* pData, uint8_t* pStatus) { return ReadItem("ReadMemU32(0x%X)", Addr, pData, pStatus); }
int WriteU8(uint32_t Addr, uint8_t Data) { Record("WriteU8(0x%X, 0x%X)", Addr, Data); return 0; }
int WriteU16(uint32_t Addr, uint16_t Data) { Record("WriteU16(0x%X, 0x%X)", Addr, Data); return 0; }
int WriteU32(uint32_t Addr, uint32_t Data) { Record("WriteU32(0x%X, 0x%X)", Addr, Data); return 0; }
void Go(void) { Record("Go()"); }
int Halt(void) { Record("Halt()"); return 0; }
int Reset(void) { Record("Reset()"); return 0; }
int SetResetType(int ResetType) { Record("SetResetType(%u)", static_cast<uint32_t>(ResetType)); return 0; }
void SetResetDelay(int Delay) { Record("SetResetDelay(%u)", static_cast<uint32_t>(Delay)); }
void ResetPullsRESET(uint8_t OnOff) { Record("ResetPullsRESET(%u)", OnOff); }
int WriteReg(int RegIndex, uint32_t Data) { Record("WriteReg(%u, 0x%X)", static_cast<uint32_t>(RegIndex), Data); return 0; }
int StoreCmd(uint8_t Cmd) { Record("StoreCmd(%u)", Cmd); return 0; }
int StoreData(uint32_t Data, int NumBits) { Record("StoreData(0x%X, %u)", Data, static_cast<uint32_t>(NumBits)); return 0; }
int WriteBits(void) { Record("WriteBits()"); return 0; }

}  // namespace

const VentrixArm& FakeProbeApi()
{
    // Built once on first use. Members not assigned below stay zero from the value-initialised
    // table.
    static const VentrixArm table = [] {
        VentrixArm api{};
        api.ExecCommand = ExecCommand;
        api.ReadMemU8 = ReadMemU8;
        api.ReadMemU16 = ReadMemU16;
        api.ReadMemU32 = ReadMemU32;
        api.WriteU8 = WriteU8;
        api.WriteU16 = WriteU16;
        api.WriteU32 = WriteU32;
        api.Go = Go;
        api.Halt = Halt;
        api.Reset = Reset;
        api.SetResetType = SetResetType;
        api.SetResetDelay = SetResetDelay;
        api.ResetPullsRESET = ResetPullsRESET;
        api.WriteReg = WriteReg;
        api.StoreCmd = StoreCmd;
        api.StoreData = StoreData;
        api.WriteBits = WriteBits;
        return api;
    }();
    return table;
}
