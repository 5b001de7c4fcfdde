// The debugger end of a socket pair that speaks the framing, and a server
// on the fake probe with a session running over that pair.
#pragma once

#include "FakeProbe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

class Debugger {
public:
    explicit Debugger(int fd);
    ~Debugger();
    void sendRaw(std::string_view bytes);
    // Sends a packet and expects '+' for it.
    void send(std::string_view packet);
    // Next framed packet (keep-alive '-' and acknowledgements skipped); "<closed>" at end.
    std::string receive();
    std::string exchange(std::string_view packet)
    {
        send(packet);
        return receive();
    }
    int readByte();  // -1 at end or after 10 s
    bool closedByServer();

private:
    int fd_;
};

// A server with a connected fake target and a running session.
class ServerTest : public testing::Test {
protected:
    ServerTest();
    ~ServerTest() override;

    void connectTarget();
    void startSession();
    void endSession();
    std::string log() const;
    std::string reply(std::string_view command);  // monitor command reply
    static std::string hex(std::string_view text);

    FakeTarget& target;
    GdbServer server;
    std::unique_ptr<Debugger> gdb;
    std::thread session;
    size_t logStart;
};
