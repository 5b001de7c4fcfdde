/*
 * Host build of the kernel layer. Kernel RAM is a memory block that stands
 * for target RAM at OS_HOST_RAM_ADDR; the system stack lives at its start.
 */
#include "ruvik/OS_KernelHost.h"
#include "OS_COM_Port.h"

#include <stdio.h>
#include <stdlib.h>

#define RAM_SIZE 0x10000u
#define SYS_STACK_SIZE 0x400u

/* The system stack comes first, then kernel RAM. Target address OS_HOST_RAM_ADDR is _aBlock[0], so
   OS_pRam lies at OS_HOST_RAM_ADDR + 0x400. */
static _Alignas(8) uint8_t _aBlock[SYS_STACK_SIZE + RAM_SIZE];

uint8_t* const OS_pRam = _aBlock + SYS_STACK_SIZE;
const unsigned OS_RamSize = RAM_SIZE;
OS_HOST_STATE OS_Host;

const void* OS_COM_PtrOf(uint32_t Addr)
{
    if (Addr == 0) {
        return NULL;
    }
    /* Testing for an address below the base first keeps the subtraction from wrapping. Example:
       0x20000410 maps to _aBlock + 0x10. */
    if (Addr < OS_HOST_RAM_ADDR || Addr - OS_HOST_RAM_ADDR >= sizeof(_aBlock)) {
        fprintf(stderr, "OS_COM_PtrOf: address 0x%.8X outside target RAM\n", (unsigned)Addr);
        abort();
    }
    return _aBlock + (Addr - OS_HOST_RAM_ADDR);
}

uint32_t OS_COM_AddrOf(const void* p)
{
    const uint8_t* pByte = (const uint8_t*)p;
    if (p == NULL) {
        return 0;
    }
    if (pByte < _aBlock || pByte >= _aBlock + sizeof(_aBlock)) {
        fprintf(stderr, "OS_COM_AddrOf: pointer %p outside target RAM\n", p);
        abort();
    }
    return OS_HOST_RAM_ADDR + (uint32_t)(pByte - _aBlock);
}

void OS_HOST_Reset(void)
{
    OS_InitKern();
    OS_Host.Cycles = 0;
    OS_Host.IntDisabled = 0;
    OS_Host.NumIntEnables = 0;
}

void OS_DisableInt(void)
{
    /* Only a flag, with no nesting count, so a single OS_EnableInt clears any number of disables;
       NumIntEnables lets a test count the enable calls. */
    OS_Host.IntDisabled = 1;
}

void OS_EnableInt(void)
{
    OS_Host.IntDisabled = 0;
    OS_Host.NumIntEnables++;
}

uint32_t OS_GetTime_Cycles(void)
{
    return OS_Host.Cycles;
}

const char* OS_GetLibName(void)
{
    return "MinKernel host";
}

void* OS_GetSysStackBase(void)
{
    return _aBlock;
}

unsigned OS_GetSysStackSize(void)
{
    return SYS_STACK_SIZE;
}
