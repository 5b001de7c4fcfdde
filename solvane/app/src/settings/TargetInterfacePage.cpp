/*
 * Builds the target-interface page of the project settings sheet: the interface choice, two speed
 * groups, and a JTAG scan-chain panel with a device list. Each user action becomes a lambda passed
 * to edit(), which writes the ProjectSettings fields, and show() copies those fields into the
 * widgets. Widget indexes mirror setting values: the combo index is TargetIF, the chain radio id
 * is MultipleTargets, and the list row is the aDevice index. Add, insert and edit go through a
 * modal dialog. Copy and paste move one device through the clipboard under a custom MIME format.
 */
#include "SettingsPages.h"
#include "SettingsWidgets.h"
#include "frame/Msg.h"
#include "target/ScanChain.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The values double as indexes into askDevice's titles and reach editDevice as int.
enum DeviceEdit { AddDevice, InsertDevice, EditDevice };

// " Add device", " Insert device", " Edit device": name, ID and IR length.
bool askDevice(QWidget* parent, DeviceEdit kind, JtagDevice& device)
{
    // Indexed by kind, so this order must follow DeviceEdit.
    const char* titles[] = {" Add device", " Insert device", " Edit device"};
    QDialog dialog(parent);
    dialog.setObjectName("JtagDeviceDialog");
    dialog.setWindowTitle(titles[kind]);
    auto* form = new QFormLayout(&dialog);
    auto* name = new QLineEdit(qstr(device.Name), &dialog);
    name->setObjectName("Devicename");
    // The name is held to one character less than PROJECT_DEVICE_NAME_SIZE.
    name->setMaxLength(static_cast<int>(PROJECT_DEVICE_NAME_SIZE - 1));
    auto* id = SETTINGS_HexEdit(&dialog, 8);
    id->setObjectName("ID");
    SETTINGS_SetHex(id, device.ID, 8);
    auto* irLen = SETTINGS_DecimalEdit(&dialog, 3);
    irLen->setObjectName("IRLen");
    irLen->setText(QString::number(device.IRLen));
    form->addRow("&Devicename", name);
    form->addRow("I&D", id);
    form->addRow("IR&Len", irLen);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // On cancel, device is left untouched and false tells the caller to change nothing.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    device.Name = name->text().toStdString();
    device.ID = SETTINGS_Hex(id);
    // The IRLen field takes up to three figures, so up to 999. The value is clamped to 255, the
    // same top as the simple IRLen spin box.
    device.IRLen = std::min<uint32_t>(SETTINGS_Decimal(irLen), 255);
    return true;
}

}  // namespace

TargetInterfacePage::TargetInterfacePage(ProjectSettingsSheet& sheet) : SettingsPage(sheet)
{
    setObjectName("TargetInterfacePage");
    interface_ = new QComboBox(this);
    interface_->setObjectName("TargetIF");
    interface_->addItems({"JTAG", "SWD"});
    auto* speeds = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        // Index 0 and 1 are the speeds before and after init, as show() titles them.
        buildSpeedGroup(speed_[i], i);
        speeds->addWidget(speed_[i].box);
    }

    chain_ = new QGroupBox("JTAG scan chain information", this);
    auto* chainLayout = new QVBoxLayout(chain_);
    chainMode_ = new QButtonGroup(this);
    const char* modes[] = {"&Auto detection", "&Simple configuration", "&Detailed configuration"};
    QRadioButton* modeRadios[3];
    for (int i = 0; i < 3; ++i) {
        modeRadios[i] = new QRadioButton(modes[i], chain_);
        // Button ids 0 to 2 are the MultipleTargets values that show() checks and the idClicked
        // handler stores.
        chainMode_->addButton(modeRadios[i], i);
    }
    // Radios and panels are added alternately, so each panel sits under the radio that enables it.
    chainLayout->addWidget(modeRadios[0]);
    chainLayout->addWidget(modeRadios[1]);

    simple_ = new QWidget(chain_);
    auto* simpleLayout = new QGridLayout(simple_);
    position_ = new QSpinBox(simple_);
    position_->setObjectName("Position");
    position_->setRange(0, 15);
    irLen_ = new QSpinBox(simple_);
    irLen_->setObjectName("IRLen");
    irLen_->setRange(0, 255);
    auto* positionLabel = new QLabel("&Position", simple_);
    positionLabel->setBuddy(position_);
    auto* irLenLabel = new QLabel("&IRLen", simple_);
    irLenLabel->setBuddy(irLen_);
    auto* irLenHelp = new QLabel("Sum of IRLens of devices closer to TDO. IRLen of ARM7/ARM9 devices is 4.", simple_);
    irLenHelp->setWordWrap(true);
    simpleLayout->addWidget(positionLabel, 0, 0);
    simpleLayout->addWidget(position_, 0, 1);
    simpleLayout->addWidget(irLenLabel, 1, 0);
    simpleLayout->addWidget(irLen_, 1, 1);
    simpleLayout->addWidget(irLenHelp, 0, 2, 2, 1);
    chainLayout->addWidget(simple_);
    chainLayout->addWidget(modeRadios[2]);

    detailed_ = new QWidget(chain_);
    auto* detailedLayout = new QGridLayout(detailed_);
    devices_ = new QTreeWidget(detailed_);
    devices_->setObjectName("DeviceList");
    devices_->setRootIsDecorated(false);
    devices_->setHeaderLabels({"#", "Devicename", "ID", "IRLen"});
    devices_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    // ActionsContextMenu lists the copy and paste actions added below in the list's right-click
    // menu.
    devices_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction("&Copy", devices_);
    copy->setShortcut(QKeySequence::Copy);
    // WidgetShortcut limits the standard copy and paste keys to the device list while it has
    // focus.
    copy->setShortcutContext(Qt::WidgetShortcut);
    auto* paste = new QAction("&Paste", devices_);
    paste->setShortcut(QKeySequence::Paste);
    paste->setShortcutContext(Qt::WidgetShortcut);
    devices_->addActions({copy, paste});
    connect(copy, &QAction::triggered, this, &TargetInterfacePage::copyDevice);
    connect(paste, &QAction::triggered, this, &TargetInterfacePage::pasteDevice);
    detailedLayout->addWidget(new QLabel("0 is closest to TDO.", detailed_), 0, 0, 1, 3);
    detailedLayout->addWidget(devices_, 1, 0, 1, 3);
    auto* buttons = new QVBoxLayout;
    const char* buttonTexts[] = {"&Add", "&Insert", "&Delete", "&Edit", "Up", "D&own"};
    QPushButton* listButtons[6];
    for (int i = 0; i < 6; ++i) {
        listButtons[i] = new QPushButton(buttonTexts[i], detailed_);
        buttons->addWidget(listButtons[i]);
    }
    buttons->addStretch();
    detailedLayout->addLayout(buttons, 1, 3);
    numDevices_ = new QLineEdit(detailed_);
    numDevices_->setObjectName("NumDevices");
    numDevices_->setReadOnly(true);
    totalIRLen_ = new QLineEdit(detailed_);
    totalIRLen_->setObjectName("TotalIRLen");
    totalIRLen_->setReadOnly(true);
    auto* detect = new QPushButton("&Detect", detailed_);
    auto* verifyButton = new QPushButton("&Verify", detailed_);
    auto* totals = new QHBoxLayout;
    totals->addWidget(new QLabel("NumDevices", detailed_));
    totals->addWidget(numDevices_);
    totals->addWidget(new QLabel("Total IRLen", detailed_));
    totals->addWidget(totalIRLen_);
    totals->addStretch();
    totals->addWidget(detect);
    totals->addWidget(verifyButton);
    detailedLayout->addLayout(totals, 2, 0, 1, 4);
    chainLayout->addWidget(detailed_);

    auto* layout = new QVBoxLayout(this);
    auto* interfaceRow = new QFormLayout;
    interfaceRow->addRow("Target interface", interface_);
    layout->addLayout(interfaceRow);
    layout->addLayout(speeds);
    layout->addWidget(chain_);

    // activated fires only on a user choice, not on setCurrentIndex in show(). Refreshing the page
    // therefore does not write TargetIF back.
    connect(interface_, &QComboBox::activated, this,
            [this](int i) { edit([i](ProjectSettings& s) { s.connection.TargetIF = static_cast<uint8_t>(i); }); });
    connect(chainMode_, &QButtonGroup::idClicked, this, [this](int id) {
        edit([id](ProjectSettings& s) { s.connection.MultipleTargets = static_cast<uint8_t>(id); });
    });
    // Changing the position also recomputes IRLen with PRJSET_SimpleIRLen, replacing whatever the
    // IRLen box held.
    connect(position_, &QSpinBox::valueChanged, this, [this](int position) {
        edit([position](ProjectSettings& s) {
            s.connection.TAP_Number = static_cast<uint32_t>(position);
            s.connection.IRLen = PRJSET_SimpleIRLen(s.connection.TAP_Number);
        });
    });
    connect(irLen_, &QSpinBox::valueChanged, this, [this](int irLen) {
        edit([irLen](ProjectSettings& s) { s.connection.IRLen = static_cast<uint32_t>(irLen); });
    });
    // Selection changes, including those made by selectDevice after a move or insert, go to
    // PRJSET_SelectJtagDevice. An empty selection gives -1 and is ignored.
    connect(devices_, &QTreeWidget::itemSelectionChanged, this, [this] {
        const int k = selectedDevice();
        if (k >= 0)
            edit([k](ProjectSettings& s) { PRJSET_SelectJtagDevice(s.connection, static_cast<uint32_t>(k)); });
    });
    connect(devices_, &QTreeWidget::itemDoubleClicked, this, [this] { editDevice(EditDevice); });
    connect(listButtons[0], &QPushButton::clicked, this, [this] { editDevice(AddDevice); });
    connect(listButtons[1], &QPushButton::clicked, this, [this] { editDevice(InsertDevice); });
    connect(listButtons[2], &QPushButton::clicked, this, [this] {
        const int k = selectedDevice();
        if (k >= 0)
            edit([k](ProjectSettings& s) {
                PRJSET_ListDelete(s.connection.aDevice, s.connection.NumDevices, static_cast<uint32_t>(k));
            });
    });
    connect(listButtons[3], &QPushButton::clicked, this, [this] { editDevice(EditDevice); });
    // Up swaps the device with the one before it. For k = 2, entries 1 and 2 change places and the
    // selection follows to row 1. Row 0 cannot move up.
    connect(listButtons[4], &QPushButton::clicked, this, [this] {
        const int k = selectedDevice();
        if (k > 0) {
            edit([k](ProjectSettings& s) {
                PRJSET_ListSwapWithNext(s.connection.aDevice, s.connection.NumDevices, static_cast<uint32_t>(k - 1));
            });
            selectDevice(k - 1);
        }
    });
    // Down swaps k with k + 1 and needs a row below, checked against the list's item count.
    connect(listButtons[5], &QPushButton::clicked, this, [this] {
        const int k = selectedDevice();
        if (k >= 0 && k + 1 < devices_->topLevelItemCount()) {
            edit([k](ProjectSettings& s) {
                PRJSET_ListSwapWithNext(s.connection.aDevice, s.connection.NumDevices, static_cast<uint32_t>(k));
            });
            selectDevice(k + 1);
        }
    });
    connect(detect, &QPushButton::clicked, this, &TargetInterfacePage::detect);
    connect(verifyButton, &QPushButton::clicked, this, &TargetInterfacePage::verify);
}

void TargetInterfacePage::buildSpeedGroup(SpeedGroup& group, int index)
{
    group.box = new QGroupBox(this);
    group.box->setObjectName(QString("Speed%1").arg(index));
    auto* grid = new QGridLayout(group.box);
    group.automatic = new QRadioButton("&Auto selection", group.box);
    group.adaptive = new QRadioButton("Adaptive &clocking", group.box);
    group.fixed = new QRadioButton(group.box);
    group.fixed->setAccessibleName("Fixed speed");
    group.kHz = new QComboBox(group.box);
    group.kHz->setEditable(true);
    // The validator admits 1 to 12000 while typing, and setSpeed clamps to the same range again.
    group.kHz->setValidator(new QIntValidator(1, 12000, group.kHz));
    for (uint32_t speed : PRJSET_SpeedsKHz())
        group.kHz->addItem(QString::number(speed));
    auto* unit = new QLabel("&kHz", group.box);
    unit->setBuddy(group.kHz);
    grid->addWidget(group.automatic, 0, 0, 1, 3);
    grid->addWidget(group.adaptive, 1, 0, 1, 3);
    grid->addWidget(group.fixed, 2, 0);
    grid->addWidget(group.kHz, 2, 1);
    grid->addWidget(unit, 2, 2);
    // mode writes this group's pair of flags: automatic is (1, 0), adaptive (0, 1) and fixed (0,
    // 0).
    auto mode = [this, index](uint8_t maxSpeed, uint8_t adaptive) {
        edit([=](ProjectSettings& s) {
            (index == 0 ? s.connection.UseMaxSpeed0 : s.connection.UseMaxSpeed1) = maxSpeed;
            (index == 0 ? s.connection.UseAdaptive0 : s.connection.UseAdaptive1) = adaptive;
        });
    };
    connect(group.automatic, &QRadioButton::clicked, this, [mode] { mode(1, 0); });
    connect(group.adaptive, &QRadioButton::clicked, this, [mode] { mode(0, 1); });
    connect(group.fixed, &QRadioButton::clicked, this, [mode] { mode(0, 0); });
    // Reads whatever the combo shows, whether picked or typed. Empty or non-numeric text parses as
    // 0 and is clamped to 1.
    auto setSpeed = [this, index, combo = group.kHz] {
        const uint32_t kHz = std::clamp<uint32_t>(combo->currentText().toUInt(), 1, 12000);
        edit([=](ProjectSettings& s) { (index == 0 ? s.connection.Speed0 : s.connection.Speed1) = kHz; });
    };
    // activated covers picks from the list, and editingFinished covers typed values on Enter or
    // focus loss.
    connect(group.kHz, &QComboBox::activated, this, setSpeed);
    connect(group.kHz->lineEdit(), &QLineEdit::editingFinished, this, setSpeed);
}

void TargetInterfacePage::show(const ProjectSettings& settings)
{
    const ProjectConnection& c = settings.connection;
    // TargetIF 1 is SWD, the second combo entry. It selects the title row and the rules for the
    // speed radios.
    const bool swd = c.TargetIF == 1;
    interface_->setCurrentIndex(c.TargetIF);
    const uint8_t maxSpeed[] = {c.UseMaxSpeed0, c.UseMaxSpeed1};
    const uint8_t adaptive[] = {c.UseAdaptive0, c.UseAdaptive1};
    const uint32_t kHz[] = {c.Speed0, c.Speed1};
    const char* titles[2][2] = {{"JTAG speed before init", "JTAG speed after init"},
                                {"SWD speed before init", "SWD speed after init"}};
    for (int i = 0; i < 2; ++i) {
        SpeedGroup& group = speed_[i];
        group.box->setTitle(titles[swd][i]);
        // Adaptive clocking is hidden under SWD. UseMaxSpeed wins over adaptive, and adaptive
        // counts only under JTAG. An SWD setting with UseMaxSpeed0 = 0 and UseAdaptive0 = 1
        // therefore shows fixed speed.
        group.adaptive->setVisible(!swd);
        (maxSpeed[i] ? group.automatic : adaptive[i] && !swd ? group.adaptive : group.fixed)->setChecked(true);
        group.kHz->setCurrentText(QString::number(kHz[i]));
        // The kHz box is enabled only while fixed speed is chosen.
        group.kHz->setEnabled(group.fixed->isChecked());
    }

    // The scan chain applies only to JTAG, so the whole group is disabled under SWD.
    chain_->setEnabled(!swd);
    // button() returns null for an id outside 0 to 2, which leaves the radios as they were.
    if (QAbstractButton* radio = chainMode_->button(c.MultipleTargets))
        radio->setChecked(true);
    simple_->setEnabled(c.MultipleTargets == 1);
    detailed_->setEnabled(c.MultipleTargets == 2);
    position_->setValue(static_cast<int>(c.TAP_Number));
    irLen_->setValue(static_cast<int>(c.IRLen));

    std::vector<QStringList> rows;
    // Each row shows the index, the name, the ID as 0x with eight figures, and the IRLen.
    for (uint32_t i = 0; i < c.NumDevices; ++i) {
        const JtagDevice& d = c.aDevice[i];
        rows.push_back({QString::number(i), qstr(d.Name), SETTINGS_HexText(d.ID), QString::number(d.IRLen)});
    }
    SETTINGS_SetRows(devices_, rows);
    numDevices_->setText(QString::number(c.NumDevices));
    totalIRLen_->setText(QString::number(PRJSET_TotalIRLen(c)));
}

int TargetInterfacePage::selectedDevice() const
{
    const QList<QTreeWidgetItem*> items = devices_->selectedItems();
    // Only the first selected item counts, and -1 means none.
    return items.isEmpty() ? -1 : devices_->indexOfTopLevelItem(items.front());
}

void TargetInterfacePage::selectDevice(int row)
{
    // An out-of-range row has no item and changes nothing.
    if (QTreeWidgetItem* item = devices_->topLevelItem(row))
        devices_->setCurrentItem(item);
}

void TargetInterfacePage::editDevice(int kind)
{
    // Reads the current settings directly, while writes still go through edit.
    ProjectConnection& c = settings().connection;
    const int selected = selectedDevice();
    JtagDevice device;
    // Edit needs a selection and starts from a copy of that device. Add and Insert start from a
    // default JtagDevice and are refused once the list holds PROJECT_MAX_JTAG_DEVICES.
    if (kind == EditDevice) {
        if (selected < 0)
            return;
        device = c.aDevice[static_cast<size_t>(selected)];
    } else if (c.NumDevices >= PROJECT_MAX_JTAG_DEVICES) {
        return;
    }
    if (!askDevice(this, static_cast<DeviceEdit>(kind), device))
        return;
    // Add, and Insert with nothing selected, use NumDevices. Insert and Edit otherwise use the
    // selected row. With three devices and row 1 selected, Insert passes 1 and Add passes 3.
    const uint32_t at = kind == AddDevice || selected < 0 ? c.NumDevices : static_cast<uint32_t>(selected);
    // The lambda captures device and at by reference, so edit must run it before returning.
    edit([&](ProjectSettings& s) {
        if (kind == EditDevice)
            s.connection.aDevice[at] = device;
        else
            PRJSET_ListInsert(s.connection.aDevice, s.connection.NumDevices, at, device);
    });
    // Selects the new or edited row, so the list follows the change.
    selectDevice(static_cast<int>(at));
}

void TargetInterfacePage::copyDevice()
{
    const int k = selectedDevice();
    if (k < 0)
        return;
    // The record is stored under PRJSET_JTAGDEVICE_FORMAT, so paste can look for the same format.
    const std::string record = PRJSET_JtagDeviceToClipboard(settings().connection.aDevice[static_cast<size_t>(k)]);
    auto* mime = new QMimeData;
    mime->setData(qstr(PRJSET_JTAGDEVICE_FORMAT), QByteArray(record.data(), static_cast<qsizetype>(record.size())));
    QApplication::clipboard()->setMimeData(mime);
}

void TargetInterfacePage::pasteDevice()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime)
        return;
    // A missing format gives empty bytes, and the paste stops whenever the parser returns no
    // device.
    const QByteArray bytes = mime->data(qstr(PRJSET_JTAGDEVICE_FORMAT));
    const std::optional<JtagDevice> device =
        PRJSET_JtagDeviceFromClipboard(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!device)
        return;
    // Inserted before the selected device, or appended.
    const int selected = selectedDevice();
    const uint32_t at = selected < 0 ? settings().connection.NumDevices : static_cast<uint32_t>(selected);
    edit([&](ProjectSettings& s) { PRJSET_ListInsert(s.connection.aDevice, s.connection.NumDevices, at, *device); });
    selectDevice(static_cast<int>(at));
}

void TargetInterfacePage::detect()
{
    DetectedChain chain;
    // A non-zero result counts as failure and leaves the settings unchanged.
    if (TARGET_DetectChain(chain) != 0) {
        MSG_Error(handleOf(this), "Could not detect the JTAG scan chain.");
        return;
    }
    edit([&](ProjectSettings& s) {
        ProjectConnection& c = s.connection;
        c.TAP_Number = chain.TAP_Number;
        c.IRLen = chain.IRLen;
        // Keeps at most PROJECT_MAX_JTAG_DEVICES detected devices. Every slot past NumDevices is
        // reset to a default JtagDevice, so no earlier entries remain there.
        c.NumDevices = static_cast<uint32_t>(std::min<size_t>(chain.devices.size(), PROJECT_MAX_JTAG_DEVICES));
        for (uint32_t i = 0; i < PROJECT_MAX_JTAG_DEVICES; ++i)
            c.aDevice[i] = i < c.NumDevices ? chain.devices[i] : JtagDevice{};
    });
}

void TargetInterfacePage::verify()
{
    const ProjectConnection& c = settings().connection;
    // Only the first NumDevices entries of aDevice are handed over.
    TARGET_VerifyChain(handleOf(this), std::span(c.aDevice.data(), c.NumDevices));
}
