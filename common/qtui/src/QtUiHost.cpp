/*
 * Carries out the UI host calls (message boxes, file dialogs, value dialogs, progress, waiting for
 * events, cursor and status text) with Qt widgets or, when built headless, with console output and
 * fixed results. Modal work goes through onUiThread. It runs directly on this object's thread, or
 * from any other thread it blocks the caller until the work has finished there. Progress refreshes
 * and status text are queued instead. progressShow creates the progress window, progressChanged
 * refreshes it by queued calls, and progressHide deletes it. waitEvents and wake share
 * wakePending_ and waitLoop_ so that a wake ends the current or next wait.
 */
#include "qtui/QtUiHost.h"

#include "platform/FileDialog.h"
#include "qtui/ProgressWindow.h"
#include "qtui/ValueDialogView.h"
#include "uihost/ConsoleProgress.h"
#include "uihost/Progress.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

// The handle is cast unchecked to a QWidget; a null handle gives a parentless dialog.
QWidget* widget(WindowHandle handle)
{
    return static_cast<QWidget*>(handle);
}

QString qstring(std::string_view text)
{
    // The length is passed explicitly, so the view need not be null-terminated.
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Unknown codes give NoButton, for which box.button returns null, so no default button is set.
QMessageBox::StandardButton standardButton(int result)
{
    switch (result) {
    case MSGRESULT_OK: return QMessageBox::Ok;
    case MSGRESULT_CANCEL: return QMessageBox::Cancel;
    case MSGRESULT_ABORT: return QMessageBox::Abort;
    case MSGRESULT_RETRY: return QMessageBox::Retry;
    case MSGRESULT_IGNORE: return QMessageBox::Ignore;
    case MSGRESULT_YES: return QMessageBox::Yes;
    case MSGRESULT_NO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

// Cancel, Escape and any unlisted button all map to MSGRESULT_CANCEL.
int msgResult(int button)
{
    switch (button) {
    case QMessageBox::Ok: return MSGRESULT_OK;
    case QMessageBox::Abort: return MSGRESULT_ABORT;
    case QMessageBox::Retry: return MSGRESULT_RETRY;
    case QMessageBox::Ignore: return MSGRESULT_IGNORE;
    case QMessageBox::Yes: return MSGRESULT_YES;
    case QMessageBox::No: return MSGRESULT_NO;
    default: return MSGRESULT_CANCEL;
    }
}

QMessageBox::StandardButtons buttonsOf(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return QMessageBox::Ok;
    case MsgButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case MsgButtons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon iconOf(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// The filter Qt reads a type's patterns from: blank-separated inside the
// closing parentheses ("Data files (*.mot *.hex)").
QString qtFilterOf(const FileType& type)
{
    QString name = qstring(type.description);
    name.truncate(name.indexOf('('));
    return name.trimmed() + " (" + qstring(type.patterns).replace(';', ' ') + ")";
}

// What the type box shows: the description, which names its patterns
// ("Data files (*.mot, *.hex)"), or else gets them appended.
QString labelOf(const FileType& type)
{
    // A description such as "Text files" with patterns "*.txt;*.log" becomes "Text files (*.txt,
    // *.log)".
    const QString description = qstring(type.description);
    if (description.contains('('))
        return description;
    return description + " (" + qstring(type.patterns).replace(';', ", ") + ")";
}

}  // namespace

QtUiHost::QtUiHost(bool headless, QObject* parent) : QObject(parent), headless_(headless)
{
    // console_ exists only in headless mode, and only the headless branches below use it.
    if (headless_)
        console_ = std::make_unique<ConsoleProgress>(stderr, ConsoleProgress::styleFor(stderr));
}

QtUiHost::~QtUiHost() = default;

void QtUiHost::setHeadlessSink(std::function<void(std::string_view)> sink)
{
    headlessSink_ = std::move(sink);
}

void QtUiHost::setStatusSink(std::function<void(int, std::string_view)> sink)
{
    statusSink_ = std::move(sink);
}

// BlockingQueuedConnection returns only after work has run, so callers' lambdas can capture their
// locals by reference.
void QtUiHost::onUiThread(const std::function<void()>& work)
{
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

int QtUiHost::messageBox(const MessageBoxRequest& request)
{
    if (headless_) {
        // Information goes to stdout and everything else to stderr; carriage returns are removed
        // only from the printed copy.
        std::FILE* stream = request.icon == MsgIcon::Information ? stdout : stderr;
        std::string text = request.text;
        std::erase(text, '\r');
        if (request.caption.empty())
            std::fprintf(stream, "%s\n", text.c_str());
        else
            std::fprintf(stream, "%s: %s\n", request.caption.c_str(), text.c_str());
        std::fflush(stream);
        // The sink receives the untouched text, and only for non-information messages.
        if (headlessSink_ && request.icon != MsgIcon::Information)
            headlessSink_(request.text);
        return request.defaultResult;
    }
    int result = request.defaultResult;
    onUiThread([&] {
        QMessageBox box(iconOf(request.icon),
                        request.caption.empty() ? QApplication::applicationDisplayName() : qstring(request.caption),
                        qstring(request.text), buttonsOf(request.buttons), widget(request.owner));
        box.setObjectName("MessageBox");
        // The default is applied only if the box has that button; a default of MSGRESULT_NO with
        // OkCancel buttons leaves none.
        if (const auto preferred = standardButton(request.defaultResult); box.button(preferred))
            box.setDefaultButton(preferred);
        if (request.topmost)
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
        result = msgResult(box.exec());
    });
    return result;
}

bool QtUiHost::fileDialog(FileDialogRequest& request, bool save)
{
    if (headless_)
        return false;
    bool accepted = false;
    onUiThread([&] {
        QFileDialog dialog(widget(request.owner), qstring(request.title));
        dialog.setObjectName("FileDialog");
        // The lookups by object name below ("fileTypeCombo", "fileNameEdit") need the Qt-built
        // dialog's own widgets.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile
                                : (request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
        // Qt takes the patterns from the filter texts; the type box then gets
        // the descriptions as the system words them.
        QStringList filters;
        QStringList labels;
        for (const FileType& type : request.types) {
            filters << qtFilterOf(type);
            labels << labelOf(type);
        }
        dialog.setNameFilters(filters);
        // labels ends up holding the texts the type box actually shows, which are what
        // selectedNameFilter and filterSelected report. They are the combo texts when it has one
        // entry per type, otherwise the filter strings.
        if (auto* typeBox = dialog.findChild<QComboBox*>("fileTypeCombo");
            typeBox && typeBox->count() == labels.size()) {
            for (int i = 0; i < labels.size(); ++i)
                typeBox->setItemText(i, labels.at(i));
        } else {
            labels = filters;
        }
        // A name typed without an extension gets the chosen type's, before the
        // dialog looks for an existing file of that name.
        auto takeSuffixOf = [&](qsizetype index) {
            if (save)
                dialog.setDefaultSuffix(
                    qstring(FILEDLG_TypeExtension(request.types[static_cast<size_t>(index)])).mid(1));
        };
        // typeIndex is one-based, and anything out of range falls back to the first type; with
        // three types, 0 or 5 both give 1.
        const int typeIndex = request.typeIndex >= 1 && request.typeIndex <= labels.size() ? request.typeIndex : 1;
        if (!labels.isEmpty()) {
            dialog.selectNameFilter(labels.at(typeIndex - 1));
            takeSuffixOf(typeIndex - 1);
        }
        const QFileInfo initial(qstring(request.path));
        // An empty path keeps the dialog's default folder, and a name containing '*' is treated as
        // a pattern, so only its folder is used.
        if (!request.path.empty()) {
            dialog.setDirectory(initial.absolutePath());
            if (!initial.fileName().contains('*'))
                dialog.selectFile(initial.fileName());
        }
        if (save) {
            // Choosing a type gives the name in the dialog that type's extension.
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& label) {
                const auto index = labels.indexOf(label);
                // Labels not in the list are ignored.
                if (index < 0)
                    return;
                takeSuffixOf(index);
                auto* nameEdit = dialog.findChild<QLineEdit*>("fileNameEdit");
                const std::string name = nameEdit ? nameEdit->text().toStdString() : std::string();
                // The typed name is rewritten by FILEDLG_NameForType for the newly chosen type.
                dialog.selectFile(qstring(FILEDLG_NameForType(name, request.types[static_cast<size_t>(index)])));
            });
        }
        // On cancel or no selection, request is left unchanged and false is returned.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        request.path = dialog.selectedFiles().constFirst().toStdString();
        // This stores the one-based index of the chosen type, which is 0 if its label isn't found.
        request.typeIndex = static_cast<int>(labels.indexOf(dialog.selectedNameFilter())) + 1;
        accepted = true;
    });
    return accepted;
}

bool QtUiHost::openFileDialog(FileDialogRequest& request)
{
    return fileDialog(request, false);
}

bool QtUiHost::saveFileDialog(FileDialogRequest& request)
{
    return fileDialog(request, true);
}

int QtUiHost::valueDialog(WindowHandle owner, std::string_view title, std::span<ValueField> fields)
{
    // Headless runs return 1, the same result as a dialog that was not accepted.
    if (headless_)
        return 1;
    int result = 1;
    onUiThread([&] {
        ValueDialogView dialog(widget(owner), title, fields);
        result = dialog.exec() == QDialog::Accepted ? 0 : 1;
    });
    return result;
}

void QtUiHost::progressShow(WindowHandle owner)
{
    if (headless_) {
        console_->changed(PROGRESS_GetSnapshot());
        return;
    }
    onUiThread([this, owner] {
        // Any earlier window is deleted first, so at most one exists.
        delete progress_;
        progress_ = new ProgressWindow(widget(owner));
        progress_->show();
    });
}

void QtUiHost::progressChanged()
{
    if (headless_) {
        console_->changed(PROGRESS_GetSnapshot());
        return;
    }
    // Workers report often; the window reads the latest state when the
    // queued refresh runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // progress_ is checked when the queued call runs, because the window may have been
            // deleted since it was queued.
            if (progress_)
                progress_->refresh();
        },
        Qt::QueuedConnection);
}

void QtUiHost::progressHide()
{
    if (headless_) {
        console_->closed();
        return;
    }
    onUiThread([this] { delete progress_; });
}

ProgressWindow* QtUiHost::progressWindow() const
{
    return progress_;
}

void QtUiHost::waitEvents(std::chrono::milliseconds timeout)
{
    // A wake that arrived before this wait makes it return at once, and the flag is cleared.
    if (wakePending_.exchange(false))
        return;
    QEventLoop loop;
    waitLoop_ = &loop;
    // The timer is tied to loop, so a wait that a wake ends early leaves no pending quit behind
    // for a later loop.
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
    waitLoop_ = nullptr;
    // Clearing here keeps a wake that ended this wait from also ending the next one.
    wakePending_ = false;
}

void QtUiHost::wake()
{
    // The flag is set before queuing, so a wake issued before waitEvents enters its loop still
    // takes effect.
    wakePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (waitLoop_)
                waitLoop_->quit();
        },
        Qt::QueuedConnection);
}

void QtUiHost::setWaitCursor(bool on)
{
    if (headless_)
        return;
    // Qt stacks override cursors, so each call with on true needs one with on false to restore the
    // cursor.
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void QtUiHost::setStatusText(int part, std::string_view text)
{
    if (!statusSink_)
        return;
    // The view is copied because the queued call may run after the caller's text is gone.
    const std::string copy(text);
    QMetaObject::invokeMethod(
        this, [this, part, copy] { statusSink_(part, copy); },
        QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

// Both arguments are ignored, and a headless host stays silent.
void QtUiHost::beep(int, int)
{
    if (!headless_)
        QApplication::beep();
}
