// The progress window: a modeless dialog that shows the progress state of
// the running operation (PROGRESS_GetSnapshot) and whose Cancel button calls
// PROGRESS_Cancel. It never closes itself; its owner hides it.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class ProgressWindow final : public QDialog {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* owner);

    // Reads the snapshot and updates caption, texts, percentage and bar.
    void refresh();

    QPushButton* cancelButton() const { return cancel_; }
    QLabel* percentLabel() const { return percent_; }
    QLabel* detailLabel() const { return detail_; }

protected:
    void reject() override;  // Escape and Cancel both cancel
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* message_;
    QLabel* detail_;
    QLabel* percent_;
    QProgressBar* bar_;
    QPushButton* cancel_ = nullptr;
    int flags_ = -1;
};
