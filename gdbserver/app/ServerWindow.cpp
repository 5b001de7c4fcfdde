// The server's status window: debugger, probe and target rows, speed and
// voltage, byte order, the main options, the log pane and the status bar,
// refreshed every 50 ms from the server's records.
#include "ServerProgram.h"

#include "gdbserver/Banner.h"
#include "gdbserver/GdbLog.h"
#include "gdbserver/StatusTexts.h"
#include "qtui/QtUiHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Window sizes in pixels. The compact height fixes the window while the log pane is hidden; with
// the pane shown it opens at logHeight and may shrink to minimumLogHeight.
constexpr int windowWidth = 545;
constexpr int compactHeight = 166;
constexpr int logHeight = 391;
constexpr int minimumLogHeight = 268;

// A 14x14 square shown green for a good state and red otherwise.
class Indicator : public QLabel {
public:
    explicit Indicator(QWidget* parent) : QLabel(parent) { setFixedSize(14, 14); }
    void setGreen(bool green)
    {
        setStyleSheet(green ? "background: rgb(0, 240, 0); border: 1px solid gray;"
                            : "background: rgb(240, 0, 0); border: 1px solid gray;");
    }
};

// Plain ints loaded from the config's atomic fields, compared on every tick so the widgets are
// only rewritten after a change.
struct ConfigSnapshot {
    int StayOnTop, LogWinEnabled, LogFileEnabled, CacheDataRead, VerifyDownload, InitRegs, InitialSpeed, Endian,
        TargetIF;
    bool operator==(const ConfigSnapshot&) const = default;
};

ConfigSnapshot snapshot(const ServerConfig& c)
{
    return {c.StayOnTop, c.LogWinEnabled, c.LogFileEnabled, c.CacheDataRead, c.VerifyDownload,
            c.InitRegs,  c.InitialSpeed,  c.Endian,         c.TargetIF};
}

class ServerWindow : public QMainWindow {
public:
    // Builds the widgets top to bottom: three status rows with lights, then the speed, voltage and
    // byte-order column, the option checkboxes, the log pane and a three-part status bar. It then
    // forces one refresh of status and config and starts the 50 ms timer.
    explicit ServerWindow(ServerProgram& program) : program_(program), config_(program.server().config())
    {
        setWindowTitle(QString::fromStdString(GDBSERVER_Banner()));
        setObjectName("VentrixGDBServer_FrameClass");
        auto* fileMenu = menuBar()->addMenu("&File");
        fileMenu->addAction("E&xit\tAlt+F4", this, &QWidget::close);
        auto* helpMenu = menuBar()->addMenu("&Help");
        helpMenu->addAction("&About...", this,
                            [this] { QMessageBox::about(this, "About", QString::fromStdString(GDBSERVER_Banner())); });

        auto* central = new QWidget(this);
        auto* layout = new QVBoxLayout(central);
        layout->setContentsMargins(6, 4, 6, 4);
        layout->setSpacing(3);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(2);
        // Puts a label, a read-only text and a light in columns 0 to 2 of row r, and hands the new
        // widgets back through the references.
        const auto row = [&](int r, const char* label, QLineEdit*& field, Indicator*& light) {
            grid->addWidget(new QLabel(label, central), r, 0);
            field = new QLineEdit(central);
            field->setReadOnly(true);
            grid->addWidget(field, r, 1);
            light = new Indicator(central);
            grid->addWidget(light, r, 2);
        };
        row(0, "GDB", debuggerText_, debuggerLight_);
        row(1, "Ventrix", probeText_, probeLight_);
        row(2, "Target", targetText_, targetLight_);
        connect_ = new QPushButton("Connect", central);
        connect_->hide();
        grid->addWidget(connect_, 2, 3);
        // Connect is visible only when GDBVIEW_ConnectOffered allows it; clicking it ends the
        // target's session.
        QObject::connect(connect_, &QPushButton::clicked, this, [this] { program_.server().target().endSession(); });

        initialLabel_ = new QLabel(central);
        grid->addWidget(initialLabel_, 0, 4);
        speedList_ = new QComboBox(central);
        // Each speed choice carries its kHz as item data. Choosing one sets InitialSpeed, not the
        // current speed shown below it.
        for (const SpeedChoice& choice : GDBVIEW_SpeedChoices())
            speedList_->addItem(choice.text, choice.kHz);
        grid->addWidget(speedList_, 0, 5);
        QObject::connect(speedList_, &QComboBox::activated, this,
                         [this](int index) { config_.InitialSpeed = speedList_->itemData(index).toInt(); });
        currentLabel_ = new QLabel(central);
        grid->addWidget(currentLabel_, 1, 4);
        speedText_ = new QLineEdit(central);
        speedText_->setReadOnly(true);
        grid->addWidget(speedText_, 1, 5);
        grid->addWidget(new QLabel("Target voltage", central), 2, 4);
        auto* voltageBox = new QHBoxLayout;
        voltageText_ = new QLineEdit(central);
        voltageText_->setReadOnly(true);
        voltageLight_ = new Indicator(central);
        voltageBox->addWidget(voltageText_);
        voltageBox->addWidget(voltageLight_);
        grid->addLayout(voltageBox, 2, 5);
        grid->addWidget(new QLabel("Byte order", central), 3, 4);
        endianList_ = new QComboBox(central);
        // Item data is the Endian value, 1 for big and 0 for little; refreshConfig maps a nonzero
        // Endian back to index 0.
        endianList_->addItem("Big endian", 1);
        endianList_->addItem("Little endian", 0);
        grid->addWidget(endianList_, 3, 5);
        // The byte order goes to the target instead of only into config_; refreshStatus disables
        // the list while a debugger is connected.
        QObject::connect(endianList_, &QComboBox::activated, this, [this](int index) {
            program_.server().target().setEndian(endianList_->itemData(index).toInt());
        });
        layout->addLayout(grid);

        auto* options = new QGridLayout;
        // Each checkbox stores 1 or 0 into its config atomic and then runs its after action. The
        // config lives in the server, which outlives the window.
        const auto option = [&](int r, int c, const char* text, std::atomic<int>& field, auto&& after) {
            auto* box = new QCheckBox(text, central);
            options->addWidget(box, r, c);
            QObject::connect(box, &QCheckBox::toggled, this, [&field, after](bool on) {
                field = on ? 1 : 0;
                after(on);
            });
            return box;
        };
        // These options only update the config, with no immediate effect on the window.
        const auto nothing = [](bool) {};
        stayOnTop_ = option(0, 0, "Stay on &top", config_.StayOnTop, [this](bool on) { applyStayOnTop(on); });
        showLog_ = option(0, 1, "Show log &window", config_.LogWinEnabled, [this](bool on) { applyLogPane(on); });
        logFile_ =
            option(0, 2, "&Generate logfile", config_.LogFileEnabled, [this](bool on) { program_.setLogFile(on); });
        cacheReads_ = option(1, 0, "&Cache reads", config_.CacheDataRead, nothing);
        verify_ = option(1, 1, "&Verify download", config_.VerifyDownload, nothing);
        initRegs_ = option(1, 2, "&Init regs on start", config_.InitRegs, nothing);
        layout->addLayout(options);

        logPane_ = new QWidget(central);
        auto* logLayout = new QVBoxLayout(logPane_);
        logLayout->setContentsMargins(0, 0, 0, 0);
        auto* logHeader = new QHBoxLayout;
        logHeader->addWidget(new QLabel("Log output:", logPane_));
        logHeader->addStretch();
        auto* clear = new QPushButton("&Clear log", logPane_);
        logHeader->addWidget(clear);
        QObject::connect(clear, &QPushButton::clicked, this, [] { GDBLOG_Clear(); });
        logLayout->addLayout(logHeader);
        logText_ = new QPlainTextEdit(logPane_);
        logText_->setReadOnly(true);
        logText_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        logLayout->addWidget(logText_);
        layout->addWidget(logPane_, 1);
        setCentralWidget(central);

        // Status part 0 stretches; parts 1 and 2 get fixed widths below.
        for (int i = 0; i < 3; ++i) {
            statusParts_[i] = new QLabel(i == 0 ? "Ready" : "", this);
            statusBar()->addWidget(statusParts_[i], i == 0 ? 1 : 0);
        }
        statusParts_[1]->setFixedWidth(170);
        statusParts_[2]->setFixedWidth(150);

        // The forced refresh fills every widget once, whatever the starting snapshots hold.
        refreshStatus(true);
        refreshConfig(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start(50);
    }

    // Places the window 5 pixels in from the top-right of the primary screen's available area;
    // frameGeometry includes the frame, which is why this runs after show.
    void placeTopRight()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        move(area.right() - frameGeometry().width() - 5 + 1, area.top() + 5);
    }

protected:
    // The timer stops first so no tick reads the server while it shuts down.
    void closeEvent(QCloseEvent* event) override
    {
        timer_.stop();
        program_.stop();
        QMainWindow::closeEvent(event);
    }

private:
    // Runs every 50 ms on the GUI thread. The log text is copied only when its change counter
    // moved and the pane is visible, and carriage returns are dropped before display.
    void tick()
    {
        refreshStatus(false);
        refreshConfig(false);
        const uint32_t changes = GDBLOG_Changes();
        if (changes != logChanges_ && logPane_->isVisible()) {
            logChanges_ = changes;
            std::string text = GDBLOG_Text();
            std::erase(text, '\r');
            logText_->setPlainText(QString::fromStdString(text));
            logText_->moveCursor(QTextCursor::End);
        }
    }

    void refreshStatus(bool force)
    {
        // An unchanged status snapshot skips all widget updates unless forced.
        const ServerStatusValues s = program_.server().status().snapshot();
        if (!force && s == status_)
            return;
        status_ = s;
        debuggerText_->setText(QString::fromStdString(GDBVIEW_DebuggerText(s)));
        debuggerLight_->setGreen(s.DebuggerState == DEBUGGER_CONNECTED);
        probeText_->setText(QString::fromStdString(GDBVIEW_ProbeText(s)));
        probeLight_->setGreen(s.ProbeState != 0);
        targetText_->setText(QString::fromStdString(GDBVIEW_TargetText(s)));
        targetLight_->setGreen(s.TargetState >= 2);
        connect_->setVisible(GDBVIEW_ConnectOffered(s));
        speedText_->setText(QString::fromStdString(GDBVIEW_SpeedText(s.Speed)));
        voltageText_->setText(QString::fromStdString(GDBVIEW_VoltageText(s)));
        voltageLight_->setGreen(s.ProbeState != 0 && s.VTref >= 1600);
        // The byte order cannot be changed while a debugger is connected.
        endianList_->setEnabled(s.DebuggerState != DEBUGGER_CONNECTED);
        statusParts_[0]->setText(QString::fromStdString(GDBVIEW_DownloadedText(s)));
        statusParts_[1]->setText(QString::fromStdString(GDBVIEW_ChainText(s)));
        statusParts_[2]->setText(QString::fromStdString(GDBVIEW_PositionText(s)));
    }

    void refreshConfig(bool force)
    {
        // Comparing snapshots picks up config changes from any source, not only from these
        // checkboxes.
        const ConfigSnapshot c = snapshot(config_);
        if (!force && c == configShown_)
            return;
        configShown_ = c;
        // Blocking the toggled signals keeps setChecked from writing the config back or rerunning
        // actions such as opening the log file.
        const QSignalBlocker blockers[] = {QSignalBlocker(stayOnTop_), QSignalBlocker(showLog_),
                                           QSignalBlocker(logFile_),   QSignalBlocker(cacheReads_),
                                           QSignalBlocker(verify_),    QSignalBlocker(initRegs_)};
        stayOnTop_->setChecked(c.StayOnTop);
        showLog_->setChecked(c.LogWinEnabled);
        logFile_->setChecked(c.LogFileEnabled);
        cacheReads_->setChecked(c.CacheDataRead);
        verify_->setChecked(c.VerifyDownload);
        initRegs_->setChecked(c.InitRegs);
        // A TargetIF of 1 labels the speeds SWD; any other value labels them JTAG.
        const char* kind = c.TargetIF == 1 ? "SWD" : "JTAG";
        initialLabel_->setText(QString("Initial %1 speed").arg(kind));
        currentLabel_->setText(QString("Current %1 speed").arg(kind));
        speedList_->setCurrentIndex(GDBVIEW_SpeedIndex(c.InitialSpeed));
        endianList_->setCurrentIndex(c.Endian ? 0 : 1);
        // The pane follows every config change. The stay-on-top flag is applied here only on the
        // forced refresh, and afterwards only through its checkbox.
        applyLogPane(c.LogWinEnabled != 0);
        if (force)
            applyStayOnTop(c.StayOnTop != 0);
    }

    void applyStayOnTop(bool on)
    {
        // Qt hides a visible window when its flags change, so it is shown again.
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        if (isVisible())
            show();
    }

    void applyLogPane(bool on)
    {
        logPane_->setVisible(on);
        if (on) {
            // The window becomes resizable above the minimum. Resetting logChanges_ makes the next
            // tick reload the text the hidden pane skipped.
            setMinimumSize(windowWidth, minimumLogHeight);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            resize(windowWidth, logHeight);
            logChanges_ = 0;
        } else {
            // A hidden pane fixes the window at its compact size and drops the size grip.
            setFixedSize(windowWidth, compactHeight);
        }
        statusBar()->setSizeGripEnabled(on);
    }

    ServerProgram& program_;
    ServerConfig& config_;
    // The last status shown, compared against each new snapshot in refreshStatus.
    ServerStatusValues status_;
    // Zero-initialised; the constructor's forced refresh fills it before any comparison counts.
    ConfigSnapshot configShown_{};
    uint32_t logChanges_ = 0;
    QTimer timer_;
    QLineEdit* debuggerText_;
    QLineEdit* probeText_;
    QLineEdit* targetText_;
    Indicator* debuggerLight_;
    Indicator* probeLight_;
    Indicator* targetLight_;
    QPushButton* connect_;
    QLabel* initialLabel_;
    QLabel* currentLabel_;
    QComboBox* speedList_;
    QLineEdit* speedText_;
    QLineEdit* voltageText_;
    Indicator* voltageLight_;
    QComboBox* endianList_;
    QCheckBox* stayOnTop_;
    QCheckBox* showLog_;
    QCheckBox* logFile_;
    QCheckBox* cacheReads_;
    QCheckBox* verify_;
    QCheckBox* initRegs_;
    QWidget* logPane_;
    QPlainTextEdit* logText_;
    QLabel* statusParts_[3];
};

}  // namespace

// Installs a Qt UI host for the window's lifetime. The window sits in an inner scope so it is
// destroyed before the host is unset and destroyed.
int GDBSERVER_RunWindow(ServerProgram& program, int argc, char** argv)
{
    QApplication application(argc, argv);
    QtUiHost host(false);
    UIHOST_Set(&host);
    int result;
    {
        ServerWindow window(program);
        window.show();
        window.placeTopRight();
        program.start();
        // The listener failing ends the program with exit code 1.
        QTimer failed;
        // Polls every 100 ms and makes exec return 1 once the listener has failed.
        QObject::connect(&failed, &QTimer::timeout, &window, [&] {
            if (program.server().listenerFailed())
                QApplication::exit(1);
        });
        failed.start(100);
        result = QApplication::exec();
        // This runs even after a close already stopped the program, since stop acts only once.
        program.stop();
    }
    UIHOST_Set(nullptr);
    return result;
}
