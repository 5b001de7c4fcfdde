// The main window in the test process: start-up, dispatcher, queue, timer.
#include "MainWindow.h"
#include "MemoryView.h"
#include "ProjectWindow.h"
#include "commands/DataCommands.h"
#include "datafile/MemArea.h"
#include "frame/AppInfo.h"
#include "frame/CmdLine.h"
#include "frame/Log.h"
#include "frame/Progress.h"
#include "frame/Status.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "project/GlobalSettings.h"
#include "project/InitSequence.h"
#include "project/Project.h"
#include "qtui/QtUiHost.h"
#include "settings/Ini.h"
#include "settings/PrjDoc.h"
#include "uihost/ScriptedHost.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Reads the file in binary mode so CR LF pairs reach the comparison unchanged. The exported setup
// file is checked byte for byte against the formatter's output.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates one QApplication for the whole test binary on the first call and returns it on every
// later call. argc and argv are static because QApplication keeps references to them for as long
// as it lives.
QApplication& application()
{
    static int argc = 1;
    static char name[] = "frame_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Must be set before the QApplication constructor runs, because that constructor loads the
        // platform plugin. The offscreen platform lets the windows be built, sized and activated
        // without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Gives each test a fresh program folder under the temporary directory, a private configuration
// home, a registered UI host and a main window that is shown and initialised.
class FrameTest : public ::testing::Test {
protected:
    // headless: nobody at the display, as under the command line or without one.
    explicit FrameTest(bool headless = true) : host(headless) {}

    void SetUp() override
    {
        application();
        // The program directory must hold ETC/Solvane. Without it the test stops here, before
        // anything is created.
        const char* programDir = std::getenv("TAVRIN_PROGRAM_DIR");
        ASSERT_NE(programDir, nullptr);
        // The directory name carries the process id, so concurrent runs of this binary get
        // separate folders. Removing it first clears anything left by an earlier run with the same
        // id.
        root = fs::temp_directory_path() / ("solvane_frame_test_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "prog" / "ETC");
        fs::copy(fs::path(programDir) / "ETC" / "Solvane", root / "prog" / "ETC" / "Solvane",
                 fs::copy_options::recursive);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        // The program folder is root/prog. That makes root/prog/Default.solvane the project path
        // that the first test expects in the title.
        PATH_SetProgramFolder((root / "prog").string().append("/").c_str());
        // The host is registered before the window is built. Any question asked during
        // construction or initialise() therefore goes through it.
        UIHOST_Set(&host);
        window = std::make_unique<MainWindow>(host);
        window->show();
        // An ASSERT in SetUp ends the test before its body runs, so no test ever works with a
        // window that failed to initialise.
        ASSERT_TRUE(window->initialise());
    }
    // Undoes SetUp in reverse order. The window is closed and destroyed while the host is still
    // registered, then the globals are cleared, and only then are the files removed.
    void TearDown() override
    {
        window->close();  // closes the project as the program does at exit
        window.reset();
        UIHOST_Set(nullptr);
        PATH_SetProgramFolder(nullptr);
        fs::remove_all(root);
    }

    // Opens a small Intel HEX file and changes its first byte as a person does, in the hex view.
    MemoryView* openEdited(const fs::path& file)
    {
        // The first Intel HEX record holds the bytes 01 02 03 04 at address 0, and the second is
        // the end record. Typing "5" into the focused data area overwrites the first digit, so
        // byte 0x01 becomes 0x51. That is why a saved file reads "51020304" and an unsaved one
        // still reads "01020304".
        std::ofstream(file) << ":0400000001020304F2\n:00000001FF\n";
        window->commands().openDataFile(file.string());
        MemoryView* view = window->topMemoryView();
        // A failed open leaves no top view. Callers assert on the null instead of typing into
        // nothing.
        if (view) {
            view->hex().dataArea()->setFocus();
            QTest::keyClicks(view->hex().dataArea(), "5");
        }
        return view;
    }
    // Reads the file back through the data layer rather than the view, so the result shows what is
    // on disk. If the file cannot be opened, image is empty and the result is an empty string.
    static std::string firstBytesOf(const fs::path& file)
    {
        OpenedDataFile opened = DATA_Open(file.string(), std::nullopt);
        std::string bytes;
        for (uint32_t address = 0; opened.image && address < 4; ++address)
            bytes += TEXT_Printf("%02X", MEMAREA_ReadByte(*opened.image, address));
        return bytes;
    }

    fs::path root;
    // Built from the fixture's headless flag. It is declared before window, so members are
    // destroyed in the order that keeps the host alive longer than the window.
    QtUiHost host;
    std::unique_ptr<MainWindow> window;
};

// After the first start the title shows the caption, then the default project's path in brackets
// followed by a star. The log must begin with its start line, directly followed by the short name
// and build stamp.
TEST_F(FrameTest, FirstStartCreatesTheDefaultProject)
{
    const std::string path = (root / "prog" / "Default.solvane").string();
    EXPECT_EQ(window->windowTitle().toStdString(), std::string(APP_CAPTION_BASE) + " - [" + path + " *]");
    ASSERT_NE(window->logWindow(), nullptr);
    ASSERT_NE(window->projectWindow(), nullptr);
    const std::string log = LOG_GetText();
    EXPECT_NE(log.find("Application log started\r\n" + std::string(APP_SHORT_NAME) + std::string(APP_BUILD_STAMP)),
              std::string::npos);
}

// One OK answer is queued for each box the test expects.
TEST_F(FrameTest, SettingsEnginesReportThroughTheProgramsBoxes)
{
    ScriptedHost scripted;
    scripted.answerMessageBox(MSGRESULT_OK);
    scripted.answerMessageBox(MSGRESULT_OK);
    const fs::path settings = root / "bad.ini";
    std::ofstream(settings, std::ios::binary) << "[TIMEOUT]\r\nTimeoutErase = x\r\n";
    // Settings are now read from this file until nullptr is passed. The non-numeric "x" raises the
    // error box and the getter returns 7500.
    INI_UseFile(settings.c_str());
    EXPECT_EQ(GetTimeoutErase(), 7500);
    INI_UseFile(nullptr);
    // With no project file left, closing the project gives the second box, a warning, and clears
    // the project path.
    PROJECT_Close();
    EXPECT_EQ(PRJDOC_GetPath(), nullptr);

    const std::vector<ScriptedHost::Request> boxes = scripted.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, std::string(APP_SHORT_NAME) + " Error");
    EXPECT_EQ(boxes[0].text, "Expecting a number");
    // The error box is owned by the main window, not by the settings code.
    EXPECT_EQ(boxes[0].owner, static_cast<WindowHandle>(window.get()));
    EXPECT_EQ(boxes[1].caption, std::string(APP_SHORT_NAME) + " Warning");
    EXPECT_EQ(boxes[1].text, "No project file opened.");
}

// Dispatching the command id takes the same route as the menu. The single request must be a
// save-file dialog owned by the main window, filtered to *.setup.
TEST_F(FrameTest, ExportSetupFileAsksForTheFileAndWritesTheInitSequence)
{
    ScriptedHost scripted;
    const fs::path setup = root / "board.setup";
    scripted.answerSaveFile(setup.string());
    window->commands().dispatch(ID_EXPORT_SETUP);
    const std::vector<ScriptedHost::Request> requests = scripted.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ScriptedHost::Kind::SaveFile);
    EXPECT_EQ(requests[0].caption, "Save setup file as");
    EXPECT_EQ(requests[0].text, "*.setup");
    EXPECT_EQ(requests[0].owner, static_cast<WindowHandle>(window.get()));
    // The written file must equal what the formatter produces for the current connection and CPU.
    EXPECT_EQ(readFile(setup), INITSEQ_FormatSetupFile(PROJECT_GetConnection(), PROJECT_GetCPU()));
    EXPECT_NE(LOG_GetText().find("Export setup file [" + setup.string() + "]\r\n - Export file saved\r\n"),
              std::string::npos)
        << LOG_GetText();

    // Cancel does nothing.
    scripted.answerSaveFile(std::nullopt);
    const std::string before = LOG_GetText();
    window->commands().dispatch(ID_EXPORT_SETUP);
    // After Cancel neither the log nor the message boxes record anything.
    EXPECT_EQ(LOG_GetText(), before);
    EXPECT_TRUE(scripted.messageBoxes().empty());
}

TEST_F(FrameTest, MemoryViewsAndTheEnableState)
{
    // Program and Save As stay disabled while no memory view is open, and become enabled once one
    // exists.
    EXPECT_FALSE(window->commands().isEnabled(ID_PROGRAM));
    EXPECT_FALSE(window->commands().isEnabled(ID_FILE_SAVE_AS));
    MemAreaPtr image = MEMAREA_Create();
    const uint8_t bytes[] = {1, 2, 3};
    MEMAREA_AddData(*image, 0x100, bytes);
    window->addMemoryView(std::move(image), "Test data (generated by Solvane)");
    MemoryView* second = window->addMemoryView(MEMAREA_Create(), "Target memory (Entire flash chip)");
    // Views open beside the project window, each 20 pixels left of and below the one before.
    EXPECT_EQ(second->geometry().topLeft(), QPoint(window->projectWindow()->geometry().right() + 1 - 20, 20));
    EXPECT_EQ(second->geometry().right(), 888 - 20 - 1);
    EXPECT_EQ(window->topMemoryView(), second);
    // A view without a file name shows its title alone, modified or not.
    EXPECT_EQ(second->windowTitle(), "Target memory (Entire flash chip)");
    EXPECT_TRUE(window->commands().isEnabled(ID_PROGRAM));
    EXPECT_TRUE(window->commands().isEnabled(ID_FILE_SAVE_AS));

    // A restricted project makes the views read-only and greys editing.
    ProjectGeneral general = PROJECT_GetGeneral();
    // After the change reaches the project, refreshViews() applies it to the open views and to the
    // command states.
    general.GUIMode = 1;
    PROJECT_SetGeneral(general);
    window->refreshViews();
    EXPECT_TRUE(second->hex().isReadOnly());
    EXPECT_FALSE(window->commands().isEnabled(ID_FILE_SAVE_AS));
    EXPECT_TRUE(window->commands().isEnabled(ID_VERIFY));

    // While the progress window is open every command is greyed.
    PROGRESS_Open(nullptr, "t", "m", 130);
    EXPECT_FALSE(window->commands().isEnabled(ID_PROJECT_NEW));
    EXPECT_FALSE(window->commands().isEnabled(ID_ABOUT));
    PROGRESS_Close();
    EXPECT_TRUE(window->commands().isEnabled(ID_PROJECT_NEW));

    second->close();
    // The view list shrinks only after processEvents() has run the events queued by close().
    QApplication::processEvents();
    EXPECT_EQ(window->memoryViews().size(), 1u);
}

TEST_F(FrameTest, RecentFilesPopupShowsTheListWhenItOpens)
{
    const fs::path file = root / "f.hex";
    std::ofstream(file) << ":0400000001020304F2\n:00000001FF\n";
    // Opening the file records it at the top of the recent-files list.
    window->commands().openDataFile(file.string());  // the project's data file goes on top of the list
    QMenu* recent = window->action(ID_RECENT_FILES)->menu();
    ASSERT_NE(recent, nullptr);
    // The popup fills itself when it is about to show, so the signal is emitted by hand before its
    // actions are read.
    emit recent->aboutToShow();
    const QList<QAction*> items = recent->actions();
    ASSERT_FALSE(items.isEmpty());
    // Entries are numbered with an ampersand mnemonic, so the first one reads "&1 " followed by
    // the full path.
    EXPECT_EQ(items[0]->text().toStdString(), "&1 " + file.string());
    EXPECT_TRUE(items[0]->isEnabled());
}

TEST_F(FrameTest, CascadeOffsetsWindowsByOneCaptionAndKeepsThemUsable)
{
    std::vector<MemoryView*> views;
    for (int i = 0; i < 3; ++i) {
        MemAreaPtr image = MEMAREA_Create();
        const std::vector<uint8_t> bytes(0x1000, 0x5A);
        MEMAREA_AddData(*image, 0x08000000, bytes);
        views.push_back(window->addMemoryView(std::move(image), QString("View %1").arg(i)));
    }
    window->commands().dispatch(ID_CASCADE);
    QApplication::processEvents();

    // StackingOrder lists the windows from back to front. Each window must therefore sit exactly
    // one caption below and right of the window behind it.
    const QList<QMdiSubWindow*> windows = window->mdiArea()->subWindowList(QMdiArea::StackingOrder);
    // Five windows: the three views plus the log and project windows that always open with the
    // frame.
    ASSERT_EQ(windows.size(), 5);
    EXPECT_EQ(window->mdiArea()->activeSubWindow(), views.back()) << "the window in front stays in front";
    const QRect area = window->mdiArea()->viewport()->rect();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const QMdiSubWindow* child = windows[i];
        // Every window must stay wholly inside the MDI viewport after cascading.
        EXPECT_TRUE(area.contains(child->geometry())) << child->windowTitle().toStdString();
        if (i > 0) {
            // The caption: the title bar above the window's contents.
            const int caption = child->widget()->y();
            EXPECT_EQ(child->pos() - windows[i - 1]->pos(), QPoint(caption, caption))
                << child->windowTitle().toStdString();
        }
    }
    // Cascading must still leave each view room for at least 16 bytes per line and 10 rows.
    for (MemoryView* view : views) {
        EXPECT_GE(view->hex().bytesPerLine(), 16) << view->windowTitle().toStdString();
        EXPECT_GE(view->hex().visibleRows(), 10) << view->windowTitle().toStdString();
    }
}

TEST_F(FrameTest, ControlF4ClosesAndControlF6CyclesTheChildWindows)
{
    MemoryView* view = window->addMemoryView(MEMAREA_Create(), "Test data (generated by Solvane)");
    window->activateWindow();
    // Keyboard shortcuts reach the frame only once it is the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QMdiArea& mdi = *window->mdiArea();
    ASSERT_EQ(mdi.activeSubWindow(), view);
    const QList<QMdiSubWindow*> order = mdi.subWindowList(QMdiArea::ActivationHistoryOrder);

    // Ctrl+F6 moves to another child, and Ctrl+Shift+F6 steps back to the view.
    QTest::keyClick(view->widget(), Qt::Key_F6, Qt::ControlModifier);
    EXPECT_NE(mdi.activeSubWindow(), view);
    QTest::keyClick(mdi.activeSubWindow()->widget(), Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(mdi.activeSubWindow(), view);

    // Ctrl+F4 closes only the memory view. The log and project windows stay, so the list holds one
    // fewer window than before.
    QTest::keyClick(view->widget(), Qt::Key_F4, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(window->memoryViews().empty());
    EXPECT_EQ(mdi.subWindowList().size(), order.size() - 1);
    ASSERT_NE(window->logWindow(), nullptr);
    ASSERT_NE(window->projectWindow(), nullptr);
}

TEST_F(FrameTest, ExitWithoutAPersonKeepsDataFilesAsTheyAre)
{
    const fs::path file = root / "f.hex";
    // The view holds an unsaved edit when close() is called.
    ASSERT_NE(openEdited(file), nullptr);
    ScriptedHost boxes;  // any question would be recorded as unexpected
    window->close();
    EXPECT_TRUE(boxes.messageBoxes().empty());
    EXPECT_FALSE(window->isVisible());
    // Without a person at the display, exit discards the edit and the file keeps its original
    // bytes.
    EXPECT_EQ(firstBytesOf(file), "01020304");
}

// A person at the display: the host is not headless, and a scripted host
// answers the boxes.
class InteractiveFrameTest : public FrameTest {
protected:
    // Passing false makes the host non-headless, so closing with changes asks a question.
    InteractiveFrameTest() : FrameTest(false) {}
};

TEST_F(InteractiveFrameTest, ClosingADataFileWithUnsavedChangesAsksFirst)
{
    const fs::path file = root / "f.hex";
    struct Case {
        int answer;
        bool closes;
        const char* bytes;  // in the file afterwards
    };
    // Cancel keeps the view and leaves the file untouched. No closes the view without saving. Yes
    // saves and closes, so the first byte becomes 0x51.
    const Case cases[] = {
        {MSGRESULT_CANCEL, false, "01020304"},
        {MSGRESULT_NO, true, "01020304"},
        {MSGRESULT_YES, true, "51020304"},
    };
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (const Case& c : cases) {
        MemoryView* view = openEdited(file);
        ASSERT_NE(view, nullptr);
        // The " *" suffix marks the view as changed, which is the precondition for the question.
        ASSERT_TRUE(view->windowTitle().endsWith(" *"));
        ScriptedHost boxes;
        boxes.answerMessageBox(c.answer);
        QTest::keyClick(view->widget(), Qt::Key_F4, Qt::ControlModifier);
        QApplication::processEvents();
        ASSERT_EQ(boxes.messageBoxes().size(), 1u) << c.answer;
        const ScriptedHost::Request box = boxes.messageBoxes()[0];
        // The box offers Yes, No and Cancel, defaults to Yes, and names the file in brackets.
        EXPECT_EQ(box.buttons, MsgButtons::YesNoCancel);
        EXPECT_EQ(box.defaultResult, MSGRESULT_YES);
        EXPECT_NE(box.text.find("[" + file.string() + "]"), std::string::npos) << box.text;
        EXPECT_EQ(window->memoryViews().empty(), c.closes) << c.answer;
        EXPECT_EQ(firstBytesOf(file), c.bytes) << c.answer;
        if (!c.closes) {
            // The view kept by Cancel is closed with No, so the file stays unchanged for the next
            // case.
            boxes.answerMessageBox(MSGRESULT_NO);
            view->close();
            QApplication::processEvents();
        }
    }

    // Saved or never changed: no question.
    window->commands().openDataFile(file.string());
    MemoryView* view = window->topMemoryView();
    ScriptedHost boxes;
    view->close();
    QApplication::processEvents();
    EXPECT_TRUE(boxes.messageBoxes().empty());
    EXPECT_TRUE(window->memoryViews().empty());
}

TEST_F(InteractiveFrameTest, ExitAsksAboutUnsavedDataFilesAndMayStay)
{
    const fs::path file = root / "f.hex";
    ASSERT_NE(openEdited(file), nullptr);
    ScriptedHost boxes;
    // Cancel stops the exit: the frame stays visible and the view stays open.
    boxes.answerMessageBox(MSGRESULT_CANCEL);
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->memoryViews().size(), 1u);

    // A second close answered Yes saves the file and exits. That makes two boxes in all, one for
    // each close.
    boxes.answerMessageBox(MSGRESULT_YES);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(boxes.messageBoxes().size(), 2u);
    EXPECT_EQ(firstBytesOf(file), "51020304");
}

TEST_F(FrameTest, FrameAndChildWindowsCarryTheProgramIcon)
{
    // The frame icon holds both a 16 by 16 and a 32 by 32 image.
    const QIcon icon = window->windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));  // the small icon
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));  // the large one
    window->addMemoryView(MEMAREA_Create(), "Test data (generated by Solvane)");
    const QList<QMdiSubWindow*> children = window->mdiArea()->subWindowList();
    // Three children: the log and project windows plus the new view.
    ASSERT_EQ(children.size(), 3);
    for (const QMdiSubWindow* child : children)
        EXPECT_EQ(child->windowIcon().cacheKey(), icon.cacheKey()) << child->windowTitle().toStdString();
}

TEST_F(FrameTest, StatusPartsAndProjectNamesShowTheirTextsWhole)
{
    const std::pair<int, const char*> texts[] = {
        {1, "Not connected"},    {1, "Connected"},         {2, "Core Id: 0x4BA00477"},
        {3, "Speed: 12000 kHz"}, {3, "Adaptive clocking"},
    };
    // Each status part must be at least as wide as its label's size hint for every text, so no
    // text is clipped.
    for (const auto& [part, text] : texts) {
        STATUS_SetText(text, part);
        auto* label = window->findChild<QLabel*>(QString("StatusPart%1").arg(part));
        ASSERT_NE(label, nullptr);
        ASSERT_EQ(label->text().toStdString(), text);
        EXPECT_GE(label->width(), label->sizeHint().width()) << text;
    }

    // The longest connection text: a probe chosen by the highest serial number.
    ProjectGeneral general = PROJECT_GetGeneral();
    general.ConnectMode = 1;
    // Connect mode 1 with the largest 32-bit serial number gives the longest connection text, "USB
    // [SN 4294967295]", in the first row.
    general.USBSerialNo = 4294967295u;
    PROJECT_SetGeneral(general);
    ProjectWindow& project = *window->projectWindow();
    // A refresh is requested and then run directly. processEvents() lets the list settle before it
    // is measured.
    project.requestRefresh();
    project.refresh();
    QApplication::processEvents();
    QTreeWidget& list = *project.list();
    ASSERT_GT(list.topLevelItemCount(), 10);
    ASSERT_EQ(list.topLevelItem(0)->text(1).toStdString(), "USB [SN 4294967295]");
    // Each item as wide as the list's delegate says its text needs.
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        for (int column = 0; column < 2; ++column) {
            const QModelIndex item = list.model()->index(row, column);
            // Each column must be at least as wide as the width the list's delegate gives for
            // every item in it.
            EXPECT_GE(list.header()->sectionSize(column), list.sizeHintForIndex(item).width())
                << item.data().toString().toStdString();
        }
    }
}

}  // namespace
