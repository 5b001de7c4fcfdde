/*
 * VentrixARM.h - C interface of the probe library libVentrixARM.so.
 *
 * Every program reaches the debug probe and the target only through these
 * functions. The library talks to VentrixSim, the process that hosts the
 * (simulated) probes and their boards, over a local Unix-domain socket (USB
 * attachment) or TCP/IP. The protocol is described in ventrixarm/PROTOCOL.md.
 *
 * Conventions
 *  - One probe connection per process. All functions are thread safe (each
 *    call is serialised inside the library), but callers that combine several
 *    calls into one step must hold their own lock.
 *  - Results: 0 success and a negative value failure unless a function says
 *    otherwise. Predicates return nonzero for "yes".
 *  - Handles of breakpoints and watchpoints are positive; 0 means "none".
 *  - Addresses are 32-bit target addresses; 16- and 32-bit items are exchanged
 *    with the caller in host byte order. The library converts according to
 *    the byte order set with VENTRIXARM_SetEndian().
 *  - Every failure is reported through the error handler (if any) with a text
 *    of the library and sets the sticky error flag read by VENTRIXARM_HasError.
 *
 * Environment read by the library (mainly for tests and tools):
 *   VENTRIXSIM_RUNTIME_DIR  folder of the USB sockets "usb<N>.sock"
 *                           (default $XDG_RUNTIME_DIR/VentrixSim, else
 *                           /tmp/VentrixSim-<uid>)
 *   VENTRIXSIM_PROGRAM      path of the VentrixSim executable started on demand
 *                           (default: "VentrixSim" beside libVentrixARM.so)
 *   VENTRIXSIM_NO_AUTOSTART if set to 1, never start VentrixSim on demand
 *   VENTRIXSIM_STATE_DIR    state folder handed to an on-demand VentrixSim
 *   VENTRIXSIM_CONFIG       probe configuration file handed to it
 */
#ifndef VENTRIXARM_H
#define VENTRIXARM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*********************************************************************
 * Constants
 */

/* Device families (VENTRIXARM_GetDeviceFamily, top byte of a core id). */
#define VENTRIXARM_DEV_FAMILY_ARM7 7
#define VENTRIXARM_DEV_FAMILY_CM1 1
#define VENTRIXARM_DEV_FAMILY_CF 2
#define VENTRIXARM_DEV_FAMILY_CM3 3
#define VENTRIXARM_DEV_FAMILY_SIM 4
#define VENTRIXARM_DEV_FAMILY_XSCALE 5
#define VENTRIXARM_DEV_FAMILY_CM0 6
#define VENTRIXARM_DEV_FAMILY_ARM9 9
#define VENTRIXARM_DEV_FAMILY_ARM10 10
#define VENTRIXARM_DEV_FAMILY_ARM11 11

/* Core ids for VENTRIXARM_CORE_Select: family << 24 | model. */
#define VENTRIXARM_CORE_ANY 0xFFFFFFFFu
#define VENTRIXARM_CORE_ARM7TDMI 0x07000000u
#define VENTRIXARM_CORE_ARM926EJ_S 0x09000926u
#define VENTRIXARM_CORE_ARM1136 0x0B001136u
#define VENTRIXARM_CORE_CORTEX_M0 0x060000FFu
#define VENTRIXARM_CORE_CORTEX_M3 0x030000FFu
#define VENTRIXARM_CORE_COLDFIRE 0x020000FFu

/* Target interfaces (VENTRIXARM_TIF_Select). */
#define VENTRIXARM_TIF_JTAG 0
#define VENTRIXARM_TIF_SWD 1

/* Interface speeds in kHz (VENTRIXARM_SetSpeed, VENTRIXARM_GetSpeed). */
#define VENTRIXARM_SPEED_AUTO 0
#define VENTRIXARM_SPEED_ADAPTIVE 0xFFFF

/* Reset types (VENTRIXARM_SetResetType). */
#define VENTRIXARM_RESET_TYPE_NORMAL 0      /* reset, halt after reset */
#define VENTRIXARM_RESET_TYPE_BP0 1         /* reset, halt with breakpoint @ 0 */
#define VENTRIXARM_RESET_TYPE_ADI 2         /* ADI soft reset */
#define VENTRIXARM_RESET_TYPE_NO_RESET 3    /* halt only, no reset */
#define VENTRIXARM_RESET_TYPE_HALT_WP 4     /* halt after reset using a watchpoint */
#define VENTRIXARM_RESET_TYPE_HALT_DBGRQ 5  /* halt after reset using DBGRQ */
#define VENTRIXARM_RESET_TYPE_SOFT 6        /* soft reset (core only) */
#define VENTRIXARM_RESET_TYPE_HALT_DURING 7 /* halt during reset */
#define VENTRIXARM_RESET_TYPE_SAM7 8        /* SAM7 soft reset */

/* Flags of VENTRIXARM_GoEx. */
#define VENTRIXARM_GO_FLAG_OVERSTEP_BP (1u << 0) /* step over a breakpoint at the PC first */
#define VENTRIXARM_GO_MAX_EMUL_INSTS_UNLIMITED 0xFFFFFFFFu

/* Breakpoint modes of VENTRIXARM_SetBPEx (instruction set | implementation). */
#define VENTRIXARM_BP_MODE_ARM 1u   /* 4-byte ARM instruction */
#define VENTRIXARM_BP_MODE_THUMB 2u /* 2-byte Thumb instruction */
#define VENTRIXARM_BP_IMP_ANY 0u    /* hardware if available, else software */
#define VENTRIXARM_BP_IMP_HW (1u << 4)
#define VENTRIXARM_BP_IMP_SW (2u << 4)

/* Watchpoint access bits (VENTRIXARM_SetWP Access/AccessMask; a mask bit of 1
 * means "don't care"). These are the EmbeddedICE control bits. */
#define VENTRIXARM_WP_ACC_WRITE (1u << 0)     /* nRW: 1 write, 0 read */
#define VENTRIXARM_WP_ACC_SIZE_MASK (3u << 1) /* MAS: 0 byte, 1 half, 2 word */
#define VENTRIXARM_WP_ACC_DATA (1u << 3)      /* nOPC: 1 data, 0 instruction fetch */
#define VENTRIXARM_WP_ACC_PRIV (1u << 4)      /* nTRANS */
#define VENTRIXARM_WP_ACC_EXTERN (1u << 5)
#define VENTRIXARM_WP_ACC_CHAIN (1u << 6)
#define VENTRIXARM_WP_ACC_RANGE (1u << 7)

/* EmbeddedICE register numbers (VENTRIXARM_WriteICEReg/ReadICEReg). */
#define VENTRIXARM_ICE_DBG_CTRL 0x00
#define VENTRIXARM_ICE_DBG_STAT 0x01
#define VENTRIXARM_ICE_VECTOR_CATCH 0x02 /* cores with a 5-bit scan select only */
#define VENTRIXARM_ICE_DCC_CTRL 0x04
#define VENTRIXARM_ICE_DCC_DATA 0x05
#define VENTRIXARM_ICE_WP0_ADDR 0x08 /* unit 1: + 8 */
#define VENTRIXARM_ICE_WP0_ADDR_MASK 0x09
#define VENTRIXARM_ICE_WP0_DATA 0x0A
#define VENTRIXARM_ICE_WP0_DATA_MASK 0x0B
#define VENTRIXARM_ICE_WP0_CTRL 0x0C /* bit 8 = enable, bits 0-7 access */
#define VENTRIXARM_ICE_WP0_CTRL_MASK 0x0D

/* ARM7/ARM9/ARM11 register indexes (VENTRIXARM_ReadReg/WriteReg). */
enum {
    VENTRIXARM_ARM_REG_R0 = 0, /* 0..7: R0..R7 of the current mode */
    VENTRIXARM_ARM_REG_CPSR = 8,
    VENTRIXARM_ARM_REG_PC = 9,
    VENTRIXARM_ARM_REG_R8_USR = 10, /* 10..16: R8..R14 of user/system mode */
    VENTRIXARM_ARM_REG_R13_USR = 15,
    VENTRIXARM_ARM_REG_R14_USR = 16,
    VENTRIXARM_ARM_REG_SPSR_FIQ = 17,
    VENTRIXARM_ARM_REG_R8_FIQ = 18, /* 18..24: R8..R14 of FIQ mode */
    VENTRIXARM_ARM_REG_SPSR_SVC = 25,
    VENTRIXARM_ARM_REG_R13_SVC = 26,
    VENTRIXARM_ARM_REG_R14_SVC = 27,
    VENTRIXARM_ARM_REG_SPSR_ABT = 28,
    VENTRIXARM_ARM_REG_R13_ABT = 29,
    VENTRIXARM_ARM_REG_R14_ABT = 30,
    VENTRIXARM_ARM_REG_SPSR_IRQ = 31,
    VENTRIXARM_ARM_REG_R13_IRQ = 32,
    VENTRIXARM_ARM_REG_R14_IRQ = 33,
    VENTRIXARM_ARM_REG_SPSR_UND = 34,
    VENTRIXARM_ARM_REG_R13_UND = 35,
    VENTRIXARM_ARM_REG_R14_UND = 36,
    VENTRIXARM_ARM_NUM_REGS = 37
};

/* Cortex-M register indexes. */
enum {
    VENTRIXARM_CM_REG_R0 = 0, /* 0..15: R0..R15 (13 SP of the active stack) */
    VENTRIXARM_CM_REG_SP = 13,
    VENTRIXARM_CM_REG_LR = 14,
    VENTRIXARM_CM_REG_PC = 15,
    VENTRIXARM_CM_REG_XPSR = 16,
    VENTRIXARM_CM_REG_MSP = 17,
    VENTRIXARM_CM_REG_PSP = 18,
    VENTRIXARM_CM_REG_RAZ = 19,  /* reads as zero */
    VENTRIXARM_CM_REG_CFBP = 20, /* CONTROL<<24 | FAULTMASK<<16 | BASEPRI<<8 | PRIMASK */
    VENTRIXARM_CM_REG_APSR = 21,
    VENTRIXARM_CM_REG_EPSR = 22,
    VENTRIXARM_CM_REG_IPSR = 23,
    VENTRIXARM_CM_REG_PRIMASK = 24,
    VENTRIXARM_CM_REG_BASEPRI = 25,
    VENTRIXARM_CM_REG_FAULTMASK = 26,
    VENTRIXARM_CM_REG_CONTROL = 27,
    VENTRIXARM_CM_NUM_REGS = 28
};

/* ColdFire register indexes. */
enum {
    VENTRIXARM_CF_REG_D0 = 0,        /* 0..7: D0..D7 */
    VENTRIXARM_CF_REG_A0 = 8,        /* 8..14: A0..A6 */
    VENTRIXARM_CF_REG_A7 = 15,       /* active stack pointer (same as 18) */
    VENTRIXARM_CF_REG_OTHER_SP = 16, /* the inactive stack pointer (reads as A7) */
    VENTRIXARM_CF_REG_VBR = 17,
    VENTRIXARM_CF_REG_SP = 18, /* active stack pointer */
    VENTRIXARM_CF_REG_SR = 19,
    VENTRIXARM_CF_REG_PC = 20,      /* program counter: the next instruction to run */
    VENTRIXARM_CF_REG_PC_HALT = 21, /* PC as the debug module reports it after a halt: the next
                                       instruction to run (after HALT, the one following it;
                                       after a breakpoint, the instruction not yet run) */
    VENTRIXARM_CF_NUM_REGS = 22
};

/* ColdFire debug module registers (VENTRIXARM_WriteDebugReg). */
#define VENTRIXARM_CF_DBG_CSR 0x00  /* configuration/status */
#define VENTRIXARM_CF_DBG_TDR 0x07  /* trigger definition */
#define VENTRIXARM_CF_DBG_AATR 0x06 /* address attribute trigger */
#define VENTRIXARM_CF_DBG_ABHR 0x0C /* address breakpoint high */
#define VENTRIXARM_CF_DBG_ABLR 0x0D /* address breakpoint low */
#define VENTRIXARM_CF_DBG_DBR 0x0E  /* data breakpoint */
#define VENTRIXARM_CF_DBG_DBMR 0x0F /* data breakpoint mask */

/* ColdFire control registers (VENTRIXARM_ReadControlReg). */
#define VENTRIXARM_CF_CTRL_VBR 0x801
#define VENTRIXARM_CF_CTRL_RAMBAR 0xC05
#define VENTRIXARM_CF_CTRL_FLASHBAR 0xC04

/*********************************************************************
 * Records
 */

#define VENTRIXARM_MAX_JTAG_DEVICES 32

/* Identification of the JTAG chain (VENTRIXARM_GetIdData). Device 0 is the
 * device closest to TDO. */
typedef struct VENTRIXARM_ID_DATA {
    int32_t NumDevices; /* devices found in the chain */
    uint16_t ScanLen;   /* total instruction register length */
    uint16_t Reserved;
    uint32_t aId[VENTRIXARM_MAX_JTAG_DEVICES];      /* IDCODE, 0 for devices without one */
    uint8_t aScanLen[VENTRIXARM_MAX_JTAG_DEVICES];  /* IR length of each device */
    uint8_t aIrRead[VENTRIXARM_MAX_JTAG_DEVICES];   /* IR capture value of each device */
    uint8_t aScanRead[VENTRIXARM_MAX_JTAG_DEVICES]; /* scan-chain-select length of ARM
                                                       cores (4 ARM7, 5 ARM9), else 0 */
} VENTRIXARM_ID_DATA;

/* One device of a JTAG chain described by the caller
 * (VENTRIXARM_JTAG_ConfigDevices). SizeOfStruct must be set to
 * sizeof(VENTRIXARM_JTAG_DEVICE_CONF). */
typedef struct VENTRIXARM_JTAG_DEVICE_CONF {
    uint32_t SizeOfStruct;
    uint32_t IRLen;
    uint32_t IRPrint;  /* expected IR capture value, 0 = unchecked */
    uint32_t Id;       /* expected IDCODE, 0 = unchecked */
    const char* sName; /* may be NULL */
} VENTRIXARM_JTAG_DEVICE_CONF;

/* Interface speed capabilities (VENTRIXARM_GetSpeedInfo). The caller sets
 * SizeOfStruct (12). The record is 12 bytes; SupportAdaptive is at offset 10. */
typedef struct VENTRIXARM_SPEED_INFO {
    uint32_t SizeOfStruct;
    uint32_t BaseFreq;        /* base clock of the probe in Hz */
    uint16_t MinDiv;          /* smallest divider: max speed = BaseFreq / MinDiv */
    uint16_t SupportAdaptive; /* nonzero: adaptive clocking is supported */
} VENTRIXARM_SPEED_INFO;

/* Probe hardware status (VENTRIXARM_GetHWStatus). */
typedef struct VENTRIXARM_HW_STATUS {
    uint16_t VTarget; /* target supply voltage in mV (low 16 bits of word 0) */
    uint8_t tck;      /* signal levels as measured by the probe */
    uint8_t tdi;
    uint8_t tdo;
    uint8_t tms;
    uint8_t tres; /* RESET line: 1 released, 0 asserted */
    uint8_t trst;
} VENTRIXARM_HW_STATUS;

/* One status indicator (LED) of the probe (VENTRIXARM_INDICATORS_SetState). */
typedef struct VENTRIXARM_INDICATOR_CTRL {
    uint16_t Index;     /* indicator number */
    uint16_t Override;  /* 1: the caller controls it, 0: back to probe control */
    uint16_t InitState; /* 1 on, 0 off */
    uint16_t TimeOn;    /* blink on time in ms (0: steady) */
    uint16_t TimeOff;   /* blink off time in ms */
} VENTRIXARM_INDICATOR_CTRL;

/* Text handler for logs, warnings and errors. The text has no line end. */
typedef void VENTRIXARM_LOG(const char* sText);

/*********************************************************************
 * Connection
 */

/* Select the probe on USB index Port (0..3) for the next open.
 * Returns 0, or -1 for an index out of range. */
int VENTRIXARM_SelectUSB(int Port);

/* Select the USB probe with this serial number for the next open. The probe
 * is looked up at open time. Returns 0. */
int VENTRIXARM_EMU_SelectByUSBSN(uint32_t SerialNo);

/* Select a probe reached over TCP/IP for the next open. sHost is a host name
 * or address, optionally followed by ":port"; Port 0 means the port in
 * sHost or the default port 19020. Returns 0, or -1 for an empty host. */
int VENTRIXARM_SelectIP(const char* sHost, int Port);

/* Open the selected probe (USB index 0 when nothing was selected).
 * Returns NULL on success, else a static error text. */
const char* VENTRIXARM_Open(void);

/* As VENTRIXARM_Open, installing a log handler and an error handler first
 * (each may be NULL). Returns NULL on success, else an error text (which has
 * also been passed to the error handler). */
const char* VENTRIXARM_OpenEx(VENTRIXARM_LOG* pfLog, VENTRIXARM_LOG* pfErrorOut);

/* Close the probe connection. Breakpoints and watchpoints set by this
 * connection are removed; the target keeps its state. */
void VENTRIXARM_Close(void);

/* Nonzero when the probe is open and the target answers (supply voltage
 * present and core reachable). */
int VENTRIXARM_IsConnected(void);

/* Nonzero when the probe connection is open and the probe answers. */
int VENTRIXARM_EMU_IsConnected(void);

/*********************************************************************
 * Set-up
 */

/* Select the target interface (VENTRIXARM_TIF_JTAG or VENTRIXARM_TIF_SWD).
 * Returns 0, or -1 when the core cannot be reached through it (SWD on a
 * core without SWD). */
int VENTRIXARM_TIF_Select(int Interface);

/* Write the library's log to this file (appending); NULL or "" stops it. */
void VENTRIXARM_SetLogFile(const char* sFilename);

/* Handlers for error and warning texts; NULL removes the handler. */
void VENTRIXARM_SetErrorOutHandler(VENTRIXARM_LOG* pfErrorOut);
void VENTRIXARM_SetWarnOutHandler(VENTRIXARM_LOG* pfWarnOut);

/* Handler for the library's log text (the same lines the log file gets). */
void VENTRIXARM_EnableLogCom(VENTRIXARM_LOG* pfLog);

/* Run a text command ("Name = value" or "Name value"). The reply or error
 * text (zero terminated, possibly empty) is written to sReply (BufferSize
 * bytes; sReply may be NULL). Returns 0 on success, -1 for an unknown command
 * or a bad value (the reply then says why). Commands: see PROTOCOL.md. */
int VENTRIXARM_ExecCommand(const char* sIn, char* sReply, int BufferSize);

/* Set the target byte order for 16/32-bit items: 1 big, 0 little.
 * Returns the previous setting. */
int VENTRIXARM_SetEndian(int BigEndian);

/* Nonzero when an error occurred since the probe was opened or the flag was
 * last cleared with VENTRIXARM_ClrError. */
int VENTRIXARM_HasError(void);
void VENTRIXARM_ClrError(void);

/*********************************************************************
 * Identity and JTAG chain
 */

/* Tell the library which core to expect (family << 24 | model; top byte 0xFF
 * or family 0 = automatic). A family that does not match the connected core
 * is reported as a warning. Returns 0. */
int VENTRIXARM_CORE_Select(uint32_t Core);

/* Family of the connected core (VENTRIXARM_DEV_FAMILY_...), -1 if not open. */
int VENTRIXARM_GetDeviceFamily(void);

/* Identify the JTAG chain. Returns 0 (pIdData filled) or -1. */
int VENTRIXARM_GetIdData(VENTRIXARM_ID_DATA* pIdData);

/* IDCODE of chain device Index (0 closest to TDO); -1 = the selected target
 * device. Returns 0 for an index out of range. */
uint32_t VENTRIXARM_JTAG_GetDeviceId(int Index);

/* Position of the target device: sum of the IR lengths of the devices closer
 * to TDO and their number. Returns 0 or -1 (not open). */
int VENTRIXARM_GetConfigData(int* pIRPre, int* pDRPre);

/* Select the target device by its position (see GetConfigData). (0, 0)
 * selects the chain's core automatically. A position that does not hold a
 * core makes core accesses fail. */
void VENTRIXARM_ConfigJTAG(int IRPre, int DRPre);

/* Describe the chain's devices (used for IR lengths of devices that cannot
 * be identified). Returns 0 or -1 (NumDevices out of range or bad record). */
int VENTRIXARM_JTAG_ConfigDevices(uint32_t NumDevices, const VENTRIXARM_JTAG_DEVICE_CONF* paConf);

/* Length of the scan-chain-select register of the selected ARM core: 4 on
 * ARM7, 5 on cores with an EmbeddedICE vector catch register (ARM9);
 * 0 for other cores, -1 if not open. */
int VENTRIXARM_GetScanLen(void);

/*********************************************************************
 * Speed
 */

/* Set the interface speed in kHz; VENTRIXARM_SPEED_ADAPTIVE (0xFFFF) selects
 * adaptive clocking where the probe supports it (else the speed stays). */
void VENTRIXARM_SetSpeed(uint32_t Speed);

/* Use the highest speed the probe and target allow. */
void VENTRIXARM_SetMaxSpeed(void);

/* Current speed in kHz; 0xFFFF while adaptive clocking is in use. */
uint16_t VENTRIXARM_GetSpeed(void);

/* Fill the speed record (SizeOfStruct set by the caller, at least 12). */
void VENTRIXARM_GetSpeedInfo(VENTRIXARM_SPEED_INFO* pSpeedInfo);

/*********************************************************************
 * Run control
 */

/* Halt the core. Returns 0 when halted, -1 when it did not halt. */
int VENTRIXARM_Halt(void);

/* 1 halted, 0 running, -1 communication failure. */
int VENTRIXARM_IsHalted(void);

/* Start the core at its PC (stepping over a breakpoint at the PC). */
void VENTRIXARM_Go(void);

/* As VENTRIXARM_Go with interrupts disabled (I and F bits / PRIMASK /
 * SR IPL 7) while it runs; when it halts the mask bits are put back as they
 * were. */
void VENTRIXARM_GoIntDis(void);

/* Start the core. At most MaxEmulInsts instructions run before it halts by
 * itself (VENTRIXARM_GO_MAX_EMUL_INSTS_UNLIMITED: no limit); Flags:
 * VENTRIXARM_GO_FLAG_OVERSTEP_BP steps over a breakpoint at the PC first;
 * without it such a breakpoint halts the core before the instruction runs. */
void VENTRIXARM_GoEx(uint32_t MaxEmulInsts, uint32_t Flags);

/* Execute one instruction (over a breakpoint at the PC; an exception entry
 * counts as the instruction). Returns 0 or -1. */
int VENTRIXARM_StepComposite(void);

/* Reset the target with the reset type and delay set and halt it (type 3
 * halts only). Returns 0 or -1. */
int VENTRIXARM_Reset(void);

/* Reset the target and let it run. */
void VENTRIXARM_ResetNoHalt(void);

/* Set the reset type (VENTRIXARM_RESET_TYPE_...). Returns the previous type. */
int VENTRIXARM_SetResetType(int ResetType);

/* Delay in ms after the RESET line is released, before the core is halted. */
void VENTRIXARM_SetResetDelay(int Delay);

/* Whether VENTRIXARM_Reset pulses the RESET line (1) or resets the core
 * only (0). */
void VENTRIXARM_ResetPullsRESET(uint8_t OnOff);

/* Release (SetRESET) or assert (ClrRESET) the RESET line. While asserted,
 * the core and the peripherals are held in reset. */
void VENTRIXARM_SetRESET(void);
void VENTRIXARM_ClrRESET(void);

/*********************************************************************
 * Registers
 */

/* Read register RegIndex (numbers above); 0 on failure (HasError set). */
uint32_t VENTRIXARM_ReadReg(int RegIndex);

/* Write register RegIndex. Returns 0 or -1. */
int VENTRIXARM_WriteReg(int RegIndex, uint32_t Data);

/* Name of register RegIndex for the connected core ("R0", "CPSR", "MSP",
 * "D0", ...), "" for unknown indexes. The text stays valid until the next
 * call. */
const char* VENTRIXARM_GetRegisterName(int RegIndex);

/* Write / read an EmbeddedICE register of an ARM7/ARM9 core (ICE numbers
 * above). AllowDelay lets the library batch the write with the next
 * operation. Write returns 0 or -1; read returns the value (0 on failure). */
int VENTRIXARM_WriteICEReg(int RegIndex, uint32_t Value, int AllowDelay);
uint32_t VENTRIXARM_ReadICEReg(int RegIndex);

/* Write / read a ColdFire debug module register. Returns 0 or -1. */
int VENTRIXARM_WriteDebugReg(uint32_t RegIndex, uint32_t Data);
int VENTRIXARM_ReadDebugReg(uint32_t RegIndex, uint32_t* pData);

/* Read / write a ColdFire control register (MOVEC numbers, e.g. 0xC05
 * RAMBAR) or, on Cortex-M, a system control space word at RegIndex.
 * Returns 0 or -1. */
int VENTRIXARM_ReadControlReg(uint32_t RegIndex, uint32_t* pData);
int VENTRIXARM_WriteControlReg(uint32_t RegIndex, uint32_t Data);

/* Read / write a CP15 register (ARM9/ARM11). Returns 0 or -1 (no CP15, or
 * not a register of the core). Writes to c7 (cache operations) and c8 (TLB
 * operations) are accepted; they cannot be read. */
int VENTRIXARM_CP15_ReadEx(uint8_t CRn, uint8_t CRm, uint8_t op1, uint8_t op2, uint32_t* pData);
int VENTRIXARM_CP15_WriteEx(uint8_t CRn, uint8_t CRm, uint8_t op1, uint8_t op2, uint32_t Data);

/*********************************************************************
 * Memory
 */

/* Read NumBytes at Addr. Returns 0 on success, -1 when any byte could not be
 * read (unreadable bytes read as 0). */
int VENTRIXARM_ReadMem(uint32_t Addr, uint32_t NumBytes, void* pData);

/* As ReadMem, for code (may be served from the library's cache of the
 * halted core's memory). Returns the number of bytes read, -1 on failure. */
int VENTRIXARM_ReadCodeMem(uint32_t Addr, uint32_t NumBytes, void* pData);

/* Write NumBytes at Addr with the widest accesses that fit. Returns the
 * number of bytes written (NumBytes on success), -1 on failure. */
int VENTRIXARM_WriteMem(uint32_t Addr, uint32_t NumBytes, const void* pData);

/* Read NumItems items of 8/16/32 bits. pStatus (may be NULL) gets one byte
 * per item: 0 read, nonzero failed. Returns the number of items read before
 * the first failure. */
int VENTRIXARM_ReadMemU8(uint32_t Addr, uint32_t NumItems, uint8_t* pData, uint8_t* pStatus);
int VENTRIXARM_ReadMemU16(uint32_t Addr, uint32_t NumItems, uint16_t* pData, uint8_t* pStatus);
int VENTRIXARM_ReadMemU32(uint32_t Addr, uint32_t NumItems, uint32_t* pData, uint8_t* pStatus);

/* One bus cycle of 8/16/32 bits. Returns 0 or -1. */
int VENTRIXARM_WriteU8(uint32_t Addr, uint8_t Data);
int VENTRIXARM_WriteU16(uint32_t Addr, uint16_t Data);
int VENTRIXARM_WriteU32(uint32_t Addr, uint32_t Data);

/* Read / write with bus cycles of exactly AccessWidth bytes (1, 2 or 4;
 * NumBytes a multiple of it). Data in target memory order. ReadMemHW returns
 * 0 or -1; WriteMemHW returns the bytes written or -1. */
int VENTRIXARM_ReadMemHW(uint32_t Addr, uint32_t NumBytes, void* pData, int AccessWidth);
int VENTRIXARM_WriteMemHW(uint32_t Addr, uint32_t NumBytes, const void* pData, int AccessWidth);

/*********************************************************************
 * Breakpoints and watchpoints
 */

/* Program hardware breakpoint unit BPIndex (0 or 1) for an instruction at
 * Addr (on ARM7/ARM9 this programs EmbeddedICE unit BPIndex). The unit is
 * one of those VENTRIXARM_SetBPEx uses and belongs to this connection:
 * VENTRIXARM_ClrBPEx(-1) and VENTRIXARM_Close release it. Returns 0, or -1
 * when a breakpoint of VENTRIXARM_SetBPEx holds the unit or the unit cannot
 * reach Addr. */
int VENTRIXARM_SetBP(unsigned BPIndex, uint32_t Addr);

/* Set a breakpoint (VENTRIXARM_BP_MODE_... | VENTRIXARM_BP_IMP_...).
 * Hardware breakpoints of Cortex-M cores reach the Code region only
 * (0x00000000-0x1FFFFFFF); software breakpoints need RAM. Returns its handle,
 * 0 when no resource is left. */
int VENTRIXARM_SetBPEx(uint32_t Addr, uint32_t Mode);

/* Remove a breakpoint; -1 removes all of this connection (those of
 * VENTRIXARM_SetBP too). Returns 0 when done, 1 when the handle is unknown. */
int VENTRIXARM_ClrBPEx(int BPHandle);

/* Handle of the breakpoint at Addr, 0 if none. */
int VENTRIXARM_FindBP(uint32_t Addr);

/* Allow (1) or forbid (0) software breakpoints for VENTRIXARM_BP_IMP_ANY. */
void VENTRIXARM_EnableSoftBPs(int Enable);

/* Set a data watchpoint. Matches an access when (address & ~AddrMask) ==
 * (Addr & ~AddrMask), (data & ~DataMask) == (Data & ~DataMask) and
 * (access bits & ~AccessMask) == (Access & ~AccessMask) (VENTRIXARM_WP_ACC_
 * bits). The core halts once the access has completed, with the PC on the
 * next instruction to run; on ARM7/ARM9 the instruction after the one that
 * made the access completes as well. Returns its handle, 0 when no resource
 * is left. */
int VENTRIXARM_SetWP(uint32_t Addr, uint32_t AddrMask, uint32_t Data, uint32_t DataMask, uint8_t Access,
                     uint8_t AccessMask);

/* Remove a watchpoint; -1 removes all. Returns 0 when done, 1 when unknown. */
int VENTRIXARM_ClrWP(int WPHandle);

/* Number of watchpoints set (by this connection). */
int VENTRIXARM_GetNumWPs(void);

/*********************************************************************
 * Raw JTAG
 *
 * Bits are queued in the library and shifted when VENTRIXARM_WriteBits or
 * VENTRIXARM_JTAG_SyncBits is called. Instructions and data address the
 * selected target device; the other devices are kept in BYPASS.
 */

/* Queue an instruction scan of the target device (IR length of the device).
 * Returns 0 or -1. */
int VENTRIXARM_StoreCmd(uint8_t Cmd);

/* Queue a data scan of NumBits (1..32) bits, LSB first. Returns the bit
 * position of the captured TDO bits (for JTAG_GetU32). */
int VENTRIXARM_StoreData(uint32_t Data, int NumBits);

/* Shift all queued bits. Returns 0 or -1. */
int VENTRIXARM_WriteBits(void);

/* Queue an instruction scan with an explicit length (IRLen bits). */
int VENTRIXARM_JTAG_StoreInst(const uint8_t* pTDI, int IRLen);

/* Queue a data scan of NumBits bits from pTDI (LSB of byte 0 first).
 * Returns the bit position of the captured bits. */
int VENTRIXARM_JTAG_WriteData(const uint8_t* pTDI, uint8_t* pTDO, int NumBits);

/* Queue raw TMS/TDI bits (LSB first); returns their bit position. */
int VENTRIXARM_StoreBits(uint32_t TMS, uint32_t TDI, int NumBits);

/* Shift all queued bits and fill the TDO buffers given to JTAG_WriteData. */
void VENTRIXARM_JTAG_SyncBits(void);

/* Captured TDO bits at BitPos after the last shift (up to 32 bits). */
uint32_t VENTRIXARM_JTAG_GetU32(int BitPos);

/*********************************************************************
 * Probe
 */

/* Firmware text of the probe into s (at most BufferSize bytes, terminated). */
void VENTRIXARM_GetFirmwareString(char* s, int BufferSize);

/* Version of the probe's firmware (major * 10000 + minor * 100 + revision),
 * -1 if not open. */
int VENTRIXARM_GetEmbeddedFWVersion(void);

/* Hardware version of the probe (major * 10000 + minor * 100 + revision),
 * 0 if not open. */
uint32_t VENTRIXARM_GetHardwareVersion(void);

/* Serial number of the probe, -1 if not open. */
int VENTRIXARM_GetSN(void);

/* OEM and feature texts (possibly empty; features separated by ", "). */
void VENTRIXARM_GetOEMString(char* s, int BufferSize);
void VENTRIXARM_GetFeatureString(char* s, int BufferSize);

/* Version of this library (major * 10000 + minor * 100 + revision). */
int VENTRIXARM_GetDLLVersion(void);

/* Date and time this library was built ("Dec 13 2026 18:20:00"). */
const char* VENTRIXARM_GetCompileDateTime(void);

/* Read the probe's hardware status. Returns 0 or -1. */
int VENTRIXARM_GetHWStatus(VENTRIXARM_HW_STATUS* pStat);

/* Measure the CPU clock by running a small loop in target RAM at RAMAddr
 * (about 64 bytes are used and restored). PreserveMem 1 restores the RAM
 * contents and registers (always done). Returns the clock in Hz, 0 when the
 * core does not support the measurement, negative on failure. */
int VENTRIXARM_MeasureCPUSpeed(uint32_t RAMAddr, int PreserveMem);

/* Set the status indicators. Returns 0 or -1. */
int VENTRIXARM_INDICATORS_SetState(int NumItems, const VENTRIXARM_INDICATOR_CTRL* paItems);

/* Write NumBytes to the probe's file store at Offset (the file is created
 * and grows as needed; NumBytes 0 creates it / sets its size to at least
 * Offset). Returns the bytes written or -1. */
int VENTRIXARM_EMU_FILE_Write(const char* sFile, const uint8_t* pData, uint32_t Offset, uint32_t NumBytes);

/* Read from a file of the probe's file store. Returns bytes read or -1. */
int VENTRIXARM_EMU_FILE_Read(const char* sFile, uint8_t* pData, uint32_t Offset, uint32_t NumBytes);

/* Size of a file of the file store, -1 when it does not exist. */
int VENTRIXARM_EMU_FILE_GetSize(const char* sFile);

/* Delete a file of the file store. Returns 0, or 1 when it did not exist. */
int VENTRIXARM_EMU_FILE_Delete(const char* sFile);

#ifdef __cplusplus
}
#endif

#endif /* VENTRIXARM_H */
