// The pages of the project settings sheet. Each shows the sheet's copies of
// the project sections and writes every edit back into them at once.
#pragma once

#include "ProjectSettingsSheet.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;

// Connection to the probe and the user interface mode.
class GeneralPage final : public SettingsPage {
    Q_OBJECT
public:
    explicit GeneralPage(ProjectSettingsSheet& sheet);

private:
    void show(const ProjectSettings& settings) override;

    QButtonGroup* mode_ = nullptr;
    QComboBox* port_ = nullptr;
    QLineEdit* serial_ = nullptr;
    QLineEdit* host_ = nullptr;
    QButtonGroup* guiMode_ = nullptr;
};

// Target interface, interface speeds and the JTAG scan chain.
class TargetInterfacePage final : public SettingsPage {
    Q_OBJECT
public:
    explicit TargetInterfacePage(ProjectSettingsSheet& sheet);
    QTreeWidget* deviceList() const { return devices_; }
    // Copy and paste of the selected device through the clipboard.
    void copyDevice();
    void pasteDevice();

private:
    struct SpeedGroup {
        QGroupBox* box = nullptr;
        QRadioButton* automatic = nullptr;
        QRadioButton* adaptive = nullptr;
        QRadioButton* fixed = nullptr;
        QComboBox* kHz = nullptr;
    };
    void show(const ProjectSettings& settings) override;
    void buildSpeedGroup(SpeedGroup& group, int index);
    // Add, insert, edit through the device dialog.
    void editDevice(int kind);
    int selectedDevice() const;
    void selectDevice(int row);
    void detect();
    void verify();

    QComboBox* interface_ = nullptr;
    SpeedGroup speed_[2];
    QGroupBox* chain_ = nullptr;
    QButtonGroup* chainMode_ = nullptr;
    QSpinBox* position_ = nullptr;
    QSpinBox* irLen_ = nullptr;
    QTreeWidget* devices_ = nullptr;
    QLineEdit* numDevices_ = nullptr;
    QLineEdit* totalIRLen_ = nullptr;
    QWidget* simple_ = nullptr;
    QWidget* detailed_ = nullptr;
};

// CPU or MCU, clock, core ID, work RAM, byte order and the init sequence.
class CpuPage final : public SettingsPage {
    Q_OBJECT
public:
    explicit CpuPage(ProjectSettingsSheet& sheet);
    QTreeWidget* stepList() const { return steps_; }
    void copyStep();
    void pasteStep();

private:
    void show(const ProjectSettings& settings) override;
    void editStep(int kind);
    int selectedStep() const;

    QRadioButton* deviceMode_ = nullptr;
    QRadioButton* coreMode_ = nullptr;
    QComboBox* mcu_ = nullptr;
    QComboBox* core_ = nullptr;
    QGroupBox* clock_ = nullptr;
    QRadioButton* autoClock_ = nullptr;
    QRadioButton* fixedClock_ = nullptr;
    QLineEdit* clockHz_ = nullptr;
    QCheckBox* checkCoreId_ = nullptr;
    QLineEdit* coreId_ = nullptr;
    QCheckBox* useRam_ = nullptr;
    QLineEdit* ramAddr_ = nullptr;
    QComboBox* ramSize_ = nullptr;
    QComboBox* endian_ = nullptr;
    QTreeWidget* steps_ = nullptr;
};

// Flash device, wiring, ID check and sector selection.
class FlashPage final : public SettingsPage {
    Q_OBJECT
public:
    explicit FlashPage(ProjectSettingsSheet& sheet);

private:
    void show(const ProjectSettings& settings) override;
    void chooseDevice();
    void showDevice(const ProjectFlash& flash);
    void showSectors(const ProjectFlash& flash);

    QRadioButton* deviceMode_ = nullptr;
    QRadioButton* autoMode_ = nullptr;
    QRadioButton* customMode_ = nullptr;
    QLabel* deviceName_ = nullptr;
    QPushButton* select_ = nullptr;
    QLineEdit* customFile_ = nullptr;
    QPushButton* browse_ = nullptr;
    QLineEdit* base_ = nullptr;
    QComboBox* bits_ = nullptr;
    QComboBox* chips_ = nullptr;
    QCheckBox* checkManufacturer_ = nullptr;
    QCheckBox* checkProduct_ = nullptr;
    QLabel* facts_[6] = {};
    QRadioButton* rangeMode_ = nullptr;
    QRadioButton* listMode_ = nullptr;
    QComboBox* startSector_ = nullptr;
    QComboBox* endSector_ = nullptr;
    QListWidget* sectors_ = nullptr;
    QPushButton* selectButtons_[3] = {};
    QLabel* ranges_ = nullptr;
};

// What "Auto" does in the production programmer, and its fixed values.
class ProductionPage final : public SettingsPage {
    Q_OBJECT
public:
    explicit ProductionPage(ProjectSettingsSheet& sheet);

private:
    void show(const ProjectSettings& settings) override;

    QLineEdit* threshold_ = nullptr;
    QLineEdit* delay_ = nullptr;
    QLineEdit* snAddr_ = nullptr;
    QCheckBox* erase_ = nullptr;
    QComboBox* eraseType_ = nullptr;
    QCheckBox* program_ = nullptr;
    QCheckBox* verify_ = nullptr;
    QComboBox* verifyType_ = nullptr;
    QCheckBox* secure_ = nullptr;
    QCheckBox* startApp_ = nullptr;
};
