/*
 * Builds the global settings dialog straight from the options loaded once into stored_: the
 * auto-mode scope, four behaviour checkboxes, the general log level and an optional logfile path.
 * The constructor fills the controls itself, and nothing is written back while the dialog is open.
 * options() gathers the controls over a copy of stored_. accept() stores that result and passes
 * the logfile setting to the target API before closing, while Cancel closes without storing.
 */
#include "GlobalSettingsDialog.h"

#include "SettingsWidgets.h"
#include "platform/FileDialog.h"
#include "platform/Path.h"
#include "target/Target.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

GlobalSettingsDialog::GlobalSettingsDialog(QWidget* parent) : QDialog(parent), stored_(PRJSET_LoadGlobal())
{
    setObjectName("GlobalSettings");
    setWindowTitle("Global settings");
    setMinimumWidth(480);
    auto* operation = new QGroupBox("Operation", this);
    auto* operationLayout = new QFormLayout(operation);
    autoMode_ = new QComboBox(operation);
    autoMode_->setObjectName("AutoMode");
    autoMode_->addItems({"Affected sectors only", "Selected sectors only", "All sectors"});
    // The combo index is the stored AutoMode value, so the item order has to follow its numbering.
    autoMode_->setCurrentIndex(stored_.AutoMode);
    operationLayout->addRow("&Auto mode affects", autoMode_);
    // Creates the checkbox into the caller's member pointer and adds it as a full-width row; any
    // nonzero stored value ticks it.
    auto check = [&](QCheckBox*& box, const char* text, int value) {
        box = new QCheckBox(text, operation);
        box->setChecked(value != 0);
        operationLayout->addRow(box);
    };
    check(disconnect_, "&Disconnect after each operation", stored_.AutoDisconnect);
    check(unlock_, "Automatically &unlock sectors if necessary", stored_.AutoUnlock);
    check(blankCheck_, "Perform &blank check before program", stored_.AutoBlankCheck);
    check(skipBlank_, "&Skip blank areas on read", stored_.SkipBlankAreas);

    auto* logging = new QGroupBox("Logging", this);
    auto* loggingLayout = new QFormLayout(logging);
    logLevel_ = new QComboBox(logging);
    logLevel_->setObjectName("LogLevel");
    for (const LogLevelChoice& choice : PRJSET_LogLevelChoices())
        logLevel_->addItem(qstr(choice.name), choice.level);
    // Each item carries its level as item data; findData gives -1 for a stored level that is not
    // in the list, which leaves no item selected.
    logLevel_->setCurrentIndex(logLevel_->findData(stored_.LogLevel));
    loggingLayout->addRow("&General log level", logLevel_);
    ventrixLog_ = new QCheckBox("Enable &Ventrix logfile", logging);
    ventrixLog_->setChecked(stored_.EnableVentrixLog != 0);
    logFile_ = new QLineEdit(qstr(stored_.VentrixLogFile), logging);
    logFile_->setObjectName("VentrixLogFile");
    logFile_->setMaxLength(PATH_MAX_CHARS - 1);
    browse_ = new QPushButton("...", logging);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(logFile_, 1);
    fileRow->addWidget(browse_);
    loggingLayout->addRow(ventrixLog_);
    loggingLayout->addRow(fileRow);
    // Sets the path controls' enabled state once here; after that, the toggled connection keeps
    // them in step with the checkbox.
    showLogFileState();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(operation);
    layout->addWidget(logging);
    layout->addWidget(buttons);

    connect(ventrixLog_, &QCheckBox::toggled, this, &GlobalSettingsDialog::showLogFileState);
    connect(browse_, &QPushButton::clicked, this, [this] {
        // The zeroed buffer receives the current path, truncated to PATH_MAX_CHARS - 1 characters
        // and terminated by snprintf, so the save dialog starts from it; only a true return
        // replaces the field with the chosen path.
        std::array<char, PATH_MAX_CHARS> path{};
        std::snprintf(path.data(), path.size(), "%s", logFile_->text().toStdString().c_str());
        if (FILEDLG_Save(path.data(), path.size(), "Ventrix logfile", {{"Log files (*.log)", "*.log"}}, handleOf(this)))
            logFile_->setText(path.data());
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &GlobalSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void GlobalSettingsDialog::showLogFileState()
{
    logFile_->setEnabled(ventrixLog_->isChecked());
    browse_->setEnabled(ventrixLog_->isChecked());
}

GlobalOptions GlobalSettingsDialog::options() const
{
    // Starting from stored_ keeps every field that has no control at its stored value.
    GlobalOptions options = stored_;
    options.AutoMode = autoMode_->currentIndex();
    options.AutoDisconnect = disconnect_->isChecked();
    options.AutoUnlock = unlock_->isChecked();
    options.AutoBlankCheck = blankCheck_->isChecked();
    options.SkipBlankAreas = skipBlank_->isChecked();
    // A stored level without an entry stays as it is.
    if (logLevel_->currentIndex() >= 0)
        options.LogLevel = logLevel_->currentData().toInt();
    options.EnableVentrixLog = ventrixLog_->isChecked();
    options.VentrixLogFile = logFile_->text().toStdString();
    return options;
}

void GlobalSettingsDialog::accept()
{
    const GlobalOptions chosen = options();
    PRJSET_StoreGlobal(chosen);
    // A logfile is handed over only when logging is enabled and the path is non-empty; otherwise
    // null is passed.
    TARGET_Api().SetLogFile(chosen.EnableVentrixLog && !chosen.VentrixLogFile.empty() ? chosen.VentrixLogFile.c_str()
                                                                                      : nullptr);
    QDialog::accept();
}
