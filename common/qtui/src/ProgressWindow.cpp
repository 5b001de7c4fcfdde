/*
 * A non-modal dialog that mirrors the shared progress state: a message, a detail line, a percent
 * text and a bar. The constructor lays these out in dialog units and then calls refresh, which
 * reads the current snapshot from PROGRESS_GetSnapshot. Window size, the cancel button and text
 * alignments are redone only when the snapshot's flags change. Title, texts and bar range are
 * reapplied on every refresh. Cancelling through the button or reject only calls PROGRESS_Cancel,
 * and a close from the title bar is ignored.
 */
#include "qtui/ProgressWindow.h"

#include "DialogUnits.h"
#include "uihost/Progress.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Top alignment is kept in every case and the center bit wins over the right bit; with both bits
// set the result is AlignHCenter | AlignTop.
Qt::Alignment alignment(int flags, int centerBit, int rightBit)
{
    if (flags & centerBit)
        return Qt::AlignHCenter | Qt::AlignTop;
    if (flags & rightBit)
        return Qt::AlignRight | Qt::AlignTop;
    return Qt::AlignLeft | Qt::AlignTop;
}

}  // namespace

ProgressWindow::ProgressWindow(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("ProgressWindow");
    setModal(false);
    const DialogUnits du(*this);
    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setGeometry(du.rect(11, 8, 300, 30));
    detail_ = new QLabel(this);
    detail_->setGeometry(du.rect(13, 40, 296, 14));
    percent_ = new QLabel("0%", this);
    percent_->setGeometry(du.rect(13, 54, 296, 14));
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    // This 0–100 range lasts only until the refresh below sets the snapshot's minimum and maximum.
    bar_->setRange(0, 100);
    bar_->setGeometry(du.rect(11, 68, 300, 20));
    refresh();
}

void ProgressWindow::refresh()
{
    const ProgressSnapshot shown = PROGRESS_GetSnapshot();
    // Layout depends only on the flags, so this block runs only when they differ from those of the
    // previous refresh.
    if (shown.flags != flags_) {
        flags_ = shown.flags;
        const DialogUnits du(*this);
        const bool withCancel = flags_ & PROGRESS_CANCEL_BUTTON;
        // The extra 33 dialog units of height hold the button row, placed at y 100.
        setFixedSize(du.x(329), du.y(withCancel ? 160 : 127));
        // The button is created the first time it is needed; after that it is only shown or
        // hidden.
        if (withCancel && !cancel_) {
            cancel_ = new QPushButton("Cancel", this);
            cancel_->setGeometry(du.rect(121, 100, 80, 23));
            connect(cancel_, &QPushButton::clicked, this, [] { PROGRESS_Cancel(); });
            cancel_->setFocus();
        }
        if (cancel_)
            cancel_->setVisible(withCancel);
        message_->setAlignment(alignment(flags_, PROGRESS_MESSAGE_CENTER, PROGRESS_MESSAGE_RIGHT));
        detail_->setAlignment(alignment(flags_, PROGRESS_DETAIL_CENTER, PROGRESS_DETAIL_RIGHT));
        percent_->setAlignment(alignment(flags_, PROGRESS_PERCENT_CENTER, PROGRESS_PERCENT_RIGHT));
    }
    setWindowTitle(QString::fromStdString(shown.title));
    message_->setText(QString::fromStdString(shown.message));
    detail_->setText(QString::fromStdString(shown.detail));
    percent_->setText(QString::fromStdString(shown.percentText));
    bar_->setRange(shown.minimum, shown.maximum);
    bar_->setValue(shown.position);
}

// Escape reaches this override, so it asks for cancellation but leaves the window open.
void ProgressWindow::reject()
{
    PROGRESS_Cancel();
}

void ProgressWindow::closeEvent(QCloseEvent* event)
{
    // The owner closes the window when its operation ends.
    event->ignore();
}
