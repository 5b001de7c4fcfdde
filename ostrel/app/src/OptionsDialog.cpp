/*
 * Builds the general options dialog from three groups (JTAG speed, connection to the probe and
 * scan chain), fills them from the given settings and hands the edited values back through
 * settings(). The build methods create the member widgets, so they run before the constructor
 * fills them. updateEnabled enables each speed list, device list, host name and chain control only
 * while its radio button or checkbox is chosen, and it runs on every toggle. settings() writes the
 * controls onto a copy of the settings the dialog started from, so fields it does not show keep
 * their values.
 */
#include "OptionsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kWidth = 410;
constexpr int kHeight = 310;
constexpr int kChainPositions = 8;
constexpr int kArmIrLength = 4;  // IR length of an ARM core's TAP
constexpr int kUsbDevices = 4;
constexpr int kMaxSpeed = 100000;  // kHz a typed speed may ask for
constexpr int kMaxIrLength = 1024;

}  // namespace

OptionsDialog::OptionsDialog(const OstrelSettings& settings, AdaptiveClocking capability, QWidget* parent)
    : QDialog(parent), initial_(settings)
{
    setObjectName("GeneralOptions");
    setWindowTitle(" General options");
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    layout->addLayout(columns);
    auto* left = new QVBoxLayout;
    columns->addLayout(left);
    left->addWidget(buildSpeedGroup());
    left->addWidget(buildConnectionGroup());
    columns->addWidget(buildChainGroup());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addStretch();
    layout->addWidget(buttons);

    // Adaptive clocking cannot be chosen when the probe lacks it.
    if (!ADAPTIVE_IsCapable(capability))
        adaptive_->setEnabled(false);
    // Auto speed wins over adaptive; for example UseMaxSpeed 0 and UseAdaptive 1 on a probe
    // without adaptive clocking select the fixed speed.
    if (settings.UseMaxSpeed)
        autoSpeed_->setChecked(true);
    else if (settings.UseAdaptive && adaptive_->isEnabled())
        adaptive_->setChecked(true);
    else
        fixedSpeed_->setChecked(true);
    // Set as edit text, so a speed missing from the list is still shown.
    speedList_->setEditText(QString::number(settings.Speed));
    multipleTargets_->setChecked(settings.MultipleTargets != 0);
    // Out-of-range positions are clamped: 9 shows as 7, and -1 as 0.
    position_->setCurrentIndex(std::clamp(settings.TAP_Number, 0, kChainPositions - 1));
    irLen_->setText(QString::number(settings.IRLen));
    (settings.ConnectIP ? tcpip_ : usb_)->setChecked(true);
    usbDevice_->setCurrentIndex(std::clamp(settings.USBPort, 0, kUsbDevices - 1));
    hostName_->setText(QString::fromStdString(settings.HostName));
    // Toggle signals fire only when a state changes, so controls whose state stayed at the default
    // need this explicit call.
    updateEnabled();

    // At least 410 x 310, or larger where the layout needs more.
    resize(std::max(kWidth, minimumSizeHint().width()), std::max(kHeight, minimumSizeHint().height()));
}

QWidget* OptionsDialog::buildSpeedGroup()
{
    auto* group = new QGroupBox("JTAG speed", this);
    auto* grid = new QGridLayout(group);
    autoSpeed_ = new QRadioButton("&Auto selection", group);
    adaptive_ = new QRadioButton("Adaptive &clocking", group);
    fixedSpeed_ = new QRadioButton(group);
    fixedSpeed_->setObjectName("FixedSpeed");
    speedList_ = new QComboBox(group);
    speedList_->setObjectName("SpeedList");
    speedList_->setEditable(true);
    // Typed values are not added to the list.
    speedList_->setInsertPolicy(QComboBox::NoInsert);
    for (const int kHz : OSTRELSETTINGS_SpeedChoices())
        speedList_->addItem(QString::number(kHz));
    // Typed text is a decimal number of kHz.
    speedList_->setValidator(new QIntValidator(1, kMaxSpeed, speedList_));
    auto* unit = new QLabel("&kHz", group);
    // The buddy lets the label's mnemonic move focus to the speed list.
    unit->setBuddy(speedList_);
    grid->addWidget(autoSpeed_, 0, 0, 1, 3);
    grid->addWidget(adaptive_, 1, 0, 1, 3);
    grid->addWidget(fixedSpeed_, 2, 0);
    grid->addWidget(speedList_, 2, 1);
    grid->addWidget(unit, 2, 2);
    grid->setColumnStretch(1, 1);
    auto* choice = new QButtonGroup(group);
    for (QRadioButton* radio : {autoSpeed_, adaptive_, fixedSpeed_})
        choice->addButton(radio);
    // buttonToggled fires for both the button being unchecked and the one being checked;
    // updateEnabled reads every state, so either call gives the same result.
    connect(choice, &QButtonGroup::buttonToggled, this, &OptionsDialog::updateEnabled);
    return group;
}

QWidget* OptionsDialog::buildChainGroup()
{
    auto* group = new QGroupBox(this);
    auto* layout = new QVBoxLayout(group);
    multipleTargets_ = new QCheckBox("&JTAG scan chain with multiple devices", group);
    layout->addWidget(multipleTargets_);
    chainControls_ = new QWidget(group);
    layout->addWidget(chainControls_);
    layout->addStretch();
    auto* grid = new QGridLayout(chainControls_);
    // The left margin indents the chain controls under the checkbox.
    grid->setContentsMargins(16, 0, 0, 0);
    position_ = new QComboBox(chainControls_);
    position_->setObjectName("Position");
    for (int p = 0; p < kChainPositions; ++p)
        position_->addItem(QString::number(p));
    auto* positionLabel = new QLabel("&Position", chainControls_);
    positionLabel->setBuddy(position_);
    irLen_ = new QLineEdit(chainControls_);
    irLen_->setObjectName("IRLen");
    // An IR length from 0 to 1024 can be typed.
    irLen_->setValidator(new QIntValidator(0, kMaxIrLength, irLen_));
    auto* irLabel = new QLabel("&IR len", chainControls_);
    irLabel->setBuddy(irLen_);
    grid->addWidget(positionLabel, 0, 0);
    grid->addWidget(position_, 0, 1);
    auto* positionNote = new QLabel("0 is closest to TDO.", chainControls_);
    positionNote->setWordWrap(true);
    grid->addWidget(positionNote, 1, 1);
    grid->addWidget(irLabel, 2, 0);
    grid->addWidget(irLen_, 2, 1);
    auto* irNote = new QLabel("Sum of IRLens of devices closer to TDO.\nIRLen of ARM chips is 4.", chainControls_);
    irNote->setWordWrap(true);
    grid->addWidget(irNote, 3, 1);
    connect(multipleTargets_, &QCheckBox::toggled, this, &OptionsDialog::updateEnabled);
    // The devices closer to TDO are taken for ARM cores.
    connect(position_, &QComboBox::activated, this,
            [this](int p) { irLen_->setText(QString::number(kArmIrLength * p)); });
    return group;
}

QWidget* OptionsDialog::buildConnectionGroup()
{
    auto* group = new QGroupBox("Connection to &Ventrix", this);
    auto* grid = new QGridLayout(group);
    usb_ = new QRadioButton("&USB", group);
    usbDevice_ = new QComboBox(group);
    usbDevice_->setObjectName("UsbDevice");
    for (int device = 0; device < kUsbDevices; ++device)
        usbDevice_->addItem(QString("Device %1").arg(device));
    tcpip_ = new QRadioButton("&TCP/IP", group);
    hostName_ = new QLineEdit(group);
    hostName_->setObjectName("HostName");
    // Host names are limited to OSTREL_HOSTNAME_MAX characters.
    hostName_->setMaxLength(static_cast<int>(OSTREL_HOSTNAME_MAX));
    grid->addWidget(usb_, 0, 0);
    grid->addWidget(usbDevice_, 0, 1);
    grid->addWidget(tcpip_, 1, 0);
    grid->addWidget(hostName_, 1, 1);
    auto* choice = new QButtonGroup(group);
    choice->addButton(usb_);
    choice->addButton(tcpip_);
    connect(choice, &QButtonGroup::buttonToggled, this, &OptionsDialog::updateEnabled);
    // Only a click, not a programmatic check, moves focus to the host name and selects its text
    // for overwriting.
    connect(tcpip_, &QRadioButton::clicked, this, [this] {
        hostName_->setFocus();
        hostName_->selectAll();
    });
    return group;
}

void OptionsDialog::updateEnabled()
{
    speedList_->setEnabled(fixedSpeed_->isChecked());
    chainControls_->setEnabled(multipleTargets_->isChecked());
    usbDevice_->setEnabled(usb_->isChecked());
    hostName_->setEnabled(tcpip_->isChecked());
}

OstrelSettings OptionsDialog::settings() const
{
    // Starting from the initial settings keeps the fields the dialog does not show.
    OstrelSettings edited = initial_;
    edited.UseMaxSpeed = autoSpeed_->isChecked() ? 1 : 0;
    edited.UseAdaptive = adaptive_->isChecked() ? 1 : 0;
    bool number = false;
    // Text that is not a number, or is 0, leaves the speed unchanged; an empty field fails toInt
    // and keeps the old value.
    const int kHz = speedList_->currentText().toInt(&number);
    if (number && kHz > 0)
        edited.Speed = kHz;
    edited.MultipleTargets = multipleTargets_->isChecked() ? 1 : 0;
    edited.TAP_Number = position_->currentIndex();
    // An empty IR length keeps the stored one, while 0 is accepted.
    const int irLen = irLen_->text().toInt(&number);
    if (number)
        edited.IRLen = irLen;
    edited.ConnectIP = tcpip_->isChecked() ? 1 : 0;
    // The device index is taken as it stands, even while TCP/IP is chosen.
    edited.USBPort = usbDevice_->currentIndex();
    edited.HostName = hostName_->text().toStdString();
    return edited;
}
