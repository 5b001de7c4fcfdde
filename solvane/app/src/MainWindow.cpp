/*
 * Builds and runs the program's main frame: an MDI area with a centred logo, a menu bar, a
 * four-part status bar and shortcuts, filled from tables supplied elsewhere. Menu items, shortcuts
 * and recent-file entries pass their ids to commands_, which also decides what is enabled and sets
 * the pace of the frame's timer through tick. The frame keeps one log window, one project window
 * and any number of memory views. Views are tracked in activation order, so the most recently
 * active one serves as the data window. initialise starts the timer, and closing the frame shuts
 * commands_ down and quits the application.
 */
#include "MainWindow.h"

#include "LogWindow.h"
#include "MemoryView.h"
#include "ProgramIcon.h"
#include "ProjectWindow.h"
#include "frame/AppInfo.h"
#include "frame/CmdLine.h"
#include "frame/Msg.h"
#include "frame/Progress.h"
#include "frame/RecentFiles.h"
#include "frame/Status.h"
#include "project/Project.h"
#include "qtui/QtUiHost.h"
#include "settings/GlobalSettingsDialog.h"
#include "settings/ProjectSettingsSheet.h"
#include "target/Target.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStatusBar>
#include <QStyleOptionTitleBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace {

// Data ids of the Window menu's list entries start here; their labels count from 1, so id 53 reads
// &1.
constexpr int kFirstChildId = 53;
// Status bar parts 1 to 3: their width in pixels, widened where the font in
// use needs more for the widest texts they show (D: the widest hex figure).
struct StatusPartLayout {
    // Minimum width; buildStatusBar widens it to the size hint of the widest sample text.
    int pixels;
    // Up to two sample texts; unused slots are null and skipped.
    std::array<const char*, 2> widest;
};
// Part 0 has no width of its own: it stretches over what remains.
constexpr StatusPartLayout kStatusParts[4] = {{0, {}},
                                              {90, {"Connected", "Not connected"}},
                                              {135, {"Core Id: 0xDDDDDDDD"}},
                                              {115, {"Speed: 12000 kHz", "Adaptive clocking"}}};
// Dropped paths longer than this many bytes are ignored.
constexpr size_t kMaxDroppedName = 512;
// Outer size of the frame, caption and borders included; event() shrinks the client once the
// borders are known.
constexpr QSize kFrameSize(900, 695);

// The length comes from the view, so the text needs no terminating zero.
QString qstring(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The frame's logo, drawn centred on the MDI background.
QPixmap logo()
{
    QPixmap pixmap(209, 98);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1F, 0x4E, 0x79));
    painter.setPen(Qt::NoPen);
    // The panel is inset one pixel on each side of the otherwise transparent pixmap.
    painter.drawRoundedRect(pixmap.rect().adjusted(1, 1, -1, -1), 10, 10);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(17);
    painter.setFont(font);
    // The title is centred in the band 10 to 58 pixels down, the subtitle below in the band 52 to
    // 88.
    painter.drawText(pixmap.rect().adjusted(0, 10, 0, -40), Qt::AlignCenter, "Solvane ARM");
    font.setBold(false);
    font.setPointSize(9);
    painter.setFont(font);
    painter.drawText(pixmap.rect().adjusted(0, 52, 0, -10), Qt::AlignCenter, "Tavrin flash programmer");
    return pixmap;
}

class LogoMdiArea final : public QMdiArea {
public:
    explicit LogoMdiArea(QWidget* parent) : QMdiArea(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The base class paints the background first, and the logo goes on top, centred: in an 800
        // by 600 viewport its top left is (400 - 104, 300 - 49).
        QMdiArea::paintEvent(event);
        // Drawn at the first paint: a run that is never shown needs no fonts.
        if (logo_.isNull())
            logo_ = logo();
        QPainter painter(viewport());
        const QRect area = viewport()->rect();
        painter.drawPixmap(area.center() - QPoint(logo_.width() / 2, logo_.height() / 2), logo_);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QMdiArea::resizeEvent(event);
        // The whole viewport is repainted because the logo's centre moves with the size.
        viewport()->update();
    }

private:
    QPixmap logo_;
};

}  // namespace

// commands_ learns whether the run is headless; the timer created below starts only in initialise.
MainWindow::MainWindow(QtUiHost& host) : host_(host), commands_(*this, host.headless())
{
    setObjectName("MainWindow");
    setWindowTitle(qstring(APP_CAPTION_BASE));
    setWindowIcon(SOLVANE_ProgramIcon());
    // The frame, caption and borders included, sits at (0, 0); the client
    // shrinks by the borders once the window manager has told their sizes.
    move(0, 0);
    resize(kFrameSize);
    mdi_ = new LogoMdiArea(this);
    mdi_->setObjectName("MDIClient");
    mdi_->setFrameShape(QFrame::StyledPanel);
    mdi_->setFrameShadow(QFrame::Sunken);
    setCentralWidget(mdi_);
    // qobject_cast gives null for the log and project windows, and activated ignores those.
    connect(mdi_, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow* window) { activated(qobject_cast<MemoryView*>(window)); });
    buildMenu();
    buildStatusBar();
    buildAccelerators();
    // Undone in the destructor, after the children are gone.
    MSG_SetMainWindow(this);

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &MainWindow::tick);
}

MainWindow::~MainWindow()
{
    // The child windows go first, while their destroyed handlers may still
    // reach this window.
    delete mdi_;
    MSG_SetMainWindow(nullptr);
    // The status sink captures this, so it is emptied before the frame goes.
    host_.setStatusSink({});
}

// ---- building --------------------------------------------------------------

void MainWindow::buildMenu()
{
    // Entries arrive in order, and open is the stack of popups being filled. An entry belongs to
    // the innermost open popup, or to the menu bar when none is open. Separator, WindowList and
    // Item entries need an open popup.
    std::vector<QMenu*> open{};
    QMenuBar* bar = menuBar();
    for (const MenuEntry& entry : MENU_Entries()) {
        QMenu* current = open.empty() ? nullptr : open.back();
        switch (entry.kind) {
        case MenuEntry::Popup: {
            QMenu* menu = current ? current->addMenu(qstring(entry.text)) : bar->addMenu(qstring(entry.text));
            menu->menuAction()->setData(entry.id);
            // A popup with id 0 gets no entry in actions_, and applyEnableRules treats its action
            // as having no id.
            if (entry.id != 0)
                actions_[entry.id] = menu->menuAction();
            connect(menu, &QMenu::aboutToShow, this, [this, menu] {
                rebuildIfRecentMenu(menu);
                applyEnableRules(menu);
            });
            // Only top-level menus clear the status text when they close.
            if (!current)
                connect(menu, &QMenu::aboutToHide, this, [] { STATUS_SetText("", 0); });
            connect(menu->menuAction(), &QAction::hovered, this, [id = entry.id] { STATUS_SetText(MENU_Help(id), 0); });
            // The Window menu is found by its text; the connect after the loop needs it to be set.
            if (entry.text == "&Window")
                windowMenu_ = menu;
            open.push_back(menu);
            break;
        }
        case MenuEntry::EndPopup: open.pop_back(); break;
        case MenuEntry::Separator: current->addSeparator(); break;
        // The popup holding this entry becomes recent list number entry.id, which
        // rebuildIfRecentMenu fills each time it opens.
        case MenuEntry::RecentList: recentMenus_[static_cast<size_t>(entry.id)] = current; break;
        // The separator marks where rebuildWindowMenu puts the list of open windows.
        case MenuEntry::WindowList: current->addSeparator(); break;
        case MenuEntry::Item: {
            QAction* item = current->addAction(qstring(entry.text));
            item->setData(entry.id);
            actions_[entry.id] = item;
            connect(item, &QAction::triggered, this, [this, id = entry.id] { commands_.dispatch(id); });
            connect(item, &QAction::hovered, this, [id = entry.id] { STATUS_SetText(MENU_Help(id), 0); });
            break;
        }
        }
    }
    // Connected after the aboutToShow handler above, so the enable rules run before the window
    // list is rebuilt, and the new list items keep their default enabled state.
    connect(windowMenu_, &QMenu::aboutToShow, this, &MainWindow::rebuildWindowMenu);
}

void MainWindow::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    for (int part = 0; part < 4; ++part) {
        auto* label = new QLabel(this);
        label->setObjectName(QString("StatusPart%1").arg(part));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (part == 0) {
            bar->addWidget(label, 1);
        } else {
            // Each sample text is set so its size hint can be measured, then cleared. If "Not
            // connected" needs more than 90 pixels, part 1 takes that width.
            int width = kStatusParts[part].pixels;
            for (const char* text : kStatusParts[part].widest) {
                if (text) {
                    label->setText(text);
                    width = std::max(width, label->sizeHint().width());
                }
            }
            label->clear();
            label->setFixedWidth(width);
            bar->addPermanentWidget(label);
        }
        statusParts_[static_cast<size_t>(part)] = label;
    }
    statusParts_[0]->setText("Ready");
    // Parts outside 0 to 3 coming from the host are ignored.
    host_.setStatusSink([this](int part, std::string_view text) {
        if (part >= 0 && part < 4)
            statusParts_[static_cast<size_t>(part)]->setText(qstring(text));
    });
}

void MainWindow::buildAccelerators()
{
    const std::pair<QKeySequence, int> table[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_O), ID_FILE_OPEN},
        {QKeySequence(Qt::CTRL | Qt::Key_S), ID_FILE_SAVE},
        {QKeySequence(Qt::Key_F1), ID_HELP_SOLVANE},
        {QKeySequence(Qt::Key_F2), ID_CHECK_BLANK},
        {QKeySequence(Qt::Key_F3), ID_ERASE_SECTORS},
        {QKeySequence(Qt::Key_F5), ID_PROGRAM},
        {QKeySequence(Qt::Key_F6), ID_PROGRAM_VERIFY},
        {QKeySequence(Qt::Key_F7), ID_AUTO},
        {QKeySequence(Qt::Key_F8), ID_VERIFY},
        {QKeySequence(Qt::CTRL | Qt::Key_F8), ID_VERIFY_CRC_AFFECTED},
        {QKeySequence(Qt::SHIFT | Qt::Key_F8), ID_VERIFY_CRC_SELECTED},
        {QKeySequence(Qt::Key_F9), ID_START_APP},
        {QKeySequence(Qt::ALT | Qt::Key_F7), ID_PROJECT_SETTINGS},
        {QKeySequence(Qt::ALT | Qt::Key_Question), ID_ABOUT},
    };
    // The MDI client's system keys: close the active child, activate the next or the previous one.
    const std::pair<QKeySequence, void (*)(QMdiArea&)> childKeys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_F4), [](QMdiArea& mdi) { mdi.closeActiveSubWindow(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_F6), [](QMdiArea& mdi) { mdi.activateNextSubWindow(); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), [](QMdiArea& mdi) { mdi.activatePreviousSubWindow(); }},
    };
    auto addShortcut = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(keys, this);
        // Window-context keys act while the frame is the active window, whichever child has focus.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
    };
    // Like the Window menu, they rest while an operation runs.
    for (const auto& [keys, action] : childKeys)
        addShortcut(keys, [this, action = action] {
            if (!PROGRESS_IsBusy())
                action(*mdi_);
        });
    for (const auto& [keys, id] : table)
        addShortcut(keys, [this, id = id] {
            // A key for a disabled command does nothing, like its greyed menu item.
            if (commands_.isEnabled(id))
                commands_.dispatch(id);
        });
}

void MainWindow::applyEnableRules(QMenu* menu)
{
    // Items with a nonzero integer id follow MENU_IsEnabled for the current state. Other items are
    // disabled while busy and enabled otherwise, except separators and the recent-list
    // placeholder, whose string data fails toInt and so stays disabled.
    const EnableState state = commands_.enableState();
    for (QAction* item : menu->actions()) {
        bool ok = false;
        const int id = item->data().toInt(&ok);
        if (ok && id != 0)
            item->setEnabled(MENU_IsEnabled(id, state));
        else if (state.busy)
            item->setEnabled(false);
        else if (!item->isSeparator() && item->data().toString() != "empty")
            item->setEnabled(true);
    }
}

void MainWindow::rebuildIfRecentMenu(QMenu* menu)
{
    const auto found = std::find(recentMenus_.begin(), recentMenus_.end(), menu);
    if (found == recentMenus_.end())
        return;
    // The menu's index in recentMenus_ is the list number that RECENT_Count and RECENT_MenuItems
    // take.
    const auto list = static_cast<int>(found - recentMenus_.begin());
    // Cleared and rebuilt at each opening, so it shows the list as it is now.
    menu->clear();
    if (RECENT_Count(list) == 0) {
        QAction* empty = menu->addAction("Empty");
        // Marked so that applyEnableRules leaves it disabled.
        empty->setData(QString("empty"));
        empty->setEnabled(false);
        return;
    }
    for (const RecentMenuItem& entry : RECENT_MenuItems(list)) {
        QAction* item = menu->addAction(QString::fromStdString(entry.text));
        item->setData(entry.id);
        connect(item, &QAction::triggered, this, [this, id = entry.id] { commands_.dispatch(id); });
    }
}

void MainWindow::rebuildWindowMenu()
{
    // The list of open windows follows the last separator of the menu.
    QList<QAction*> items = windowMenu_->actions();
    // Everything after the last separator is the previous window list.
    const auto separator = std::find_if(items.rbegin(), items.rend(), [](QAction* a) { return a->isSeparator(); });
    for (auto it = items.rbegin(); it != separator; ++it)
        windowMenu_->removeAction(*it);
    int id = kFirstChildId;
    for (QMdiSubWindow* window : mdi_->subWindowList()) {
        // In the MDI area's creation order, the first window reads &1 with data id 53 and the
        // second &2 with id 54.
        QAction* item =
            windowMenu_->addAction(QString("&%1 %2").arg(id - kFirstChildId + 1).arg(window->windowTitle()));
        item->setData(id++);
        item->setCheckable(true);
        item->setChecked(window == mdi_->activeSubWindow());
        connect(item, &QAction::triggered, this, [this, window] { mdi_->setActiveSubWindow(window); });
    }
}

// ---- start-up and timer ---------------------------------------------------

bool MainWindow::initialise()
{
    // In a headless run, text goes to the command-line log, each piece ended by CR LF.
    host_.setHeadlessSink([](std::string_view text) { CMDLINE_LogText(std::string(text) + "\r\n"); });
    // When the commands fail to start, the timer stays stopped and drops stay refused.
    if (!commands_.start())
        return false;
    timer_->start(COMMANDS_TIMER_MS);
    setAcceptDrops(true);
    return true;
}

void MainWindow::startCommandLine(std::span<const char* const> argv)
{
    // A started command line switches the timer to the queue interval.
    if (commands_.startCommandLine(argv))
        timer_->start(COMMANDS_QUEUE_TIMER_MS);
}

void MainWindow::tick()
{
    // commands_.tick gives the interval for the next tick, and the timer is restarted only when
    // that interval changed.
    const int interval = commands_.tick();
    // A tick that closed the program has stopped the timer for good.
    if (timer_->isActive() && timer_->interval() != interval)
        timer_->start(interval);
}

QAction* MainWindow::action(int id) const
{
    const auto it = actions_.find(id);
    // Null for an id that no menu entry registered.
    return it == actions_.end() ? nullptr : it->second;
}

// ---- views -----------------------------------------------------------------

void MainWindow::addChild(QMdiSubWindow* child)
{
    mdi_->addSubWindow(child);
    child->setWindowIcon(windowIcon());
    // Ctrl+F4 is the frame's key for whichever child is active; the child's
    // own menu only names it.
    for (QAction* item : child->systemMenu()->actions())
        item->setShortcutContext(Qt::WidgetShortcut);
}

MemoryView* MainWindow::addMemoryView(MemAreaPtr image, const QString& title, const QString& fileName)
{
    // Only views still shown are counted, and each one shifts the new view by 20 pixels. With one
    // view open, the new one spans (viewsLeft_ - 20, 20) to (867, 444).
    const int n = static_cast<int>(memoryViews().size());
    auto* view = new MemoryView(std::move(image), title, fileName);
    addChild(view);
    view->setGeometry(QRect(QPoint(viewsLeft_ - 20 * n, 20 * n), QPoint(888 - 20 * n - 1, 425 + 20 * n - 1)));
    views_.push_back(view);
    // Removed from views_ when it is deleted.
    connect(view, &QObject::destroyed, this, [this, view] { std::erase(views_, view); });
    view->show();
    // Activation moves the view to the end of views_, where it already is.
    mdi_->setActiveSubWindow(view);
    refreshViews();
    return view;
}

void MainWindow::activated(MemoryView* view)
{
    if (!view)
        return;
    const auto it = std::find(views_.begin(), views_.end(), view);
    if (it != views_.end())
        std::rotate(it, it + 1, views_.end());
}

std::vector<MemoryView*> MainWindow::memoryViews() const
{
    // A closed view stays until its deferred deletion; it no longer counts.
    std::vector<MemoryView*> views;
    // Walks from the back, so the result starts with the most recently activated view.
    for (auto it = views_.rbegin(); it != views_.rend(); ++it)
        if (!(*it)->isHidden())
            views.push_back(*it);
    return views;
}

MemoryView* MainWindow::topMemoryView() const
{
    const std::vector<MemoryView*> views = memoryViews();
    return views.empty() ? nullptr : views.front();
}

void MainWindow::refreshViews()
{
    // Without an open project, views show little-endian and stay writable. EndianMode 1 selects
    // big-endian, and any nonzero GUIMode makes them read-only.
    const bool big = PROJECT_IsOpen() && PROJECT_GetCPU().EndianMode == 1;
    const bool readOnly = PROJECT_IsOpen() && PROJECT_GetGeneral().GUIMode != 0;
    for (MemoryView* view : memoryViews()) {
        view->hex().setByteOrderMode(big ? HexView::BigEndian : HexView::LittleEndian);
        view->hex().setReadOnly(readOnly);
    }
    if (project_)
        project_->requestRefresh();
}

void MainWindow::openMemoryView(MemAreaPtr image, const std::string& title, const std::string& fileName)
{
    addMemoryView(std::move(image), QString::fromStdString(title), QString::fromStdString(fileName));
}

MemoryView* MainWindow::dataView() const
{
    MemoryView* top = topMemoryView();
    // Only the front view counts: if it is not a data window, no older view is used.
    return top && top->isDataWindow() ? top : nullptr;
}

std::optional<DataDocument> MainWindow::dataWindow() const
{
    const MemoryView* view = dataView();
    // Returns a copy of the document, not the view.
    return view ? std::optional(view->document()) : std::nullopt;
}

void MainWindow::updateDataWindow(const DataDocument& document)
{
    // A command may have closed the view through a nested event loop.
    for (MemoryView* view : memoryViews())
        if (view->image() == document.image)
            view->update(document);
}

void MainWindow::showWindow(ProgramWindow window)
{
    switch (window) {
    case ProgramWindow::Log: showLogWindow(); return;
    case ProgramWindow::Project: showProjectWindow(); return;
    case ProgramWindow::About: showAbout(); return;
    case ProgramWindow::ProjectSettings: showSettings<ProjectSettingsSheet>(); return;
    case ProgramWindow::GlobalSettings: showSettings<GlobalSettingsDialog>(); return;
    }
}

void MainWindow::arrangeWindows(WindowArrangement arrangement)
{
    switch (arrangement) {
    case WindowArrangement::Cascade: cascade(); return;
    // Horizontal tiles are stacked vertically, each spanning the full width; vertical tiles sit
    // side by side.
    case WindowArrangement::TileHorizontal: arrange(Qt::Vertical); return;
    case WindowArrangement::TileVertical: arrange(Qt::Horizontal); return;
    }
}

void MainWindow::showLogWindow()
{
    // Only one log window exists; asking again activates it.
    if (log_) {
        mdi_->setActiveSubWindow(log_);
        return;
    }
    log_ = new LogWindow;
    // LogWindow deletes itself on close, so the pointer is cleared when it is destroyed.
    connect(log_, &QObject::destroyed, this, [this] { log_ = nullptr; });
    addChild(log_);
    // Fills the band under the memory views, the first of which ends at y 424.
    log_->setGeometry(QRect(QPoint(0, 425), QPoint(887, 624)));
    log_->show();
}

void MainWindow::showProjectWindow()
{
    if (project_) {
        project_->requestRefresh();
        mdi_->setActiveSubWindow(project_);
        return;
    }
    // The callback reports whether a target is connected.
    project_ = new ProjectWindow([] {
        ProjectTargetState state;
        state.connected = TARGET_IsConnected();
        return state;
    });
    connect(project_, &QObject::destroyed, this, [this] { project_ = nullptr; });
    addChild(project_);
    // As wide as its texts need in the font in use; memory views open beside it.
    viewsLeft_ = std::max(kProjectWindowWidth, project_->fittingWidth());
    project_->setGeometry(0, 0, viewsLeft_, 425);
    project_->show();
}

QList<QMdiSubWindow*> MainWindow::arrangeable(QMdiArea::WindowOrder order) const
{
    QList<QMdiSubWindow*> windows;
    // Minimized and hidden windows, such as closed views awaiting deletion, keep their place.
    for (QMdiSubWindow* window : mdi_->subWindowList(order))
        if (!window->isMinimized() && window->isVisible())
            windows << window;
    return windows;
}

void MainWindow::cascade()
{
    // Back to front, so that the window in front stays there.
    const QList<QMdiSubWindow*> windows = arrangeable(QMdiArea::StackingOrder);
    if (windows.isEmpty())
        return;
    QStyleOptionTitleBar caption;
    caption.initFrom(windows.front());
    // The title bar height is the step between windows, at least 1 so that the division below is
    // never by zero.
    const int step =
        std::max(windows.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, &caption, windows.front()), 1);
    // One size for all that leaves room for the offsets, but never less than
    // two thirds of the area; a run that would leave the area starts again
    // at the top left.
    const QRect area = mdi_->viewport()->rect();
    const auto count = static_cast<int>(windows.size());
    const QSize size(std::max(area.width() - (count - 1) * step, area.width() * 2 / 3),
                     std::max(area.height() - (count - 1) * step, area.height() * 2 / 3));
    // run is how many offsets fit before a window would leave the area. In an 800 by 600 area with
    // a step of 20 and 20 windows, the size is 533 by 400 and run is min(267, 200) / 20 + 1 = 11,
    // so the 12th window starts again at the top left.
    const int run = std::min(area.width() - size.width(), area.height() - size.height()) / step + 1;
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* window = windows[i];
        window->showNormal();
        const int offset = (i % run) * step;
        // No window is made smaller than its minimum size.
        window->setGeometry(QRect(area.topLeft() + QPoint(offset, offset), size.expandedTo(window->minimumSize())));
        // Raising back to front leaves the window that was in front on top.
        window->raise();
    }
}

void MainWindow::arrange(Qt::Orientation orientation)
{
    const QList<QMdiSubWindow*> windows = arrangeable(QMdiArea::CreationOrder);
    if (windows.isEmpty())
        return;
    const QRect area = mdi_->viewport()->rect();
    const auto count = static_cast<int>(windows.size());
    for (int i = 0; i < count; ++i) {
        windows[i]->showNormal();
        if (orientation == Qt::Vertical) {
            // Integer division leaves the remainder unused: 7 windows in 600 pixels get 85 each,
            // with 5 pixels spare at the bottom.
            const int height = area.height() / count;
            windows[i]->setGeometry(0, i * height, area.width(), height);
        } else {
            const int width = area.width() / count;
            windows[i]->setGeometry(i * width, 0, width, area.height());
        }
    }
}

// ---- caption, status, shutdown ---------------------------------------------

void MainWindow::showProjectState()
{
    // The caption comes from Commands, so it follows the project's state.
    setWindowTitle(QString::fromStdString(Commands::caption()));
    if (project_)
        project_->requestRefresh();
}

QString MainWindow::statusText(int part) const
{
    // Empty for a part outside 0 to 3.
    return part >= 0 && part < 4 ? statusParts_[static_cast<size_t>(part)]->text() : QString();
}

bool MainWindow::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // The window manager places the frame and so moves the client into it.
    if (frameSizePending_ && event->type() == QEvent::Move && windowHandle()) {
        const QMargins borders = windowHandle()->frameMargins();
        // Margins stay zero until the window manager has framed the window. Only then is the
        // client resized, once, to kFrameSize less the borders.
        if (!borders.isNull()) {
            frameSizePending_ = false;
            resize(kFrameSize.shrunkBy(borders));
        }
    }
    return handled;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A person is asked about each data file with unsaved changes and may
    // stay; a command line or a run without display keeps the files as they are.
    if (!host_.headless() && !CMDLINE_IsActive()) {
        for (MemoryView* view : memoryViews()) {
            // Each view is activated before its question, so the person sees which file is meant.
            mdi_->setActiveSubWindow(view);
            if (!view->confirmClose()) {
                event->ignore();
                return;
            }
        }
    }
    // The commands shut down first, then the timer stops so that no tick follows.
    commands_.shutdown();
    timer_->stop();
    event->accept();
    QMainWindow::closeEvent(event);
    // The frame is gone: the program ends, whatever other windows remain.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags that carry URLs are accepted.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    for (const QUrl& url : urls) {
        const std::string path = url.toLocalFile().toStdString();
        // A URL that is not a local file gives an empty path and is skipped, as is any path over
        // 512 bytes.
        if (!path.empty() && path.size() <= kMaxDroppedName)
            commands_.openDataFile(path);
    }
}

bool MainWindow::openDocument(const std::string& path)
{
    // Returns whether the desktop could open the file with its default handler.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void MainWindow::closeProgram()
{
    // Does nothing while the frame is hidden.
    if (isVisible())
        close();
}

template <typename Dialog>
void MainWindow::showSettings()
{
    // Nobody could answer a dialog in a headless run.
    if (host_.headless())
        return;
    // The dialog is modal and lives only until it closes.
    Dialog dialog(this);
    dialog.exec();
}

void MainWindow::showAbout()
{
    QDialog about(this);
    about.setObjectName("AboutBox");
    about.setWindowTitle("About");
    auto* layout = new QVBoxLayout(&about);
    auto* picture = new QLabel(&about);
    // A new logo pixmap, separate from the one the MDI area keeps.
    picture->setPixmap(logo());
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);
    layout->addWidget(new QLabel(qstring(APP_CAPTION_BASE), &about));
    layout->addWidget(new QLabel("Compiled 09:43:03 on Sep 17 2009", &about));
    auto* notice = new QPlainTextEdit(&about);
    notice->setReadOnly(true);
    notice->setPlainText(
        "Flash programmer for ARM microcontrollers and boards reached through a Ventrix debug probe.\n\n"
        "Programs, verifies, reads back and erases internal and external flash, and handles "
        "Intel HEX, Motorola S-record and binary data files.\n\n"
        "Copyright (c) Tavrin. All rights reserved.");
    layout->addWidget(notice);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &about);
    connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &about, &QDialog::reject);
    layout->addWidget(buttons);
    // A headless run builds the box but never shows it.
    if (!host_.headless())
        about.exec();
}
