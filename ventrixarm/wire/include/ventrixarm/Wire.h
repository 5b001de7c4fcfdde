// Wire protocol between libVentrixARM.so and VentrixSim (see PROTOCOL.md).
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ventrix::wire {

inline constexpr uint32_t kProtocolVersion = 1;
inline constexpr uint16_t kDefaultTcpPort = 19020;
inline constexpr uint32_t kMaxPayload = 64u << 20;  // larger frames are a protocol error
inline constexpr const char* kSocketName = "VentrixSim.sock";

enum class Op : uint16_t {
    Hello = 1,
    ProbeInfo,
    ExecCommand,
    SetInterface,
    SetSpeed,
    GetSpeed,
    HwStatus,
    Indicators,
    FileWrite,
    FileRead,
    FileDelete,
    FileSize,
    CoreInfo = 20,
    IdData,
    ConfigJtag,
    ConfigDevices,
    JtagShift,
    ReadMem = 40,
    WriteMem,
    Halt = 60,
    IsHalted,
    Go,
    Step,
    Reset,
    SetResetLine,
    ReadReg = 80,
    WriteReg,
    ReadIce,
    WriteIce,
    ReadDebugReg,
    WriteDebugReg,
    ReadControlReg,
    WriteControlReg,
    ReadCp15,
    WriteCp15,
    RegisterName,
    SetBp = 100,
    SetBpEx,
    ClrBpEx,
    FindBp,
    EnableSoftBps,
    SetWp,
    ClrWp,
    NumWps,
    MeasureCpuSpeed = 120,
};

// Result codes of a reply header; >= 0 is success (the value is op specific).
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFailed = -1;
inline constexpr int32_t kBadRequest = -2;
inline constexpr int32_t kProbeGone = -3;

struct RequestHeader {
    uint32_t length;  // payload bytes after the header
    uint16_t op;
    uint16_t reserved;
};
struct ReplyHeader {
    uint32_t length;
    int32_t result;
};
static_assert(sizeof(RequestHeader) == 8 && sizeof(ReplyHeader) == 8);

// Appends little-endian fields to a byte buffer.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    Writer& u8(uint8_t v)
    {
        out_.push_back(v);
        return *this;
    }
    Writer& u16(uint16_t v) { return raw(&v, 2); }
    Writer& u32(uint32_t v) { return raw(&v, 4); }
    Writer& i32(int32_t v) { return raw(&v, 4); }
    Writer& bytes(std::span<const uint8_t> b)
    {
        u32(static_cast<uint32_t>(b.size()));
        return raw(b.data(), b.size());
    }
    Writer& str(std::string_view s)
    {
        u32(static_cast<uint32_t>(s.size()));
        return raw(s.data(), s.size());
    }
    // Appends a `bytes` field of n zero bytes and returns them for the caller
    // to fill (valid until the next write).
    std::span<uint8_t> bytesToFill(uint32_t n)
    {
        u32(n);
        size_t at = out_.size();
        out_.resize(at + n);
        return {out_.data() + at, n};
    }
    Writer& raw(const void* p, size_t n)
    {
        if (n == 0)
            return *this;
        size_t at = out_.size();
        out_.resize(at + n);
        std::memcpy(out_.data() + at, p, n);
        return *this;
    }

private:
    std::vector<uint8_t>& out_;
};

// Reads little-endian fields; a read past the end marks the reader bad and yields zeros.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> in) : in_(in) {}
    uint8_t u8()
    {
        uint8_t v = 0;
        raw(&v, 1);
        return v;
    }
    uint16_t u16()
    {
        uint16_t v = 0;
        raw(&v, 2);
        return v;
    }
    uint32_t u32()
    {
        uint32_t v = 0;
        raw(&v, 4);
        return v;
    }
    int32_t i32()
    {
        int32_t v = 0;
        raw(&v, 4);
        return v;
    }
    std::span<const uint8_t> bytes()
    {
        uint32_t n = u32();
        if (!ok_ || n > in_.size() - pos_) {
            ok_ = false;
            return {};
        }
        auto s = in_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    std::string str()
    {
        auto b = bytes();
        return {b.begin(), b.end()};
    }
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ == in_.size(); }

private:
    void raw(void* p, size_t n)
    {
        if (!ok_ || n > in_.size() - pos_) {
            ok_ = false;
            return;
        }
        std::memcpy(p, in_.data() + pos_, n);
        pos_ += n;
    }
    std::span<const uint8_t> in_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Blocking whole-buffer socket I/O; false on error or end of stream.
bool sendAll(int fd, const void* data, size_t n);
bool recvAll(int fd, void* data, size_t n);
// Sends header and payload with one system call.
bool sendFrame(int fd, const void* header, size_t headerSize, std::span<const uint8_t> payload);

// Reads frames (request or reply: both headers are 8 bytes starting with the
// payload length) from a stream socket. One system call usually brings a
// small frame whole; a large payload beyond what arrived with its header is
// received straight into the caller's buffer.
class FrameReader {
public:
    static constexpr size_t kHeaderSize = 8;
    explicit FrameReader(int fd) : fd_(fd) {}
    // False at the end of the stream, on an error or for a payload above kMaxPayload.
    bool next(void* header, std::vector<uint8_t>& payload);

private:
    // Receives what has arrived, at least one byte; <= 0 at the end or on an error.
    ssize_t receive(uint8_t* into, size_t room);

    static constexpr size_t kFirstStep = 1 << 20;
    // Before blocking, the reader polls for a while: a peer that answers within
    // that time saves the two scheduler wake-ups of a blocking round trip. The
    // time adapts: it shrinks while polls come up empty (a busy machine or a
    // quiet peer) and is tried again now and then.
    static constexpr int64_t kMaxPollNs = 40'000;
    static constexpr unsigned kRetryPollEvery = 64;
    int64_t pollNs_ = kMaxPollNs;
    unsigned sincePoll_ = 0;
    int fd_;
    std::vector<uint8_t> buf_ = std::vector<uint8_t>(64 * 1024);
    size_t begin_ = 0, end_ = 0;  // bytes received but not yet handed out
};

}  // namespace ventrix::wire
