// A server on the fake probe with a session running over a socket pair whose
// other end is the test's debugger.
#pragma once

#include "gdbserver/GdbServer.h"
#include "gdbserver/testing/Debugger.h"
#include "probe/testing/FakeProbe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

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
    static std::string hex(std::string_view text) { return Debugger::hex(text); }

    FakeProbe target;
    GdbServer server;
    std::unique_ptr<Debugger> gdb;
    std::thread session;
    size_t logStart;
};
