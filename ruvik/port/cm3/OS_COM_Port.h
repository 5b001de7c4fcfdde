/*
 * Target memory access on the Cortex-M3: a target address is the pointer.
 */
#ifndef RUVIK_OS_COM_PORT_H
#define RUVIK_OS_COM_PORT_H

#include <stdint.h>

static inline const void* OS_COM_PtrOf(uint32_t Addr)
{
    return (const void*)Addr;
}

static inline uint32_t OS_COM_AddrOf(const void* p)
{
    return (uint32_t)p;
}

#endif
