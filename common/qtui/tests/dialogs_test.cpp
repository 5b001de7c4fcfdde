#include "QtTestApp.h"
#include "frame/Log.h"
#include "frame/Progress.h"
#include "qtui/ProgressWindow.h"
#include "qtui/QtUiHost.h"
#include "qtui/ValueDialogView.h"
#include "uihost/ScriptedHost.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>

namespace {

class ValueDialogViewTest : public ::testing::Test {
protected:
    void SetUp() override { testApplication(); }
    ScriptedHost host;
};

TEST_F(ValueDialogViewTest, RefusesCharactersOutsideTheFieldsRadix)
{
    std::vector<ValueField> fields = {{16, 0, 0xFFFFFFFF, "&Addr (hex)", 0x1A},
                                      {10, 1, 10, "&Readings", 3},
                                      {16, -0x7FFFFFFF, 0x7FFFFFFF, "&Offset (hex)", 0}};
    ValueDialogView dialog(nullptr, " Test", fields);
    dialog.show();
    EXPECT_EQ(dialog.edit(0)->text(), "1A");
    EXPECT_TRUE(dialog.edit(0)->hasSelectedText());

    QTest::keyClicks(dialog.edit(0), "0x5");  // the x is refused
    EXPECT_EQ(dialog.edit(0)->text(), "05");
    dialog.edit(1)->clear();
    QTest::keyClicks(dialog.edit(1), "-7");   // no minus for a positive minimum
    EXPECT_EQ(dialog.edit(1)->text(), "7");
    dialog.edit(2)->clear();
    QTest::keyClicks(dialog.edit(2), "-ff");
    EXPECT_EQ(dialog.edit(2)->text(), "-ff");
    EXPECT_EQ(host.beeps().size(), 2u);
}

TEST_F(ValueDialogViewTest, OkChecksTheLimitsBeforeClosing)
{
    std::vector<ValueField> fields = {{16, 0x400, 0x100000, "&Size (hex)", 0x40000}};
    ValueDialogView dialog(nullptr, " Test up/download speed", fields);
    dialog.show();
    host.answerMessageBox(MSGRESULT_OK);
    dialog.edit(0)->setText("200000");
    dialog.accept();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].caption, "Value out of range");
    EXPECT_EQ(host.messageBoxes()[0].text, "\"&Size (hex)\" exceeds maximum value.\nMaximum value is: 100000");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(fields[0].value, 0x40000);

    dialog.edit(0)->setText("8000");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(fields[0].value, 0x8000);
}

class ProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        UIHOST_Set(&host);
    }
    void TearDown() override
    {
        while (PROGRESS_IsBusy())
            PROGRESS_Close();
        UIHOST_Set(nullptr);
    }
    QtUiHost host{false};
};

TEST_F(ProgressWindowTest, ShowsTextsAndPercentage)
{
    PROGRESS_Open(nullptr, "Solvane ARM V4.08l - Program", "Programming flash", 130);
    QApplication::processEvents();
    ProgressWindow* window = host.progressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Solvane ARM V4.08l - Program");
    EXPECT_EQ(window->percentLabel()->text(), "0%");
    ASSERT_NE(window->cancelButton(), nullptr);
    EXPECT_TRUE(window->cancelButton()->isVisible());

    PROGRESS_SetRange(0, 200);
    PROGRESS_SetPos(50);
    PROGRESS_SetDetail("Sector 3");
    QApplication::processEvents();
    EXPECT_EQ(window->percentLabel()->text(), "25%");
    EXPECT_EQ(window->detailLabel()->text(), "Sector 3");
    PROGRESS_SetPos(500);
    QApplication::processEvents();
    EXPECT_EQ(window->percentLabel()->text(), "100%");
    PROGRESS_SetRange(0, 0);
    QApplication::processEvents();
    EXPECT_EQ(window->percentLabel()->text(), "0%");

    // Closing the window from its frame does not end the operation.
    window->close();
    EXPECT_TRUE(window->isVisible());
    PROGRESS_Close();
    QApplication::processEvents();
    EXPECT_EQ(host.progressWindow(), nullptr);
}

TEST_F(ProgressWindowTest, CancelStopsTheWorker)
{
    PROGRESS_Open(nullptr, "Test", "Working", 130);
    QApplication::processEvents();
    ASSERT_NE(host.progressWindow(), nullptr);
    QTimer::singleShot(50, host.progressWindow()->cancelButton(), &QPushButton::click);
    std::atomic<int> steps{0};
    PROGRESS_RunWorker([&] {
        while (PROGRESS_Continue() && steps < 100000) {
            ++steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        PROGRESS_Done();
    });
    EXPECT_TRUE(PROGRESS_Cancelled());
    EXPECT_LT(steps.load(), 100000);
    PROGRESS_Close();
}

TEST_F(ProgressWindowTest, HeadlessHostAnswersWithTheDefault)
{
    QtUiHost headless(true);
    std::vector<std::string> sink;
    headless.setHeadlessSink([&](std::string_view text) { sink.emplace_back(text); });
    MessageBoxRequest request;
    request.caption = "Solvane ARM V4.08l";
    request.text = "This operation will secure the entire chip.\nDo you really want to secure chip?";
    request.buttons = MsgButtons::YesNo;
    request.icon = MsgIcon::Question;
    request.defaultResult = MSGRESULT_YES;
    EXPECT_EQ(headless.messageBox(request), MSGRESULT_YES);
    EXPECT_EQ(sink.size(), 1u);
    FileDialogRequest file;
    EXPECT_FALSE(headless.openFileDialog(file));
    std::vector<ValueField> fields(1);
    EXPECT_NE(headless.valueDialog(nullptr, "x", fields), 0);
}

}  // namespace
