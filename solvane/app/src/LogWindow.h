// The log window: shows the log buffer, refreshed every 125 ms when lines
// arrived. The buffer lives as long as the window.
#pragma once

#include <QMdiSubWindow>

class QPlainTextEdit;

class LogWindow final : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit LogWindow(QWidget* parent = nullptr);
    ~LogWindow() override;

    QPlainTextEdit* edit() const { return edit_; }
    // Shows the buffer if it changed since the last refresh.
    void refresh();

private:
    QPlainTextEdit* edit_;
};
