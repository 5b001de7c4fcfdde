// Run-time binding of the probe library libVentrixARM.so.
//
// Programs that load the probe library by name reach it through one table of
// function pointers, VentrixArm, whose members carry the library's function
// names without the VENTRIXARM_ prefix:
//
//     const VentrixArm& arm = PROBE_Api();
//     if (arm.EMU_IsConnected()) arm.Halt();
//
// The library is loaded from the program folder at the first call through the
// table, and each function is looked up by name once, at its first call. A
// missing library or function shows one top-most "Ventrix ARM Error" box
// through the UI host ("Target DLL %s not found !" with the file tried,
// "DLL function %s(...) not found !") and the call returns zero: 0 for
// numbers, "" for texts, nothing for void. Open and OpenEx then return "",
// which callers read as a failed open (their contract: NULL = success).
//
// Code that takes a `const VentrixArm&` can be handed a table of fakes in
// tests; VENTRIXARM_FUNCTIONS lists every function for building one.
#pragma once

#include <VentrixARM.h>

// X(return type, name without prefix, (parameters), (arguments))
#define VENTRIXARM_FUNCTIONS(X)                                                                                        \
    X(int, SelectUSB, (int Port), (Port))                                                                              \
    X(int, EMU_SelectByUSBSN, (uint32_t SerialNo), (SerialNo))                                                         \
    X(int, SelectIP, (const char* sHost, int Port), (sHost, Port))                                                     \
    X(const char*, Open, (), ())                                                                                       \
    X(const char*, OpenEx, (VENTRIXARM_LOG * pfLog, VENTRIXARM_LOG * pfErrorOut), (pfLog, pfErrorOut))                 \
    X(void, Close, (), ())                                                                                             \
    X(int, IsConnected, (), ())                                                                                        \
    X(int, EMU_IsConnected, (), ())                                                                                    \
    X(int, TIF_Select, (int Interface), (Interface))                                                                   \
    X(void, SetLogFile, (const char* sFilename), (sFilename))                                                          \
    X(void, SetErrorOutHandler, (VENTRIXARM_LOG * pfErrorOut), (pfErrorOut))                                           \
    X(void, SetWarnOutHandler, (VENTRIXARM_LOG * pfWarnOut), (pfWarnOut))                                              \
    X(void, EnableLogCom, (VENTRIXARM_LOG * pfLog), (pfLog))                                                           \
    X(int, ExecCommand, (const char* sIn, char* sReply, int BufferSize), (sIn, sReply, BufferSize))                    \
    X(int, SetEndian, (int BigEndian), (BigEndian))                                                                    \
    X(int, HasError, (), ())                                                                                           \
    X(void, ClrError, (), ())                                                                                          \
    X(int, CORE_Select, (uint32_t Core), (Core))                                                                       \
    X(int, GetDeviceFamily, (), ())                                                                                    \
    X(int, GetIdData, (VENTRIXARM_ID_DATA * pIdData), (pIdData))                                                       \
    X(uint32_t, JTAG_GetDeviceId, (int Index), (Index))                                                                \
    X(int, GetConfigData, (int* pIRPre, int* pDRPre), (pIRPre, pDRPre))                                                \
    X(void, ConfigJTAG, (int IRPre, int DRPre), (IRPre, DRPre))                                                        \
    X(int, JTAG_ConfigDevices, (uint32_t NumDevices, const VENTRIXARM_JTAG_DEVICE_CONF* paConf), (NumDevices, paConf)) \
    X(int, GetScanLen, (), ())                                                                                         \
    X(void, SetSpeed, (uint32_t Speed), (Speed))                                                                       \
    X(void, SetMaxSpeed, (), ())                                                                                       \
    X(uint16_t, GetSpeed, (), ())                                                                                      \
    X(void, GetSpeedInfo, (VENTRIXARM_SPEED_INFO * pSpeedInfo), (pSpeedInfo))                                          \
    X(int, Halt, (), ())                                                                                               \
    X(int, IsHalted, (), ())                                                                                           \
    X(void, Go, (), ())                                                                                                \
    X(void, GoIntDis, (), ())                                                                                          \
    X(void, GoEx, (uint32_t MaxEmulInsts, uint32_t Flags), (MaxEmulInsts, Flags))                                      \
    X(int, StepComposite, (), ())                                                                                      \
    X(int, Reset, (), ())                                                                                              \
    X(void, ResetNoHalt, (), ())                                                                                       \
    X(int, SetResetType, (int ResetType), (ResetType))                                                                 \
    X(void, SetResetDelay, (int Delay), (Delay))                                                                       \
    X(void, ResetPullsRESET, (uint8_t OnOff), (OnOff))                                                                 \
    X(void, SetRESET, (), ())                                                                                          \
    X(void, ClrRESET, (), ())                                                                                          \
    X(uint32_t, ReadReg, (int RegIndex), (RegIndex))                                                                   \
    X(int, WriteReg, (int RegIndex, uint32_t Data), (RegIndex, Data))                                                  \
    X(const char*, GetRegisterName, (int RegIndex), (RegIndex))                                                        \
    X(int, WriteICEReg, (int RegIndex, uint32_t Value, int AllowDelay), (RegIndex, Value, AllowDelay))                 \
    X(uint32_t, ReadICEReg, (int RegIndex), (RegIndex))                                                                \
    X(int, WriteDebugReg, (uint32_t RegIndex, uint32_t Data), (RegIndex, Data))                                        \
    X(int, ReadDebugReg, (uint32_t RegIndex, uint32_t * pData), (RegIndex, pData))                                     \
    X(int, ReadControlReg, (uint32_t RegIndex, uint32_t * pData), (RegIndex, pData))                                   \
    X(int, WriteControlReg, (uint32_t RegIndex, uint32_t Data), (RegIndex, Data))                                      \
    X(int, CP15_ReadEx, (uint8_t CRn, uint8_t CRm, uint8_t op1, uint8_t op2, uint32_t * pData),                        \
      (CRn, CRm, op1, op2, pData))                                                                                     \
    X(int, CP15_WriteEx, (uint8_t CRn, uint8_t CRm, uint8_t op1, uint8_t op2, uint32_t Data),                          \
      (CRn, CRm, op1, op2, Data))                                                                                      \
    X(int, ReadMem, (uint32_t Addr, uint32_t NumBytes, void* pData), (Addr, NumBytes, pData))                          \
    X(int, ReadCodeMem, (uint32_t Addr, uint32_t NumBytes, void* pData), (Addr, NumBytes, pData))                      \
    X(int, WriteMem, (uint32_t Addr, uint32_t NumBytes, const void* pData), (Addr, NumBytes, pData))                   \
    X(int, ReadMemU8, (uint32_t Addr, uint32_t NumItems, uint8_t * pData, uint8_t * pStatus),                          \
      (Addr, NumItems, pData, pStatus))                                                                                \
    X(int, ReadMemU16, (uint32_t Addr, uint32_t NumItems, uint16_t * pData, uint8_t * pStatus),                        \
      (Addr, NumItems, pData, pStatus))                                                                                \
    X(int, ReadMemU32, (uint32_t Addr, uint32_t NumItems, uint32_t * pData, uint8_t * pStatus),                        \
      (Addr, NumItems, pData, pStatus))                                                                                \
    X(int, WriteU8, (uint32_t Addr, uint8_t Data), (Addr, Data))                                                       \
    X(int, WriteU16, (uint32_t Addr, uint16_t Data), (Addr, Data))                                                     \
    X(int, WriteU32, (uint32_t Addr, uint32_t Data), (Addr, Data))                                                     \
    X(int, ReadMemHW, (uint32_t Addr, uint32_t NumBytes, void* pData, int AccessWidth),                                \
      (Addr, NumBytes, pData, AccessWidth))                                                                            \
    X(int, WriteMemHW, (uint32_t Addr, uint32_t NumBytes, const void* pData, int AccessWidth),                         \
      (Addr, NumBytes, pData, AccessWidth))                                                                            \
    X(int, SetBP, (unsigned BPIndex, uint32_t Addr), (BPIndex, Addr))                                                  \
    X(int, SetBPEx, (uint32_t Addr, uint32_t Mode), (Addr, Mode))                                                      \
    X(int, ClrBPEx, (int BPHandle), (BPHandle))                                                                        \
    X(int, FindBP, (uint32_t Addr), (Addr))                                                                            \
    X(void, EnableSoftBPs, (int Enable), (Enable))                                                                     \
    X(int, SetWP,                                                                                                      \
      (uint32_t Addr, uint32_t AddrMask, uint32_t Data, uint32_t DataMask, uint8_t Access, uint8_t AccessMask),        \
      (Addr, AddrMask, Data, DataMask, Access, AccessMask))                                                            \
    X(int, ClrWP, (int WPHandle), (WPHandle))                                                                          \
    X(int, GetNumWPs, (), ())                                                                                          \
    X(int, StoreCmd, (uint8_t Cmd), (Cmd))                                                                             \
    X(int, StoreData, (uint32_t Data, int NumBits), (Data, NumBits))                                                   \
    X(int, WriteBits, (), ())                                                                                          \
    X(int, JTAG_StoreInst, (const uint8_t* pTDI, int IRLen), (pTDI, IRLen))                                            \
    X(int, JTAG_WriteData, (const uint8_t* pTDI, uint8_t* pTDO, int NumBits), (pTDI, pTDO, NumBits))                   \
    X(int, StoreBits, (uint32_t TMS, uint32_t TDI, int NumBits), (TMS, TDI, NumBits))                                  \
    X(void, JTAG_SyncBits, (), ())                                                                                     \
    X(uint32_t, JTAG_GetU32, (int BitPos), (BitPos))                                                                   \
    X(void, GetFirmwareString, (char* s, int BufferSize), (s, BufferSize))                                             \
    X(int, GetEmbeddedFWVersion, (), ())                                                                               \
    X(uint32_t, GetHardwareVersion, (), ())                                                                            \
    X(int, GetSN, (), ())                                                                                              \
    X(void, GetOEMString, (char* s, int BufferSize), (s, BufferSize))                                                  \
    X(void, GetFeatureString, (char* s, int BufferSize), (s, BufferSize))                                              \
    X(int, GetDLLVersion, (), ())                                                                                      \
    X(const char*, GetCompileDateTime, (), ())                                                                         \
    X(int, GetHWStatus, (VENTRIXARM_HW_STATUS * pStat), (pStat))                                                       \
    X(int, MeasureCPUSpeed, (uint32_t RAMAddr, int PreserveMem), (RAMAddr, PreserveMem))                               \
    X(int, INDICATORS_SetState, (int NumItems, const VENTRIXARM_INDICATOR_CTRL* paItems), (NumItems, paItems))         \
    X(int, EMU_FILE_Write, (const char* sFile, const uint8_t* pData, uint32_t Offset, uint32_t NumBytes),              \
      (sFile, pData, Offset, NumBytes))                                                                                \
    X(int, EMU_FILE_Read, (const char* sFile, uint8_t* pData, uint32_t Offset, uint32_t NumBytes),                     \
      (sFile, pData, Offset, NumBytes))                                                                                \
    X(int, EMU_FILE_GetSize, (const char* sFile), (sFile))                                                             \
    X(int, EMU_FILE_Delete, (const char* sFile), (sFile))

struct VentrixArm {
#define VENTRIXARM_MEMBER(ret, name, params, args) ret(*name) params;
    VENTRIXARM_FUNCTIONS(VENTRIXARM_MEMBER)
#undef VENTRIXARM_MEMBER
};

// The table bound to the probe library. Never fails; see above for what the
// functions do when the library or one of its functions is missing.
const VentrixArm& PROBE_Api();

// File that the binding loads: "libVentrixARM.so" in the program folder
// unless another path was set. Setting a path (nullptr: back to the default)
// also unloads the library, so the next call loads anew; call it only while
// no other thread calls through the table.
void PROBE_SetLibraryPath(const char* path);

// Whether the library file was found and loaded (loads it if not done yet).
bool PROBE_IsLoaded();
// The same without the box for a missing file: a failed try leaves the
// report to the first call through the table.
bool PROBE_TryLoad();
