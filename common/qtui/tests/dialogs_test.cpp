/*
 * Drives the Qt user interface on the offscreen platform, through the same entry points the rest
 * of the program calls. `ValueDialogView` is checked for per-keystroke filtering and for the range
 * check on OK, with a `ScriptedHost` recording beeps and message boxes. A `QtUiHost` installed
 * with `UIHOST_Set` backs the progress window driven through the `PROGRESS_` functions, and a
 * headless `QtUiHost` is checked for its default answers. The real `QFileDialog` is opened through
 * `FILEDLG_Open` and `FILEDLG_Save` over a temporary folder, and a timer inspects it while its
 * modal loop runs. The fixtures install their host in `SetUp` and remove it in `TearDown`, so no
 * later test reaches a destroyed host.
 */
#include "QtTestApp.h"
#include "platform/FileDialog.h"
#include "platform/Path.h"
#include "qtui/ProgressWindow.h"
#include "qtui/QtUiHost.h"
#include "qtui/ValueDialogView.h"
#include "uihost/Progress.h"
#include "uihost/ScriptedHost.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

// gtest finds this overload and prints `QString` values as quoted text in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

class ValueDialogViewTest : public ::testing::Test {
protected:
    void SetUp() override { testApplication(); }
    ScriptedHost host;
};

TEST_F(ValueDialogViewTest, RefusesCharactersOutsideTheFieldsRadix)
{
    // Each field gives radix, minimum, maximum, name and value, in that order; the range message
    // further down shows 0x100000 as the maximum.
    std::vector<ValueField> fields = {{16, 0, 0xFFFFFFFF, "&Addr (hex)", 0x1A},
                                      {10, 1, 10, "&Readings", 3},
                                      {16, -0x7FFFFFFF, 0x7FFFFFFF, "&Offset (hex)", 0}};
    ValueDialogView dialog(nullptr, " Test", fields);
    dialog.show();
    EXPECT_EQ(dialog.edit(0)->text(), "1A");
    EXPECT_TRUE(dialog.edit(0)->hasSelectedText());

    // "1A" is selected, so "0" replaces it, "x" is refused and "5" is appended, giving "05".
    QTest::keyClicks(dialog.edit(0), "0x5");  // the x is refused
    EXPECT_EQ(dialog.edit(0)->text(), "05");
    dialog.edit(1)->clear();
    QTest::keyClicks(dialog.edit(1), "-7");  // no minus for a positive minimum
    EXPECT_EQ(dialog.edit(1)->text(), "7");
    dialog.edit(2)->clear();
    QTest::keyClicks(dialog.edit(2), "-ff");
    // A negative minimum admits the minus sign.
    EXPECT_EQ(dialog.edit(2)->text(), "-ff");
    // One beep for each refused character: the "x" and the minus.
    EXPECT_EQ(host.beeps().size(), 2u);
}

TEST_F(ValueDialogViewTest, OkChecksTheLimitsBeforeClosing)
{
    std::vector<ValueField> fields = {{16, 0x400, 0x100000, "&Size (hex)", 0x40000}};
    ValueDialogView dialog(nullptr, " Test up/download speed", fields);
    dialog.show();
    host.answerMessageBox(MSGRESULT_OK);
    // 0x200000 is above the maximum 0x100000, so OK shows the warning and the dialog stays open.
    dialog.edit(0)->setText("200000");
    dialog.accept();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].caption, "Value out of range");
    EXPECT_EQ(host.messageBoxes()[0].text, "\"&Size (hex)\" exceeds maximum value.\nMaximum value is: 100000");
    EXPECT_TRUE(dialog.isVisible());
    // A refused OK leaves the caller's value as it was.
    EXPECT_EQ(fields[0].value, 0x40000);

    dialog.edit(0)->setText("8000");
    // 0x8000 lies within 0x400..0x100000, so the dialog closes and the value is written back.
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
        // Progress is closed until it is no longer busy, so a test that fails midway leaves
        // nothing open for the next one.
        while (PROGRESS_IsBusy())
            PROGRESS_Close();
        UIHOST_Set(nullptr);
    }
    QtUiHost host{false};
};

TEST_F(ProgressWindowTest, ShowsTextsAndPercentage)
{
    PROGRESS_Open(nullptr, "Solvane ARM V4.08l - Program", "Programming flash", 130);
    // Pending events must run before the window exists and shows its texts.
    QApplication::processEvents();
    ProgressWindow* window = host.progressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Solvane ARM V4.08l - Program");
    EXPECT_EQ(window->percentLabel()->text(), "0%");
    ASSERT_NE(window->cancelButton(), nullptr);
    EXPECT_TRUE(window->cancelButton()->isVisible());

    // A position of 50 in the range 0..200 gives 25%.
    PROGRESS_SetRange(0, 200);
    PROGRESS_SetPos(50);
    PROGRESS_SetDetail("Sector 3");
    QApplication::processEvents();
    EXPECT_EQ(window->percentLabel()->text(), "25%");
    EXPECT_EQ(window->detailLabel()->text(), "Sector 3");
    // A position past the end is clamped to 100%.
    PROGRESS_SetPos(500);
    QApplication::processEvents();
    EXPECT_EQ(window->percentLabel()->text(), "100%");
    // An empty range shows 0%.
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
    // The click can only land while `PROGRESS_RunWorker` keeps the event loop turning as the
    // worker runs.
    QTimer::singleShot(50, host.progressWindow()->cancelButton(), &QPushButton::click);
    std::atomic<int> steps{0};
    PROGRESS_RunWorker([&] {
        // The step cap bounds the loop if cancel never arrives; `EXPECT_LT` then proves that
        // cancel ended it.
        while (!PROGRESS_Cancelled() && steps < 100000) {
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
    // The headless host returns the request's default result and writes one line to the sink,
    // instead of showing a box.
    EXPECT_EQ(headless.messageBox(request), MSGRESULT_YES);
    EXPECT_EQ(sink.size(), 1u);
    FileDialogRequest file;
    EXPECT_FALSE(headless.openFileDialog(file));
    std::vector<ValueField> fields(1);
    EXPECT_NE(headless.valueDialog(nullptr, "x", fields), 0);
}

// The real file dialog over a folder that holds one file of every data file type.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        UIHOST_Set(&host);
        ASSERT_TRUE(folder.isValid());
        // The folder holds one file per data extension, plus h.txt, which only the all-files type
        // matches.
        for (const char* name : {"a.mot", "b.srec", "c.s19", "d.s", "e.hex", "f.bin", "g.raw", "h.txt"}) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    void TearDown() override
    {
        // The type selection is reset to 1 so that each test starts from the first type.
        FILEDLG_SetType(1);
        UIHOST_Set(nullptr);
    }

    // Runs inspect on the open dialog, which it must close.
    static void whileOpen(const std::function<void(QFileDialog&)>& inspect)
    {
        // A zero-delay timer fires once the modal dialog's own event loop is running inside the
        // `FILEDLG_` call.
        QTimer::singleShot(0, [inspect] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            inspect(*dialog);
            // A dialog that the check left open is rejected, so the blocking `FILEDLG_` call
            // returns.
            if (dialog->isVisible())
                dialog->reject();
        });
    }

    // "fileTypeCombo" is the object name inside Qt's widget-based file dialog, which the offscreen
    // platform uses.
    static QComboBox& typeBox(QFileDialog& dialog) { return *dialog.findChild<QComboBox*>("fileTypeCombo"); }

    // Picks a type as a person does, with the keyboard on the type box.
    static void pickType(QFileDialog& dialog, int index)
    {
        QComboBox& box = typeBox(dialog);
        const bool fromAbove = index > 1;
        box.setCurrentIndex(fromAbove ? index - 2 : index);
        QTest::keyClick(&box, fromAbove ? Qt::Key_Down : Qt::Key_Up);
    }

    // The files the dialog lists, in name order.
    static QStringList listed(QFileDialog& dialog)
    {
        auto* view = dialog.findChild<QAbstractItemView*>("listView");
        QStringList names;
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
            const QModelIndex item = view->model()->index(row, 0, root);
            // Entries the filter does not match may still be listed but disabled, so only enabled
            // entries count.
            if (view->model()->flags(item) & Qt::ItemIsEnabled)
                names << item.data().toString();
        }
        names.sort();
        return names;
    }

    static QStringList waitForListing(QFileDialog& dialog, const QStringList& expected)
    {
        // The folder is read in the background; a listing that never matches is returned as it is.
        static_cast<void>(QTest::qWaitFor([&] { return listed(dialog) == expected; }, 5000));
        return listed(dialog);
    }

    QtUiHost host{false};
    QTemporaryDir folder;
};

TEST_F(FileDialogTest, EveryTypeOfTheOpenDialogListsExactlyItsFiles)
{
    // The last label has no pattern list of its own; the dialog shows it with "(*.setup)"
    // appended.
    const std::vector<FileType> types = {
        {"Data files (*.mot, *.srec, *.s19, *.s, *.hex, *.bin, *.raw)", "*.mot;*.srec;*.s19;*.s;*.hex;*.bin;*.raw"},
        {"Motorola S files (*.mot, *.srec, *.s19, *.s)", "*.mot;*.srec;*.s19;*.s"},
        {"Intel Hex files (*.hex)", "*.hex"},
        {"Binary files (*.bin, *.raw)", "*.bin;*.raw"},
        {"All files (*.*)", "*.*"},
        {"Solvane setup file", "*.setup"},
    };
    // `expected[i]` belongs to `types[i]`. "*.*" also lists h.txt, and no file matches "*.setup".
    const QStringList expected[] = {
        {"a.mot", "b.srec", "c.s19", "d.s", "e.hex", "f.bin", "g.raw"},
        {"a.mot", "b.srec", "c.s19", "d.s"},
        {"e.hex"},
        {"f.bin", "g.raw"},
        {"a.mot", "b.srec", "c.s19", "d.s", "e.hex", "f.bin", "g.raw", "h.txt"},
        {},
    };
    whileOpen([&](QFileDialog& dialog) {
        QStringList labels;
        for (int i = 0; i < typeBox(dialog).count(); ++i)
            labels << typeBox(dialog).itemText(i);
        EXPECT_EQ(labels,
                  QStringList({"Data files (*.mot, *.srec, *.s19, *.s, *.hex, *.bin, *.raw)",
                               "Motorola S files (*.mot, *.srec, *.s19, *.s)", "Intel Hex files (*.hex)",
                               "Binary files (*.bin, *.raw)", "All files (*.*)", "Solvane setup file (*.setup)"}));
        EXPECT_EQ(waitForListing(dialog, expected[0]), expected[0]) << "preselected";
        for (int type = 5; type >= 1; --type) {
            pickType(dialog, type);
            // Type number `type` selects entry `type - 1`, so its expected listing sits at the
            // same index.
            EXPECT_EQ(waitForListing(dialog, expected[type - 1]), expected[type - 1])
                << labels.at(type - 1).toStdString();
        }
        pickType(dialog, 6);
        EXPECT_EQ(waitForListing(dialog, {}), QStringList()) << "setup files";
    });
    char path[PATH_MAX_CHARS] = {};
    // A path ending in "*.*" opens the dialog in the folder.
    std::snprintf(path, sizeof path, "%s/*.*", folder.path().toUtf8().constData());
    FILEDLG_SetType(1);
    // The check rejects the dialog, so `FILEDLG_Open` returns false.
    EXPECT_FALSE(FILEDLG_Open(path, sizeof path, "Open data file", types, nullptr, FILEDLG_MUSTEXIST));
}

TEST_F(FileDialogTest, SaveKeepsTheFilesTypeAndCompletesABareName)
{
    const std::vector<FileType> types = {
        {"Motorola S file (*.mot)", "*.mot"},
        {"Motorola S file (*.srec)", "*.srec"},
        {"Intel Hex file (*.hex)", "*.hex"},
        {"Binary file (*.bin)", "*.bin"},
    };
    whileOpen([&](QFileDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        // The name comes from the given path, and the type matching its extension is preselected.
        EXPECT_EQ(name->text().toStdString(), "e.hex");
        EXPECT_EQ(dialog.selectedNameFilter().toStdString(), "Intel Hex file (*.hex)");
        pickType(dialog, 4);  // another type replaces the extension
        EXPECT_EQ(name->text().toStdString(), "e.bin");
        EXPECT_EQ(waitForListing(dialog, {"f.bin"}), QStringList({"f.bin"}));
        pickType(dialog, 1);
        name->setText("noext");
        // A name without an extension gets the selected type's extension.
        EXPECT_EQ(QFileInfo(dialog.selectedFiles().value(0)).fileName().toStdString(), "noext.mot");
        // Return accepts the dialog, so `FILEDLG_Save` returns true and writes the chosen path
        // back into `path`.
        QTest::keyClick(name, Qt::Key_Return);
    });
    char path[PATH_MAX_CHARS] = {};
    std::snprintf(path, sizeof path, "%s/e.hex", folder.path().toUtf8().constData());
    FILEDLG_SetType(1);
    ASSERT_TRUE(FILEDLG_Save(path, sizeof path, "Save data file as", types, nullptr));
    EXPECT_EQ(path, folder.filePath("noext.mot").toStdString());
}

}  // namespace
