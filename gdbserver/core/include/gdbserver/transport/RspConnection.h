// GDB remote serial protocol framing over one debugger connection.
//
// The server always works in acknowledgement mode and never escapes or
// compresses what it sends. Received and sent chunks go to the log file.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// Room for one packet: 16384 characters after escape removal, plus the
// terminator the packet buffer was sized for.
inline constexpr size_t RSP_PACKET_BUFFER_SIZE = 16385;

// Read packet results besides the length.
inline constexpr int RSP_READ_FAILED = -1;
inline constexpr int RSP_INTERRUPT = -2;

class RspConnection {
public:
    explicit RspConnection(int fd);  // takes ownership of the socket
    ~RspConnection();
    RspConnection(const RspConnection&) = delete;
    RspConnection& operator=(const RspConnection&) = delete;

    // The next packet, checksum checked, escapes removed in 'X' packets.
    // Returns its length, RSP_READ_FAILED (closed, too long) or RSP_INTERRUPT
    // (0x03 between packets). Its acknowledgement is held back so that it
    // leaves with the next bytes sent, saving the debugger a wake-up for a
    // quick reply; flushAck() sends it alone, and the next read does too.
    int readPacket(std::string& packet);
    void flushAck();
    // Frames and sends text, waits for '+' (resending on '-') up to 5000 ms.
    // 0 or -1.
    int sendPacket(std::string_view text);
    // Sends bytes unframed (acknowledgements, keep-alive characters). 0 or -1.
    // Safe to call from another thread while the session waits.
    int sendRaw(std::string_view bytes);
    // Waits up to timeout for a byte that can be read without blocking;
    // a zero timeout only tests. True when one is there.
    bool waitForData(std::chrono::microseconds timeout);
    // Makes every blocked and later read fail; any thread.
    void shutdown();

private:
    int readByte();

    int fd_;
    bool ackPending_ = false;
    unsigned char buffer_[2048];
    size_t position_ = 0;
    size_t count_ = 0;
};

// Opens the listening socket on port: loopback only, or every local IPv4
// address when allInterfaces is set. Returns the socket or -1 (after the log
// error "Failed to bind address").
int RSP_OpenListener(int port, bool allInterfaces);
// Blocks for the next debugger. Returns the connection socket and its IPv4
// address (first byte most significant), or -1 after an error line.
int RSP_Accept(int listener, uint32_t* address);
