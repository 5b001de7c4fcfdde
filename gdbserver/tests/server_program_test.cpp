// The server program around its sessions: listener, probe connection,
// settings and log file, against simulated probes.
#include "ServerProcess.h"

#include <gtest/gtest.h>

#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TEST(GdbServerProgramTest, BusyPortEndsTheProgramWithExitCode1)
{
    // No simulator behind this server: it must neither start one nor reach one of the user's.
    TempFolder noSimulator;
    ::setenv("VENTRIXSIM_RUNTIME_DIR", noSimulator.path().c_str(), 1);
    ::setenv("VENTRIXSIM_NO_AUTOSTART", "1", 1);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::listen(fd, 1);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ServerProcess server(ntohs(address.sin_port), {});
    EXPECT_TRUE(server.waitFor("Exiting..."));
    EXPECT_EQ(server.stop(), 1);
    ::close(fd);
    EXPECT_NE(server.output().find("ERROR: Failed to open listener port"), std::string::npos);
}

}  // namespace
