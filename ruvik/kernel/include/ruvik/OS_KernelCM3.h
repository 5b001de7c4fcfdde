/*
 * Cortex-M3 build of the kernel layer: the hardware it uses and the task
 * switch. SysTick drives the kernel tick: the board support's SysTick_Handler
 * calls OS_HandleTick. PendSV switches tasks, which run in Thread mode on the
 * process stack; the code that calls OS_Start becomes the idle loop on the
 * main stack, where the core sleeps while no task is ready.
 */
#ifndef RUVIK_OS_KERNEL_CM3_H
#define RUVIK_OS_KERNEL_CM3_H

#include "ruvik/OS_Kernel.h"

/*
 * Starts the DWT cycle counter and the SysTick timer, which ticks the kernel
 * TickHz times a second; PendSV gets the lowest priority. Until then the
 * cycle counter reads 0.
 */
void OS_InitHW(uint32_t CpuHz, uint32_t TickHz);

/* Lets a task created with OS_CreateTask start in pfEntry, which never returns. */
void OS_SetTaskEntry(OS_TASK* pTask, void (*pfEntry)(void));

/* Runs the ready task of highest priority and never returns. */
void OS_Start(void) __attribute__((noreturn));

/* Suspends the current task for a number of kernel ticks (0: no wait). */
void OS_Delay(uint32_t NumTicks);

/* The kernel tick, from the SysTick exception: pends a task switch when one is due. */
void OS_HandleTick(void);

void PendSV_Handler(void);

/*
 * Called by PendSV_Handler with the stack pointer of the task it interrupted
 * (its R4-R11 saved below the core's frame), or 0 when it interrupted the
 * idle loop. Returns the stack pointer of the task to run, 0 for the idle loop.
 */
uint32_t OS_SwitchTask(uint32_t Sp);

#endif
