/*
 * Interrupt-driven test program for Cortex-M3 and Cortex-M0: SysTick, WFI,
 * SVC, a PendSV context switch between two tasks on PSP, fault handlers,
 * NVIC priorities and a board timer's interrupt line. The test writes the
 * scenario into the state block (cm_irq_state.h) and resets the core; the program
 * records what happened in the same block. No .data or .bss: everything
 * lives in the state block or on the stacks.
 */
#include "cm_irq_state.h"

#include <stddef.h>

#define REG(a) (*(volatile uint32_t*)(a))
#define SYST_CSR REG(0xE000E010u)
#define SYST_RVR REG(0xE000E014u)
#define SYST_CVR REG(0xE000E018u)
#define NVIC_ISER REG(0xE000E100u)
#define NVIC_ISPR REG(0xE000E200u)
#define NVIC_IPR0 REG(0xE000E400u)
#define ICSR REG(0xE000ED04u)
#define AIRCR REG(0xE000ED0Cu)
#define SHPR3 REG(0xE000ED20u)
#define SHCSR REG(0xE000ED24u)
#define CFSR REG(0xE000ED28u)
#define HFSR REG(0xE000ED2Cu)
#define BFAR REG(0xE000ED38u)
#define DEMCR REG(0xE000EDFCu)
#define DWT_CTRL REG(0xE0001000u)
#define DWT_CYCCNT REG(0xE0001004u)
#define TIMER1_LOAD REG(CM_TIMER_BASE + 0x00u)
#define TIMER1_CONTROL REG(CM_TIMER_BASE + 0x08u)
#define TIMER1_INTCLR REG(CM_TIMER_BASE + 0x0Cu)

#define ICSR_PENDSVSET (1u << 28)
#define TASK_STACK_TOP(n) (0x20000600u + 0x400u * (n))
#define SCRATCH_PSP 0x20000200u

#define STATE ((volatile CM_IRQ_STATE*)CM_IRQ_STATE_ADDR)

_Static_assert(offsetof(CM_IRQ_STATE, TaskCount) == 0x2C && offsetof(CM_IRQ_STATE, TaskErrors) == 0x38,
               "task_loop in cm_irq_vectors.S uses these offsets");

uint32_t fault_probe(uint32_t addr);
uint32_t svc_add(uint32_t a, uint32_t b);
void task_loop(void);
void spin_count(void);

static uint32_t ipsr(void)
{
    uint32_t v;
    __asm volatile("mrs %0, ipsr" : "=r"(v));
    return v;
}

static void record(uint32_t event)
{
    if (STATE->OrderCount < 8)
        STATE->Order[STATE->OrderCount] = event;
    STATE->OrderCount++;
}

/* Priority of interrupt n; word accesses, as ARMv6-M requires. */
static void set_irq_priority(unsigned n, uint8_t priority)
{
    volatile uint32_t* ipr = &NVIC_IPR0 + n / 4;
    const unsigned shift = 8 * (n % 4);
    *ipr = (*ipr & ~(0xFFu << shift)) | ((uint32_t)priority << shift);
}

static void start_systick(uint32_t reload)
{
#if __ARM_ARCH_7M__
    DEMCR |= 1u << 24; /* TRCENA */
    DWT_CYCCNT = 0;
    DWT_CTRL |= 1u; /* CYCCNTENA */
#endif
    SYST_RVR = reload;
    SYST_CVR = 0;
    SYST_CSR = 7; /* processor clock, interrupt, enable */
}

void SysTick_Handler(void)
{
    uint32_t lr;
    __asm volatile("mov %0, lr" : "=r"(lr));
    STATE->HandlerIpsr = ipsr();
    STATE->HandlerLr = lr;
#if __ARM_ARCH_7M__
    if (STATE->Ticks == 0)
        STATE->FirstTickCycles = DWT_CYCCNT;
    STATE->LastTickCycles = DWT_CYCCNT;
#endif
    STATE->Ticks++;
    if (STATE->Scenario == CM_SCENARIO_TASKS)
        ICSR = ICSR_PENDSVSET; /* preempt the running task */
}

void svc_handler(uint32_t* frame, uint32_t excReturn)
{
    const uint8_t* pc = (const uint8_t*)frame[6];
    STATE->SvcNumber = pc[-2];
    STATE->SvcLr = excReturn;
    frame[0] = frame[0] + frame[1];
}

/* HardFault and BusFault: record, then go on after the 16-bit load that faulted. */
void fault_handler(uint32_t* frame, uint32_t excReturn)
{
    (void)excReturn;
    STATE->FaultPc = frame[6];
    STATE->FaultIpsr = ipsr();
#if __ARM_ARCH_7M__
    STATE->FaultCfsr = CFSR;
    STATE->FaultHfsr = HFSR;
    STATE->FaultBfar = BFAR;
    CFSR = CFSR;
    HFSR = HFSR;
#endif
    frame[6] += 2;
}

/* Picks the other task; the first call comes from main and saves nothing. */
uint32_t switch_task(uint32_t sp)
{
    uint32_t current = STATE->CurrentTask;
    if (current < 2)
        STATE->TaskSp[current] = sp;
    current = current == 0 ? 1 : 0;
    STATE->CurrentTask = current;
    STATE->Switches++;
    return STATE->TaskSp[current];
}

void Irq_Handler(void)
{
    const uint32_t n = ipsr() - 16;
    record(0x10 + n);
    if (STATE->Scenario == CM_SCENARIO_NVIC && n == 0) {
        NVIC_ISPR = 1u << 1; /* higher priority: preempts at once */
        NVIC_ISPR = 1u << 2; /* lower priority: waits until this handler returns */
    }
    if (n == CM_TIMER_LINE) {
        TIMER1_INTCLR = 1;
        STATE->TimerIrqs++;
    }
    record(0x20 + n);
}

static void run_tasks(void)
{
    for (uint32_t n = 0; n < 2; n++) {
        uint32_t* sp = (uint32_t*)TASK_STACK_TOP(n) - 16;
        for (int i = 0; i < 16; i++)
            sp[i] = 0;
        sp[8] = n;                    /* R0: the task's number */
        sp[14] = (uint32_t)task_loop; /* PC */
        sp[15] = 0x01000000u;         /* xPSR: Thumb */
        STATE->TaskSp[n] = (uint32_t)sp;
    }
    STATE->CurrentTask = 0xFFFFFFFFu;
    __asm volatile("msr psp, %0" : : "r"(SCRATCH_PSP));
    SHPR3 = (SHPR3 & 0x0000FFFFu) | 0x00C00000u; /* PendSV below SysTick */
    start_systick(CM_SYSTICK_RELOAD);
    ICSR = ICSR_PENDSVSET;
    for (;;) {}
}

static void run_nvic(void)
{
    set_irq_priority(0, 0x80);
    set_irq_priority(1, 0x40);
    set_irq_priority(2, 0xC0);
    NVIC_ISER = 7u;
    /* Masked, a pending interrupt waits. */
#if __ARM_ARCH_7M__
    __asm volatile("msr basepri, %0" : : "r"(0x80u) : "memory");
    NVIC_ISPR = 1u;
    for (volatile int i = 0; i < 100; i++) {}
    STATE->MaskedRan = STATE->OrderCount;
    __asm volatile("msr basepri, %0" : : "r"(0u) : "memory");
#else
    __asm volatile("cpsid i" : : : "memory");
    NVIC_ISPR = 1u;
    for (volatile int i = 0; i < 100; i++) {}
    STATE->MaskedRan = STATE->OrderCount;
    __asm volatile("cpsie i" : : : "memory");
#endif
}

static void run_timer(void)
{
    set_irq_priority(CM_TIMER_LINE, 0x40);
    NVIC_ISER = 1u << CM_TIMER_LINE;
    TIMER1_LOAD = 100;     /* 101 timer clocks per period */
    TIMER1_CONTROL = 0xE2; /* enable, periodic, interrupt, 32-bit */
    for (;;)
        STATE->Loops++;
}

void Reset_Handler(void)
{
    const uint32_t scenario = STATE->Scenario;
    STATE->Boots++;
    for (volatile uint32_t* p = &STATE->Ticks; p <= &STATE->Done; p++)
        *p = 0;
    switch (scenario) {
    case CM_SCENARIO_SYSTICK:
        start_systick(CM_SYSTICK_RELOAD);
        for (;;)
            STATE->Loops++;
    case CM_SCENARIO_WFI:
        start_systick(CM_SYSTICK_RELOAD);
        for (;;) {
            __asm volatile("wfi");
            STATE->Loops++;
        }
    case CM_SCENARIO_SVC: STATE->SvcResult = svc_add(20, 22); break;
    case CM_SCENARIO_TASKS: run_tasks(); break;
    case CM_SCENARIO_BUSFAULT:
#if __ARM_ARCH_7M__
        SHCSR |= 1u << 17; /* BUSFAULTENA */
#endif
        /* fall through */
    case CM_SCENARIO_HARDFAULT:
        fault_probe(CM_UNMAPPED_ADDR);
        STATE->AfterFault = 1;
        break;
    case CM_SCENARIO_NVIC: run_nvic(); break;
    case CM_SCENARIO_TIMER: run_timer(); break;
    case CM_SCENARIO_RESET:
        start_systick(CM_SYSTICK_RELOAD); /* the reset stops it again */
        if (STATE->Boots < 3) {
            AIRCR = 0x05FA0004u; /* VECTKEY, SYSRESETREQ */
            for (;;) {}
        }
        break;
    case CM_SCENARIO_SPIN:
        start_systick(CM_KERNEL_TICK_RELOAD);
        spin_count();
        break;
    default: break;
    }
    STATE->Done = 1;
    for (;;) {}
}
