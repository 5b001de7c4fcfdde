// The firmware image on a simulated Cortex-M3 board, seen the way a kernel
// viewer sees it: requests go into the firmware's mailbox through the probe
// library and the replies are read back from it.
#include "RuvikMailbox.h"
#include "ruvik/OS_COM.h"

#include "VentrixARM.h"
#include "ventrixarm/PrivateSimulator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using ::testing::ElementsAre;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t kMailbox = RUVIK_FW_MAILBOX_ADDR;
constexpr uint32_t kRunSlice = 20000;  // instructions per run slice
constexpr int kMaxSlices = 500;

uint32_t MailboxField(size_t offset)
{
    return kMailbox + static_cast<uint32_t>(offset);
}

uint32_t BigEndianU32(const Bytes& b, size_t at)
{
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

uint16_t BigEndianU16(const Bytes& b, size_t at)
{
    return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}

void AppendU32(Bytes& b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<uint8_t>(v >> shift));
}

void AppendU16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

Bytes AddrRequest(uint8_t cmd, uint32_t addr)
{
    Bytes b{cmd};
    AppendU32(b, addr);
    return b;
}

// The viewer's side of the mailbox channel. Memory is accessed while the
// core is halted; the core runs in slices of a fixed number of instructions,
// so the exchange does not depend on the speed of the simulation. The kernel
// ticks every 72000 core cycles; the tick interrupt serves the mailbox.
class MailboxChannel {
public:
    static const char* Open()
    {
        if (const char* error = VENTRIXARM_Open())
            return error;
        VENTRIXARM_CORE_Select(VENTRIXARM_CORE_CORTEX_M3);
        VENTRIXARM_SetEndian(0);
        return nullptr;
    }

    static ::testing::AssertionResult Boot(const std::string& imagePath)
    {
        std::ifstream file(imagePath, std::ios::binary);
        Bytes image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (image.size() < 8)
            return ::testing::AssertionFailure() << "cannot read " << imagePath;
        uint32_t sp = 0, reset = 0;
        std::memcpy(&sp, image.data(), 4);
        std::memcpy(&reset, image.data() + 4, 4);
        if (VENTRIXARM_Halt() != 0)
            return ::testing::AssertionFailure() << "core does not halt";
        if (VENTRIXARM_WriteMem(RUVIK_FW_RAM_ORIGIN, static_cast<uint32_t>(image.size()), image.data())
            != static_cast<int>(image.size()))
            return ::testing::AssertionFailure() << "image download failed";
        // A reset leaves no timer running and no exception active from an earlier
        // run, and the mailbox shows this run's firmware only.
        VENTRIXARM_SetResetType(0);
        if (VENTRIXARM_Reset() != 0)
            return ::testing::AssertionFailure() << "core does not reset";
        WriteU32(MailboxField(offsetof(RUVIK_MAILBOX, Magic)), 0);
        VENTRIXARM_WriteReg(VENTRIXARM_CM_REG_MSP, sp);
        VENTRIXARM_WriteReg(VENTRIXARM_CM_REG_PC, reset & ~1u);
        VENTRIXARM_WriteReg(VENTRIXARM_CM_REG_XPSR, 0x01000000u);
        for (int i = 0; i < kMaxSlices; i++) {
            if (!RunSlice())
                return ::testing::AssertionFailure() << "core stopped unexpectedly";
            if (ReadU32(MailboxField(offsetof(RUVIK_MAILBOX, Magic))) == RUVIK_MAILBOX_MAGIC)
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "firmware never served its mailbox";
    }

    struct Result {
        uint32_t numHandled = 0;
        Bytes reply;  // the reply now in the mailbox (empty when none)
    };

    // Sends one request and waits until the firmware has taken it. With
    // take, the reply is taken afterwards, as a viewer does once it read it.
    static Result Exchange(const Bytes& request, bool take = true)
    {
        Result result;
        VENTRIXARM_WriteMem(MailboxField(offsetof(RUVIK_MAILBOX, abRequest)), static_cast<uint32_t>(request.size()),
                            request.data());
        WriteU32(MailboxField(offsetof(RUVIK_MAILBOX, RequestLen)), static_cast<uint32_t>(request.size()));
        for (int i = 0; i < kMaxSlices; i++) {
            if (!RunSlice())
                break;
            if (ReadU32(MailboxField(offsetof(RUVIK_MAILBOX, RequestLen))) == 0) {
                result.numHandled = ReadU32(MailboxField(offsetof(RUVIK_MAILBOX, NumHandled)));
                uint32_t len = ReadU32(MailboxField(offsetof(RUVIK_MAILBOX, ReplyLen)));
                result.reply.resize(len <= RUVIK_MAILBOX_REPLY_SIZE ? len : 0);
                VENTRIXARM_ReadMem(MailboxField(offsetof(RUVIK_MAILBOX, abReply)),
                                   static_cast<uint32_t>(result.reply.size()), result.reply.data());
                if (take)
                    WriteU32(MailboxField(offsetof(RUVIK_MAILBOX, ReplyLen)), 0);
                return result;
            }
        }
        ADD_FAILURE() << "request not taken by the firmware";
        return result;
    }

    static uint32_t ReadU32(uint32_t addr)
    {
        uint32_t v = 0;
        VENTRIXARM_ReadMem(addr, 4, &v);
        return v;
    }

    static void WriteU32(uint32_t addr, uint32_t v) { VENTRIXARM_WriteMem(addr, 4, &v); }

    // Runs the firmware for a number of slices.
    static void Run(int slices)
    {
        for (int i = 0; i < slices; i++)
            ASSERT_TRUE(RunSlice());
    }

private:
    // Runs a fixed number of instructions; false when the core cannot run.
    // The wait only guards against a hang.
    static bool RunSlice()
    {
        VENTRIXARM_GoEx(kRunSlice, 0);
        for (int i = 0; i < 10000; i++) {
            int halted = VENTRIXARM_IsHalted();
            if (halted < 0)
                return false;
            if (halted == 1)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

class FirmwareTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_sim = std::make_unique<ventrix::testing::PrivateSimulator>("Default.json");
        if (const char* error = MailboxChannel::Open())
            s_openError = error;
    }
    static void TearDownTestSuite()
    {
        VENTRIXARM_Close();
        s_sim.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_openError.empty()) << s_openError;
        ASSERT_TRUE(MailboxChannel::Boot(RUVIK_FW_IMAGE));
    }

    static std::vector<uint32_t> TaskList()
    {
        Bytes reply = MailboxChannel::Exchange({0x6C}).reply;
        std::vector<uint32_t> tasks;
        for (size_t at = 2; at + 4 <= reply.size(); at += 4)
            tasks.push_back(BigEndianU32(reply, at));
        return tasks;
    }

    static std::string CountedString(const Bytes& reply, size_t at)
    {
        return std::string(reply.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                           reply.begin() + static_cast<std::ptrdiff_t>(at) + 1 + reply[at]);
    }

    static inline std::unique_ptr<ventrix::testing::PrivateSimulator> s_sim;
    static inline std::string s_openError;
};

TEST_F(FirmwareTest, TaskListHoldsTheThreeTaskRecords)
{
    Bytes reply = MailboxChannel::Exchange({0x6C}).reply;
    ASSERT_EQ(reply.size(), 14u);
    EXPECT_EQ(reply[0], 0x6C);
    EXPECT_EQ(reply[1], 0x74);
    for (size_t at = 2; at < 14; at += 4) {
        uint32_t task = BigEndianU32(reply, at);
        EXPECT_GE(task, uint32_t{RUVIK_FW_RAM_ORIGIN});
        EXPECT_LT(task, kMailbox);
    }
}

TEST_F(FirmwareTest, SystemInformationNamesTheKernelAndItsStack)
{
    auto tasks = TaskList();
    ASSERT_EQ(tasks.size(), 3u);
    Bytes reply = MailboxChannel::Exchange({0x73}).reply;
    ASSERT_GT(reply.size(), 5u);

    // The kernel ticks: its time moves on between requests.
    const uint32_t time = BigEndianU32(reply, 1);
    MailboxChannel::Run(20);
    EXPECT_GT(BigEndianU32(MailboxChannel::Exchange({0x73}).reply, 1), time);

    // The tick interrupt answers: the task it interrupted is the active and
    // the current one, or none while the core idles.
    const uint32_t current = BigEndianU32(reply, 9);
    EXPECT_EQ(BigEndianU32(reply, 5), current);
    EXPECT_THAT(current, ::testing::AnyOf(0u, tasks[0], tasks[1], tasks[2]));

    Bytes expected{0x73};
    AppendU32(expected, time);
    AppendU32(expected, current);
    AppendU32(expected, current);
    expected.insert(expected.end(), {0x8C, 0xA4, 0x01, 9});
    for (char c : std::string("Cortex-M3"))
        expected.push_back(static_cast<uint8_t>(c));
    expected.push_back(13);
    for (char c : std::string("MinKernel CM3"))
        expected.push_back(static_cast<uint8_t>(c));
    expected.push_back(0);  // status
    ASSERT_EQ(reply.size(), expected.size() + 6);
    uint32_t sysStackBase = BigEndianU32(reply, expected.size());
    AppendU32(expected, sysStackBase);
    AppendU16(expected, 0x400);
    EXPECT_EQ(reply, expected);

    // The main loop has used the top of the system stack, not its low end.
    Bytes check = MailboxChannel::Exchange([&] {
                      Bytes b = AddrRequest(0x63, sysStackBase);
                      AppendU16(b, 0x400);
                      return b;
                  }())
                      .reply;
    ASSERT_EQ(check.size(), 3u);
    EXPECT_GT(BigEndianU16(check, 1), 0x200);
    EXPECT_LT(BigEndianU16(check, 1), 0x400);
}

// Words of the never used stack pattern from a stack's low end, as the probe reads them.
uint16_t UntouchedBytes(uint32_t stackBase, uint16_t size)
{
    uint16_t untouched = 0;
    while (untouched < size && MailboxChannel::ReadU32(stackBase + untouched) == OS_COM_STACK_FILL)
        untouched += 4;
    return untouched;
}

TEST_F(FirmwareTest, TaskInformationAndStackCheckOfEachTask)
{
    constexpr uint8_t kRunning = 0xFF, kReady = 0x00, kDelayed = 0x04;
    struct Expected {
        std::string name;
        uint8_t priority;
        std::vector<uint8_t> states;  // running: the task the tick interrupted
        uint32_t maxTimeout;
        uint16_t stackSize;
        uint8_t events;
    };
    const Expected expected[] = {
        {"MainTask", 100, {kDelayed, kReady, kRunning}, 1, 0x200, 0},
        {"HPTask", 150, {kDelayed, kRunning}, 10, 0x100, 0},
        {"LPTask, the lowest priority wo", 50, {kReady, kRunning}, 0, 0x100, 0x21},  // name cut to 30
    };
    auto tasks = TaskList();
    ASSERT_EQ(tasks.size(), 3u);
    MailboxChannel::Run(50);  // every task has run
    for (size_t i = 0; i < tasks.size(); i++) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        Bytes reply = MailboxChannel::Exchange(AddrRequest(0x74, tasks[i])).reply;
        size_t n = 6 + e.name.size();  // command, cycles, counted name
        ASSERT_EQ(reply.size(), n + 28);
        EXPECT_EQ(CountedString(reply, 5), e.name);
        EXPECT_EQ(reply[n], e.priority);
        EXPECT_THAT(e.states, ::testing::Contains(reply[n + 1]));
        EXPECT_LE(BigEndianU32(reply, n + 2), e.maxTimeout);
        EXPECT_EQ(BigEndianU32(reply, n + 6), 0u);  // wait object
        uint32_t stackBase = BigEndianU32(reply, n + 10);
        EXPECT_GT(BigEndianU32(reply, n + 14), 0u);  // execution cycles
        EXPECT_GT(BigEndianU32(reply, n + 18), 0u);  // activations
        EXPECT_EQ(BigEndianU16(reply, n + 22), e.stackSize);
        EXPECT_EQ(reply[n + 25], e.events);

        // The task's stack holds at least its context; the check counts the
        // words never used from its low end, as the probe finds them.
        Bytes request = AddrRequest(0x63, stackBase);
        AppendU16(request, e.stackSize);
        Bytes check = MailboxChannel::Exchange(request).reply;
        ASSERT_EQ(check.size(), 3u);
        const uint16_t untouched = BigEndianU16(check, 1);
        EXPECT_GT(untouched, 0u);
        EXPECT_LE(untouched, e.stackSize - 64);
        EXPECT_EQ(untouched, UntouchedBytes(stackBase, e.stackSize));
    }
}

// The kernel switches between its tasks on its tick, and the viewer's tick
// stepping holds the kernel time, and the tasks that wait for it, until it
// asks for the next tick.
TEST_F(FirmwareTest, TasksRunOnTheTickAndTickSteppingHoldsIt)
{
    auto rounds = [](size_t field) { return MailboxChannel::ReadU32(MailboxField(field)); };
    auto kernelTime = [] {
        Bytes reply = MailboxChannel::Exchange({0x73}).reply;
        return reply.size() >= 5 ? BigEndianU32(reply, 1) : 0u;
    };
    const size_t kMain = offsetof(RUVIK_MAILBOX, MainRounds), kHP = offsetof(RUVIK_MAILBOX, HPRounds),
                 kLP = offsetof(RUVIK_MAILBOX, LPRounds);
    const uint32_t main = rounds(kMain), hp = rounds(kHP), lp = rounds(kLP);
    MailboxChannel::Run(100);             // about 28 ticks
    EXPECT_GE(rounds(kMain), main + 20);  // every tick
    EXPECT_GE(rounds(kHP), hp + 2);       // every 10 ticks
    EXPECT_GT(rounds(kLP), lp);           // in between

    EXPECT_THAT(MailboxChannel::Exchange({0x53, 0x00}).reply, ElementsAre(0x53));  // start stepping
    const uint32_t held = kernelTime(), mainHeld = rounds(kMain), lpHeld = rounds(kLP);
    MailboxChannel::Run(100);
    EXPECT_EQ(kernelTime(), held);
    EXPECT_LE(rounds(kMain), mainHeld + 1);  // its delay does not run out
    EXPECT_GT(rounds(kLP), lpHeld);
    MailboxChannel::Exchange({0x53, 0x02});  // the next tick
    EXPECT_EQ(kernelTime(), held + 1);
    MailboxChannel::Exchange({0x53, 0x01});  // stop stepping
    MailboxChannel::Run(20);
    EXPECT_GT(kernelTime(), held + 1);
}

TEST_F(FirmwareTest, UnknownTaskAddressAnswersANT)
{
    auto tasks = TaskList();
    ASSERT_FALSE(tasks.empty());
    EXPECT_THAT(MailboxChannel::Exchange(AddrRequest(0x74, tasks[0] + 8)).reply, ElementsAre(0x74, 0x41, 0x4E, 0x54));
}

TEST_F(FirmwareTest, PendingReplyHoldsOffTheNextRequest)
{
    auto first = MailboxChannel::Exchange({0x73}, /*take=*/false);
    ASSERT_FALSE(first.reply.empty());

    auto second = MailboxChannel::Exchange({0x6C}, /*take=*/false);
    EXPECT_EQ(second.numHandled, first.numHandled + 1);
    EXPECT_EQ(second.reply, first.reply);

    MailboxChannel::WriteU32(MailboxField(offsetof(RUVIK_MAILBOX, ReplyLen)), 0);
    EXPECT_EQ(MailboxChannel::Exchange({0x6C}).reply.size(), 14u);
}

TEST_F(FirmwareTest, DataBytesReachTheApplication)
{
    auto data = MailboxChannel::Exchange({0x43, 0x55});
    EXPECT_TRUE(data.reply.empty());
    EXPECT_EQ(MailboxChannel::ReadU32(MailboxField(offsetof(RUVIK_MAILBOX, AppRxCnt))), 1u);
    uint8_t received = 0;
    VENTRIXARM_ReadMem(MailboxField(offsetof(RUVIK_MAILBOX, abAppRx)), 1, &received);
    EXPECT_EQ(received, 0x55);

    EXPECT_THAT(MailboxChannel::Exchange({0x53, 0x01}).reply, ElementsAre(0x53));
}

}  // namespace
