/*
 * Kernel monitor communication module: decodes a viewer's request and builds
 * the reply. No heap, no locks, no division; one request per call.
 */
#include "ruvik/OS_COM.h"
#include "OS_COM_Port.h"
#include "ruvik/OS_COM_Kernel.h"

#define PROFILING_PERIOD 5000
#define ERR_DI_NESTING 0x99
#define SYS_INFO_VERSION 36004u
#define SYS_INFO_FORMAT 0x01u
#define TASK_LIST_MARK 0x74u
/* The state reported for the task that is both ready and current. */
#define STATE_RUNNING 0xFFu

static uint8_t _abInBuffer[OS_COM_IN_BUFFER_SIZE];
/* InBufferCnt counts the bytes stored for the current request and InRdOff is the read position
   within them; OS_COM_ClearIn resets both. */
static uint8_t InBufferCnt;
static uint8_t InRdOff;

uint8_t OS_COM_abOutBuffer[OS_COM_OUT_BUFFER_SIZE];
uint8_t OS_COM_OutBufferCnt;

/*
 * Target memory is little endian; reading it byte by byte keeps the module
 * free of alignment and aliasing assumptions.
 */
static uint8_t _ReadU8(uint32_t Addr)
{
    return *(const uint8_t*)OS_COM_PtrOf(Addr);
}

static uint32_t _ReadU32(uint32_t Addr)
{
    const uint8_t* p = (const uint8_t*)OS_COM_PtrOf(Addr);
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static uint32_t _TaskAddr(const OS_TASK* pTask)
{
    return OS_COM_AddrOf(pTask);
}

static const OS_TASK* _NextTask(const OS_TASK* pTask)
{
    return (const OS_TASK*)OS_COM_PtrOf(_ReadU32(_TaskAddr(pTask) + OS_COM_TASK_OFF_NEXT));
}

/*
 * Request decoding
 */
void OS_COM_ClearIn(void)
{
    InBufferCnt = 0;
    InRdOff = 0;
}

void OS_COM_StoreInU8(uint8_t Data)
{
    /* Request bytes beyond the buffer's eight are dropped. */
    if (InBufferCnt < OS_COM_IN_BUFFER_SIZE) {
        _abInBuffer[InBufferCnt++] = Data;
    }
}

/* A request shorter than its command needs reads its missing bytes as 0. */
uint8_t OS_COM_GetInU8(void)
{
    if (InRdOff >= InBufferCnt) {
        return 0;
    }
    return _abInBuffer[InRdOff++];
}

uint16_t OS_COM_GetInU16(void)
{
    /* Most significant byte first: the request bytes 0x12 0x34 give 0x1234. */
    uint16_t r = (uint16_t)(OS_COM_GetInU8() << 8);
    return (uint16_t)(r | OS_COM_GetInU8());
}

uint32_t OS_COM_GetInU32(void)
{
    uint32_t r = (uint32_t)OS_COM_GetInU16() << 16;
    return r | OS_COM_GetInU16();
}

/*
 * Reply building
 */
void OS_COM_StoreOutU8(uint8_t Data)
{
    if (OS_COM_OutBufferCnt < OS_COM_OUT_BUFFER_SIZE) {
        OS_COM_abOutBuffer[OS_COM_OutBufferCnt++] = Data;
    }
}

void OS_COM_StoreOutU16(uint16_t Data)
{
    OS_COM_StoreOutU8((uint8_t)(Data >> 8));
    OS_COM_StoreOutU8((uint8_t)Data);
}

void OS_COM_StoreOutU32(uint32_t Data)
{
    OS_COM_StoreOutU16((uint16_t)(Data >> 16));
    OS_COM_StoreOutU16((uint16_t)Data);
}

/* Length byte and text, cut so that both fit into the reply; 0 for no string. */
static void _StoreOutString(const char* s)
{
    unsigned MaxLen = OS_COM_MAX_STRING_LEN;
    unsigned Len = 0;
    /* MaxLen leaves room for the length byte. At a count of 190 the text is cut to 9 bytes; at 199
       only a length byte of 0 is stored, and at 200 even that byte is dropped. */
    if (OS_COM_OutBufferCnt >= OS_COM_OUT_BUFFER_SIZE - 1u) {
        MaxLen = 0;
    } else if (MaxLen > OS_COM_OUT_BUFFER_SIZE - 1u - OS_COM_OutBufferCnt) {
        MaxLen = OS_COM_OUT_BUFFER_SIZE - 1u - OS_COM_OutBufferCnt;
    }
    if (s) {
        while (Len < MaxLen && s[Len] != '\0') {
            Len++;
        }
    }
    OS_COM_StoreOutU8((uint8_t)Len);
    for (unsigned i = 0; i < Len; i++) {
        OS_COM_StoreOutU8((uint8_t)s[i]);
    }
}

uint8_t OS_COM_GetOutU8(unsigned Index)
{
    if (Index >= OS_COM_OUT_BUFFER_SIZE) {
        return 0;
    }
    return OS_COM_abOutBuffer[Index];
}

/*
 * Replies
 */
static void _SendSysInfo(void)
{
    /* Every system info request also sets the profiling period to 5000. */
    OS_EnableProfiling(PROFILING_PERIOD);
    OS_COM_StoreOutU32(OS_Time);
    OS_COM_StoreOutU32(OS_COM_AddrOf(OS_pActiveTask));
    OS_COM_StoreOutU32(OS_COM_AddrOf(OS_pCurrentTask));
    OS_COM_StoreOutU16(SYS_INFO_VERSION);
    OS_COM_StoreOutU8(SYS_INFO_FORMAT);
    _StoreOutString(OS_GetCPU());
    _StoreOutString(OS_GetLibName());
    OS_COM_StoreOutU8(OS_Status);
    OS_COM_StoreOutU32(OS_COM_AddrOf(OS_GetSysStackBase()));
    /* The stack size is cut to its low 16 bits. */
    OS_COM_StoreOutU16((uint16_t)OS_GetSysStackSize());
}

static void _SendTaskList(void)
{
    OS_COM_StoreOutU8(TASK_LIST_MARK);
    /* After the command byte and the mark, at most 49 whole addresses fit into the 200-byte reply. */
    for (const OS_TASK* pTask = OS_pTask; pTask; pTask = _NextTask(pTask)) {
        OS_COM_StoreOutU32(_TaskAddr(pTask));
    }
}

static const OS_TASK* _FindTask(uint32_t Addr)
{
    const OS_TASK* pTask = OS_pTask;
    /* Only addresses found in the task list are accepted, so _SendTaskInfo reads records only at
       addresses the list holds. */
    while (pTask && _TaskAddr(pTask) != Addr) {
        pTask = _NextTask(pTask);
    }
    return pTask;
}

/* Reads the cycle counter with interrupts disabled, unless they already were. */
static uint32_t _GetCycles(void)
{
    uint32_t Cycles;
    uint8_t DI;
    OS_DisableInt();
    Cycles = OS_GetTime_Cycles();
    DI = OS_Counters.DI;
    /* A set bit in the high nibble of the disable nesting count is reported as error 0x99 through
       OS_Status. */
    if (DI & 0xF0u) {
        OS_Error(ERR_DI_NESTING);
    }
    /* Interrupts are enabled again only when the nesting count shows that no caller had them
       disabled. */
    if (DI == 0) {
        OS_EnableInt();
    }
    return Cycles;
}

static void _SendTaskInfo(void)
{
    uint32_t Addr = OS_COM_GetInU32();
    const OS_TASK* pTask = _FindTask(Addr);
    uint8_t Stat;
    if (pTask == 0) {
        /* An unknown task address gets this fixed three-byte answer after the command byte. */
        OS_COM_StoreOutU8('A');
        OS_COM_StoreOutU8('N');
        OS_COM_StoreOutU8('T');
        return;
    }
    /* Addr equals the address of the record found, so these direct reads hit that record. */
    Stat = _ReadU8(Addr + OS_COM_TASK_OFF_STAT);
    OS_COM_StoreOutU32(_GetCycles());
    _StoreOutString(OS_GetTaskName(pTask));
    OS_COM_StoreOutU8(_ReadU8(Addr + OS_COM_TASK_OFF_PRIORITY));
    /* A ready task that is also current is shown as running (0xFF). */
    OS_COM_StoreOutU8((Stat == 0 && pTask == OS_pCurrentTask) ? STATE_RUNNING : Stat);
    OS_COM_StoreOutU32(_ReadU32(Addr + OS_COM_TASK_OFF_TIMEOUT));
    OS_COM_StoreOutU32(_ReadU32(Addr + OS_COM_TASK_OFF_WAIT_OBJ));
    OS_COM_StoreOutU32(OS_COM_AddrOf(OS_GetStackBase(pTask)));
    OS_COM_StoreOutU32(OS_STAT_GetExecTime_Cycles(pTask));
    OS_COM_StoreOutU32(OS_STAT_GetNumActivations(pTask));
    OS_COM_StoreOutU16((uint16_t)OS_GetStackSize(pTask));
    OS_COM_StoreOutU8(OS_GetTimeSliceRem(pTask));
    OS_COM_StoreOutU8(_ReadU8(Addr + OS_COM_TASK_OFF_EVENTS));
    /* Only the low 16 bits of the kernel time are sent. */
    OS_COM_StoreOutU16((uint16_t)OS_Time);
}

/* Counts the untouched words from the stack's low end upwards. */
static void _SendStackCheck(void)
{
    uint32_t Addr = OS_COM_GetInU32();
    /* The size is given in bytes and rounded down to words, so 0x100 gives 64 words. Example: a
       fresh 0x100-byte task stack has 48 fill words below its context, so the reply is 0xC0. */
    unsigned NumWords = OS_COM_GetInU16() >> 2;
    uint16_t NumFree = 0;
    /* Stops at the first word that differs from the fill pattern; NumFree counts bytes. */
    while (NumWords-- > 0 && _ReadU32(Addr) == OS_COM_STACK_FILL) {
        NumFree = (uint16_t)(NumFree + 4u);
        Addr += 4u;
    }
    OS_COM_StoreOutU16(NumFree);
}

static void _TickStep(void)
{
    switch (OS_COM_GetInU8()) {
    case OS_COM_TICK_STEP_START: {
        uint32_t Next = OS_Time + 1u;
        /* Setting the mode this way also clears a pending NEXT bit. OS_TickStepTime and OS_TimeDex
           get the time that the next tick will reach. */
        OS_TickStep = 1;
        OS_TickStepTime = Next;
        OS_TimeDex = Next;
        break;
    }
    case OS_COM_TICK_STEP_STOP: OS_TickStep = 0; break;
    /* OS_Tick clears this bit again when it performs the requested tick. */
    case OS_COM_TICK_STEP_NEXT: OS_TickStep |= 2u; break;
    default: break;
    }
}

int OS_COM_EvaPacket(void)
{
    uint8_t Cmd;
    if (InBufferCnt == 0) {
        return 0; /* no request stored */
    }
    Cmd = OS_COM_GetInU8();
    /* Application data is passed on even while a reply is pending, and it never produces a reply. */
    if (Cmd == OS_COM_CMD_APP_DATA) {
        uint8_t Data = OS_COM_GetInU8();
        if (OS_COM_cbRx) {
            OS_COM_cbRx(Data);
        }
        return 0;
    }
    if (OS_COM_OutBufferCnt != 0) {
        /* The request is dropped, not queued, until the driver clears OS_COM_OutBufferCnt after
           the host has taken the reply. */
        return 0; /* the previous reply has not been taken yet */
    }
    /* Because the command byte is echoed, every request except application data gets a reply of at
       least one byte, an unknown command or a tick step included. */
    OS_COM_StoreOutU8(Cmd);
    switch (Cmd) {
    case OS_COM_CMD_SYS_INFO: _SendSysInfo(); break;
    case OS_COM_CMD_TASK_LIST: _SendTaskList(); break;
    case OS_COM_CMD_TASK_INFO: _SendTaskInfo(); break;
    case OS_COM_CMD_STACK_CHECK: _SendStackCheck(); break;
    case OS_COM_CMD_TICK_STEP: _TickStep(); break;
    default: break;
    }
    return OS_COM_OutBufferCnt;
}
