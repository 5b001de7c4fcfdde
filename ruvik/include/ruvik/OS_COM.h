/*
 * Kernel monitor communication module.
 *
 * Answers a host-side kernel viewer's requests for system, task and stack
 * information. The kernel's communication driver feeds each request in with
 * OS_COM_ClearIn / OS_COM_StoreInU8, calls OS_COM_EvaPacket, sends the reply
 * bytes OS_COM_GetOutU8(0 .. n-1) and then sets OS_COM_OutBufferCnt to 0.
 *
 * Every 16- and 32-bit value on the channel is sent most significant byte first.
 */
#ifndef RUVIK_OS_COM_H
#define RUVIK_OS_COM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OS_COM_IN_BUFFER_SIZE 8u
#define OS_COM_OUT_BUFFER_SIZE 200u
#define OS_COM_MAX_STRING_LEN 30u
#define OS_COM_STACK_FILL 0xCDCDCDCDu /* pattern of a never used stack word */

/* Request commands (the first request byte, echoed as the first reply byte). */
#define OS_COM_CMD_APP_DATA 0x43u    /* 'C' data byte for the application */
#define OS_COM_CMD_SYS_INFO 0x73u    /* 's' */
#define OS_COM_CMD_TASK_LIST 0x6Cu   /* 'l' */
#define OS_COM_CMD_TASK_INFO 0x74u   /* 't' */
#define OS_COM_CMD_STACK_CHECK 0x63u /* 'c' */
#define OS_COM_CMD_TICK_STEP 0x53u   /* 'S' */

/* Tick-step sub-commands. */
#define OS_COM_TICK_STEP_START 0u
#define OS_COM_TICK_STEP_STOP 1u
#define OS_COM_TICK_STEP_NEXT 2u

/*
 * Byte offsets in the kernel's task record that the module reads directly.
 * The record's first word links to the next record (0 ends the list).
 */
#define OS_COM_TASK_OFF_NEXT 0u
#define OS_COM_TASK_OFF_TIMEOUT 8u   /* 32-bit */
#define OS_COM_TASK_OFF_WAIT_OBJ 12u /* 32-bit */
#define OS_COM_TASK_OFF_PRIORITY 16u /* 8-bit */
#define OS_COM_TASK_OFF_STAT 17u     /* 8-bit, the task state */
#define OS_COM_TASK_OFF_EVENTS 57u   /* 8-bit */

/* The reply being built or waiting to be sent; nonzero count = reply pending. */
extern uint8_t OS_COM_abOutBuffer[OS_COM_OUT_BUFFER_SIZE];
extern uint8_t OS_COM_OutBufferCnt;

void OS_COM_ClearIn(void);
void OS_COM_StoreInU8(uint8_t Data);

/* Request bytes beyond the stored ones read as 0. */
uint8_t OS_COM_GetInU8(void);
uint16_t OS_COM_GetInU16(void);
uint32_t OS_COM_GetInU32(void);

/* Bytes that do not fit into the reply are dropped. */
void OS_COM_StoreOutU8(uint8_t Data);
void OS_COM_StoreOutU16(uint16_t Data);
void OS_COM_StoreOutU32(uint32_t Data);

/* Reply byte number Index; 0 for an index outside the reply buffer. */
uint8_t OS_COM_GetOutU8(unsigned Index);

/* Evaluates the stored request; returns the reply length, 0 = nothing to send. */
int OS_COM_EvaPacket(void);

#ifdef __cplusplus
}
#endif

#endif
