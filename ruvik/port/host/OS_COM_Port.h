/*
 * Target memory access in the host build: 32-bit target addresses map onto
 * the host kernel layer's memory block, so task records keep the 32-bit
 * layout of the target on a 64-bit host.
 */
#ifndef RUVIK_OS_COM_PORT_H
#define RUVIK_OS_COM_PORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Address 0 maps to null and null to 0; anything outside the block aborts. */
const void* OS_COM_PtrOf(uint32_t Addr);
uint32_t OS_COM_AddrOf(const void* p);

#ifdef __cplusplus
}
#endif

#endif
