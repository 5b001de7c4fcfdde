/*
 * Interrupt-driven test program for Cortex-M3 and Cortex-M0 (cm_irq_*.S,
 * cm_irq.c): the scenario the test asks for, and what the program records,
 * in a block at the start of SRAM. Shared by the program and its tests.
 */
#ifndef CM_IRQ_STATE_H
#define CM_IRQ_STATE_H

#include <stdint.h>

#define CM_IRQ_STATE_ADDR 0x20000000u

/* Scenarios, started from reset. */
#define CM_SCENARIO_SYSTICK 1u   /* SysTick counts ticks while the main loop counts loops */
#define CM_SCENARIO_WFI 2u       /* the main loop waits for each tick with WFI */
#define CM_SCENARIO_SVC 3u       /* an SVC returns the sum of its two arguments */
#define CM_SCENARIO_TASKS 4u     /* two tasks on PSP, switched by PendSV on every tick */
#define CM_SCENARIO_BUSFAULT 5u  /* a load from unmapped memory with the BusFault enabled (M3) */
#define CM_SCENARIO_HARDFAULT 6u /* the same load with only HardFault */
#define CM_SCENARIO_NVIC 7u      /* interrupts pended by software: masking, preemption, tail-chaining */
#define CM_SCENARIO_TIMER 8u     /* the board's SP804 timer on interrupt line 3 */
#define CM_SCENARIO_SPIN 9u      /* a 1 kHz SysTick at 72 MHz while R0 counts in a two-instruction loop */
#define CM_SCENARIO_RESET 10u    /* the program resets the system with AIRCR.SYSRESETREQ until it has booted 3 times */

#define CM_UNMAPPED_ADDR 0x30000000u
#define CM_FAULT_PROBE_ADDR 0xC0u /* the load that faults: ldr r0, [r0] */
#define CM_TIMER_BASE 0x40030000u
#define CM_TIMER_LINE 3u
#define CM_SYSTICK_RELOAD 999u       /* a tick every 1000 cycles */
#define CM_KERNEL_TICK_RELOAD 71999u /* a kernel's 1 kHz tick on a 72 MHz core */

typedef struct {
    uint32_t Scenario;
    uint32_t Boots; /* counted by the program, kept over resets */
    uint32_t Ticks;
    uint32_t Loops;
    uint32_t FirstTickCycles; /* DWT_CYCCNT at the first and the last tick (M3) */
    uint32_t LastTickCycles;
    uint32_t HandlerIpsr; /* seen by the SysTick handler */
    uint32_t HandlerLr;
    uint32_t SvcResult;
    uint32_t SvcNumber;
    uint32_t SvcLr;
    uint32_t TaskCount[2];
    uint32_t Switches;
    uint32_t TaskErrors;  /* registers a task found changed by a switch */
    uint32_t CurrentTask; /* 0xFFFFFFFF before the first switch */
    uint32_t TaskSp[2];
    uint32_t FaultPc; /* the stacked PC the fault handler saw */
    uint32_t FaultIpsr;
    uint32_t FaultCfsr;
    uint32_t FaultHfsr;
    uint32_t FaultBfar;
    uint32_t AfterFault; /* the main program went on after the fault */
    uint32_t Order[8];   /* handler entries (0x10 + n) and exits (0x20 + n) */
    uint32_t OrderCount;
    uint32_t MaskedRan; /* a masked interrupt ran before its mask was cleared */
    uint32_t TimerIrqs;
    uint32_t Done;
} CM_IRQ_STATE;

#endif
