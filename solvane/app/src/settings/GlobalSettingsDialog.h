// The global settings dialog: how "Auto" and the other operations behave,
// and what the log records. OK stores the settings (and hands the probe
// library its log file at once), Cancel discards them.
#pragma once

#include "project/SettingsRules.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class GlobalSettingsDialog final : public QDialog {
    Q_OBJECT
public:
    explicit GlobalSettingsDialog(QWidget* parent = nullptr);

    void accept() override;
    // What the controls hold.
    GlobalOptions options() const;

private:
    void showLogFileState();

    GlobalOptions stored_;
    QComboBox* autoMode_ = nullptr;
    QCheckBox* disconnect_ = nullptr;
    QCheckBox* unlock_ = nullptr;
    QCheckBox* blankCheck_ = nullptr;
    QCheckBox* skipBlank_ = nullptr;
    QComboBox* logLevel_ = nullptr;
    QCheckBox* ventrixLog_ = nullptr;
    QLineEdit* logFile_ = nullptr;
    QPushButton* browse_ = nullptr;
};
