// The real program on a real X server with a window manager: what only a
// window manager shows, read back with the X tools rather than through Qt.
#include "PrivateProgramFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// command -v exits 0 only when the shell finds the name, so a missing tool gives false.
bool haveTool(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command and returns what it printed.
std::string capture(const std::string& command)
{
    std::string output;
    // Reads stdout only, and a failing popen gives an empty string. fgets reads at most 511
    // characters at a time, so long lines arrive in pieces that are appended in order.
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 512> chunk{};
        while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe))
            output += chunk.data();
        ::pclose(pipe);
    }
    return output;
}

template <typename Predicate>
bool waitFor(Predicate ready, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // The predicate is checked before the clock, so a condition met right at the deadline still
    // counts. Polling happens every 50 ms.
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A child process with the given environment additions; stopped on destruction.
class Process {
public:
    Process(std::vector<std::string> args, const std::vector<std::string>& environment, const fs::path& output,
            int extraFd = -1, const fs::path& extraFile = {})
    {
        // argv points into args, which the constructor owns by value, so the pointers stay valid
        // until posix_spawnp returns.
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** entry = environ; *entry; ++entry)
            env.emplace_back(*entry);
        // The additions are appended after the inherited environment entries.
        env.insert(env.end(), environment.begin(), environment.end());
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's stdout goes to output, truncated, and dup2 then points its stderr at the
        // same file.
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // extraFd opens one more descriptor in the child, used for Xvfb's -displayfd 3.
        if (extraFd >= 0)
            posix_spawn_file_actions_addopen(&actions, extraFd, extraFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A spawn error leaves pid_ at -1, so started() is false and the destructor does nothing.
        if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process()
    {
        // Sends SIGTERM and then reaps the child, so it does not outlive this object.
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // Copying is deleted so that one child is never signalled and waited for twice.
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The numbers after "=" in an xprop line, or after ":" in an xwininfo line.
std::vector<int> numbersAfter(const std::string& text, const std::string& key, char separator)
{
    // Only the first occurrence of key is used, and only up to the end of its line.
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return {};
    std::string line = text.substr(at + key.size());
    line = line.substr(0, line.find('\n'));
    // With no separator, find gives npos and npos + 1 is 0, so the whole rest of the line is kept.
    line = line.substr(line.find(separator) + 1);
    // Commas become spaces, so a line such as _NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 24, 1 reads as
    // {1, 1, 24, 1}. Reading stops at the first non-number.
    for (char& c : line)
        if (c == ',')
            c = ' ';
    std::istringstream in(line);
    std::vector<int> numbers;
    for (int n = 0; in >> n;)
        numbers.push_back(n);
    return numbers;
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skips rather than fails when any of the X tools is missing.
        for (const char* tool : {"Xvfb", "openbox", "xwininfo", "xprop", "xdotool"})
            if (!haveTool(tool))
                GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
        root = makePrivateProgramFolder("solvane_desktop_test");
        ASSERT_FALSE(root.empty()) << "TAVRIN_PROGRAM_DIR is not set";

        // Xvfb picks a free display and writes its number once it accepts clients.
        server.emplace(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
            std::vector<std::string>{}, root / "xvfb.txt", 3, root / "display.txt");
        ASSERT_TRUE(server->started());
        // Xvfb writes the display number and a newline to fd 3 once it accepts clients, so the
        // newline marks readiness. A number such as 99 becomes :99.
        ASSERT_TRUE(waitFor([&] { return readFile(root / "display.txt").find('\n') != std::string::npos; }));
        display = ":" + readFile(root / "display.txt").substr(0, readFile(root / "display.txt").find('\n'));
        manager.emplace(std::vector<std::string>{"openbox", "--sm-disable"},
                        std::vector<std::string>{"DISPLAY=" + display}, root / "openbox.txt");
        // openbox sets _NET_SUPPORTING_WM_CHECK on the root window once it manages the screen, and
        // xprop then prints a window id.
        ASSERT_TRUE(
            waitFor([&] { return x("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; }));
    }
    void TearDown() override
    {
        // Stops processes in reverse start order, clients before the X server they need, then
        // removes the private folder.
        program.reset();
        manager.reset();
        server.reset();
        fs::remove_all(root);
    }

    // Every X tool runs against this test's own display. stderr is dropped so only the printed
    // result comes back.
    std::string x(const std::string& command) { return capture("DISPLAY=" + display + " " + command + " 2>/dev/null"); }

    // Starts the program without arguments and returns its main window's id.
    std::string startProgram()
    {
        // The config and runtime folders point inside root, so the program sees no user settings.
        program.emplace(std::vector<std::string>{(root / "prog" / "SolvaneARM").string()},
                        std::vector<std::string>{"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                                 "XDG_CONFIG_HOME=" + (root / "config").string(),
                                                 "XDG_RUNTIME_DIR=" + root.string()},
                        root / "program.txt");
        std::string id;
        // Polls for a visible window whose name starts with Tavrin Solvane ARM. After 20 s without
        // one, the id stays empty.
        waitFor([&] {
            id = x("xdotool search --onlyvisible --name '^Tavrin Solvane ARM'");
            return !id.empty();
        });
        // Keeps the first id when several windows match.
        return id.substr(0, id.find('\n'));
    }

    fs::path root;
    std::string display;
    std::optional<Process> server;
    std::optional<Process> manager;
    std::optional<Process> program;
};

TEST_F(DesktopTest, MainWindowFrameWithItsCaptionStartsAtTheTopLeftCorner)
{
    const std::string window = startProgram();
    ASSERT_FALSE(window.empty()) << readFile(root / "program.txt");
    // The frame is 900 x 695 at (0, 0): the client sits inside the borders
    // the window manager reports, below the caption.
    std::vector<int> borders;  // left, right, top, bottom
    std::vector<int> frame;    // x, y, width, height
    // Retries until the frame reaches the expected place, because the window manager may still be
    // mapping or moving the window.
    const bool placed = waitFor([&] {
        borders = numbersAfter(x("xprop -id " + window + " _NET_FRAME_EXTENTS"), "_NET_FRAME_EXTENTS", '=');
        const std::string info = x("xwininfo -id " + window);
        const std::vector<int> left = numbersAfter(info, "Absolute upper-left X", ':');
        const std::vector<int> top = numbersAfter(info, "Absolute upper-left Y", ':');
        const std::vector<int> width = numbersAfter(info, "Width", ':');
        const std::vector<int> height = numbersAfter(info, "Height", ':');
        if (borders.size() != 4 || left.empty() || top.empty() || width.empty() || height.empty())
            return false;
        // The frame is the client rectangle grown by the borders. A client at (1, 24) of 898 x 670
        // with borders 1, 1, 24, 1 gives (0, 0, 900, 695).
        frame = {left[0] - borders[0], top[0] - borders[2], width[0] + borders[0] + borders[1],
                 height[0] + borders[2] + borders[3]};
        return frame == std::vector<int>{0, 0, 900, 695};
    });
    EXPECT_TRUE(placed) << "frame " << ::testing::PrintToString(frame) << ", borders "
                        << ::testing::PrintToString(borders);
    ASSERT_EQ(borders.size(), 4u);
    // borders[2] is the top extent, where the caption is drawn.
    EXPECT_GT(borders[2], 0) << "the window manager draws a caption";
}

}  // namespace
