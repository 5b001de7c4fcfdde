/*
 * Host build of the kernel layer: what a unit test sets up or observes
 * beyond the kernel's own variables.
 */
#ifndef RUVIK_OS_KERNEL_HOST_H
#define RUVIK_OS_KERNEL_HOST_H

#include "ruvik/OS_Kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Target address of the first byte of the host memory block. */
#define OS_HOST_RAM_ADDR 0x20000000u

typedef struct {
    uint32_t Cycles;   /* returned by OS_GetTime_Cycles */
    int IntDisabled;   /* interrupts masked by OS_DisableInt */
    int NumIntEnables; /* calls of OS_EnableInt */
} OS_HOST_STATE;

extern OS_HOST_STATE OS_Host;

/* Resets the kernel (OS_InitKern) and the host state. */
void OS_HOST_Reset(void);

#ifdef __cplusplus
}
#endif

#endif
