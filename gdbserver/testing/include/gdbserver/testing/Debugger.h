// The debugger end of a remote-protocol connection: sends framed packets and
// reads the replies, for tests that talk to the server packet by packet.
#pragma once

#include <string>
#include <string_view>

class Debugger {
public:
    explicit Debugger(int fd);  // takes ownership of the socket
    ~Debugger();
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    // Connects to a server listening on this host's port; -1 on failure.
    static int connectTo(int port);
    // Text as the protocol carries monitor commands and their replies.
    static std::string hex(std::string_view text);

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
    // Skips what the server still sends; true when it then closes the
    // connection (false when it stays open for 10 s).
    bool closedByServer();

private:
    int fd_;
};
