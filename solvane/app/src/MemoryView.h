// A memory view as an MDI child: the hex view over a memory image (a data
// window) or over any other access table, with the caption rule of the view.
#pragma once

#include "commands/DataCommands.h"
#include "datafile/MemArea.h"
#include "qtui/HexView.h"

#include <QMdiSubWindow>

class MemoryView final : public QMdiSubWindow {
    Q_OBJECT
public:
    // Takes the image over: it lives as long as the view. fileName: the file
    // the image was read from, if any.
    MemoryView(MemAreaPtr image, const QString& title, const QString& fileName = {}, QWidget* parent = nullptr);

    HexView& hex() { return *hex_; }
    bool isDataWindow() const;
    memarea* image() const;

    // The view as the data file commands see it, and taking their changes back.
    DataDocument document() const;
    void update(const DataDocument& document);

    // The title alone; the file name with " *" while the image has unsaved
    // changes; or "title - [file *]".
    QString caption() const;

    // A data file with unsaved changes asks whether to save them first
    // (Yes, No, Cancel); true when the view may close.
    bool confirmClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    HexView* hex_;
};
