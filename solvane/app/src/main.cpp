// SolvaneARM: the flash programmer's desktop program, also driven entirely
// by its command line.
#include "MainWindow.h"
#include "ProgramIcon.h"
#include "frame/AppInfo.h"
#include "frame/CmdLine.h"
#include "frame/Log.h"
#include "qtui/QtUiHost.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Without a display, or when the command line ends with the exit option,
// nobody is there to answer a box: the program runs on the offscreen platform.
bool runsHeadless(int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string_view(platform) == "offscreen")
        return true;
    if ((!display || !*display) && (!wayland || !*wayland))
        return true;
    const std::string_view last = argc > 1 ? argv[argc - 1] : "";
    return last == "-exit" || last == "/exit";
}

// A headless run has no log window to look at: its log goes to stdout.
void printLog()
{
    std::string text = LOG_GetText();
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    std::fputs(text.c_str(), stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool headless = runsHeadless(argc, argv);
    if (headless)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes its own options out of argv; the command line is kept whole.
    const std::vector<std::string> arguments(argv, argv + argc);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(APP_SHORT_NAME.data(), APP_SHORT_NAME.size()));
    // Dialogs and boxes carry the program's icon too.
    QApplication::setWindowIcon(SOLVANE_ProgramIcon());

    QtUiHost host(headless);
    UIHOST_Set(&host);
    int exitCode = 0;
    {
        MainWindow window(host);
        // Nobody looks at a headless run: its windows exist but are never drawn.
        if (headless) {
            window.setAttribute(Qt::WA_DontShowOnScreen);
            window.setUpdatesEnabled(false);
        }
        window.show();
        if (window.initialise()) {
            std::vector<const char*> pointers;
            for (const std::string& argument : arguments)
                pointers.push_back(argument.c_str());
            window.startCommandLine(pointers);
            QApplication::exec();
            exitCode = CMDLINE_ExitCode();
            if (headless)
                printLog();
        }
    }
    UIHOST_Set(nullptr);
    return exitCode;
}
