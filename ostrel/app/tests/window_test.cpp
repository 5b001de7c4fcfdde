// The main window and the options dialog on the fake probe: start-up, the
// settings the dialog stores and a second start reads, the enable rules, the
// status panes, the core ID check and the connection's error boxes.
#include "OstrelTest.h"
#include "probe/testing/FakeProbe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>

namespace {

// Matches the exact button text, mnemonic ampersand included; the fixed-speed button has empty
// text. A miss is recorded without stopping the test and returns null.
QRadioButton* radio(OptionsDialog& dialog, const QString& text)
{
    for (QRadioButton* button : dialog.findChildren<QRadioButton*>())
        if (button->text() == text)
            return button;
    ADD_FAILURE() << "no radio " << text.toStdString();
    return nullptr;
}

template <typename T>
T* control(OptionsDialog& dialog, const char* name)
{
    // Looked up by object name, so renaming a control in the dialog breaks these tests.
    T* found = dialog.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

class OstrelWindowTest : public OstrelTest {
protected:
    OstrelWindowTest()
    {
        // The core ID that the connection accepts, and 4 KiB of RAM at address 0 for the view to
        // read.
        probe.chain.aId[0] = 0x3F0F0F0F;
        probe.memory.addRam(0, 0x1000);
    }
    FakeProbe probe;
};

TEST_F(OstrelWindowTest, StartUpConnectsWhenTheOptionsAreConfirmed)
{
    start(probe.api());
    ASSERT_TRUE(window->connection().connected());
    ASSERT_NE(window->view(), nullptr);
    EXPECT_EQ(window->view()->itemWidth(), 4);
    EXPECT_EQ(window->windowTitle(), "Tavrin Ostrel V4.08l");
    EXPECT_EQ(window->size(), QSize(655, 436));
    EXPECT_EQ(window->minimumSize(), QSize(325, 128));
    window->tick();
    EXPECT_EQ(window->statusText(0), "Ready");
    EXPECT_EQ(window->statusText(1), "Connected");
    EXPECT_EQ(window->statusText(2), "ARM core id: 0x3F0F0F0F");
    // The speed pane reports the speed the fake probe is running at, not the one requested.
    EXPECT_EQ(window->statusText(3), QString("Speed: %1 kHz").arg(probe.speed));
    EXPECT_FALSE(window->action(MainWindow::Connect)->isEnabled());
    EXPECT_TRUE(window->action(MainWindow::Disconnect)->isEnabled());

    window->action(MainWindow::Disconnect)->trigger();
    EXPECT_EQ(window->view(), nullptr);
    EXPECT_FALSE(probe.open);
    EXPECT_EQ(window->statusText(1), "Not connected");
    EXPECT_EQ(window->statusText(2), "");
    EXPECT_TRUE(window->action(MainWindow::Connect)->isEnabled());
    EXPECT_FALSE(window->action(MainWindow::Disconnect)->isEnabled());
    EXPECT_TRUE(errorBoxes().empty());
}

TEST_F(OstrelWindowTest, CancelledOptionsLeaveTheWindowUnconnected)
{
    start(
        probe.api(), [](OptionsDialog&) {}, false);
    EXPECT_FALSE(window->connection().connected());
    EXPECT_EQ(window->view(), nullptr);
    EXPECT_FALSE(probe.called("ConfigJTAG"));
    // A cancelled dialog writes no settings file.
    EXPECT_EQ(folder.entryCount(), 0u);
}

TEST_F(OstrelWindowTest, OptionsAreStoredAndASecondStartReadsThem)
{
    start(probe.api(), [](OptionsDialog& dialog) {
        radio(dialog, "")->click();  // the fixed speed
        auto* speed = control<QComboBox>(dialog, "SpeedList");
        EXPECT_TRUE(speed->isEnabled());
        speed->setEditText("4000");
        auto* position = control<QComboBox>(dialog, "Position");
        EXPECT_FALSE(position->isEnabled());
        // The dialog's only check box, the one for multiple targets; ticking it enables Position.
        dialog.findChild<QCheckBox*>()->click();
        EXPECT_TRUE(position->isEnabled());
        position->setFocus();
        // Three Down presses move Position from 0 to 3; the dialog then shows 12 in IRLen, which
        // the test only reads.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(position, Qt::Key_Down);
        EXPECT_EQ(control<QLineEdit>(dialog, "IRLen")->text(), "12");
        auto* hostName = control<QLineEdit>(dialog, "HostName");
        EXPECT_FALSE(hostName->isEnabled());
        radio(dialog, "&TCP/IP")->click();
        EXPECT_TRUE(hostName->isEnabled());
        EXPECT_FALSE(control<QComboBox>(dialog, "UsbDevice")->isEnabled());
        hostName->setText("localhost:19999");
    });
    // Every field not set here keeps its default, so the comparison also shows that nothing else
    // changed.
    OstrelSettings expected;
    expected.Speed = 4000;
    expected.MultipleTargets = 1;
    expected.TAP_Number = 3;
    expected.IRLen = 12;
    expected.ConnectIP = 1;
    expected.HostName = "localhost:19999";
    EXPECT_EQ(window->settings(), expected);
    // The host text goes to the probe unchanged, with 0 as the port argument.
    EXPECT_TRUE(probe.called("SelectIP", {"localhost:19999", 0}));
    EXPECT_TRUE(probe.called("ConfigJTAG", {12, 3}));
    EXPECT_TRUE(probe.called("SetSpeed", {4000}));
    // All nine keys are written, even the ones still at their defaults.
    for (const char* key : {"Speed", "UseMaxSpeed", "UseAdaptive", "MultipleTargets", "TAP_Number", "IRLen",
                            "ConnectIP", "USBPort", "HostName"})
        EXPECT_NE(folder.read("Ostrel.ini").find(key), std::string::npos) << key;

    window.reset();
    // Selecting the file again makes the second start read it from disk, as a new process would.
    INI_UseFile(folder.file("Ostrel.ini").c_str());  // as a new process reads it
    OstrelSettings shown;
    start(
        probe.api(), [&](OptionsDialog& dialog) { shown = dialog.settings(); }, false);
    EXPECT_EQ(window->settings(), expected);
    EXPECT_EQ(shown, expected);
}

TEST_F(OstrelWindowTest, UnchangedOptionsKeepTheFileAndTheConnectionChangedOnesReconnect)
{
    start(probe.api());
    ASSERT_TRUE(window->connection().connected());
    const HexView* view = window->view();
    probe.clearCalls();
    answerOptions([](OptionsDialog&) {}, true);
    EXPECT_TRUE(window->showOptions());
    // A dialog confirmed with nothing changed writes nothing and keeps the same view and
    // connection.
    EXPECT_EQ(folder.entryCount(), 0u);  // nothing written
    EXPECT_EQ(window->view(), view);
    EXPECT_FALSE(probe.called("Close"));

    probe.clearCalls();
    answerOptions([](OptionsDialog& dialog) { radio(dialog, "Adaptive &clocking")->click(); }, true);
    EXPECT_TRUE(window->showOptions());
    EXPECT_NE(folder.read("Ostrel.ini").find("UseAdaptive = 1"), std::string::npos);
    EXPECT_TRUE(probe.called("Close"));
    // Adaptive clocking reaches the probe as a SetSpeed call with this value, after a reconnect.
    EXPECT_TRUE(probe.called("SetSpeed", {0xFFFF}));
    EXPECT_TRUE(window->connection().connected());
    EXPECT_NE(window->view(), nullptr);
}

TEST_F(OstrelWindowTest, ProbeWithoutAdaptiveClockingOffersNeither)
{
    probe.adaptiveClocking = false;
    bool adaptiveEnabled = true, fixedChosen = false;
    start(
        probe.api(),
        [&](OptionsDialog& dialog) {
            adaptiveEnabled = radio(dialog, "Adaptive &clocking")->isEnabled();
            // Without adaptive clocking the fixed speed is chosen by default, and not the maximum
            // speed.
            fixedChosen = radio(dialog, "")->isChecked();
        },
        false);
    EXPECT_FALSE(adaptiveEnabled);
    EXPECT_TRUE(fixedChosen);  // no maximum speed by default either
    EXPECT_EQ(window->settings().UseMaxSpeed, 0);
}

TEST_F(OstrelWindowTest, InvalidCoreIdDisconnectsAtOnce)
{
    // Differs from the accepted ID only in its lowest bit; connecting must still fail at once.
    probe.chain.aId[0] = 0x3F0F0F0E;
    start(probe.api());
    EXPECT_TRUE(probe.called("GetIdData"));
    EXPECT_FALSE(window->connection().connected());
    EXPECT_EQ(window->view(), nullptr);
    EXPECT_FALSE(probe.open);
    EXPECT_EQ(errorBoxes(), std::vector<std::string>{"Invalid ARM core ID."});
    EXPECT_EQ(window->statusText(1), "Not connected");
}

TEST_F(OstrelWindowTest, FailedConnectShowsTheProbesTextAndConnectStaysOffered)
{
    // Open is scripted to fail with this text, which must appear in the error box after the fixed
    // prefix.
    probe.script.Open.returns("Could not open the probe");
    start(probe.api());
    EXPECT_FALSE(window->connection().connected());
    EXPECT_EQ(errorBoxes(), std::vector<std::string>{"Could not connect to target:\nCould not open the probe"});
    EXPECT_TRUE(window->action(MainWindow::Connect)->isEnabled());
    // With the script cleared, Connect from the menu succeeds, so a failure leaves the action
    // usable.
    probe.script.Open.reset();
    window->action(MainWindow::Connect)->trigger();
    EXPECT_TRUE(window->connection().connected());
}

TEST_F(OstrelWindowTest, UnreadableSettingIsReportedInTheErrorBoxAndTheDefaultApplies)
{
    // A Speed that does not read as a number is reported once and the default of 5 applies.
    folder.write("Ostrel.ini", "[JTAG]\r\nSpeed = fast\r\n");
    INI_UseFile(folder.file("Ostrel.ini").c_str());
    start(
        probe.api(), [](OptionsDialog&) {}, false);
    EXPECT_EQ(window->settings().Speed, 5);
    ASSERT_EQ(errorBoxes().size(), 1u);
}

TEST_F(OstrelWindowTest, MenuItemsShowTheirHelpInTheFirstPane)
{
    start(
        probe.api(), [](OptionsDialog&) {}, false);
    QAction* connect = window->action(MainWindow::Connect);
    auto* menu = qobject_cast<QMenu*>(connect->parent());
    ASSERT_NE(menu, nullptr);
    // The menu's hovered signal is emitted directly, standing in for moving the mouse over the
    // item.
    emit menu->hovered(connect);
    EXPECT_EQ(window->statusText(0), "Connect to target");
    emit menu->hovered(window->action(MainWindow::Exit));
    EXPECT_EQ(window->statusText(0), "End the application");
    emit menu->aboutToHide();
    EXPECT_EQ(window->statusText(0), "Ready");
}

}  // namespace
