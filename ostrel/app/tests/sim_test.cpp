// The viewer against a private VentrixSim: what it shows is checked through a
// second probe connection in another process (ostrel_test_peer), over the
// simulator's TCP/IP attachment.
#include "OstrelTest.h"
#include "cm_irq_state.h"
#include "probe/VentrixArmBinding.h"
#include "ventrixarm/PrivateSimulator.h"

#include <QLineEdit>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Base of the simulator memory the tests read and write; each test places the view and the peer's
// writes at small offsets from it.
constexpr uint32_t kRam = 0x20000000;

// exitCode stays -1 when the pipe cannot be opened or the peer ends without a normal exit; output
// gathers every line the peer printed, one hex value per read.
struct PeerResult {
    int exitCode = -1;
    std::string output;
};

class OstrelSimTest : public OstrelTest {
protected:
    // The base SetUp comes first so that the offscreen application and the private settings file
    // exist; the probe library is then taken from the simulator's program folder, so PROBE_Api()
    // reaches this private simulator.
    void SetUp() override
    {
        OstrelTest::SetUp();
        ASSERT_TRUE(sim.running()) << "VentrixSim did not start";
        PROBE_SetLibraryPath((ventrix::testing::PrivateSimulator::programDir() / "libVentrixARM.so").c_str());
    }
    void TearDown() override
    {
        OstrelTest::TearDown();
        // Runs after the base TearDown has destroyed the window, so the library path is cleared
        // only once nothing uses the probe.
        PROBE_SetLibraryPath(nullptr);
    }

    // Runs the peer's commands; its output has one line per read.
    PeerResult peer(const std::string& commands)
    {
        PeerResult result;
        const std::string line = std::string(OSTREL_TEST_PEER) + " " + std::to_string(sim.tcpPort()) + " " + commands;
        // popen hands the line to the shell, so quoting in the commands (as in exec "SimFault
        // ...") is resolved there.
        if (std::FILE* pipe = ::popen(line.c_str(), "r")) {
            std::array<char, 256> chunk{};
            // fgets returns at most 255 characters per call; longer lines arrive in pieces and are
            // joined unchanged.
            while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe))
                result.output += chunk.data();
            const int status = ::pclose(pipe);
            // A peer killed by a signal gives -1, so it never counts as a success.
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return result;
    }
    uint32_t peerRead32(uint32_t address)
    {
        const PeerResult read = peer("read32 " + std::to_string(address));
        EXPECT_EQ(read.exitCode, 0);
        // strtoul in base 16 stops at the first newline, so only the first read counts:
        // "11223344\n" gives 0x11223344. Empty output gives 0, which the exit-code check above
        // flags.
        return static_cast<uint32_t>(std::strtoul(read.output.c_str(), nullptr, 16));
    }
    // Connected with the settings the options dialog shows at start-up.
    void connect()
    {
        // The default action accepts the dialog unchanged, so the connection uses whatever
        // settings file is selected at that moment.
        start(PROBE_Api());
        // On failure, the first error box's text is attached to the message.
        ASSERT_TRUE(window->connection().connected()) << (errorBoxes().empty() ? "" : errorBoxes()[0]);
        ASSERT_NE(window->view(), nullptr);
    }
    bool shows(int row, int item, const QString& text)
    {
        // window->view() is fetched again on each poll, since it may be absent until the
        // connection is made.
        return waitFor([&] { return window->view() && window->view()->itemText(row, item) == text; });
    }

    ventrix::testing::PrivateSimulator sim{"Default.json"};
};

TEST_F(OstrelSimTest, ShowsWhatASecondConnectionWritesOverUsbAndTcpIp)
{
    connect();
    EXPECT_EQ(window->statusText(1), "Connected");
    EXPECT_EQ(window->statusText(2), "ARM core id: 0x3BA00477");
    EXPECT_TRUE(window->statusText(3).startsWith("Speed: ")) << window->statusText(3).toStdString();
    HexView& view = *window->view();
    showAddress(view, kRam + 0x100);
    ASSERT_EQ(view.addressText(0), "20000100");
    ASSERT_EQ(peer("write32 0x20000100 0xCAFEF00D write32 0x20000104 0x12345678").exitCode, 0);
    EXPECT_TRUE(shows(0, 0, "CAFEF00D"));  // live: no refresh asked for
    EXPECT_EQ(view.itemText(0, 1), "12345678");

    // The same over TCP/IP.
    window->disconnectTarget();
    // The file is rewritten with CRLF lines and then selected again, so the next start reads
    // ConnectIP and the simulator's host and port.
    folder.write("Ostrel.ini",
                 "[GENERAL]\r\nConnectIP = 1\r\nHostName=\"127.0.0.1:" + std::to_string(sim.tcpPort()) + "\"\r\n");
    INI_UseFile(folder.file("Ostrel.ini").c_str());
    connect();
    showAddress(*window->view(), kRam + 0x100);
    ASSERT_EQ(peer("write32 0x20000100 0x0BADC0DE").exitCode, 0);
    EXPECT_TRUE(shows(0, 0, "0BADC0DE"));
}

TEST_F(OstrelSimTest, EditedItemsReachTheTargetAtOnce)
{
    connect();
    HexView& view = *window->view();
    showAddress(view, kRam + 0x200);
    // A word: eight figures in the in-place editor, then Enter.
    clickItem(view, 0, 1);
    QTest::keyClicks(view.dataArea(), "1");
    ASSERT_NE(view.itemEditor(), nullptr);
    QTest::keyClicks(view.itemEditor(), "1223344");
    QTest::keyClick(view.itemEditor(), Qt::Key_Return);
    EXPECT_EQ(peerRead32(kRam + 0x204), 0x11223344u);
    // One byte: its two figures; the byte beside it stays.
    ASSERT_EQ(peer("write32 0x20000208 0").exitCode, 0);
    view.setItemWidth(1);
    showAddress(view, kRam + 0x200);
    // With one-byte items, item 9 is the byte at 0x209; in the little-endian word at 0x208 it
    // reads as 0x0000A500.
    clickItem(view, 0, 9);
    QTest::keyClicks(view.dataArea(), "A");
    QTest::keyClicks(view.itemEditor(), "5");
    QTest::keyClick(view.itemEditor(), Qt::Key_Return);
    EXPECT_EQ(peerRead32(kRam + 0x208), 0x0000A500u);
    EXPECT_TRUE(shows(0, 9, "A5"));
}

TEST_F(OstrelSimTest, FirmwareThatRunsKeepsChangingTheValueShown)
{
    const std::string image = std::string(VENTRIXARM_IMAGE_DIR) + "/cm3_irq.bin";
    // The peer halts the core, loads the image at 0, stores the scenario number in the first RAM
    // word, resets and runs it before the viewer connects.
    ASSERT_EQ(peer("halt load 0 " + image + " write32 0x20000000 " + std::to_string(CM_SCENARIO_SYSTICK) + " reset go")
                  .exitCode,
              0);
    connect();
    HexView& view = *window->view();
    showAddress(view, CM_IRQ_STATE_ADDR);
    // Index of the four-byte item that holds Ticks, valid while items are words as the view shows
    // them after start-up.
    constexpr int kTicksItem = offsetof(CM_IRQ_STATE, Ticks) / 4;
    uint32_t last = view.itemText(0, kTicksItem).toUInt(nullptr, 16);
    int changes = 0;
    EXPECT_TRUE(waitFor([&] {
        const uint32_t now = view.itemText(0, kTicksItem).toUInt(nullptr, 16);
        EXPECT_GE(now, last);  // the tick count only grows
        // Polling ends after three observed changes; each pass also checks that the value never
        // drops.
        changes += now != last ? 1 : 0;
        last = now;
        return changes >= 3;
    }));
    // Reading never left the core stopped.
    window->disconnectTarget();
    // With the viewer gone, a rising count read through the peer shows the core was left running.
    const uint32_t before = peerRead32(CM_IRQ_STATE_ADDR + offsetof(CM_IRQ_STATE, Ticks));
    EXPECT_TRUE(waitFor([&] { return peerRead32(CM_IRQ_STATE_ADDR + offsetof(CM_IRQ_STATE, Ticks)) > before; }));
}

TEST_F(OstrelSimTest, UnreadableMemoryShowsDashesAndTakesNoEdit)
{
    connect();
    HexView& view = *window->view();
    showAddress(view, CM_UNMAPPED_ADDR);
    // Eight dashes, one per figure of a word that could not be read.
    EXPECT_EQ(view.itemText(0, 0), "--------");
    EXPECT_EQ(view.asciiText(0).left(4), "....");
    clickItem(view, 0, 0);
    QTest::keyClicks(view.dataArea(), "7");
    EXPECT_EQ(view.itemEditor(), nullptr);
    EXPECT_TRUE(window->connection().connected());
    EXPECT_TRUE(errorBoxes().empty());
    // Memory around it is still shown.
    showAddress(view, kRam);
    EXPECT_NE(view.itemText(0, 0), "--------");
}

TEST_F(OstrelSimTest, LostProbeClosesTheViewAndConnectWorksWhenItIsBack)
{
    connect();
    showAddress(*window->view(), kRam);
    // The result is ignored because the simulated fault drops the peer's own connection as well.
    peer("exec \"SimFault ProbeGone 1000\"");  // the peer loses its connection too
    EXPECT_TRUE(waitFor([&] { return window->view() == nullptr; }));
    EXPECT_FALSE(window->connection().connected());
    window->tick();
    EXPECT_EQ(window->statusText(1), "Not connected");
    EXPECT_TRUE(window->action(MainWindow::Connect)->isEnabled());
    // Connect again from the menu once the probe is back.
    EXPECT_TRUE(waitFor([&] {
        window->action(MainWindow::Connect)->trigger();
        return window->connection().connected();
    }));
    EXPECT_NE(window->view(), nullptr);
}

}  // namespace
