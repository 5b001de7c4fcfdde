/*
 * Builds the Production page. Two disabled groups only display the threshold, the delay and the
 * serial-number address. A group for "Auto" holds five action checkboxes, with erase and verify
 * type choices. Each checkbox and combo writes into the sheet's production copy through edit(),
 * which then reloads the page, so show() also enables each type combo only while its action is
 * ticked.
 */
#include "SettingsPages.h"
#include "SettingsWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

ProductionPage::ProductionPage(ProjectSettingsSheet& sheet) : SettingsPage(sheet)
{
    setObjectName("ProductionPage");
    // The production programmer's own values are shown, not edited here.
    auto* mode = new QGroupBox("Production mode", this);
    auto* modeLayout = new QFormLayout(mode);
    threshold_ = SETTINGS_DecimalEdit(mode, 5);
    delay_ = SETTINGS_DecimalEdit(mode, 5);
    modeLayout->addRow("Voltage &threshold (mV)", threshold_);
    modeLayout->addRow("&Delay before start (ms)", delay_);
    mode->setEnabled(false);
    auto* serial = new QGroupBox("Program serial number", this);
    auto* serialLayout = new QFormLayout(serial);
    snAddr_ = SETTINGS_HexEdit(serial, 8);
    serialLayout->addRow("&Address", snAddr_);
    serial->setEnabled(false);

    auto* actions = new QGroupBox("Actions performed by \"Auto\"", this);
    auto* grid = new QGridLayout(actions);
    erase_ = new QCheckBox("&Erase", actions);
    eraseType_ = new QComboBox(actions);
    eraseType_->addItems({"Sectors", "Sectors if not blank", "Chip"});
    program_ = new QCheckBox("&Program", actions);
    verify_ = new QCheckBox("&Verify", actions);
    verifyType_ = new QComboBox(actions);
    verifyType_->addItems({"CRC", "Complete data"});
    secure_ = new QCheckBox("Sec&ure chip", actions);
    startApp_ = new QCheckBox("&Start application", actions);
    grid->addWidget(erase_, 0, 0);
    grid->addWidget(eraseType_, 0, 1);
    grid->addWidget(program_, 1, 0);
    grid->addWidget(verify_, 2, 0);
    grid->addWidget(verifyType_, 2, 1);
    grid->addWidget(secure_, 3, 0);
    grid->addWidget(startApp_, 4, 0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mode);
    layout->addWidget(serial);
    layout->addWidget(actions);
    layout->addStretch();

    // Connects a checkbox to the uint8_t member it names, storing 1 or 0. toggled also fires when
    // show() changes a box, so edit() has to ignore it while the page loads, or each reload would
    // write and reload again.
    auto flag = [this](QCheckBox* box, uint8_t ProjectProduction::*field) {
        connect(box, &QCheckBox::toggled, this,
                [this, field](bool on) { edit([on, field](ProjectSettings& s) { s.production.*field = on; }); });
    };
    flag(erase_, &ProjectProduction::AutoPerformsErase);
    flag(program_, &ProjectProduction::AutoPerformsProgram);
    flag(verify_, &ProjectProduction::AutoPerformsVerify);
    flag(secure_, &ProjectProduction::AutoPerformsSecure);
    flag(startApp_, &ProjectProduction::AutoPerformsStartApp);
    // Stored types count from 1 while combo indexes count from 0, so choosing "Chip" (index 2)
    // stores EraseType 3.
    connect(eraseType_, &QComboBox::activated, this,
            [this](int i) { edit([i](ProjectSettings& s) { s.production.EraseType = static_cast<uint8_t>(i + 1); }); });
    connect(verifyType_, &QComboBox::activated, this, [this](int i) {
        edit([i](ProjectSettings& s) { s.production.VerifyType = static_cast<uint8_t>(i + 1); });
    });
}

void ProductionPage::show(const ProjectSettings& settings)
{
    const ProjectProduction& p = settings.production;
    threshold_->setText(QString::number(p.Threshold));
    delay_->setText(QString::number(p.Delay));
    SETTINGS_SetHex(snAddr_, p.SNAddr, 8);
    erase_->setChecked(p.AutoPerformsErase);
    // Maps the other way: EraseType 3 shows index 2, while 0 or any value above 3 shows no
    // selection (-1).
    eraseType_->setCurrentIndex(p.EraseType >= 1 && p.EraseType <= 3 ? p.EraseType - 1 : -1);
    eraseType_->setEnabled(p.AutoPerformsErase);
    program_->setChecked(p.AutoPerformsProgram);
    verify_->setChecked(p.AutoPerformsVerify);
    verifyType_->setCurrentIndex(p.VerifyType >= 1 && p.VerifyType <= 2 ? p.VerifyType - 1 : -1);
    verifyType_->setEnabled(p.AutoPerformsVerify);
    secure_->setChecked(p.AutoPerformsSecure);
    startApp_->setChecked(p.AutoPerformsStartApp);
}
