// A probe-library function table backed by a small in-memory target, and a
// debugger end of a socket pair that speaks the framing.
#pragma once

#include "gdbserver/GdbServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

struct FakeTarget {
    int family = VENTRIXARM_DEV_FAMILY_ARM7;
    int scanLen = 4;
    uint16_t voltage = 3300;
    bool hasError = false;
    std::atomic<bool> halted{true};  // also set by the test while the session polls
    std::array<uint32_t, 40> regs{};
    std::map<uint32_t, uint8_t> memory;       // bytes that exist; others fail to read
    std::vector<std::string> calls;           // "ReadMem 100 4", "GoEx", ...
    std::map<int, uint32_t> breakpoints;      // handle -> address
    std::map<int, uint32_t> watchpoints;
    int nextHandle = 1;
    int resources = 8;                        // breakpoints plus watchpoints left
    bool bigEndian = true;

    void reset();
    void fill(uint32_t address, std::vector<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            memory[address++] = b;
    }
    uint32_t word(uint32_t address) const;   // little-endian assembly
    bool called(std::string_view prefix) const;
};

// The fake behind the table (one per process; reset by FakeProbe).
FakeTarget& fakeTarget();
const VentrixArm& fakeProbeTable();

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
