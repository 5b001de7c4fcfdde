// Attachment, memory transfers, several clients and persistence.

#include "SimTest.h"

#include <cstring>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace ventrix::testing {
namespace {

// The size matters because kRam + 0xFFF8 is then the last two words of SRAM.
constexpr uint32_t kRam = 0x20000000;  // default board SRAM, 64 KB
constexpr uint32_t kFlash = 0x00000000;

class ConnectionTest : public SimTest {
protected:
    void SetUp() override { openBoard("Default.json"); }
};

// Turns each 32-bit output of a seeded mt19937 into one byte. The same seed always gives the same
// bytes, so data read back can be compared exactly.
std::vector<uint8_t> pattern(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// 50000001 is the default serial that openBoard passes. After Close, GetSN gives -1.
TEST_F(ConnectionTest, OpenReportsTheProbe)
{
    EXPECT_EQ(VENTRIXARM_GetSN(), 50000001);
    EXPECT_NE(VENTRIXARM_EMU_IsConnected(), 0);
    EXPECT_NE(VENTRIXARM_IsConnected(), 0);
    char fw[256];
    VENTRIXARM_GetFirmwareString(fw, sizeof fw);
    EXPECT_NE(std::strstr(fw, "Ventrix"), nullptr);
    EXPECT_GT(VENTRIXARM_GetHardwareVersion(), 10000u);
    EXPECT_GT(VENTRIXARM_GetDLLVersion(), 10000);
    EXPECT_GT(std::strlen(VENTRIXARM_GetCompileDateTime()), 10u);
    EXPECT_EQ(VENTRIXARM_GetDeviceFamily(), VENTRIXARM_DEV_FAMILY_CM3);
    VENTRIXARM_Close();
    EXPECT_EQ(VENTRIXARM_EMU_IsConnected(), 0);
    EXPECT_EQ(VENTRIXARM_GetSN(), -1);
}

// USB index 3 has no simulator behind it. Open must fail with a text naming it and call the error
// handler exactly once. Index 4 is refused outright with -1. Selecting by serial number then opens
// the fixture's simulator again.
TEST_F(ConnectionTest, OpenFailsForAMissingProbeWithATextAndTheErrorHandler)
{
    VENTRIXARM_Close();
    VENTRIXARM_SelectUSB(3);
    gErrors.clear();
    const char* err = VENTRIXARM_OpenEx(nullptr, collectError);
    ASSERT_NE(err, nullptr);
    EXPECT_NE(std::string(err).find("USB 3"), std::string::npos);
    EXPECT_EQ(gErrors.size(), 1u);
    EXPECT_EQ(VENTRIXARM_SelectUSB(4), -1);
    VENTRIXARM_EMU_SelectByUSBSN(50000001);
    EXPECT_EQ(VENTRIXARM_Open(), nullptr);
}

TEST_F(ConnectionTest, BulkTransfersRoundTrip)
{
    auto data = pattern(0x10000, 1);
    // WriteMem returns the number of bytes written, but ReadMem returns 0 on success.
    ASSERT_EQ(VENTRIXARM_WriteMem(kRam, static_cast<uint32_t>(data.size()), data.data()), 0x10000);
    std::vector<uint8_t> back(data.size());
    ASSERT_EQ(VENTRIXARM_ReadMem(kRam, static_cast<uint32_t>(back.size()), back.data()), 0);
    EXPECT_EQ(back, data);
    // Odd address and length.
    ASSERT_EQ(VENTRIXARM_WriteMem(kRam + 3, 5, "\x01\x02\x03\x04\x05"), 5);
    uint8_t five[5];
    // Unlike ReadMem, ReadCodeMem returns the byte count.
    ASSERT_EQ(VENTRIXARM_ReadCodeMem(kRam + 3, 5, five), 5);
    EXPECT_EQ(std::memcmp(five, "\x01\x02\x03\x04\x05", 5), 0);
}

TEST_F(ConnectionTest, FailedReadsAreReportedPerItem)
{
    // The last two words of SRAM are followed by unmapped space.
    uint32_t words[4];
    uint8_t status[4];
    ASSERT_EQ(VENTRIXARM_WriteU32(kRam + 0xFFF8, 0xCAFEF00D), 0);
    // Of the four words from 0xFFF8, two are in SRAM and two lie beyond it. The call returns 2
    // items and marks each item's status: 0 for read, nonzero for failed.
    EXPECT_EQ(VENTRIXARM_ReadMemU32(kRam + 0xFFF8, 4, words, status), 2);
    EXPECT_EQ(words[0], 0xCAFEF00Du);
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(status[1], 0);
    EXPECT_NE(status[2], 0);
    EXPECT_NE(status[3], 0);
    gErrors.clear();
    uint8_t buf[16];
    // The byte read over the same span fails as a whole with -1. It reports one error to the
    // handler and sets the error flag.
    EXPECT_EQ(VENTRIXARM_ReadMem(kRam + 0xFFF8, 16, buf), -1);
    EXPECT_EQ(gErrors.size(), 1u);
    EXPECT_NE(VENTRIXARM_HasError(), 0);
    // 0x60000000 is unmapped. The write gives -1 and the item read returns 0 items.
    EXPECT_EQ(VENTRIXARM_WriteU8(0x60000000, 1), -1);
    uint8_t one;
    EXPECT_EQ(VENTRIXARM_ReadMemU8(0x60000000, 1, &one, nullptr), 0);
}

// By default the word is stored little-endian, so byte 0 is 0x44. After SetEndian(1), item reads
// and writes swap bytes: 0x11223344 reads as 0x44332211, and 0xA1B2 is stored with 0xA1 first.
// Byte-wise ReadMem is unaffected.
TEST_F(ConnectionTest, ItemAccessFollowsTheSelectedByteOrder)
{
    ASSERT_EQ(VENTRIXARM_WriteU32(kRam, 0x11223344), 0);
    uint8_t b[4];
    ASSERT_EQ(VENTRIXARM_ReadMem(kRam, 4, b), 0);
    EXPECT_EQ(b[0], 0x44);
    EXPECT_EQ(VENTRIXARM_SetEndian(1), 0);
    uint32_t w = 0;
    uint16_t h = 0;
    ASSERT_EQ(VENTRIXARM_ReadMemU32(kRam, 1, &w, nullptr), 1);
    ASSERT_EQ(VENTRIXARM_ReadMemU16(kRam, 1, &h, nullptr), 1);
    EXPECT_EQ(w, 0x44332211u);
    EXPECT_EQ(h, 0x4433u);
    ASSERT_EQ(VENTRIXARM_WriteU16(kRam, 0xA1B2), 0);
    ASSERT_EQ(VENTRIXARM_ReadMem(kRam, 2, b), 0);
    EXPECT_EQ(b[0], 0xA1);
}

// The register at 0x400FE000 ignores writes. The one at 0x400FE060 takes writes and returns to its
// reset value when RESET is pulsed.
TEST_F(ConnectionTest, PeripheralRegistersKeepTheirRules)
{
    uint32_t id = 0;
    ASSERT_EQ(VENTRIXARM_ReadMemU32(0x400FE000, 1, &id, nullptr), 1);
    EXPECT_EQ(id, 0x10010000u);
    EXPECT_EQ(VENTRIXARM_WriteU32(0x400FE000, 0), 0);  // read-only: the write is ignored
    ASSERT_EQ(VENTRIXARM_ReadMemU32(0x400FE000, 1, &id, nullptr), 1);
    EXPECT_EQ(id, 0x10010000u);
    ASSERT_EQ(VENTRIXARM_WriteU32(0x400FE060, 0x12345678), 0);
    ASSERT_EQ(VENTRIXARM_ReadMemU32(0x400FE060, 1, &id, nullptr), 1);
    EXPECT_EQ(id, 0x12345678u);
    // The RESET line restores the reset values.
    VENTRIXARM_ClrRESET();
    VENTRIXARM_SetRESET();
    ASSERT_EQ(VENTRIXARM_ReadMemU32(0x400FE060, 1, &id, nullptr), 1);
    EXPECT_EQ(id, 0x078E3AD1u);
}

// A second process attaches over TCP/IP while this one holds the USB
// attachment; both see the same board.
TEST_F(ConnectionTest, TwoClientsShareOneBoard)
{
    auto data = pattern(4096, 2);
    // The child inherits the library's open connection. It closes its own copy and attaches to the
    // same simulator over TCP, and its exit code carries the result back. _exit skips the atexit
    // handlers the child inherited.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        VENTRIXARM_Close();  // only this process's copy of the connection
        VENTRIXARM_SelectIP("localhost", sim_->tcpPort());
        bool ok = VENTRIXARM_Open() == nullptr && VENTRIXARM_GetSN() == 50000001
                  && VENTRIXARM_WriteMem(kRam, 4096, data.data()) == 4096;
        VENTRIXARM_Close();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<uint8_t> back(4096);
    ASSERT_EQ(VENTRIXARM_ReadMem(kRam, 4096, back.data()), 0);
    EXPECT_EQ(back, data);
}

TEST_F(ConnectionTest, HostWithPortSelectsTcp)
{
    VENTRIXARM_Close();
    std::string host = "127.0.0.1:" + std::to_string(sim_->tcpPort());
    // A host given as "host:port" with a port argument of 0 takes the port from the string. An
    // empty host is refused with -1. Selecting USB 0 afterwards restores the fixture's transport.
    ASSERT_EQ(VENTRIXARM_SelectIP(host.c_str(), 0), 0);
    ASSERT_EQ(VENTRIXARM_Open(), nullptr);
    EXPECT_EQ(VENTRIXARM_GetSN(), 50000001);
    EXPECT_EQ(VENTRIXARM_SelectIP("", 0), -1);
    VENTRIXARM_Close();
    VENTRIXARM_SelectUSB(0);
}

// stop ends the simulator with SIGTERM and start reuses the same state directory, so flash
// survives while RAM does not. After kill with SIGKILL, the last word written to flash must still
// be there.
TEST_F(ConnectionTest, FlashContentsSurviveRestartAndKill)
{
    auto data = pattern(8192, 3);
    ASSERT_EQ(VENTRIXARM_WriteMem(kFlash + 0x1000, 8192, data.data()), 8192);
    ASSERT_EQ(VENTRIXARM_WriteMem(kRam, 4, "RAM!"), 4);
    VENTRIXARM_Close();
    sim_->stop();
    ASSERT_TRUE(sim_->start());
    reopen();
    std::vector<uint8_t> back(8192);
    ASSERT_EQ(VENTRIXARM_ReadMem(kFlash + 0x1000, 8192, back.data()), 0);
    EXPECT_EQ(back, data);
    char ram[4];
    ASSERT_EQ(VENTRIXARM_ReadMem(kRam, 4, ram), 0);
    EXPECT_NE(std::memcmp(ram, "RAM!", 4), 0);  // volatile memory does not persist
    // Killed without warning, the contents written last are still there.
    ASSERT_EQ(VENTRIXARM_WriteU32(kFlash, 0xDEADBEEF), 0);
    VENTRIXARM_Close();
    sim_->kill();
    ASSERT_TRUE(sim_->start());
    reopen();
    uint32_t w = 0;
    ASSERT_EQ(VENTRIXARM_ReadMemU32(kFlash, 1, &w, nullptr), 1);
    EXPECT_EQ(w, 0xDEADBEEFu);
}

TEST_F(ConnectionTest, ErasedFlashReadsAsOnes)
{
    uint32_t w = 0;
    // Each PrivateSimulator gets a fresh temporary state directory, so its flash starts erased.
    ASSERT_EQ(VENTRIXARM_ReadMemU32(kFlash + 0x3FFFC, 1, &w, nullptr), 1);
    EXPECT_EQ(w, 0xFFFFFFFFu);
}

TEST_F(ConnectionTest, LogFileAndLogHandlerReceiveCalls)
{
    // The log goes in the simulator's private root, which the destructor removes. The handler is a
    // captureless lambda so it converts to a function pointer, which is why it writes into a
    // static string.
    auto log = sim_->stateDir().parent_path() / "lib.log";
    VENTRIXARM_SetLogFile(log.c_str());
    static std::string seen;
    seen.clear();
    VENTRIXARM_EnableLogCom([](const char* s) { seen += s; });
    uint8_t b[4];
    VENTRIXARM_ReadMem(kRam, 4, b);
    // Both outputs are switched off before the checks, so no later call appends to them.
    VENTRIXARM_SetLogFile(nullptr);
    VENTRIXARM_EnableLogCom(nullptr);
    EXPECT_NE(seen.find("ReadMem(0x20000000"), std::string::npos);
    EXPECT_TRUE(std::filesystem::file_size(log) > 0);
}

// Runs VentrixSim with the arguments; its exit status and what it printed.
std::pair<int, std::string> runSimulator(const std::string& args)
{
    // Runs through the shell with stderr merged into the output. args is passed unquoted.
    const std::string cmd = (PrivateSimulator::programDir() / "VentrixSim").string() + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (p && std::fgets(buf, sizeof buf, p))
        out += buf;
    // pclose gives a wait status. A failed popen, or a child ended by a signal, yields an exit
    // code of -1.
    const int status = p ? pclose(p) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Each help form must exit 0, start its output with the usage line (rfind at 0 tests for a prefix)
// and name every option.
TEST(VentrixSimProgram, HelpPrintsTheUsage)
{
    for (const char* help : {"--help", "-h"}) {
        // Options that make a simulator that missed the request fail at once instead of serving.
        auto [status, out] = runSimulator(std::string("--tcp-port 0 --boards-dir /nonexistent ") + help);
        EXPECT_EQ(status, 0) << help;
        EXPECT_EQ(out.rfind("Usage: VentrixSim", 0), 0u) << out;
        for (const char* option : {"--runtime-dir", "--state-dir", "--tcp-port", "--listen-any", "--config", "--board",
                                   "--serial", "--boards-dir"})
            EXPECT_NE(out.find(option), std::string::npos) << option;
    }
    // An unknown option must exit with status 2 and name the option in its message.
    auto [status, out] = runSimulator("--no-such-option");
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("unknown option --no-such-option"), std::string::npos) << out;
}

}  // namespace
}  // namespace ventrix::testing
