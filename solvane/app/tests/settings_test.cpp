// The project settings sheet and the global settings dialog on the offscreen
// platform: what each page shows, how edits reach the project, and the rules
// and messages of the pages.
#include "frame/FrameTest.h"
#include "probe/testing/FakeProbe.h"
#include "project/DeviceLists.h"
#include "project/GlobalSettings.h"
#include "project/InitSequence.h"
#include "project/Project.h"
#include "settings/GlobalSettingsDialog.h"
#include "settings/ProjectSettingsSheet.h"
#include "settings/SettingsPages.h"
#include "target/Target.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <functional>

namespace {

// One QApplication serves the whole test process. It is built on the first call, after
// QT_QPA_PLATFORM is set to offscreen, because Qt picks its platform when the application is
// constructed, and it is never destroyed. argc and argv are static because QApplication keeps
// referring to them.
QApplication& application()
{
    static int argc = 1;
    static char name[] = "settings_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Finds a descendant by object name; a missing widget records a non-fatal failure naming it and
// yields nullptr.
template <typename T>
T* child(QWidget* parent, const QString& name)
{
    T* found = parent->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// The button (or radio or check box) with this text.
template <typename T = QAbstractButton>
T* button(QWidget* parent, const QString& text)
{
    // Compares the full text, & mnemonic marker included, so callers write "&Erase" rather than
    // "Erase"; the first match wins.
    for (T* candidate : parent->findChildren<T*>())
        if (candidate->text() == text)
            return candidate;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Selecting all first makes the typed text replace the old content; Return then commits it as a
// user would.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// setCurrentIndex alone does not emit activated, which Qt raises only for user choices, so it is
// emitted by hand to reach the page's handlers.
void choose(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Answers the next modal dialog that opens (the device and action dialogs).
void onNextDialog(std::function<void(QDialog&)> answer)
{
    // The zero-delay timer fires inside the modal dialog's event loop, which the click that opens
    // the dialog has started, so this must be called just before that click. A failed ASSERT only
    // leaves the lambda.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(*dialog);
    });
}

// Every test starts from the ARM9_2xIntel_28F128J3 sample opened from a copy, with the flash and
// MCU lists loaded, target calls going to a FakeProbe and the host's record of boxes and beeps
// cleared. TearDown detaches the probe and closes the project before FrameTest cleans up.
class SettingsTest : public FrameTest {
protected:
    SettingsTest() : FrameTest("solvane_settings_") {}

    void SetUp() override
    {
        FrameTest::SetUp();
        application();
        const std::string program = std::getenv("TAVRIN_PROGRAM_DIR");
        // Zero means the list loaded; tests look flash devices and MCUs up by name in these lists.
        ASSERT_EQ(FLASHLIST_Load((program + "/ETC/Solvane/Flash.csv").c_str()), 0);
        ASSERT_EQ(MCULIST_Load((program + "/ETC/Solvane/MCU.csv").c_str()), 0);
        const std::filesystem::path copy = dir / "board.solvane";
        // Opening a copy in the test folder keeps the shipped sample untouched by anything
        // applied.
        std::filesystem::copy_file(program + "/Samples/Solvane/ProjectFiles/ARM9_2xIntel_28F128J3.solvane", copy);
        ASSERT_EQ(PROJECT_Open(copy.c_str()), 0);
        // Target calls reach the fake probe, which records them for checks such as SetLogFile
        // below.
        TARGET_UseApi(&probe.api());
        // Clearing after the open leaves only boxes and beeps raised by the test itself.
        host.clearRecord();
    }

    void TearDown() override
    {
        TARGET_UseApi(nullptr);
        PROJECT_Close();
        FrameTest::TearDown();
    }

    FakeProbe probe;

    static QPushButton* applyButton(ProjectSettingsSheet& sheet)
    {
        // The sheet's Apply button, taken from the first button box found under it.
        return sheet.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply);
    }
};

// Values of the ARM9 sample: USB serial connection, JTAG with auto speed after init, an ARM9 core,
// and two 16-bit 28F128J3 chips at 0x10000000.
TEST_F(SettingsTest, EachPageShowsTheProjectsValues)
{
    ProjectSettingsSheet sheet;
    EXPECT_EQ(sheet.windowTitle(), "Project settings");
    QWidget* general = sheet.page(ProjectSettingsSheet::General);
    EXPECT_TRUE(button(general, "USB S&N")->isChecked());
    EXPECT_EQ(child<QLineEdit>(general, "USBSerialNo")->text(), "50000003");
    EXPECT_TRUE(child<QLineEdit>(general, "USBSerialNo")->isEnabled());
    // HostName is disabled while USB is the connection.
    EXPECT_FALSE(child<QLineEdit>(general, "HostName")->isEnabled());
    EXPECT_TRUE(button(general, "&Engineering (More options, typically used for setup)")->isChecked());

    QWidget* target = sheet.page(ProjectSettingsSheet::TargetInterface);
    EXPECT_EQ(child<QComboBox>(target, "TargetIF")->currentText(), "JTAG");
    EXPECT_EQ(child<QGroupBox>(target, "Speed0")->title(), "JTAG speed before init");
    EXPECT_EQ(child<QGroupBox>(target, "Speed1")->title(), "JTAG speed after init");
    EXPECT_TRUE(button(child<QGroupBox>(target, "Speed1"), "&Auto selection")->isChecked());
    EXPECT_TRUE(button(target, "&Auto detection")->isChecked());

    QWidget* cpu = sheet.page(ProjectSettingsSheet::CPU);
    EXPECT_TRUE(button(cpu, "&Core")->isChecked());
    EXPECT_EQ(child<QComboBox>(cpu, "Core")->currentText(), "ARM9");
    EXPECT_EQ(child<QLineEdit>(cpu, "RAMAddr")->text(), "00300000");
    EXPECT_EQ(child<QComboBox>(cpu, "RAMSize")->currentText(), "64 KB");
    EXPECT_EQ(child<QComboBox>(cpu, "RAMSize")->count(), 10) << "2 KB to 96 KB without an MCU";
    EXPECT_EQ(child<QComboBox>(cpu, "Endian")->count(), 2);
    const QTreeWidget* steps = child<QTreeWidget>(cpu, "InitSteps");
    ASSERT_EQ(steps->topLevelItemCount(), 1);
    EXPECT_EQ(steps->topLevelItem(0)->text(1), "Reset");
    EXPECT_EQ(steps->topLevelItem(0)->text(4), "Reset and halt target");

    QWidget* flash = sheet.page(ProjectSettingsSheet::Flash);
    EXPECT_TRUE(button(flash, "Select flash &device")->isChecked());
    EXPECT_EQ(child<QLabel>(flash, "DeviceName")->text(), "28F128J3");
    EXPECT_EQ(child<QLineEdit>(flash, "BaseAddr")->text(), "10000000");
    EXPECT_EQ(child<QComboBox>(flash, "OrgNumBits")->currentText(), "16");
    EXPECT_EQ(child<QComboBox>(flash, "OrgNumChips")->currentText(), "2");
    EXPECT_EQ(child<QLabel>(flash, "FactId")->text(), "0x00890018");
    EXPECT_EQ(child<QLabel>(flash, "FactSize")->text(), "16384 KB");
    // Two 16384 KB chips side by side span 0x10000000..0x11FFFFFF in 128 sectors of 0x40000 bytes,
    // so Sector[1] starts at 0x10040000; the start combo shows start addresses and the end combo
    // end addresses.
    EXPECT_EQ(child<QComboBox>(flash, "StartBank")->count(), 128);
    EXPECT_EQ(child<QComboBox>(flash, "StartBank")->itemText(1), "Sector[1]: 0x10040000");
    EXPECT_EQ(child<QComboBox>(flash, "EndBank")->currentText(), "Sector[127]: 0x11FFFFFF");
    EXPECT_EQ(child<QLabel>(flash, "SelectedRanges")->text(), "128 Sectors, 1 Range:\n0x10000000 - 0x11FFFFFF");

    QWidget* production = sheet.page(ProjectSettingsSheet::Production);
    EXPECT_TRUE(button<QCheckBox>(production, "&Erase")->isChecked());
    EXPECT_EQ(production->findChildren<QComboBox*>()[0]->currentText(), "Sectors if not blank");
    EXPECT_FALSE(button(production, "&Start application")->isChecked());
    // A sheet that only shows the project's values counts as unchanged, so Apply starts disabled.
    EXPECT_FALSE(sheet.isChanged());
    EXPECT_FALSE(applyButton(sheet)->isEnabled());
}

TEST_F(SettingsTest, EditsMarkTheSheetChangedApplyStoresAndCancelLeavesTheProject)
{
    // Snapshot for proving that rejecting the sheet below stores none of its edits.
    const ProjectSettings before = PRJSET_Load();
    {
        ProjectSettingsSheet sheet;
        QWidget* general = sheet.page(ProjectSettingsSheet::General);
        button(general, "&TCP/IP")->click();
        typeInto(child<QLineEdit>(general, "HostName"), "probe.local");
        EXPECT_TRUE(sheet.isChanged());
        EXPECT_TRUE(applyButton(sheet)->isEnabled());
        QWidget* production = sheet.page(ProjectSettingsSheet::Production);
        button(production, "&Start application")->click();
        sheet.reject();
    }
    EXPECT_EQ(PRJSET_Load(), before);
    EXPECT_FALSE(PROJECT_IsModified());

    ProjectSettingsSheet sheet;
    QWidget* general = sheet.page(ProjectSettingsSheet::General);
    button(general, "&TCP/IP")->click();
    EXPECT_TRUE(sheet.isChanged());
    button(general, "USB S&N")->click();
    // The changed state compares with the project rather than counting edits, so switching back
    // clears it.
    EXPECT_FALSE(sheet.isChanged()) << "back to the project's value";
    button(general, "&TCP/IP")->click();
    typeInto(child<QLineEdit>(general, "HostName"), "probe.local");
    QWidget* production = sheet.page(ProjectSettingsSheet::Production);
    auto* verify = button<QCheckBox>(production, "&Verify");
    verify->click();
    // Unchecking Verify disables the page's second combo.
    EXPECT_FALSE(production->findChildren<QComboBox*>()[1]->isEnabled()) << "the combo follows its check box";
    // Apply stores the edits, marks the project modified and disables itself until the next
    // change.
    applyButton(sheet)->click();
    EXPECT_FALSE(applyButton(sheet)->isEnabled());
    // TCP/IP is stored as ConnectMode 2.
    EXPECT_EQ(PROJECT_GetGeneral().ConnectMode, 2);
    EXPECT_EQ(PROJECT_GetGeneral().HostName, "probe.local");
    EXPECT_EQ(PROJECT_GetProduction().AutoPerformsVerify, 0);
    EXPECT_TRUE(PROJECT_IsModified());
}

TEST_F(SettingsTest, ScanChainProposesTheIRLengthBeforeTheTarget)
{
    ProjectSettingsSheet sheet;
    auto* page = static_cast<TargetInterfacePage*>(sheet.page(ProjectSettingsSheet::TargetInterface));
    button(page, "&Simple configuration")->click();
    // At position 3 in the simple configuration the page proposes 12 IR bits before the target.
    child<QSpinBox>(page, "Position")->setValue(3);
    EXPECT_EQ(child<QSpinBox>(page, "IRLen")->value(), 12);

    button(page, "&Detailed configuration")->click();
    // Three devices with IR lengths 4, 5 and 4 are added through the Add device dialog, each
    // answered by onNextDialog.
    for (uint32_t irLen : {4, 5, 4}) {
        onNextDialog([irLen](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), " Add device");
            typeInto(dialog.findChild<QLineEdit*>("Devicename"), "TAP");
            typeInto(dialog.findChild<QLineEdit*>("ID"), "4F1F0F0F");
            typeInto(dialog.findChild<QLineEdit*>("IRLen"), QString::number(irLen));
            dialog.accept();
        });
        button(page, "&Add")->click();
    }
    EXPECT_EQ(child<QLineEdit>(page, "NumDevices")->text(), "3");
    EXPECT_EQ(child<QLineEdit>(page, "TotalIRLen")->text(), "13");
    // The total is 4 + 5 + 4 = 13. Selecting the third device (index 2) makes it the target:
    // TAP_Number 2 and IRLen 9, the 4 + 5 IR bits of the devices before it. IDs show with 0x.
    page->deviceList()->setCurrentItem(page->deviceList()->topLevelItem(2));
    EXPECT_EQ(sheet.settings().connection.TAP_Number, 2u);
    EXPECT_EQ(sheet.settings().connection.IRLen, 9u);
    EXPECT_EQ(page->deviceList()->topLevelItem(0)->text(2), "0x4F1F0F0F");

    // SWD: the speed groups are renamed and adaptive clocking is not offered.
    choose(child<QComboBox>(page, "TargetIF"), 1);
    EXPECT_EQ(child<QGroupBox>(page, "Speed0")->title(), "SWD speed before init");
    EXPECT_TRUE(button(child<QGroupBox>(page, "Speed0"), "Adaptive &clocking")->isHidden());
}

TEST_F(SettingsTest, ChoosingAnMcuPresetsTheCpuAndTheFlashBank)
{
    ProjectSettingsSheet sheet;
    QWidget* cpu = sheet.page(ProjectSettingsSheet::CPU);
    const int stm32 = MCULIST_FindByName("ST STM32F103C8");
    ASSERT_GT(stm32, 0);
    button(cpu, "De&vice")->click();
    // Choosing the MCU fills the CPU settings: internal flash, a core ID check against a read-only
    // ID, and RAM at 0x20000000.
    choose(child<QComboBox>(cpu, "Mcu"), stm32);
    const ProjectCPU& c = sheet.settings().cpu;
    EXPECT_EQ(c.HasInternalFlash, 1);
    EXPECT_EQ(c.Core, 0x03FFFFFFu);
    EXPECT_EQ(c.CheckCoreID, 1);
    EXPECT_EQ(child<QLineEdit>(cpu, "CoreID")->text(), "3BA00477");
    EXPECT_TRUE(child<QLineEdit>(cpu, "CoreID")->isReadOnly());
    EXPECT_EQ(c.UseRAM, 1);
    EXPECT_EQ(child<QLineEdit>(cpu, "RAMAddr")->text(), "20000000");
    // The MCU's 0x5000 bytes of RAM show as the largest size below: 16 KB.
    EXPECT_EQ(child<QComboBox>(cpu, "RAMSize")->currentText(), "16 KB");
    // Only five sizes are offered for this MCU, against ten without one.
    EXPECT_EQ(child<QComboBox>(cpu, "RAMSize")->count(), 5);
    // A Cortex-M3 cannot measure its clock.
    EXPECT_EQ(c.UseAutoSpeed, 0);
    EXPECT_FALSE(button(cpu, "Auto de&tection")->isEnabled());

    // The flash page takes the MCU's internal flash with a single 32-bit, one-chip organisation.
    sheet.showPage(ProjectSettingsSheet::Flash);
    QWidget* flash = sheet.page(ProjectSettingsSheet::Flash);
    EXPECT_EQ(child<QLabel>(flash, "DeviceName")->text(), "STM32F10x 64KB internal flash");
    EXPECT_EQ(child<QLineEdit>(flash, "BaseAddr")->text(), "08000000");
    EXPECT_EQ(child<QComboBox>(flash, "OrgNumBits")->count(), 1);
    EXPECT_EQ(child<QComboBox>(flash, "OrgNumBits")->currentText(), "32");
    EXPECT_EQ(child<QComboBox>(flash, "OrgNumChips")->currentText(), "1");
    EXPECT_FALSE(button<QCheckBox>(flash, "Check &manufacturer flash Id")->isChecked()) << "internal: no ID check";

    // Applying stores the MCU index, the internal flash device and the RAM size chosen in the
    // combo: 0x4000 = 16 KB, not the MCU's 0x5000.
    ASSERT_TRUE(sheet.apply());
    EXPECT_EQ(PROJECT_GetCPU().McuIndex, stm32);
    EXPECT_EQ(PROJECT_GetCPU().RAMSize, 0x4000u);
    EXPECT_EQ(PROJECT_GetFlash().DeviceIndex, FLASHLIST_FindByName("STM32F10x 64KB internal flash"));
}

TEST_F(SettingsTest, FlashPageRefusesWiringTheDeviceCannotDo)
{
    struct Case {
        const char* device;  // nullptr: automatic detection
        uint8_t bits;
        uint8_t chips;
        std::string refusal;  // empty: accepted
    };
    // Each case sets device and wiring directly in the sheet's settings and applies; a refusal is
    // one error box with exactly this text.
    const Case cases[] = {
        {"Am29F040B", 16, 1, "The selected flash device does not support 16-bit mode !"},
        {"28F128J3", 32, 1, "The selected flash device does not support 32-bit mode !"},
        {"M29W160EB", 16, 4, "You can not use more than two 16-bit chips simultaneously !"},
        {"M29W160EB", 16, 2, ""},
        {"LM3S6965 internal flash", 8, 1, "The selected flash device can not be used in 8-bit mode !"},
        {"LM3S6965 internal flash", 32, 2, "You can not use more than one 32-bit chip simultaneously !"},
        {nullptr, 16, 2, ""},
        {nullptr, 16, 4, "You can not use more than two 16-bit chips simultaneously !"},
        {nullptr, 32, 1, "The selected flash device can not be used in 32-bit mode !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device ? c.device : "auto") + " " + std::to_string(c.bits) + "x"
                     + std::to_string(c.chips));
        // Cleared per case so errorBoxes holds only this case's box.
        host.clearRecord();
        ProjectSettingsSheet sheet;
        ProjectFlash& flash = sheet.settings().flash;
        // Index 0 stands for automatic detection, as the Case comment says.
        flash.DeviceIndex = c.device ? FLASHLIST_FindByName(c.device) : 0;
        flash.OrgNumBits = c.bits;
        flash.OrgNumChips = c.chips;
        // The sheet is moved to the General page first; a refusal still brings the flash page
        // back.
        sheet.showPage(ProjectSettingsSheet::General);
        // apply returns true only when the wiring is accepted.
        EXPECT_EQ(sheet.apply(), c.refusal.empty());
        if (c.refusal.empty()) {
            EXPECT_TRUE(errorBoxes().empty());
            // Accepted wiring reaches the project.
            EXPECT_EQ(PROJECT_GetFlash().OrgNumChips, c.chips);
        } else {
            EXPECT_EQ(errorBoxes(), std::vector<std::string>{c.refusal});
            EXPECT_EQ(sheet.tabs()->currentIndex(), ProjectSettingsSheet::Flash) << "the flash page stays open";
        }
    }

    // Leaving the page checks as well; choosing the device way without a device is refused.
    host.clearRecord();
    ProjectSettingsSheet sheet;
    sheet.showPage(ProjectSettingsSheet::Flash);
    // -1 means the device way is chosen with no device selected.
    sheet.settings().flash.DeviceIndex = -1;
    // Moving to another page runs the same check, so the tab stays on Flash.
    sheet.showPage(ProjectSettingsSheet::Production);
    EXPECT_EQ(sheet.tabs()->currentIndex(), ProjectSettingsSheet::Flash);
    EXPECT_EQ(errorBoxes(), std::vector<std::string>{"No flash device selected !"});
}

TEST_F(SettingsTest, FlashDeviceDialogAndSectorSelection)
{
    ProjectSettingsSheet sheet;
    QWidget* flash = sheet.page(ProjectSettingsSheet::Flash);
    // OK without a choice beeps and says so; then a device is chosen.
    onNextDialog([this](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), " Select flash device");
        auto* list = dialog.findChild<QTreeWidget*>("FlashDevices");
        list->clearSelection();
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(host.beeps().size(), 1u);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(1) == "M29W160EB")
                list->setCurrentItem(list->topLevelItem(i));
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    child<QPushButton>(flash, "SelectDevice")->click();
    ASSERT_EQ(sheet.settings().flash.DeviceIndex, FLASHLIST_FindByName("M29W160EB"));
    EXPECT_EQ(sheet.settings().flash.CheckId, 3) << "both IDs of an external device";
    ASSERT_FALSE(host.messageBoxes().empty());
    // The note from the first OK is the last message box recorded.
    EXPECT_EQ(host.messageBoxes().back().text, "You have to select a device");

    // M29W160EB, two chips at 0x10000000: 16 KB, 2 x 8 KB, 32 KB, 31 x 64 KB per chip.
    button(flash, "I&ndividual sectors")->click();
    // None clears the selection before three sectors are picked.
    button(flash, "&None")->click();
    auto* sectors = child<QListWidget>(flash, "SectorList");
    EXPECT_EQ(sectors->item(1)->text(), "Sector[1]: 0x10008000 - 0x1000BFFF");
    sectors->item(1)->setSelected(true);
    sectors->item(2)->setSelected(true);
    sectors->item(5)->setSelected(true);
    // With each per-chip size doubled for two chips, sector 0 is 0x8000 bytes, sectors 1 and 2
    // 0x4000 each, sector 3 0x10000 and sectors 4 onward 0x20000. Sectors 1 and 2 join into
    // 0x10008000..0x1000FFFF; sector 5 is 0x10040000..0x1005FFFF on its own.
    EXPECT_EQ(child<QLabel>(flash, "SelectedRanges")->text(),
              "3 Sectors, 2 Ranges:\n0x10008000 - 0x1000FFFF\n0x10040000 - 0x1005FFFF");
    // Invert flips the selection, so sector 0 becomes selected and sector 1 deselected.
    button(flash, "&Invert")->click();
    EXPECT_EQ(sheet.settings().flash.aSectorSel[0], 1);
    EXPECT_EQ(sheet.settings().flash.aSectorSel[1], 0);

    // Start/End: the end never before the start.
    button(flash, "Start/End &sector")->click();
    choose(child<QComboBox>(flash, "EndBank"), 2);
    // A start after the end drags the end along: end 2 then start 4 leaves both at 4. The end
    // combo then lists only sectors from the start on, so its first item is Sector[4], ending at
    // 0x1003FFFF.
    choose(child<QComboBox>(flash, "StartBank"), 4);
    EXPECT_EQ(sheet.settings().flash.StartBank, 4u);
    EXPECT_EQ(sheet.settings().flash.EndBank, 4u);
    EXPECT_EQ(child<QComboBox>(flash, "EndBank")->itemText(0), "Sector[4]: 0x1003FFFF");
}

// A step and a JTAG device are copied in one sheet and pasted into a second sheet, which shows the
// clipboard is shared between sheets.
TEST_F(SettingsTest, InitStepsAndJtagDevicesCopyAndPasteBetweenSheets)
{
    ProjectSettingsSheet first;
    auto* cpu = static_cast<CpuPage*>(first.page(ProjectSettingsSheet::CPU));
    onNextDialog([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), " Add action");
        auto* type = dialog.findChild<QComboBox*>("ActionType");
        // INITSEQ_FindAction gives the combo index for the action name.
        choose(type, INITSEQ_FindAction("Write 32bit"));
        QList<QLineEdit*> fields = dialog.findChildren<QLineEdit*>();
        // Address and data fields of 8 hex places, then the comment.
        typeInto(fields[0], "FFFFFC20");
        typeInto(fields[1], "601");
        typeInto(dialog.findChild<QLineEdit*>("Comment"), "init PLL");
        dialog.accept();
    });
    button(cpu, "&Add")->click();
    // The sample's Reset step plus the new one.
    ASSERT_EQ(cpu->stepList()->topLevelItemCount(), 2);
    EXPECT_EQ(cpu->stepList()->topLevelItem(1)->text(1), "Write 32bit");
    EXPECT_EQ(cpu->stepList()->topLevelItem(1)->text(2), "0xFFFFFC20");
    // Data shows padded to eight hex digits, so 601 becomes 0x00000601.
    EXPECT_EQ(cpu->stepList()->topLevelItem(1)->text(3), "0x00000601");
    cpu->stepList()->setCurrentItem(cpu->stepList()->topLevelItem(1));
    cpu->copyStep();

    auto* target = static_cast<TargetInterfacePage*>(first.page(ProjectSettingsSheet::TargetInterface));
    button(target, "&Detailed configuration")->click();
    onNextDialog([](QDialog& dialog) {
        typeInto(dialog.findChild<QLineEdit*>("Devicename"), "ARM926EJ-S");
        typeInto(dialog.findChild<QLineEdit*>("ID"), "07926F0F");
        typeInto(dialog.findChild<QLineEdit*>("IRLen"), "4");
        dialog.accept();
    });
    button(target, "&Add")->click();
    target->deviceList()->setCurrentItem(target->deviceList()->topLevelItem(0));
    // The clipboard holds one record at a time: the step goes first.
    ProjectSettingsSheet second;
    auto* secondCpu = static_cast<CpuPage*>(second.page(ProjectSettingsSheet::CPU));
    // Pasting with step 0 current puts the pasted step in front, at index 0 of two.
    secondCpu->stepList()->setCurrentItem(secondCpu->stepList()->topLevelItem(0));
    secondCpu->pasteStep();
    ASSERT_EQ(second.settings().cpu.NumInitSteps, 2u);
    EXPECT_EQ(second.settings().cpu.aInitStep[0],
              (InitStep{INITSEQ_FindAction("Write 32bit"), 0xFFFFFC20, 0x601, "init PLL"}));

    // Copying the device replaces the step on the clipboard.
    target->copyDevice();
    auto* secondTarget = static_cast<TargetInterfacePage*>(second.page(ProjectSettingsSheet::TargetInterface));
    // The clipboard survives a paste: two pastes leave two devices, the second checked here.
    secondTarget->pasteDevice();
    secondTarget->pasteDevice();
    ASSERT_EQ(second.settings().connection.NumDevices, 2u);
    EXPECT_EQ(second.settings().connection.aDevice[1], (JtagDevice{"ARM926EJ-S", 0x07926F0F, 4}));
    // A device record does not paste as a step.
    secondCpu->pasteStep();
    EXPECT_EQ(second.settings().cpu.NumInitSteps, 2u);
}

TEST_F(SettingsTest, GlobalSettingsDialogStoresOnOkOnly)
{
    // Stored level 4 shows as "Level 3", and combo entry 5 stores 9 below, so the combo index is
    // not the stored value.
    SetAutoMode(1);
    SetLogLevel(4);
    {
        GlobalSettingsDialog dialog;
        EXPECT_EQ(child<QComboBox>(&dialog, "AutoMode")->currentText(), "Selected sectors only");
        EXPECT_EQ(child<QComboBox>(&dialog, "LogLevel")->currentText(), "Level 3");
        // The log file field follows its check box.
        EXPECT_FALSE(child<QLineEdit>(&dialog, "VentrixLogFile")->isEnabled());
        button(&dialog, "Enable &Ventrix logfile")->click();
        EXPECT_TRUE(child<QLineEdit>(&dialog, "VentrixLogFile")->isEnabled());
        choose(child<QComboBox>(&dialog, "AutoMode"), 2);
        // reject stores nothing, neither the mode nor the log switch.
        dialog.reject();
    }
    EXPECT_EQ(GetAutoMode(), 1);
    EXPECT_EQ(GetEnableVentrixLog(), 0);

    GlobalSettingsDialog dialog;
    choose(child<QComboBox>(&dialog, "AutoMode"), 2);
    choose(child<QComboBox>(&dialog, "LogLevel"), 5);
    button(&dialog, "&Skip blank areas on read")->click();
    button(&dialog, "Perform &blank check before program")->click();
    button(&dialog, "Enable &Ventrix logfile")->click();
    typeInto(child<QLineEdit>(&dialog, "VentrixLogFile"), "/tmp/probe.log");
    // Dropping earlier calls leaves only those made by accept.
    probe.clearCalls();
    dialog.accept();
    // The probe library writes its log there at once.
    EXPECT_EQ(probe.calls("SetLogFile"), (std::vector<ProbeCall>{{"SetLogFile", {"/tmp/probe.log"}}}));
    EXPECT_EQ(GetVentrixLogFile(), "/tmp/probe.log");
    EXPECT_EQ(GetEnableVentrixLog(), 1);
    EXPECT_EQ(GetAutoMode(), 2);
    EXPECT_EQ(GetLogLevel(), 9);
    // Each check box was toggled from its stored state: skipping blank areas turns on and the
    // automatic blank check turns off.
    EXPECT_EQ(GetSkipBlankAreas(), 1);
    EXPECT_EQ(GetAutoBlankCheck(), 0);
}

}  // namespace
