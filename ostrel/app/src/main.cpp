// Ostrel: shows and edits the memory of a target behind the Ventrix probe,
// live, in a hex view.
#include "Artwork.h"
#include "MainWindow.h"
#include "ostrel/AppInfo.h"
#include "probe/VentrixArmBinding.h"
#include "qtui/QtUiHost.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

bool haveDisplay()
{
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(variable); value && *value)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!haveDisplay()) {
        std::fprintf(stderr, "%s needs a display: DISPLAY is not set.\n", OSTREL_ProgramName().c_str());
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(OSTREL_ProgramName()));
    QApplication::setWindowIcon(OSTREL_ProgramIcon());
    QtUiHost host(false);
    UIHOST_Set(&host);
    int exitCode = 0;
    {
        // Closing the window closes the probe.
        MainWindow window(PROBE_Api());
        window.show();
        QTimer::singleShot(0, &window, &MainWindow::startUp);
        exitCode = QApplication::exec();
    }
    UIHOST_Set(nullptr);
    return exitCode;
}
