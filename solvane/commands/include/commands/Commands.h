// The flash programmer without its windows: the start-up sequence that wires
// the layers together, the one dispatcher that the menu, the accelerators and
// the command line share (the command table and its enable rules), the frame
// timer's work and the shutdown. The windows take part through ViewHost.
//
// There is one instance at a time: it installs the hooks through which the
// layers below report to the program.
#pragma once

#include "commands/Menu.h"
#include "commands/ViewHost.h"

#include <span>
#include <string>
#include <string_view>

// Intervals of the frame timer: idle, and while the command queue runs.
inline constexpr int COMMANDS_TIMER_MS = 250;
inline constexpr int COMMANDS_QUEUE_TIMER_MS = 20;

class Commands {
public:
    // headless: nobody is at the display; the program ends once its command
    // line has run.
    Commands(ViewHost& views, bool headless);
    ~Commands();
    Commands(const Commands&) = delete;
    Commands& operator=(const Commands&) = delete;

    // The start-up sequence once the windows exist: the program's reporting,
    // the recent-file lists, the command line engine, the log and project
    // windows, the start-up log lines (ending with the probe library's
    // version line), the device lists and the last project with its data
    // file. False ends the program.
    bool start();
    // Queues the process arguments; true when the queue runs, from then on
    // one command per COMMANDS_QUEUE_TIMER_MS.
    bool startCommandLine(std::span<const char* const> argv);
    // One tick of the frame timer: the next queued command, or the
    // supply-voltage watch. Returns the interval to the next tick.
    int tick();

    // The dispatcher of the menu and the accelerators: runs the command as a
    // person chose it, asking with its dialogs.
    void dispatch(int id);
    EnableState enableState() const;
    bool isEnabled(int id) const { return MENU_IsEnabled(id, enableState()); }
    // Opens a data file dropped on the frame (its start address is asked).
    void openDataFile(const std::string& path);

    // The frame closes: a modified named project is saved, an unnamed one
    // dropped, and the target is released for good.
    void shutdown();

    // The caption base, then " - [<project name>]" with " *" while modified.
    static std::string caption();

private:
    // The command line's executor: the command runs with its arguments if its
    // menu item is enabled (otherwise it is skipped silently), then the queue
    // advances.
    void runQueued(int id);
    void run(int id, const GivenArguments& given);
    void projectChanged();
    void openStartupProject();
    void watchSupplyVoltage();

    ViewHost& views_;
    bool headless_;
    bool inTick_ = false;
    bool commandLineStarted_ = false;
};
