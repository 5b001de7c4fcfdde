/*
 * Minimal kernel layer, the part common to the host and the Cortex-M3 build.
 * Records and stacks live in kernel RAM and link each other by 32-bit target
 * addresses, the same on both builds.
 */
#include "ruvik/OS_Kernel.h"
#include "OS_COM_Port.h"

#include <stddef.h>

/* Allocations are rounded up to this many bytes, so each block, and with it each record and stack,
   stays 8-byte aligned as long as kernel RAM starts aligned. */
#define RAM_ALIGN 8u
#define XPSR_THUMB 0x01000000u
/* The saved xPSR is the last of the 16 context words listed here, so its offset is 15 × 4 = 60. */
#define CONTEXT_OFF_PSR 60u /* context: r4-r11, r0-r3, r12, lr, pc, xpsr */
#define TICK_STEP_ON 1u
#define TICK_STEP_NEXT 2u

void (*OS_COM_cbRx)(uint8_t Data);

volatile uint32_t OS_Time;
uint8_t OS_TickStep;
uint32_t OS_TickStepTime;
uint32_t OS_TimeDex;
OS_TASK* OS_pTask;
OS_TASK* OS_pCurrentTask;
OS_TASK* OS_pActiveTask;
uint8_t OS_Status;
OS_COUNTERS OS_Counters;
int OS_ProfilingPeriod;

/* Bytes of kernel RAM handed out so far; it only grows until OS_InitKern sets it back to 0, so
   single blocks are never given back. */
static unsigned _RamUsed;

/* Stores little endian one byte at a time, which is the order OS_TASK_GetU32 and the monitor's
   reads expect, and needs no alignment. */
static void _PutU32(uint8_t* p, uint32_t Value)
{
    p[0] = (uint8_t)Value;
    p[1] = (uint8_t)(Value >> 8);
    p[2] = (uint8_t)(Value >> 16);
    p[3] = (uint8_t)(Value >> 24);
}

uint8_t OS_TASK_GetU8(const OS_TASK* pTask, unsigned Off)
{
    return ((const uint8_t*)pTask)[Off];
}

uint32_t OS_TASK_GetU32(const OS_TASK* pTask, unsigned Off)
{
    const uint8_t* p = (const uint8_t*)pTask + Off;
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

void OS_TASK_SetU8(OS_TASK* pTask, unsigned Off, uint8_t Value)
{
    ((uint8_t*)pTask)[Off] = Value;
}

void OS_TASK_SetU32(OS_TASK* pTask, unsigned Off, uint32_t Value)
{
    _PutU32((uint8_t*)pTask + Off, Value);
}

void OS_InitKern(void)
{
    OS_COM_cbRx = NULL;
    OS_Time = 0;
    OS_TickStep = 0;
    OS_TickStepTime = 0;
    OS_TimeDex = 0;
    OS_pTask = NULL;
    OS_pCurrentTask = NULL;
    OS_pActiveTask = NULL;
    OS_Status = 0;
    OS_Counters.Region = 0;
    OS_Counters.DI = 0;
    OS_ProfilingPeriod = 0;
    _RamUsed = 0;
}

void* OS_AllocRam(unsigned NumBytes)
{
    /* Example: 13 bytes round up to 16. Size < NumBytes catches a request so close to the unsigned
       maximum that the rounding wraps to a small value. The second test cannot underflow because
       _RamUsed never exceeds OS_RamSize. */
    unsigned Size = (NumBytes + RAM_ALIGN - 1u) & ~(RAM_ALIGN - 1u);
    void* p;
    if (Size < NumBytes || Size > OS_RamSize - _RamUsed) {
        return NULL;
    }
    p = OS_pRam + _RamUsed;
    _RamUsed += Size;
    return p;
}

static const char* _CopyName(const char* sName)
{
    size_t Len = 0;
    char* s;
    while (sName[Len] != '\0') {
        Len++;
    }
    /* The copy goes into kernel RAM so that the record can hold its 32-bit target address; a name
       that does not fit yields null. */
    s = (char*)OS_AllocRam((unsigned)Len + 1u);
    if (s) {
        for (size_t i = 0; i <= Len; i++) {
            s[i] = sName[i];
        }
    }
    return s;
}

static void _InitStack(uint8_t* pStack, unsigned StackSize)
{
    /* The context takes the top OS_TASK_CONTEXT_SIZE bytes and everything below gets the fill
       pattern that the stack check counts. Example: a 0x100-byte stack gets 48 fill words, with
       its context at offset 0xC0. */
    uint8_t* pContext = pStack + StackSize - OS_TASK_CONTEXT_SIZE;
    for (unsigned i = 0; i < StackSize - OS_TASK_CONTEXT_SIZE; i += 4u) {
        _PutU32(pStack + i, OS_COM_STACK_FILL);
    }
    for (unsigned i = 0; i < OS_TASK_CONTEXT_SIZE; i += 4u) {
        _PutU32(pContext + i, 0);
    }
    /* The core needs the Thumb bit in the xPSR it pops on the first exception return into the
       task. The other context words, the PC included until OS_SetTaskEntry sets it, stay 0. */
    _PutU32(pContext + CONTEXT_OFF_PSR, XPSR_THUMB);
}

static OS_TASK* _NextOf(const OS_TASK* pTask)
{
    return (OS_TASK*)OS_COM_PtrOf(OS_TASK_GetU32(pTask, OS_TASK_OFF_NEXT));
}

static void _Append(OS_TASK* pTask)
{
    OS_TASK* pLast = OS_pTask;
    if (pLast == NULL) {
        OS_pTask = pTask;
        return;
    }
    /* Walks to the tail so that tasks stay in creation order, which decides the winner among equal
       priorities in OS_SelectTask. */
    while (_NextOf(pLast) != NULL) {
        pLast = _NextOf(pLast);
    }
    OS_TASK_SetU32(pLast, OS_TASK_OFF_NEXT, OS_COM_AddrOf(pTask));
}

OS_TASK* OS_CreateTask(const char* sName, uint8_t Priority, unsigned StackSize)
{
    OS_TASK* pTask;
    uint8_t* pStack;
    const char* sCopy;
    /* Rounds down to whole words, for example 0x103 to 0x100; a stack smaller than the context is
       refused. */
    StackSize &= ~3u;
    if (StackSize < OS_TASK_CONTEXT_SIZE) {
        return NULL;
    }
    pTask = (OS_TASK*)OS_AllocRam(sizeof(OS_TASK));
    pStack = (uint8_t*)OS_AllocRam(StackSize);
    sCopy = sName ? _CopyName(sName) : NULL;
    if (pTask == NULL || pStack == NULL || (sName && sCopy == NULL)) {
        return NULL;
    }
    /* Zeroing leaves the next link at 0, which ends the list, and timeout and state at 0, so a new
       task is ready at once. */
    for (unsigned i = 0; i < OS_TASK_RECORD_SIZE / 4u; i++) {
        pTask->aWord[i] = 0;
    }
    _InitStack(pStack, StackSize);
    /* The saved stack pointer points at the initial context, where a task switch expects the saved
       registers of the task it resumes. */
    OS_TASK_SetU32(pTask, OS_TASK_OFF_SP, OS_COM_AddrOf(pStack + StackSize - OS_TASK_CONTEXT_SIZE));
    OS_TASK_SetU8(pTask, OS_TASK_OFF_PRIORITY, Priority);
    OS_TASK_SetU32(pTask, OS_TASK_OFF_STACK_BASE, OS_COM_AddrOf(pStack));
    OS_TASK_SetU32(pTask, OS_TASK_OFF_STACK_SIZE, StackSize);
    OS_TASK_SetU32(pTask, OS_TASK_OFF_NAME, OS_COM_AddrOf(sCopy));
    _Append(pTask);
    return pTask;
}

int OS_Tick(void)
{
    OS_TASK* pNext;
    /* In tick-step mode a tick counts only while bit 1 is set, and clearing that bit makes each
       NEXT request advance exactly one tick. */
    if (OS_TickStep & TICK_STEP_ON) {
        if ((OS_TickStep & TICK_STEP_NEXT) == 0) {
            return 0;
        }
        OS_TickStep &= (uint8_t)~TICK_STEP_NEXT;
    }
    OS_Time++;
    for (OS_TASK* pTask = OS_pTask; pTask; pTask = _NextOf(pTask)) {
        uint32_t Timeout;
        if (OS_TASK_GetU8(pTask, OS_TASK_OFF_STAT) != OS_TASK_STAT_DELAYED) {
            continue;
        }
        Timeout = OS_TASK_GetU32(pTask, OS_TASK_OFF_TIMEOUT);
        /* A delayed task whose timeout is already 0 becomes ready on this tick. Otherwise
           OS_Delay(10) makes the task ready on the tenth tick. */
        if (Timeout > 0u) {
            OS_TASK_SetU32(pTask, OS_TASK_OFF_TIMEOUT, --Timeout);
        }
        if (Timeout == 0u) {
            OS_TASK_SetU8(pTask, OS_TASK_OFF_STAT, OS_TASK_STAT_READY);
        }
    }
    pNext = OS_SelectTask();
    if (pNext == NULL || pNext == OS_pCurrentTask) {
        return 0;
    }
    /* Equal priority never preempts: a current task that is still ready gives way only to a
       strictly higher priority. */
    return OS_pCurrentTask == NULL || /* the idle loop gives way */
           OS_TASK_GetU8(OS_pCurrentTask, OS_TASK_OFF_STAT) != OS_TASK_STAT_READY
           || OS_TASK_GetU8(pNext, OS_TASK_OFF_PRIORITY) > OS_TASK_GetU8(OS_pCurrentTask, OS_TASK_OFF_PRIORITY);
}

OS_TASK* OS_SelectTask(void)
{
    OS_TASK* pBest = NULL;
    for (OS_TASK* pTask = OS_pTask; pTask; pTask = _NextOf(pTask)) {
        if (OS_TASK_GetU8(pTask, OS_TASK_OFF_STAT) != OS_TASK_STAT_READY) {
            continue;
        }
        /* The strict comparison keeps the earliest task in the list among equal priorities. */
        if (pBest == NULL || OS_TASK_GetU8(pTask, OS_TASK_OFF_PRIORITY) > OS_TASK_GetU8(pBest, OS_TASK_OFF_PRIORITY)) {
            pBest = pTask;
        }
    }
    return pBest;
}

/*
 * The kernel functions the monitor module calls
 */
void OS_Error(int ErrCode)
{
    /* The code is cut to 8 bits; the system info reply reports it. */
    OS_Status = (uint8_t)ErrCode;
}

void OS_EnableProfiling(int Period)
{
    OS_ProfilingPeriod = Period;
}

const char* OS_GetCPU(void)
{
    return "Cortex-M3";
}

const char* OS_GetTaskName(const OS_TASK* pTask)
{
    /* Stored addresses go through OS_COM_PtrOf, so a record whose name word is 0 yields null. */
    return (const char*)OS_COM_PtrOf(OS_TASK_GetU32(pTask, OS_TASK_OFF_NAME));
}

void* OS_GetStackBase(const OS_TASK* pTask)
{
    return (void*)OS_COM_PtrOf(OS_TASK_GetU32(pTask, OS_TASK_OFF_STACK_BASE));
}

unsigned OS_GetStackSize(const OS_TASK* pTask)
{
    return OS_TASK_GetU32(pTask, OS_TASK_OFF_STACK_SIZE);
}

uint8_t OS_GetTimeSliceRem(const OS_TASK* pTask)
{
    return OS_TASK_GetU8(pTask, OS_TASK_OFF_SLICE_REM);
}

uint32_t OS_STAT_GetExecTime_Cycles(const OS_TASK* pTask)
{
    return OS_TASK_GetU32(pTask, OS_TASK_OFF_EXEC_TIME);
}

uint32_t OS_STAT_GetNumActivations(const OS_TASK* pTask)
{
    return OS_TASK_GetU32(pTask, OS_TASK_OFF_ACTIVATIONS);
}
