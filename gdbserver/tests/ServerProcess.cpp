/*
 * Helpers for tests that drive the server program as a separate process. The constructor copies
 * the built program and the probe library into a private temporary program folder and writes a
 * settings file if one is given. It then spawns the program with stdout and stderr both going to
 * one output file. output() rereads that file on each call, and waitFor polls it. stop sends
 * SIGINT, reaps the child and keeps the exit code, so later calls and the destructor return the
 * same value.
 */
#include "ServerProcess.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Binding to port 0 makes the kernel pick an unused loopback port, which getsockname then reports.
// The socket is closed before the number is returned.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string hex(uint32_t value)
{
    char text[16];
    // Upper-case hex without padding, so 0x00208000 gives "0x208000".
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // Each search resumes after the whole match, so matches never overlap. For example, "aa"
    // occurs twice in "aaaa".
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++n;
    return n;
}

std::string runGdb(const std::string& program, int port, const std::vector<std::string>& commands)
{
    // timeout ends gdb after 60 s and kills it 5 s later if it is still running. -batch makes gdb
    // exit after the last command, and -nx skips init files. 2>&1 puts gdb's errors into the
    // returned text.
    std::string line = "timeout -k 5 60 gdb-multiarch -batch -nx -ex 'set confirm off' -ex 'file " + program
                       + "' -ex 'target remote localhost:" + std::to_string(port) + "'";
    for (const auto& c : commands)
        line += " -ex '" + c + "'";
    line += " 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(line.c_str(), "r")) {
        std::array<char, 4096> chunk;
        // The loop reads until fread returns 0, which means end of file or an error.
        for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;)
            output.append(chunk.data(), n);
        ::pclose(pipe);
    }
    return output;
}

ServerProcess::ServerProcess(int port, std::vector<std::string> extra, const std::string& workFolder,
                             const std::string& settings)
    : output_(program_.file("server-output.txt"))
{
    // The program keeps its settings and log file beside itself, and loads
    // the probe library from there.
    namespace fs = std::filesystem;
    const fs::path built(TAVRIN_PROGRAM);
    const std::string program = program_.file(built.filename().string());
    fs::copy_file(built, program);
    fs::copy_file(built.parent_path() / "libVentrixARM.so", program_.file("libVentrixARM.so"));
    if (!settings.empty())
        program_.write("VentrixGDBServer.ini", settings);

    // argv points into the strings held by args. The args vector must therefore stay alive and
    // unchanged until posix_spawn has returned.
    std::vector<std::string> args = {program, "-nogui", "-port", std::to_string(port)};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order of these actions matters. Descriptor 1 is first opened on the output file, and
    // then descriptor 2 is made a copy of it, so both streams land in the same file.
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!workFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
    ::posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
}

int ServerProcess::stop()
{
    // If the process was never started or has already been stopped, the stored code is returned.
    if (pid_ <= 0)
        return status_;
    ::kill(pid_, SIGINT);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // A child ended by a signal rather than a normal exit is reported as -1.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
}

bool ServerProcess::waitFor(const std::string& text, size_t count)
{
    // 400 rounds of 25 ms give the 10 s limit.
    for (int i = 0; i < 400; ++i) {
        if (countOf(output(), text) >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}
