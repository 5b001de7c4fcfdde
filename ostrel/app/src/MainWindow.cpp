/*
 * Builds the viewer's main window and ties it to one TargetConnection. startUp loads the settings
 * and shows the options dialog, and connectTarget and disconnectTarget open and close the
 * connection together with a HexView placed in the client area, which otherwise draws the logo. A
 * timer calls tick, which drops the connection when the core id is invalid and refreshes status
 * panes 1 to 3; pane 0 shows the help text of the hovered menu command. Connect and Disconnect are
 * enabled so that only the one that fits the connection state can be chosen.
 */
#include "MainWindow.h"

#include "Artwork.h"
#include "OptionsDialog.h"
#include "ostrel/AppInfo.h"
#include "ostrel/ErrorBox.h"
#include "probe/ProbeVersion.h"
#include "qtui/HexView.h"
#include "settings/Report.h"
#include "uihost/UiHost.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kWidth = 655;
constexpr int kHeight = 436;
constexpr int kMinimumWidth = 325;
constexpr int kMinimumHeight = 128;
// Panes 1 to 3 (pane 0 takes the rest): their widths, widened where the
// font needs more room for the widest text each pane shows.
constexpr int kPaneWidths[3] = {85, 145, 110};
constexpr const char* kWidestPaneTexts[3] = {"Not connected", "ARM core id: 0xDDDDDDDD", "Speed: 12000 kHz"};
constexpr int kPaneMargin = 12;
constexpr int kTimerMs = 250;
constexpr int kItemWidth = 4;

// Installed as the settings code's error reporter in the constructor and removed again in the
// destructor.
void reportSettingsError(const char* text)
{
    OSTREL_ErrorBox(text);
}

// The client area: the view while connected, else the logo inside a sunken edge.
class ClientArea final : public QWidget {
public:
    explicit ClientArea(QWidget* parent) : QWidget(parent)
    {
        setObjectName("ClientArea");
        auto* layout = new QVBoxLayout(this);  // the view fills the area and follows every resize
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Any direct child is the view, which fills the area, so nothing is painted behind it.
        if (!findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
            return;  // the view covers it
        // The logo is drawn on the first paint that needs it and kept after that.
        if (logo_.isNull())
            logo_ = OSTREL_Logo();
        QPainter painter(this);
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.state |= QStyle::State_Sunken;
        frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
        style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
        // Centres the logo: in an area centred at (300, 200) the 209 x 98 logo goes to (196, 151).
        painter.drawPixmap(rect().center() - QPoint(logo_.width() / 2, logo_.height() / 2), logo_);
    }

private:
    QPixmap logo_;
};

}  // namespace

MainWindow::MainWindow(const VentrixArm& arm) : connection_(arm)
{
    setObjectName("MainWindow");
    setWindowTitle(QString::fromStdString(OSTREL_MainTitle()));
    setWindowIcon(OSTREL_ProgramIcon());
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // A quarter of the free work area to the left and above.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // For example a 1920 x 1040 work area gives x = 1265 / 4 = 316 and y = 604 / 4 = 151; on a
    // work area smaller than the window, max keeps it at the left and top edges.
    setGeometry(work.left() + std::max(work.width() - kWidth, 0) / 4,
                work.top() + std::max(work.height() - kHeight, 0) / 4, kWidth, kHeight);
    setCentralWidget(new ClientArea(this));
    buildMenu();
    buildStatusBar();
    SETTINGS_SetErrorReporter(reportSettingsError);

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &MainWindow::tick);
    timer_->start(kTimerMs);
    // One tick now fills the panes before the first timeout.
    tick();
}

MainWindow::~MainWindow()
{
    // The timer stops first so no tick runs during teardown; the error reporter is removed last.
    timer_->stop();
    disconnectTarget();
    SETTINGS_SetErrorReporter(nullptr);
}

QAction* MainWindow::addCommand(QMenu* menu, Command command, const QString& text, const char* help)
{
    QAction* action = menu->addAction(text);
    action->setData(static_cast<int>(command));
    // updateCommands indexes actions_ with operator[], so Connect and Disconnect must be added
    // before it runs.
    actions_[command] = action;
    helpTexts_[action] = help;
    return action;
}

void MainWindow::buildMenu()
{
    QMenu* file = menuBar()->addMenu("&File");
    connect(addCommand(file, Connect, "&Connect", "Connect to target"), &QAction::triggered, this,
            &MainWindow::connectTarget);
    connect(addCommand(file, Disconnect, "&Disconnect", "Disconnect from target"), &QAction::triggered, this,
            &MainWindow::disconnectTarget);
    file->addSeparator();
    connect(addCommand(file, Exit, "E&xit", "End the application"), &QAction::triggered, this, &QWidget::close);
    QMenu* options = menuBar()->addMenu("&Options");
    connect(addCommand(options, GeneralOptions, "&General options...", ""), &QAction::triggered, this,
            &MainWindow::showOptions);
    QMenu* help = menuBar()->addMenu("&Help");
    connect(addCommand(help, About, "&About...", "Show the about box"), &QAction::triggered, this,
            &MainWindow::showAbout);
    for (QMenu* menu : {file, options, help}) {
        connect(menu, &QMenu::hovered, this, &MainWindow::showHelp);
        // Closing any menu puts "Ready" back in pane 0.
        connect(menu, &QMenu::aboutToHide, this, [this] { panes_[0]->setText("Ready"); });
    }
    updateCommands();
}

void MainWindow::buildStatusBar()
{
    for (size_t i = 0; i < panes_.size(); ++i) {
        panes_[i] = new QLabel(statusBar());
        panes_[i]->setObjectName(QString("StatusPane%1").arg(i));
        // Pane 0 stretches over the leftover width; the other panes are permanent widgets at the
        // right.
        if (i == 0)
            statusBar()->addWidget(panes_[i], 1);
        else {
            // For example, if the widest text measures 160 pixels, pane 2 gets max(145, 172) =
            // 172.
            const int text = panes_[i]->fontMetrics().horizontalAdvance(kWidestPaneTexts[i - 1]) + kPaneMargin;
            panes_[i]->setFixedWidth(std::max(kPaneWidths[i - 1], text));
            statusBar()->addPermanentWidget(panes_[i]);
        }
    }
    panes_[0]->setText("Ready");
}

void MainWindow::showHelp(QAction* action)
{
    const auto help = helpTexts_.find(action);
    // An action without a help entry, such as a separator, clears the pane; General options has an
    // empty help text.
    panes_[0]->setText(help != helpTexts_.end() ? help->second : QString());
}

QString MainWindow::statusText(int pane) const
{
    // at throws for a pane outside 0 to 3.
    return panes_.at(static_cast<size_t>(pane))->text();
}

void MainWindow::updateCommands()
{
    actions_[Connect]->setEnabled(!connection_.connected());
    actions_[Disconnect]->setEnabled(connection_.connected());
}

void MainWindow::startUp()
{
    settings_ = OSTRELSETTINGS_Load(
        [this](const OstrelSettings& interfaceSettings) { return connection_.adaptiveClocking(interfaceSettings); });
    // The target is connected only when the dialog is confirmed.
    if (showOptions())
        connectTarget();
}

void MainWindow::connectTarget()
{
    // The view opens only when the connection succeeds; a call while already connected changes
    // nothing.
    if (!connection_.connected() && connection_.connect(settings_))
        openView();
    updateCommands();
    tick();
}

void MainWindow::disconnectTarget()
{
    // The view goes before the connection it reads memory through.
    closeView();
    connection_.disconnect();
    updateCommands();
    tick();
}

bool MainWindow::showOptions()
{
    OptionsDialog dialog(settings_, connection_.adaptiveClocking(settings_), this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const OstrelSettings edited = dialog.settings();
    // Unchanged settings are neither saved nor reapplied, but this still counts as confirmed, so
    // startUp connects.
    if (edited == settings_)
        return true;
    settings_ = edited;
    OSTRELSETTINGS_Save(settings_);
    // An open connection is closed and opened again so that the new settings apply.
    if (connection_.connected()) {
        disconnectTarget();
        connectTarget();
    }
    return true;
}

void MainWindow::showAbout()
{
    std::string text = OSTREL_ProgramName() + "\nLive memory viewer for targets behind the Ventrix probe.";
    // The library's version line is added only when it can be loaded.
    if (const std::optional<std::string> library = PROBE_LoadVersionLine())
        text += "\n\n" + *library;
    MessageBoxRequest request;
    request.owner = this;
    request.caption = "About " + OSTREL_ProgramName();
    request.text = text;
    request.icon = MsgIcon::Information;
    UIHOST_Get().messageBox(request);
}

void MainWindow::openView()
{
    // A second open keeps the existing view.
    if (view_)
        return;
    view_ = new HexView(centralWidget());
    view_->setAccess(connection_.memoryContext(), &connection_.memoryTable());
    view_->setItemWidth(kItemWidth);
    view_->setInPlaceEditorMode(true);
    view_->setLiveRefresh(true);
    // The view closes itself when the probe reports the target gone; the
    // window then disconnects, once the view's own tick has returned.
    connect(view_, &HexView::connectionLost, this, &MainWindow::disconnectTarget, Qt::QueuedConnection);
    // Added to the client area's layout, so it fills the area and the logo is no longer painted.
    centralWidget()->layout()->addWidget(view_);
    view_->show();
    view_->setFocus();
}

void MainWindow::closeView()
{
    // QPointer becomes null when the view is destroyed, so view_ reads null afterwards; with no
    // view this deletes null and does nothing.
    delete view_.data();
}

void MainWindow::tick()
{
    // disconnectTarget calls tick, and the error box may let the timer fire again; the flag keeps
    // such nested ticks from running.
    if (ticking_)
        return;
    ticking_ = true;
    const ConnectionState& state = connection_.state();
    // The core id is checked only while the view is open.
    if (state.connected && view_ && !OSTREL_IsValidCoreId(state.coreId)) {
        disconnectTarget();
        OSTREL_ErrorBox("Invalid ARM core ID.");
    }
    // The state is read again, since the disconnect above may have changed it.
    const std::array<std::string, 3> texts = OSTREL_StatusTexts(connection_.state(), view_ != nullptr);
    for (size_t i = 0; i < texts.size(); ++i)
        panes_[i + 1]->setText(QString::fromStdString(texts[i]));
    ticking_ = false;
}
