/*
 * Drives the kernel viewer's request handler on the host kernel, one byte at a time, and checks
 * each reply against the expected wire layout. SetUp resets the host kernel and both channel
 * buffers. A test then feeds a request through OS_COM_StoreInU8 and OS_COM_EvaPacket, as the
 * channel driver does, and reads the reply out of the output buffer. Until OS_COM_OutBufferCnt is
 * zeroed again, new requests are ignored, except data bytes for the application. Multi-byte fields
 * are big-endian, and addresses go on the wire as OS_COM_AddrOf gives them.
 */
#include "OS_COM_Port.h"
#include "ruvik/OS_COM.h"
#include "ruvik/OS_KernelHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Bytes = std::vector<uint8_t>;

namespace {

// High byte first, matching the big-endian fields of the replies.
void AppendU16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

// Built from two U16 halves, so 0x11223344 goes out as 11 22 33 44.
void AppendU32(Bytes& b, uint32_t v)
{
    AppendU16(b, static_cast<uint16_t>(v >> 16));
    AppendU16(b, static_cast<uint16_t>(v));
}

// A counted string: one length byte, then the characters with no terminator.
void AppendString(Bytes& b, const std::string& s)
{
    b.push_back(static_cast<uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

// Expected task and stack addresses are built with the same conversion the handler uses.
uint32_t Addr(const void* p)
{
    return OS_COM_AddrOf(p);
}

// A command byte followed by a big-endian 32-bit address, the head of the 0x74 and 0x63 requests.
Bytes AddrRequest(uint8_t cmd, uint32_t addr)
{
    Bytes b{cmd};
    AppendU32(b, addr);
    return b;
}

// Collects the bytes handed to OnRx once a test installs it as OS_COM_cbRx.
std::vector<uint8_t> g_received;
void OnRx(uint8_t data)
{
    g_received.push_back(data);
}

class OsComTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OS_HOST_Reset();
        OS_COM_ClearIn();
        OS_COM_OutBufferCnt = 0;
        g_received.clear();
    }

    // Feeds one request as the channel driver does; returns EvaPacket's result.
    static int Send(const Bytes& request)
    {
        // Each request starts from an empty input buffer, as a new packet does.
        OS_COM_ClearIn();
        for (uint8_t b : request)
            OS_COM_StoreInU8(b);
        // EvaPacket returns the number of reply bytes, 0 when nothing was answered.
        return OS_COM_EvaPacket();
    }

    static Bytes Pending()
    {
        Bytes reply;
        for (unsigned i = 0; i < OS_COM_OutBufferCnt; i++)
            reply.push_back(OS_COM_GetOutU8(i));
        return reply;
    }

    // Sends a request and takes its reply, leaving no reply pending.
    static Bytes Exchange(const Bytes& request)
    {
        int n = Send(request);
        // The count EvaPacket returns must match the bytes left in the output buffer.
        EXPECT_EQ(n, OS_COM_OutBufferCnt);
        Bytes reply = Pending();
        // Clearing the count frees the output buffer, as the driver does once the reply is sent;
        // without it the next request would be ignored.
        OS_COM_OutBufferCnt = 0;
        return reply;
    }

    static std::vector<OS_TASK*> CreateTasks(int count)
    {
        std::vector<OS_TASK*> tasks;
        for (int i = 0; i < count; i++) {
            // Named TaskN by index, priority 100 and 128 stack bytes; later tests expect these
            // values.
            OS_TASK* t = OS_CreateTask(("Task" + std::to_string(i)).c_str(), 100, 128);
            EXPECT_NE(t, nullptr);
            tasks.push_back(t);
        }
        return tasks;
    }
};

TEST_F(OsComTest, TickStepControlsTheKernelFlags)
{
    struct Case {
        uint8_t sub, before, after;
        bool startsStepping;
    };
    // Sub-command 0 sets OS_TickStep to 1 from any state and both step times to OS_Time + 1, here
    // 1001. Sub-command 1 clears it, 2 turns 1 into 3, and an unknown one such as 7 changes
    // nothing. Every case answers the bare command byte.
    const Case cases[] = {
        {0, 0, 1, true}, {0, 2, 1, true}, {1, 3, 0, false}, {2, 1, 3, false}, {7, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sub));
        OS_Time = 1000;
        OS_TickStep = c.before;
        OS_TickStepTime = 5;
        OS_TimeDex = 6;
        EXPECT_THAT(Exchange({0x53, c.sub}), ElementsAre(0x53));
        EXPECT_EQ(OS_TickStep, c.after);
        EXPECT_EQ(OS_TickStepTime, c.startsStepping ? 1001u : 5u);
        EXPECT_EQ(OS_TimeDex, c.startsStepping ? 1001u : 6u);
    }
}

TEST_F(OsComTest, TaskListSendsEveryRecordAddress)
{
    EXPECT_THAT(Exchange({0x6C}), ElementsAre(0x6C, 0x74));

    auto tasks = CreateTasks(3);
    Bytes expected{0x6C, 0x74};
    for (OS_TASK* t : tasks)
        AppendU32(expected, Addr(t));
    Bytes reply = Exchange({0x6C});
    // Two head bytes plus four per task: 2 + 3 * 4 = 14.
    EXPECT_EQ(reply.size(), 14u);
    EXPECT_EQ(reply, expected);
}

TEST_F(OsComTest, TaskListIsCutAtTheReplyBufferSize)
{
    auto tasks = CreateTasks(60);
    Bytes expected{0x6C, 0x74};
    for (OS_TASK* t : tasks)
        AppendU32(expected, Addr(t));
    // 60 tasks need 2 + 240 bytes. The buffer keeps its first OS_COM_OUT_BUFFER_SIZE bytes and
    // drops the rest without an error.
    expected.resize(OS_COM_OUT_BUFFER_SIZE);  // the 50th address keeps its two high bytes

    Bytes reply = Exchange({0x6C});
    EXPECT_EQ(reply, expected);
    // The 50th address starts at 2 + 49 * 4 = 198, so bytes 198 and 199 hold its high half and the
    // buffer ends right after them.
    EXPECT_EQ(Addr(tasks[49]) >> 16, (uint32_t{reply[198]} << 8) | reply[199]);
}

TEST_F(OsComTest, TaskInformationIsByteExact)
{
    auto tasks = CreateTasks(3);
    OS_TASK* t = tasks[1];
    // A distinct value in every field shows that each one lands at its own offset.
    OS_TASK_SetU32(t, OS_TASK_OFF_TIMEOUT, 0x11223344);
    OS_TASK_SetU32(t, OS_TASK_OFF_WAIT_OBJ, 0x55667788);
    OS_TASK_SetU8(t, OS_TASK_OFF_PRIORITY, 0x42);
    OS_TASK_SetU8(t, OS_TASK_OFF_STAT, 0x03);
    OS_TASK_SetU8(t, OS_TASK_OFF_SLICE_REM, 0x07);
    OS_TASK_SetU8(t, OS_TASK_OFF_EVENTS, 0x9A);
    OS_TASK_SetU32(t, OS_TASK_OFF_EXEC_TIME, 0xCAFEBABE);
    OS_TASK_SetU32(t, OS_TASK_OFF_ACTIVATIONS, 0x00010203);
    // The reply opens with the cycle counter and ends with the low 16 bits of OS_Time, here
    // 0x5678.
    OS_Host.Cycles = 0xDEADBEEF;
    OS_Time = 0x12345678;

    Bytes expected{0x74};
    AppendU32(expected, 0xDEADBEEF);
    AppendString(expected, "Task1");
    expected.insert(expected.end(), {0x42, 0x03});
    AppendU32(expected, 0x11223344);
    AppendU32(expected, 0x55667788);
    AppendU32(expected, Addr(OS_GetStackBase(t)));
    AppendU32(expected, 0xCAFEBABE);
    AppendU32(expected, 0x00010203);
    AppendU16(expected, 128);
    expected.insert(expected.end(), {0x07, 0x9A});
    AppendU16(expected, 0x5678);

    EXPECT_EQ(Exchange(AddrRequest(0x74, Addr(t))), expected);
    // After reading the cycle counter, the handler enables interrupts again when no disable was
    // nested.
    EXPECT_FALSE(OS_Host.IntDisabled);
}

TEST_F(OsComTest, TaskInformationForAnUnknownAddressAnswersANT)
{
    auto tasks = CreateTasks(2);
    // An address 4 bytes into a record is not a record start, and 0 is not one either; both get
    // the four-byte ANT answer.
    EXPECT_THAT(Exchange(AddrRequest(0x74, Addr(tasks[1]) + 4)), ElementsAre(0x74, 0x41, 0x4E, 0x54));
    EXPECT_THAT(Exchange(AddrRequest(0x74, 0)), ElementsAre(0x74, 0x41, 0x4E, 0x54));
}

TEST_F(OsComTest, TaskStateMarksTheRunningTask)
{
    struct Case {
        uint8_t stat;
        bool current;
        uint8_t reported;
    };
    // Only state 0 on the task that is OS_pCurrentTask is reported as 0xFF; any other state goes
    // out as stored.
    const Case cases[] = {{0, true, 0xFF}, {0, false, 0}, {5, true, 5}, {5, false, 5}};
    auto tasks = CreateTasks(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.stat} << (c.current ? " current" : ""));
        OS_pCurrentTask = c.current ? tasks[1] : tasks[0];
        OS_TASK_SetU8(tasks[1], OS_TASK_OFF_STAT, c.stat);
        Bytes reply = Exchange(AddrRequest(0x74, Addr(tasks[1])));
        ASSERT_GT(reply.size(), 13u);
        EXPECT_EQ(reply[12], c.reported);  // after command, cycles, "Task1" and priority
    }
}

TEST_F(OsComTest, CycleReadRestoresInterruptsOnlyWhenNotNested)
{
    struct Case {
        uint8_t di;
        bool enabledAfter;
        uint8_t status;
    };
    // With OS_Counters.DI at 0, interrupts are enabled once after the cycle read. At 1 they stay
    // disabled and no enable call is made. 0x10 and 0xF3 also leave them disabled and set
    // OS_Status to 0x99.
    const Case cases[] = {{0, true, 0}, {1, false, 0}, {0x10, false, 0x99}, {0xF3, false, 0x99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.di});
        OS_HOST_Reset();
        auto tasks = CreateTasks(1);
        OS_Counters.DI = c.di;
        Exchange(AddrRequest(0x74, Addr(tasks[0])));
        EXPECT_EQ(!OS_Host.IntDisabled, c.enabledAfter);
        EXPECT_EQ(OS_Host.NumIntEnables, c.enabledAfter ? 1 : 0);
        EXPECT_EQ(OS_Status, c.status);
    }
}

TEST_F(OsComTest, TaskNamesAreCountedStringsOfAtMost30Characters)
{
    const std::string longName(40, 'N');
    OS_TASK* named = OS_CreateTask(longName.c_str(), 1, 128);
    OS_TASK* unnamed = OS_CreateTask(nullptr, 1, 128);

    Bytes reply = Exchange(AddrRequest(0x74, Addr(named)));
    ASSERT_GT(reply.size(), 36u);
    // The count byte at offset 5 follows the command and the 4 cycle bytes.
    EXPECT_EQ(reply[5], 30);
    EXPECT_EQ(std::string(reply.begin() + 6, reply.begin() + 36), longName.substr(0, 30));
    EXPECT_EQ(reply[36], 1);  // priority follows the 30 characters

    reply = Exchange(AddrRequest(0x74, Addr(unnamed)));
    ASSERT_GT(reply.size(), 6u);
    // A task without a name sends count 0 and no characters, so its priority sits at offset 6.
    EXPECT_EQ(reply[5], 0);
    EXPECT_EQ(reply[6], 1);
}

TEST_F(OsComTest, StackCheckCountsUntouchedWordsFromTheLowEnd)
{
    struct Case {
        unsigned filledBytes;
        uint16_t requestedSize;
        uint16_t untouched;
    };
    // Bytes of 0xCD count as untouched only in whole words from the low end. A size of 0x42 counts
    // up to 0x40, and a used lowest word gives 0 at once.
    const Case cases[] = {
        {0x40, 0x100, 0x40},                   // partly used stack
        {0x100, 0x100, 0x100},                 // never used
        {0x100, 0x42, 0x40},                   // size rounded down to whole words
        {0x100, 0, 0},         {0, 0x100, 0},  // lowest word used
    };
    auto* stack = static_cast<uint8_t*>(OS_AllocRam(0x100));
    ASSERT_NE(stack, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.filledBytes << "/" << c.requestedSize);
        for (unsigned i = 0; i < 0x100; i++)
            stack[i] = i < c.filledBytes ? 0xCD : 0x00;
        Bytes request = AddrRequest(0x63, Addr(stack));
        AppendU16(request, c.requestedSize);
        Bytes expected{0x63};
        AppendU16(expected, c.untouched);
        EXPECT_EQ(Exchange(request), expected);
    }
}

TEST_F(OsComTest, StackCheckOfANewTaskSeesOnlyItsInitialContext)
{
    OS_TASK* t = OS_CreateTask("T", 1, 0x200);
    Bytes request = AddrRequest(0x63, Addr(OS_GetStackBase(t)));
    AppendU16(request, static_cast<uint16_t>(OS_GetStackSize(t)));
    // 0x01C0 of the 0x200 bytes are untouched, so the initial context fills the top 0x40 = 64
    // bytes.
    EXPECT_THAT(Exchange(request), ElementsAre(0x63, 0x01, 0xC0));
}

TEST_F(OsComTest, SystemInformationIsByteExact)
{
    auto tasks = CreateTasks(2);
    OS_Time = 0x01020304;
    OS_pActiveTask = tasks[1];
    OS_pCurrentTask = tasks[0];
    OS_Status = 0x17;

    Bytes expected{0x73};
    AppendU32(expected, 0x01020304);
    AppendU32(expected, Addr(tasks[1]));
    AppendU32(expected, Addr(tasks[0]));
    expected.insert(expected.end(), {0x8C, 0xA4, 0x01});
    AppendString(expected, OS_GetCPU());
    AppendString(expected, OS_GetLibName());
    expected.push_back(0x17);
    AppendU32(expected, Addr(OS_GetSysStackBase()));
    AppendU16(expected, static_cast<uint16_t>(OS_GetSysStackSize()));

    EXPECT_EQ(Exchange({0x73}), expected);
    // Answering a system information request also sets OS_ProfilingPeriod to 5000.
    EXPECT_EQ(OS_ProfilingPeriod, 5000);
}

TEST_F(OsComTest, RequestWhileAReplyIsPendingIsIgnored)
{
    CreateTasks(2);
    int n = Send({0x73});
    ASSERT_GT(n, 0);
    Bytes first = Pending();

    // A request made while a reply is pending returns 0 and leaves that reply and its count as
    // they were.
    EXPECT_EQ(Send({0x6C}), 0);
    EXPECT_EQ(OS_COM_OutBufferCnt, n);
    EXPECT_EQ(Pending(), first);

    OS_COM_OutBufferCnt = 0;  // the driver has sent the reply
    // With the buffer free, the task list is answered: 2 + 2 * 4 = 10 bytes.
    EXPECT_EQ(Send({0x6C}), 10);
}

TEST_F(OsComTest, DataBytesReachTheApplicationEvenWithAReplyPending)
{
    // Data bytes never produce a reply; without OS_COM_cbRx the byte is dropped.
    EXPECT_EQ(Send({0x43, 0x55}), 0);  // no receiver installed
    OS_COM_cbRx = OnRx;
    EXPECT_EQ(Send({0x43, 0x55}), 0);
    EXPECT_THAT(g_received, ElementsAre(0x55));

    ASSERT_EQ(Send({0x7A}), 1);
    EXPECT_EQ(Send({0x43, 0x01}), 0);
    EXPECT_THAT(g_received, ElementsAre(0x55, 0x01));
    EXPECT_THAT(Pending(), ElementsAre(0x7A));
}

TEST_F(OsComTest, UnknownCommandsAreEchoedAndEmptyRequestsIgnored)
{
    EXPECT_THAT(Exchange({0x7A, 1, 2}), ElementsAre(0x7A));
    EXPECT_THAT(Exchange({0x00}), ElementsAre(0x00));
    EXPECT_EQ(Send({}), 0);
    EXPECT_EQ(OS_COM_OutBufferCnt, 0);
}

TEST_F(OsComTest, ShortRequestsReadMissingBytesAsZero)
{
    auto* stack = static_cast<uint8_t*>(OS_AllocRam(0x10));
    std::fill(stack, stack + 0x10, 0xCD);
    Bytes noSize = AddrRequest(0x63, Addr(stack));
    EXPECT_THAT(Exchange(noSize), ElementsAre(0x63, 0x00, 0x00));
    // The missing address bytes read as 0, giving 0x20000000, which is no task record.
    EXPECT_THAT(Exchange({0x74, 0x20}), ElementsAre(0x74, 0x41, 0x4E, 0x54));
    EXPECT_THAT(Exchange({0x53}), ElementsAre(0x53));  // sub-command 0 starts stepping
    EXPECT_EQ(OS_TickStep, 1);

    // Only the first 8 request bytes are kept.
    OS_COM_ClearIn();
    for (uint8_t b = 1; b <= 10; b++)
        OS_COM_StoreInU8(b);
    // Bytes are read big-endian in arrival order; the 9th and 10th were dropped, so the next read
    // gives 0.
    EXPECT_EQ(OS_COM_GetInU32(), 0x01020304u);
    EXPECT_EQ(OS_COM_GetInU16(), 0x0506u);
    EXPECT_EQ(OS_COM_GetInU16(), 0x0708u);
    EXPECT_EQ(OS_COM_GetInU8(), 0);
}

TEST_F(OsComTest, ReplyBytesBeyondTheBufferAreDropped)
{
    for (unsigned i = 0; i < OS_COM_OUT_BUFFER_SIZE + 5; i++)
        OS_COM_StoreOutU8(static_cast<uint8_t>(i));
    // Bytes past the buffer are dropped without raising the count, and reads past its end give 0.
    EXPECT_EQ(OS_COM_OutBufferCnt, OS_COM_OUT_BUFFER_SIZE);
    EXPECT_EQ(OS_COM_GetOutU8(OS_COM_OUT_BUFFER_SIZE - 1), OS_COM_OUT_BUFFER_SIZE - 1);
    EXPECT_EQ(OS_COM_GetOutU8(OS_COM_OUT_BUFFER_SIZE), 0);
}

}  // namespace
