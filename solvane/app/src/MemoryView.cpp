#include "MemoryView.h"

#include "datafile/MemAreaAccess.h"

MemoryView::MemoryView(MemAreaPtr image, const QString& title, QWidget* parent) : QMdiSubWindow(parent)
{
    setObjectName("ViewMem_FrameClass");
    setAttribute(Qt::WA_DeleteOnClose);
    hex_ = new HexView(this);
    setWidget(hex_);
    hex_->setTitle(title);
    // The view's release entry deletes the image when the view closes.
    hex_->setAccess(image.release(), &MEMAREA_AccessTable());
    setWindowTitle(caption());
    connect(hex_, &HexView::captionChanged, this, [this] { setWindowTitle(caption()); });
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
    hex_->reload();
    setWindowTitle(caption());
}

QString MemoryView::caption() const
{
    if (hex_->fileName().isEmpty())
        return hex_->title();
    return hex_->caption();
}
