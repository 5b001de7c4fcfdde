// The general options dialog: JTAG speed, position in a JTAG chain and the
// connection to the probe (USB device or TCP/IP host), over the connection
// settings record.
#pragma once

#include "ostrel/Settings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QWidget;

class OptionsDialog final : public QDialog {
    Q_OBJECT
public:
    OptionsDialog(const OstrelSettings& settings, AdaptiveClocking capability, QWidget* parent);

    // The settings as the dialog shows them now.
    OstrelSettings settings() const;

private:
    QWidget* buildSpeedGroup();
    QWidget* buildChainGroup();
    QWidget* buildConnectionGroup();
    void updateEnabled();

    OstrelSettings initial_;
    QRadioButton* autoSpeed_;
    QRadioButton* adaptive_;
    QRadioButton* fixedSpeed_;
    QComboBox* speedList_;
    QCheckBox* multipleTargets_;
    QWidget* chainControls_;
    QComboBox* position_;
    QLineEdit* irLen_;
    QRadioButton* usb_;
    QComboBox* usbDevice_;
    QRadioButton* tcpip_;
    QLineEdit* hostName_;
};
