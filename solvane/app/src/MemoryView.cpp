/*
 * Puts a hex view into an MDI child that owns a memory image through the hex view's access table.
 * isDataWindow and image read that table back. document and update carry the title, file name and
 * image to and from the data file commands. Every close passes through closeEvent and
 * confirmClose, which offers to save a modified data file first.
 */
#include "MemoryView.h"

#include "datafile/MemAreaAccess.h"
#include "frame/Msg.h"

#include <QCloseEvent>

MemoryView::MemoryView(MemAreaPtr image, const QString& title, const QString& fileName, QWidget* parent)
    : QMdiSubWindow(parent)
{
    setObjectName("ViewMem_FrameClass");
    // An accepted close deletes the window together with the hex view it holds.
    setAttribute(Qt::WA_DeleteOnClose);
    hex_ = new HexView(this);
    setWidget(hex_);
    hex_->setTitle(title);
    hex_->setFileName(fileName);
    // The view's release entry deletes the image when the view closes.
    hex_->setAccess(image.release(), &MEMAREA_AccessTable());
    setWindowTitle(caption());
    connect(hex_, &HexView::captionChanged, this, [this] { setWindowTitle(caption()); });
    // A lost connection closes through closeEvent, so unsaved data still gets the save question.
    connect(hex_, &HexView::connectionLost, this, &QWidget::close);
}

bool MemoryView::isDataWindow() const
{
    void* ctx = nullptr;
    const MemAccessTable* table = nullptr;
    hex_->access(ctx, table);
    return MEMAREA_IsAccessTable(table);
}

memarea* MemoryView::image() const
{
    void* ctx = nullptr;
    const MemAccessTable* table = nullptr;
    hex_->access(ctx, table);
    // The cast holds only for the memory-image table, and isDataWindow tells whether that table is
    // in use.
    return static_cast<memarea*>(ctx);
}

DataDocument MemoryView::document() const
{
    DataDocument document;
    document.image = image();
    document.fileName = hex_->fileName().toStdString();
    document.title = hex_->title().toStdString();
    return document;
}

void MemoryView::update(const DataDocument& document)
{
    hex_->setTitle(QString::fromStdString(document.title));
    hex_->setFileName(QString::fromStdString(document.fileName));
    // Reloading shows the image's current contents before the caption is set again.
    hex_->reload();
    setWindowTitle(caption());
}

QString MemoryView::caption() const
{
    if (hex_->fileName().isEmpty())
        return hex_->title();
    return hex_->caption();
}

bool MemoryView::confirmClose()
{
    // Exactly the views whose caption carries the mark of unsaved changes.
    if (!isDataWindow() || hex_->fileName().isEmpty() || !hex_->isModified())
        return true;
    const std::string text =
        "The data file [" + hex_->fileName().toStdString() + "] has unsaved changes.\nDo you want to save them?";
    switch (MSG_Box(this, text, "", {MsgButtons::YesNoCancel, MsgIcon::Question}, MSGRESULT_YES)) {
    case MSGRESULT_NO: return true;
    case MSGRESULT_YES: {
        DataDocument saved = document();
        DATA_CmdSave(saved, std::nullopt);
        // update reloads the view, so isModified below reports the state after the save.
        update(saved);
        return !hex_->isModified();  // a failed save keeps the window
    }
    // Cancel, or any other answer, keeps the window open.
    default: return false;
    }
}

void MemoryView::closeEvent(QCloseEvent* event)
{
    if (!confirmClose()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}
