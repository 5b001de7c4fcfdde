// The main window of the flash programmer: menu, accelerators, status bar,
// the MDI area with the log, project and memory views, and the frame timer.
// Every menu item and accelerator ends in the command layer's dispatcher;
// the window shows what the commands ask of it (ViewHost).
#pragma once

#include "commands/Commands.h"
#include "commands/ViewHost.h"

#include <QMainWindow>
#include <QMdiArea>

#include <array>
#include <map>
#include <span>
#include <vector>

class LogWindow;
class MemoryView;
class ProjectWindow;
class QLabel;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QtUiHost;

class MainWindow final : public QMainWindow, public ViewHost {
    Q_OBJECT
public:
    explicit MainWindow(QtUiHost& host);
    ~MainWindow() override;

    // The start-up sequence after the window exists; false ends the program.
    bool initialise();
    // Queues the process arguments; the frame timer runs them 20 ms apart.
    void startCommandLine(std::span<const char* const> argv);
    Commands& commands() { return commands_; }
    QAction* action(int id) const;

    // Views.
    MemoryView* addMemoryView(MemAreaPtr image, const QString& title, const QString& fileName = {});
    std::vector<MemoryView*> memoryViews() const;
    MemoryView* topMemoryView() const;
    LogWindow* logWindow() const { return log_; }
    ProjectWindow* projectWindow() const { return project_; }
    QMdiArea* mdiArea() const { return mdi_; }
    QString statusText(int part) const;

    // One tick of the frame timer.
    void tick();

    // ViewHost
    void openMemoryView(MemAreaPtr image, const std::string& title, const std::string& fileName) override;
    bool anyMemoryView() const override { return !memoryViews().empty(); }
    std::optional<DataDocument> dataWindow() const override;
    void updateDataWindow(const DataDocument& document) override;
    void refreshViews() override;
    void showProjectState() override;
    void showWindow(ProgramWindow window) override;
    void arrangeWindows(WindowArrangement arrangement) override;
    bool openDocument(const std::string& path) override;
    void closeProgram() override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenu();
    void buildStatusBar();
    void buildAccelerators();
    void applyEnableRules(QMenu* menu);
    // A recent-file list's popup shows the list as it is when it opens.
    void rebuildIfRecentMenu(QMenu* menu);
    void rebuildWindowMenu();
    // Puts a window into the MDI area; it carries the program's icon.
    void addChild(QMdiSubWindow* child);
    // Visible, not minimised MDI children in the given order.
    QList<QMdiSubWindow*> arrangeable(QMdiArea::WindowOrder order) const;
    void cascade();
    void arrange(Qt::Orientation orientation);
    void showLogWindow();
    void showProjectWindow();
    void showAbout();
    template <typename Dialog>
    void showSettings();
    void activated(MemoryView* view);
    // The topmost memory view when it shows a memory image.
    MemoryView* dataView() const;

    QtUiHost& host_;
    Commands commands_;
    QMdiArea* mdi_ = nullptr;
    std::array<QLabel*, 4> statusParts_{};
    std::map<int, QAction*> actions_;
    std::array<QMenu*, 2> recentMenus_{};
    QMenu* windowMenu_ = nullptr;
    QTimer* timer_ = nullptr;
    // Until the window manager tells the borders' sizes, the client has the frame's size.
    bool frameSizePending_ = true;
    // Owned by the MDI area; each pointer is cleared when its window is destroyed.
    LogWindow* log_ = nullptr;
    ProjectWindow* project_ = nullptr;
    std::vector<MemoryView*> views_;  // most recently active last
    // Memory views open right of the project window, which is at least this wide.
    static constexpr int kProjectWindowWidth = 228;
    int viewsLeft_ = kProjectWindowWidth;
};
