// The memory viewer's main window: menu, status bar with four panes, and the
// hex view of live target memory that fills it while connected. A 250 ms
// timer checks the connection and shows its state.
#pragma once

#include "ostrel/Settings.h"
#include "ostrel/TargetConnection.h"
#include "qtui/HexView.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <map>

class QLabel;
class QTimer;

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    // Menu command identifiers.
    enum Command { Connect = 551, Disconnect = 552, GeneralOptions = 581, About = 650, Exit = 524 };

    explicit MainWindow(const VentrixArm& arm);
    ~MainWindow() override;

    // Reads the settings, shows the options dialog and connects when it is confirmed.
    void startUp();

    void connectTarget();
    void disconnectTarget();
    // True when the dialog was confirmed.
    bool showOptions();
    void showAbout();

    const OstrelSettings& settings() const { return settings_; }
    const TargetConnection& connection() const { return connection_; }
    HexView* view() const { return view_; }
    QAction* action(Command command) const { return actions_.at(command); }
    QString statusText(int pane) const;

    // One tick of the 250 ms timer.
    void tick();

private:
    void buildMenu();
    void buildStatusBar();
    QAction* addCommand(QMenu* menu, Command command, const QString& text, const char* help);
    void showHelp(QAction* action);
    void updateCommands();
    void openView();
    void closeView();

    TargetConnection connection_;
    OstrelSettings settings_;
    QPointer<HexView> view_;
    std::map<Command, QAction*> actions_;
    std::map<QAction*, QString> helpTexts_;
    std::array<QLabel*, 4> panes_{};
    QTimer* timer_ = nullptr;
    bool ticking_ = false;
};
