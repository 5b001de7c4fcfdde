/*
 * Demonstration firmware: three tasks under the kernel layer's SysTick tick
 * and PendSV task switch, the monitor module, and a channel driver that
 * serves the mailbox from the tick interrupt, so that the viewer is answered
 * whatever the tasks do, also while it holds the kernel time in tick steps.
 *
 *   HPTask   (priority 150) wakes every 10 ticks and counts its rounds
 *   MainTask (priority 100) wakes every tick and counts its rounds
 *   LPTask   (priority 50)  counts whenever the others wait
 */
#include "RuvikMailbox.h"
#include "ruvik/OS_COM.h"
#include "ruvik/OS_KernelCM3.h"

#define CPU_HZ 72000000u
#define TICK_HZ 1000u

static volatile RUVIK_MAILBOX Mailbox __attribute__((section(".mailbox"), used));

static void _OnAppData(uint8_t Data)
{
    Mailbox.abAppRx[Mailbox.AppRxCnt % RUVIK_MAILBOX_APP_RX_SIZE] = Data;
    Mailbox.AppRxCnt++;
}

/* Hands a request to the module and publishes its reply. */
static void _ServeMailbox(void)
{
    uint32_t Len = Mailbox.RequestLen;
    int NumReply;
    if (OS_COM_OutBufferCnt != 0 && Mailbox.ReplyLen == 0) {
        OS_COM_OutBufferCnt = 0; /* the host has taken the reply */
    }
    if (Len == 0) {
        return;
    }
    if (Len > RUVIK_MAILBOX_REQUEST_SIZE) {
        Len = RUVIK_MAILBOX_REQUEST_SIZE;
    }
    OS_COM_ClearIn();
    for (uint32_t i = 0; i < Len; i++) {
        OS_COM_StoreInU8(Mailbox.abRequest[i]);
    }
    NumReply = OS_COM_EvaPacket();
    if (NumReply > 0) {
        for (int i = 0; i < NumReply; i++) {
            Mailbox.abReply[i] = OS_COM_GetOutU8((unsigned)i);
        }
        Mailbox.ReplyLen = (uint32_t)NumReply;
    }
    Mailbox.NumHandled++;
    Mailbox.RequestLen = 0;
}

void SysTick_Handler(void)
{
    OS_HandleTick();
    _ServeMailbox();
}

static void _MainTask(void)
{
    for (;;) {
        OS_Delay(1);
        Mailbox.MainRounds++;
    }
}

static void _HPTask(void)
{
    for (;;) {
        OS_Delay(10);
        Mailbox.HPRounds++;
    }
}

static void _LPTask(void)
{
    for (;;) {
        Mailbox.LPRounds++;
    }
}

static void _CreateTasks(void)
{
    OS_TASK* pMain = OS_CreateTask("MainTask", 100, 0x200);
    OS_TASK* pHP = OS_CreateTask("HPTask", 150, 0x100);
    OS_TASK* pLP = OS_CreateTask("LPTask, the lowest priority worker", 50, 0x100);
    OS_SetTaskEntry(pMain, _MainTask);
    OS_SetTaskEntry(pHP, _HPTask);
    OS_SetTaskEntry(pLP, _LPTask);
    OS_TASK_SetU8(pLP, OS_TASK_OFF_EVENTS, 0x21);
}

int main(void)
{
    OS_InitKern();
    _CreateTasks();
    OS_COM_cbRx = _OnAppData;
    Mailbox.RequestLen = 0;
    Mailbox.ReplyLen = 0;
    Mailbox.NumHandled = 0;
    Mailbox.AppRxCnt = 0;
    Mailbox.MainRounds = 0;
    Mailbox.HPRounds = 0;
    Mailbox.LPRounds = 0;
    Mailbox.Magic = RUVIK_MAILBOX_MAGIC;
    OS_InitHW(CPU_HZ, TICK_HZ);
    OS_Start();
}
