/*
 * Cortex-M3 build of the kernel layer: PRIMASK for interrupts, the DWT cycle
 * counter, SysTick for the kernel tick, PendSV for the task switch
 * (OS_SwitchCM3.S), the system stack from the linker.
 */
#include "ruvik/OS_KernelCM3.h"

#include <stddef.h>

#ifndef OS_RAM_SIZE
#define OS_RAM_SIZE 0x1000u
#endif

#define SYST_CSR (*(volatile uint32_t*)0xE000E010u)
#define SYST_RVR (*(volatile uint32_t*)0xE000E014u)
#define SYST_CVR (*(volatile uint32_t*)0xE000E018u)
#define ICSR (*(volatile uint32_t*)0xE000ED04u)
#define SHPR3 (*(volatile uint32_t*)0xE000ED20u)
#define DEMCR (*(volatile uint32_t*)0xE000EDFCu)
#define DWT_CTRL (*(volatile uint32_t*)0xE0001000u)
#define DWT_CYCCNT (*(volatile uint32_t*)0xE0001004u)

#define SYST_CSR_ENABLE_TICKINT_CORECLK 0x7u
#define ICSR_PENDSVSET (1u << 28)
#define SHPR3_SYSTICK_80_PENDSV_LOWEST 0x80FF0000u
#define DEMCR_TRCENA (1u << 24)
#define DWT_CTRL_CYCCNTENA 1u

/* Ends of the system stack, set by the linker script. */
extern uint32_t __StackLimit[];
extern uint32_t __StackTop[];

static _Alignas(8) uint8_t _aRam[OS_RAM_SIZE];
static int _HWStarted;
static uint32_t _SwitchCycles; /* cycle count at the last task switch */

uint8_t* const OS_pRam = _aRam;
const unsigned OS_RamSize = sizeof(_aRam);

void OS_InitHW(uint32_t CpuHz, uint32_t TickHz)
{
    DEMCR |= DEMCR_TRCENA;
    DWT_CYCCNT = 0;
    DWT_CTRL |= DWT_CTRL_CYCCNTENA;
    SHPR3 = SHPR3_SYSTICK_80_PENDSV_LOWEST;
    SYST_RVR = CpuHz / TickHz - 1u;
    SYST_CVR = 0;
    SYST_CSR = SYST_CSR_ENABLE_TICKINT_CORECLK;
    _HWStarted = 1;
}

/* Target addresses are pointers on this build. */
void OS_SetTaskEntry(OS_TASK* pTask, void (*pfEntry)(void))
{
    uint32_t* pPc = (uint32_t*)(OS_TASK_GetU32(pTask, OS_TASK_OFF_SP) + OS_TASK_CONTEXT_OFF_PC);
    *pPc = (uint32_t)pfEntry & ~1u;
}

void OS_Start(void)
{
    OS_pCurrentTask = NULL;
    OS_pActiveTask = NULL;
    ICSR = ICSR_PENDSVSET;
    OS_EnableInt();
    for (;;) {
        __asm volatile("wfi");
    }
}

void OS_Delay(uint32_t NumTicks)
{
    if (NumTicks == 0u) {
        return;
    }
    OS_DisableInt();
    OS_TASK_SetU32(OS_pCurrentTask, OS_TASK_OFF_TIMEOUT, NumTicks);
    OS_TASK_SetU8(OS_pCurrentTask, OS_TASK_OFF_STAT, OS_TASK_STAT_DELAYED);
    ICSR = ICSR_PENDSVSET;
    OS_EnableInt(); /* the switch happens here; the task goes on once its delay is over */
}

void OS_HandleTick(void)
{
    if (OS_Tick()) {
        ICSR = ICSR_PENDSVSET;
    }
}

uint32_t OS_SwitchTask(uint32_t Sp)
{
    OS_TASK* pLast = OS_pCurrentTask;
    OS_TASK* pNext = OS_SelectTask();
    uint32_t Now = OS_GetTime_Cycles();
    if (pLast && Sp != 0u) {
        OS_TASK_SetU32(pLast, OS_TASK_OFF_SP, Sp);
        OS_TASK_SetU32(pLast, OS_TASK_OFF_EXEC_TIME,
                       OS_TASK_GetU32(pLast, OS_TASK_OFF_EXEC_TIME) + (Now - _SwitchCycles));
    }
    _SwitchCycles = Now;
    if (pNext && pNext != pLast) {
        OS_TASK_SetU32(pNext, OS_TASK_OFF_ACTIVATIONS, OS_TASK_GetU32(pNext, OS_TASK_OFF_ACTIVATIONS) + 1u);
    }
    OS_pCurrentTask = pNext;
    OS_pActiveTask = pNext;
    return pNext ? OS_TASK_GetU32(pNext, OS_TASK_OFF_SP) : 0u;
}

void OS_DisableInt(void)
{
    __asm volatile("cpsid i" ::: "memory");
}

void OS_EnableInt(void)
{
    __asm volatile("cpsie i" ::: "memory");
}

uint32_t OS_GetTime_Cycles(void)
{
    return _HWStarted ? DWT_CYCCNT : 0;
}

const char* OS_GetLibName(void)
{
    return "MinKernel CM3";
}

void* OS_GetSysStackBase(void)
{
    return __StackLimit;
}

unsigned OS_GetSysStackSize(void)
{
    return (unsigned)((uint8_t*)__StackTop - (uint8_t*)__StackLimit);
}
