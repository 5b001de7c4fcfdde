/*
 * Shows the log buffer in a read-only, unwrapped text view inside an MDI child. The constructor
 * opens the buffer and the destructor closes it, and a 125 ms timer owned by the window calls
 * refresh.
 */
#include "LogWindow.h"

#include "frame/Log.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

LogWindow::LogWindow(QWidget* parent) : QMdiSubWindow(parent)
{
    setObjectName("ViewLog_FrameClass");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("LOG");
    setMinimumSize(160, 72);
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName("LogEdit");
    edit_->setReadOnly(true);
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit_->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    setWidget(edit_);
    LOG_OpenBuffer();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &LogWindow::refresh);
    timer->start(125);
}

LogWindow::~LogWindow()
{
    LOG_CloseBuffer();
}

void LogWindow::refresh()
{
    std::string text;
    // Nothing is redrawn unless LOG_TakeText hands over text.
    if (!LOG_TakeText(text))
        return;
    QString shown = QString::fromStdString(text);
    // Carriage returns and one trailing newline are removed so there is no empty last line; the
    // cursor then moves to the end to keep the newest line in view.
    shown.remove('\r');
    if (shown.endsWith('\n'))
        shown.chop(1);
    edit_->setPlainText(shown);
    edit_->moveCursor(QTextCursor::End);
    edit_->ensureCursorVisible();
}
