/*
 * Cortex-M3 build of the kernel layer: PRIMASK for interrupts, the DWT cycle
 * counter, SysTick for the kernel time, the system stack from the linker.
 */
#include "ruvik/OS_KernelCM3.h"

#ifndef OS_RAM_SIZE
#define OS_RAM_SIZE 0x1000u
#endif

#define SYST_CSR (*(volatile uint32_t*)0xE000E010u)
#define SYST_RVR (*(volatile uint32_t*)0xE000E014u)
#define SYST_CVR (*(volatile uint32_t*)0xE000E018u)
#define DEMCR (*(volatile uint32_t*)0xE000EDFCu)
#define DWT_CTRL (*(volatile uint32_t*)0xE0001000u)
#define DWT_CYCCNT (*(volatile uint32_t*)0xE0001004u)

#define SYST_CSR_ENABLE_TICKINT_CORECLK 0x7u
#define DEMCR_TRCENA (1u << 24)
#define DWT_CTRL_CYCCNTENA 1u

/* Ends of the system stack, set by the linker script. */
extern uint32_t __StackLimit[];
extern uint32_t __StackTop[];

static _Alignas(8) uint8_t _aRam[OS_RAM_SIZE];
static int _HWStarted;

uint8_t* const OS_pRam = _aRam;
const unsigned OS_RamSize = sizeof(_aRam);

void OS_InitHW(uint32_t CpuHz, uint32_t TickHz)
{
    DEMCR |= DEMCR_TRCENA;
    DWT_CYCCNT = 0;
    DWT_CTRL |= DWT_CTRL_CYCCNTENA;
    SYST_RVR = CpuHz / TickHz - 1u;
    SYST_CVR = 0;
    SYST_CSR = SYST_CSR_ENABLE_TICKINT_CORECLK;
    _HWStarted = 1;
}

void SysTick_Handler(void)
{
    OS_Time++;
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
