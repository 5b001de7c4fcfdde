// Client side of the wire protocol: one socket to VentrixSim.
#pragma once

#include "ventrixarm/Wire.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ventrix::client {

struct Reply {
    int32_t result = wire::kFailed;
    std::span<const uint8_t> payload;  // valid until the next call on the connection
};

class Connection {
public:
    // USB attachment: the local simulator's socket in the runtime folder,
    // starting the simulator when none answers.
    static std::unique_ptr<Connection> connectLocal(std::string& error);
    // TCP/IP attachment.
    static std::unique_ptr<Connection> connectTcp(const std::string& host, int port, std::string& error);
    ~Connection();

    // Sends one request and waits for its reply; false when the link broke.
    bool call(wire::Op op, const std::vector<uint8_t>& payload, Reply& reply);

private:
    explicit Connection(int fd) : fd_(fd), reader_(fd) {}
    int fd_;
    wire::FrameReader reader_;
    std::vector<uint8_t> replyBuffer_;  // kept between calls, so bulk replies reuse their memory
};

}  // namespace ventrix::client
