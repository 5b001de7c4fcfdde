/*
 * Cortex-M3 build of the kernel layer: the hardware it uses.
 */
#ifndef RUVIK_OS_KERNEL_CM3_H
#define RUVIK_OS_KERNEL_CM3_H

#include "ruvik/OS_Kernel.h"

/*
 * Starts the DWT cycle counter and the SysTick timer, which advances OS_Time
 * once per tick. Until then the kernel time stands still and the cycle
 * counter reads 0, so firmware runs also on a core without these units.
 */
void OS_InitHW(uint32_t CpuHz, uint32_t TickHz);

void SysTick_Handler(void);

#endif
