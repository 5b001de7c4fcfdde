/*
 * The kernel variables and functions the monitor module reads and calls.
 * The kernel defines them; a kernel that declares them in its own header with
 * these types links with the module unchanged.
 */
#ifndef RUVIK_OS_COM_KERNEL_H
#define RUVIK_OS_COM_KERNEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A task record; the module reads it only at the OS_COM_TASK_OFF_* offsets. */
typedef struct OS_TASK OS_TASK;

typedef struct {
    uint8_t Region; /* scheduler lock nesting */
    uint8_t DI;     /* interrupt-disable nesting */
} OS_COUNTERS;

extern void (*OS_COM_cbRx)(uint8_t Data); /* receives application data bytes; may be null */

extern volatile uint32_t OS_Time;
extern uint8_t OS_TickStep;
extern uint32_t OS_TickStepTime;
extern uint32_t OS_TimeDex;
extern OS_TASK* OS_pTask; /* head of the task list */
extern OS_TASK* OS_pCurrentTask;
extern OS_TASK* OS_pActiveTask;
extern uint8_t OS_Status;
extern OS_COUNTERS OS_Counters;

void OS_DisableInt(void);
void OS_EnableInt(void);
void OS_Error(int ErrCode);
void OS_EnableProfiling(int Period);
const char* OS_GetCPU(void);
const char* OS_GetLibName(void);
void* OS_GetSysStackBase(void);
unsigned OS_GetSysStackSize(void);
const char* OS_GetTaskName(const OS_TASK* pTask);
void* OS_GetStackBase(const OS_TASK* pTask);
unsigned OS_GetStackSize(const OS_TASK* pTask);
uint8_t OS_GetTimeSliceRem(const OS_TASK* pTask);
uint32_t OS_GetTime_Cycles(void);
uint32_t OS_STAT_GetExecTime_Cycles(const OS_TASK* pTask);
uint32_t OS_STAT_GetNumActivations(const OS_TASK* pTask);

#ifdef __cplusplus
}
#endif

#endif
