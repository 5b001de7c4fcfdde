// One QApplication on the offscreen platform for every test of a binary.
#pragma once

#include <QApplication>
#include <QtGlobal>

inline QApplication& testApplication()
{
    static int argc = 1;
    static char name[] = "qtui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *application;
}
