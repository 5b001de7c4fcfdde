/*
 * Minimal kernel layer: the kernel state the monitor module reports, a task
 * list and task records with a fixed 32-bit layout, the kernel tick with
 * task delays, and the choice of the task to run (priority scheduling; the
 * context switch itself belongs to the build, see OS_KernelCM3.h).
 *
 * Record layout (byte offsets, 32-bit words hold target addresses):
 *    0 next record   4 saved stack pointer   8 timeout   12 wait object
 *   16 priority     17 state                18 time slice remaining
 *   20 stack base   24 stack size           28 name     32 execution cycles
 *   36 activations  57 events
 */
#ifndef RUVIK_OS_KERNEL_H
#define RUVIK_OS_KERNEL_H

#include "ruvik/OS_COM.h"
#include "ruvik/OS_COM_Kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OS_TASK_OFF_NEXT OS_COM_TASK_OFF_NEXT
#define OS_TASK_OFF_SP 4u
#define OS_TASK_OFF_TIMEOUT OS_COM_TASK_OFF_TIMEOUT
#define OS_TASK_OFF_WAIT_OBJ OS_COM_TASK_OFF_WAIT_OBJ
#define OS_TASK_OFF_PRIORITY OS_COM_TASK_OFF_PRIORITY
#define OS_TASK_OFF_STAT OS_COM_TASK_OFF_STAT
#define OS_TASK_OFF_SLICE_REM 18u
#define OS_TASK_OFF_STACK_BASE 20u
#define OS_TASK_OFF_STACK_SIZE 24u
#define OS_TASK_OFF_NAME 28u
#define OS_TASK_OFF_EXEC_TIME 32u
#define OS_TASK_OFF_ACTIVATIONS 36u
#define OS_TASK_OFF_EVENTS OS_COM_TASK_OFF_EVENTS
#define OS_TASK_RECORD_SIZE 64u

/* Bytes of the initial exception frame and saved registers on a new stack:
 * R4-R11, then R0-R3, R12, LR, PC and xPSR as the core stacks them. */
#define OS_TASK_CONTEXT_SIZE 64u
#define OS_TASK_CONTEXT_OFF_PC 56u

/* Task states, as the kernel viewer shows them. */
#define OS_TASK_STAT_READY 0x00u
#define OS_TASK_STAT_DELAYED 0x04u

struct OS_TASK {
    uint32_t aWord[OS_TASK_RECORD_SIZE / 4u];
};

/* Resets the kernel state, empties the task list and frees the kernel RAM. */
void OS_InitKern(void);

/* Kernel RAM, 8-byte aligned; null when exhausted. */
void* OS_AllocRam(unsigned NumBytes);

/*
 * Creates a task record and its stack in kernel RAM and appends it to the
 * task list. The stack is filled with OS_COM_STACK_FILL except for the initial
 * context at its top. Returns null when kernel RAM is exhausted.
 */
OS_TASK* OS_CreateTask(const char* sName, uint8_t Priority, unsigned StackSize);

/*
 * One kernel tick: advances OS_Time and the delays of the tasks; in tick-step
 * mode (OS_TickStep bit 0) only when the viewer asked for the next tick (bit
 * 1). Returns 1 when a task ready now has a higher priority than the current
 * one, which then has to yield.
 */
int OS_Tick(void);

/* The ready task of highest priority, the first in the list among equals; null when none is ready. */
OS_TASK* OS_SelectTask(void);

/* Reads and writes a task record field at a byte offset. */
uint8_t OS_TASK_GetU8(const OS_TASK* pTask, unsigned Off);
uint32_t OS_TASK_GetU32(const OS_TASK* pTask, unsigned Off);
void OS_TASK_SetU8(OS_TASK* pTask, unsigned Off, uint8_t Value);
void OS_TASK_SetU32(OS_TASK* pTask, unsigned Off, uint32_t Value);

/* Last period given to OS_EnableProfiling; 0 = profiling off. */
extern int OS_ProfilingPeriod;

/*
 * Provided per build together with the interrupt, cycle counter, library
 * name and system stack functions: the kernel RAM, 8-byte aligned.
 */
extern uint8_t* const OS_pRam;
extern const unsigned OS_RamSize;

#ifdef __cplusplus
}
#endif

#endif
