/*
 * Builds the General page of the project settings sheet: three radio buttons choosing how the
 * probe is reached, each with its own input (a device index, a serial number or a host name), plus
 * the engineering or simplified interface choice. Every user action on a control goes through
 * edit(), which writes the value into the sheet's shared ProjectSettings copy and then reloads the
 * page. As a result, show() both fills the controls and enables only the input that belongs to the
 * stored connection mode. Button ids and combo indexes are stored directly as the numeric setting
 * values.
 */
#include "../ProgramIcon.h"
#include "SettingsPages.h"
#include "SettingsWidgets.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

GeneralPage::GeneralPage(ProjectSettingsSheet& sheet) : SettingsPage(sheet)
{
    setObjectName("GeneralPage");
    auto* connection = new QGroupBox("Connection to &Ventrix", this);
    auto* grid = new QGridLayout(connection);
    mode_ = new QButtonGroup(this);
    const char* modes[] = {"&USB", "USB S&N", "&TCP/IP"};
    // Button ids 0, 1 and 2 are the ConnectMode values written on a click, and each radio sits in
    // grid row i so it lines up with its own input in column 1.
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(modes[i], connection);
        mode_->addButton(radio, i);
        grid->addWidget(radio, i, 0);
    }
    port_ = new QComboBox(connection);
    port_->setObjectName("USBPort");
    for (int i = 0; i < 4; ++i)
        port_->addItem(QString("Device %1").arg(i));
    serial_ = SETTINGS_DecimalEdit(connection, 10);
    serial_->setObjectName("USBSerialNo");
    auto* selectProbe = new QPushButton("Select", connection);  // a probe list is not offered
    host_ = new QLineEdit(connection);
    host_->setObjectName("HostName");
    // Keeps the host name at least one character shorter than PROJECT_HOST_SIZE.
    host_->setMaxLength(static_cast<int>(PROJECT_HOST_SIZE - 1));
    grid->addWidget(port_, 0, 1);
    grid->addWidget(serial_, 1, 1);
    grid->addWidget(selectProbe, 1, 2);
    grid->addWidget(host_, 2, 1, 1, 2);

    auto* uiMode = new QGroupBox("User interface &mode", this);
    auto* uiLayout = new QVBoxLayout(uiMode);
    guiMode_ = new QButtonGroup(this);
    const char* guiModes[] = {"&Engineering (More options, typically used for setup)",
                              "&Simplified (Less options, typically used for production)"};
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton(guiModes[i], uiMode);
        guiMode_->addButton(radio, i);
        uiLayout->addWidget(radio);
    }

    auto* about = new QLabel("This software is capable of programming the flash memory of several ARM micros, as "
                             "well as external Flash connected to ARM cores.",
                             this);
    about->setWordWrap(true);
    auto* picture = new QLabel(this);
    picture->setPixmap(SOLVANE_ProgramIcon().pixmap(64, 64));
    auto* aboutRow = new QHBoxLayout;
    aboutRow->addWidget(picture);
    aboutRow->addWidget(about, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(connection);
    layout->addWidget(uiMode);
    layout->addLayout(aboutRow);
    layout->addStretch();

    // Only user-driven signals are connected (idClicked, activated, editingFinished), so setting
    // the controls in show() writes nothing back; the reload that edit() performs is what
    // re-enables the matching input after a mode click.
    connect(mode_, &QButtonGroup::idClicked, this,
            [this](int id) { edit([id](ProjectSettings& s) { s.general.ConnectMode = static_cast<uint8_t>(id); }); });
    connect(port_, &QComboBox::activated, this,
            [this](int i) { edit([i](ProjectSettings& s) { s.general.USBPort = static_cast<uint8_t>(i); }); });
    connect(serial_, &QLineEdit::editingFinished, this,
            [this] { edit([this](ProjectSettings& s) { s.general.USBSerialNo = SETTINGS_Decimal(serial_); }); });
    connect(host_, &QLineEdit::editingFinished, this,
            [this] { edit([this](ProjectSettings& s) { s.general.HostName = host_->text().toStdString(); }); });
    connect(guiMode_, &QButtonGroup::idClicked, this,
            [this](int id) { edit([id](ProjectSettings& s) { s.general.GUIMode = static_cast<uint8_t>(id); }); });
}

void GeneralPage::show(const ProjectSettings& settings)
{
    const ProjectGeneral& g = settings.general;
    // button() gives null for an id without a radio, so a ConnectMode outside 0 to 2 checks
    // nothing new here and leaves all three inputs disabled below.
    if (QAbstractButton* radio = mode_->button(g.ConnectMode))
        radio->setChecked(true);
    port_->setCurrentIndex(g.USBPort);
    serial_->setText(QString::number(g.USBSerialNo));
    host_->setText(qstr(g.HostName));
    // Only the field of the chosen connection is open for input.
    port_->setEnabled(g.ConnectMode == 0);
    serial_->setEnabled(g.ConnectMode == 1);
    host_->setEnabled(g.ConnectMode == 2);
    if (QAbstractButton* radio = guiMode_->button(g.GUIMode))
        radio->setChecked(true);
}
