// The main window of the flash programmer: menu, accelerators, status bar,
// the MDI area with the log, project and memory views, the frame timer and
// the one command dispatcher that menu, accelerators and command line share.
#pragma once

#include "datafile/DataCommands.h"
#include "Menu.h"
#include "Target.h"

#include <QMainWindow>
#include <QMdiArea>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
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

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QtUiHost& host);
    ~MainWindow() override;

    // The start-up sequence after the window exists; false ends the program.
    bool initialise();
    // Queues the process arguments; the frame timer runs them 20 ms apart.
    void startCommandLine(std::span<const char* const> argv);

    // The dispatcher.
    void dispatch(int id);
    // The command line's executor: runs the command if its item is enabled,
    // then advances the queue.
    void runMenuCommand(uint32_t id);
    EnableState enableState() const;
    bool isEnabled(int id) const { return MENU_IsEnabled(id, enableState()); }
    QAction* action(int id) const;

    // Views.
    MemoryView* openMemoryView(MemAreaPtr image, const QString& title);
    void refreshViews();
    std::vector<MemoryView*> memoryViews() const;
    MemoryView* topMemoryView() const;
    LogWindow* logWindow() const { return log_; }
    ProjectWindow* projectWindow() const { return project_; }
    void showLogWindow();
    void showProjectWindow();
    QMdiArea* mdiArea() const { return mdi_; }

    void updateCaption();
    QString statusText(int part) const;
    TargetLink& targetLink() { return target_; }

    // Shows an opened data file in a new view.
    MemoryView* showDataFile(OpenedDataFile opened);
    // The topmost memory view when it shows a memory image.
    MemoryView* dataWindow() const;

    // One tick of the frame timer (command queue, supply-voltage watch).
    void tick();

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
    void openStartupProject();
    void openProjectCommand(bool saveAs);
    void openManual(const char* fileName);
    void showAbout();
    void notAvailable(int id);
    void activated(MemoryView* view);
    void openDataFile(const std::string& path, std::optional<uint32_t> start);
    // Runs a data file command on the data window's document.
    void onDataWindow(void (*command)(DataDocument&));

    QtUiHost& host_;
    QMdiArea* mdi_ = nullptr;
    std::array<QLabel*, 4> statusParts_{};
    std::map<int, QAction*> actions_;
    std::array<QMenu*, 2> recentMenus_{};
    QMenu* windowMenu_ = nullptr;
    QTimer* timer_ = nullptr;
    bool inTick_ = false;
    // Until the window manager tells the borders' sizes, the client has the frame's size.
    bool frameSizePending_ = true;
    bool commandLineStarted_ = false;
    // Owned by the MDI area; each pointer is cleared when its window is destroyed.
    LogWindow* log_ = nullptr;
    ProjectWindow* project_ = nullptr;
    std::vector<MemoryView*> views_;  // most recently active last
    // Memory views open right of the project window, which is at least this wide.
    static constexpr int kProjectWindowWidth = 228;
    int viewsLeft_ = kProjectWindowWidth;
    TargetLink target_;
};
