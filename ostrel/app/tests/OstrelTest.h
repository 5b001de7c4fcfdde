// What the viewer's window tests share: the offscreen application, a private
// settings file, answers for modal dialogs and a user's clicks in the view.
#pragma once

#include "MainWindow.h"
#include "OptionsDialog.h"
#include "platform/testing/TempFolder.h"
#include "qtui/HexView.h"
#include "settings/Ini.h"
#include "uihost/ScriptedHost.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

inline QApplication& testApplication()
{
    static int argc = 1;
    static char name[] = "ostrel_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* created = new QApplication(argc, argv);
        QApplication::setApplicationName("Ostrel V4.08l");
        return created;
    }();
    return *app;
}

// Serves events until ready() holds; false after the limit.
inline bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Runs action on the options dialog once it is open (modal), then OK or Cancel.
inline void answerOptions(std::function<void(OptionsDialog&)> action, bool accept)
{
    QTimer::singleShot(0, [action = std::move(action), accept] {
        auto* dialog = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "no options dialog";
        action(*dialog);
        accept ? dialog->accept() : dialog->reject();
    });
}

// A click on item `item` of visible row `row`, on its first nibble, as a user places the caret.
inline void clickItem(HexView& view, int row, int item)
{
    auto* area = qobject_cast<QAbstractScrollArea*>(view.dataArea());
    const QFontMetrics metrics(area->font());
    const int cw = metrics.horizontalAdvance(QLatin1Char('0'));
    const int lineHeight = metrics.height() + metrics.leading() + 2;
    constexpr int kInset = 2, kCellPadding = 5;
    const int x = kInset + 8 * cw + 10 + item * (2 * view.itemWidth() * cw + 10) + kCellPadding + cw / 2;
    const int y = kInset + (row + 1) * lineHeight + lineHeight / 2;
    QTest::mouseClick(area->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
}

// Scrolls the view so that the line of address is the first one shown.
inline void showAddress(HexView& view, uint32_t address)
{
    view.addressBox()->setFocus();
    view.addressBox()->setText(QString("0x%1").arg(address, 0, 16));
    QTest::keyClick(view.addressBox(), Qt::Key_Return);
}

class OstrelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        host.allowUnscripted(true);  // error boxes are checked from the record
        INI_UseFile(folder.file("Ostrel.ini").c_str());
    }
    void TearDown() override
    {
        window.reset();
        INI_UseFile(nullptr);
    }
    // The error boxes shown so far, by their text.
    std::vector<std::string> errorBoxes() const
    {
        std::vector<std::string> texts;
        for (const ScriptedHost::Request& box : host.messageBoxes())
            if (box.caption == "Ostrel V4.08l Error")
                texts.push_back(box.text);
        return texts;
    }
    // A window as the program starts it: settings read, the options dialog
    // answered by action (OK when accept) and, when confirmed, connected.
    void start(
        const VentrixArm& arm, std::function<void(OptionsDialog&)> action = [](OptionsDialog&) {}, bool accept = true)
    {
        window = std::make_unique<MainWindow>(arm);
        window->show();
        answerOptions(std::move(action), accept);
        window->startUp();
    }

    TempFolder folder;
    ScriptedHost host;
    std::unique_ptr<MainWindow> window;
};
