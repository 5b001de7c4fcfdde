// The C functions of VentrixARM.h.

#include "Library.h"
#include "VentrixARM.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstring>

using ventrix::client::lib;
using ventrix::client::Library;
using ventrix::client::Reply;
using ventrix::wire::Op;
using ventrix::wire::Reader;
using ventrix::wire::Writer;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
using Bytes = std::vector<uint8_t>;

// Formats into a 512-byte stack buffer; vsnprintf truncates longer output and still terminates it,
// so any message longer than 511 characters comes back cut short.
std::string format(const char* fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Tests logging() first, so the arguments are only formatted when logging is on. The do/while(0)
// wrapper lets the macro stand as a single statement, for example under an unbraced if/else.
#define VX_LOG(...)                                                                                                    \
    do {                                                                                                               \
        if (lib().logging())                                                                                           \
            lib().log(format(__VA_ARGS__));                                                                            \
    } while (0)

// Writes every argument through Writer::u32 in argument order, casting each to uint32_t first.
// Negative ints wrap, so pack(-1) sends 0xFFFFFFFF and pack(addr, n, width) yields three words in
// that order.
template <class... F>
Bytes pack(F&&... fields)
{
    Bytes b;
    Writer w(b);
    (w.u32(static_cast<uint32_t>(fields)), ...);
    return b;
}

// A request whose reply is only its result; failures (negative results)
// are reported with failText when given.
int32_t simpleCall(Op op, const Bytes& payload, const char* failText = nullptr)
{
    // Returns -1 without reporting when callOpen itself fails; otherwise it returns the reply's
    // result unchanged. Callers read that result as a status, a count or a handle.
    Reply r;
    if (!lib().callOpen(op, payload, r))
        return -1;
    if (r.result < 0 && failText)
        lib().error(failText);
    return r.result;
}

// Copies at most size-1 bytes and always writes the terminator. For size 4 and "abcdef" the buffer
// ends up as "abc". A null buffer or a size of zero or less leaves memory untouched.
void copyText(char* out, int size, const std::string& s)
{
    if (!out || size <= 0)
        return;
    size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, s.data(), n);
    out[n] = 0;
}

// Assembles `width` bytes into one value. In big-endian order p[0] lands in the highest byte:
// bytes {0x12, 0x34} with width 2 give 0x1234 big-endian and 0x3412 little-endian.
uint32_t fromTarget(const uint8_t* p, int width, bool big)
{
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= uint32_t{p[i]} << (big ? 8 * (width - 1 - i) : 8 * i);
    return v;
}

// Inverse of fromTarget. For example, 0x1234 with width 2 is stored as {0x12, 0x34} big-endian and
// {0x34, 0x12} little-endian.
void toTarget(uint8_t* p, uint32_t v, int width, bool big)
{
    for (int i = 0; i < width; ++i)
        p[i] = static_cast<uint8_t>(v >> (big ? 8 * (width - 1 - i) : 8 * i));
}

// Picks the largest item size that divides both the address and the length. Address 0x1000 with 8
// bytes gives 4, address 0x1002 with 8 bytes gives 2, and any odd address gives 1.
int widestAccess(uint32_t addr, uint32_t n)
{
    if (addr % 4 == 0 && n % 4 == 0)
        return 4;
    if (addr % 2 == 0 && n % 2 == 0)
        return 2;
    return 1;
}

// Reads with items of `width` bytes; fills data and per-item status. Returns
// the number of leading bytes read, or -1 when the request failed.
int32_t readRaw(uint32_t addr, uint32_t n, int width, uint8_t* data, std::vector<uint8_t>* status)
{
    // The request carries address, length and width. The reply payload holds the data bytes
    // followed by the per-item status bytes, and they must be read in that order.
    Reply r;
    if (!lib().callOpen(Op::ReadMem, pack(addr, n, width), r))
        return -1;
    Reader in(r.payload);
    auto d = in.bytes();
    auto s = in.bytes();
    // A data block of the wrong size is never copied; the buffer is zeroed instead, so callers
    // never see stale contents for a failed read.
    if (d.size() == n)
        std::memcpy(data, d.data(), n);
    else
        std::memset(data, 0, n);
    if (status)
        status->assign(s.begin(), s.end());
    return r.result;
}

// Unlike readRaw there is no separate length word: the byte count travels with the data block,
// after address and width. Callers compare the returned result with n to judge success.
int32_t writeRaw(uint32_t addr, uint32_t n, int width, const void* data)
{
    Bytes b;
    Writer w(b);
    w.u32(addr).u32(static_cast<uint32_t>(width)).bytes({static_cast<const uint8_t*>(data), n});
    Reply r;
    if (!lib().callOpen(Op::WriteMem, b, r))
        return -1;
    return r.result;
}

// Reads numItems items of sizeof(T) bytes at that access width, converts each one from the current
// target byte order, and returns how many leading items succeeded. It reports an error at the
// first failing item.
template <class T>
int readItems(uint32_t addr, uint32_t numItems, T* out, uint8_t* status)
{
    Lock l(lib().mu);
    constexpr int w = sizeof(T);
    std::vector<uint8_t> raw(static_cast<size_t>(numItems) * w), st;
    int32_t r = readRaw(addr, numItems * w, w, raw.data(), &st);
    int done = 0;
    bool stillOk = true;
    for (uint32_t i = 0; i < numItems; ++i) {
        // If the request failed and the status list does not cover every item, every item counts
        // as failed. Otherwise an item fails only when its status byte is nonzero, and items past
        // the end of the status list count as good.
        bool failed = r == -1 && st.size() != numItems ? true : (i < st.size() && st[i] != 0);
        // Every item is converted, including failed ones, whose bytes are zero whenever the data
        // block was rejected.
        if (out)
            out[i] = static_cast<T>(fromTarget(raw.data() + i * w, w, lib().bigEndian));
        if (status)
            status[i] = failed ? 1 : 0;
        if (failed)
            stillOk = false;
        // Once an item fails, done stops growing. For three items with status {0, 1, 0}, the
        // caller's status becomes {0, 1, 0}, done is 1, and the error names addr + 1*sizeof(T).
        if (stillOk)
            ++done;
    }
    if (done != static_cast<int>(numItems))
        lib().error(format("Failed to read memory @ address 0x%.8X", addr + static_cast<uint32_t>(done) * w));
    VX_LOG("ReadMemU%d(0x%.8X, %u items) returns %d", w * 8, addr, numItems, done);
    return done;
}

// Converts the value to target byte order and writes it as one item whose access width is its own
// size. Only a result equal to sizeof(T) counts as success. The result is 0 or -1, and the log
// line is written either way.
template <class T>
int writeItem(uint32_t addr, T value)
{
    Lock l(lib().mu);
    uint8_t b[sizeof(T)];
    toTarget(b, value, sizeof(T), lib().bigEndian);
    int32_t r = writeRaw(addr, sizeof(T), sizeof(T), b);
    VX_LOG("WriteU%d(0x%.8X, 0x%X)", static_cast<int>(sizeof(T)) * 8, addr, static_cast<unsigned>(value));
    if (r != static_cast<int32_t>(sizeof(T))) {
        lib().error(format("Failed to write memory @ address 0x%.8X", addr));
        return -1;
    }
    return 0;
}

// Builds the chain layout from the IR lengths that GetIdData reports, choosing the device at drPre
// and falling back to device 0 when drPre is out of range. The recursive mutex lets this take the
// lock again while the caller holds it. Every raw JTAG store therefore queries the chain anew, and
// a failed query leaves irLens empty.
ventrix::client::ChainLayout layout()
{
    ventrix::client::ChainLayout c;
    VENTRIXARM_ID_DATA id{};
    if (VENTRIXARM_GetIdData(&id) == 0)
        for (int i = 0; i < id.NumDevices; ++i)
            c.irLens.push_back(id.aScanLen[i]);
    c.target = lib().drPre;
    if (c.target >= static_cast<int>(c.irLens.size()))
        c.target = 0;
    return c;
}

// Queues the reset-and-idle sequence only once per needsReset; clearing the flag stops the
// sequence from being inserted before each later IR or DR scan.
void ensureTapIdle()
{
    if (lib().jtag.needsReset) {
        lib().jtag.addRaw(0x1F, 0, 6);  // Test-Logic-Reset, then Run-Test/Idle
        lib().jtag.needsReset = false;
    }
}

// An empty queue succeeds without a request. Otherwise the count, TMS bits and TDI bits go out in
// one JtagShift call.
bool flushJtag()
{
    auto& q = lib().jtag;
    if (q.empty())
        return true;
    Bytes b;
    Writer w(b);
    w.u32(static_cast<uint32_t>(q.count())).bytes(q.tms()).bytes(q.tdi());
    Reply r;
    bool ok = lib().callOpen(Op::JtagShift, b, r) && r.result == 0;
    Reader in(r.payload);
    auto tdo = in.bytes();
    // complete() runs even when the call failed, with whatever TDO bytes the reply held, possibly
    // none.
    q.complete({tdo.begin(), tdo.end()});
    if (!ok)
        lib().error("JTAG scan failed");
    return ok;
}

}  // namespace

extern "C" {

/* Connection ------------------------------------------------------------- */

int VENTRIXARM_SelectUSB(int Port)
{
    // Only records the choice; the connection itself is made by OpenEx. Only ports 0 to 3 are
    // accepted.
    Lock l(lib().mu);
    if (Port < 0 || Port > 3) {
        lib().error(format("Invalid USB port %d (0 to 3)", Port));
        return -1;
    }
    lib().attach = Library::Attach::UsbIndex;
    lib().usbIndex = Port;
    return 0;
}

int VENTRIXARM_EMU_SelectByUSBSN(uint32_t SerialNo)
{
    Lock l(lib().mu);
    // OpenEx later sends this serial in its Hello request with mode 1 instead of a port index.
    lib().attach = Library::Attach::UsbSerial;
    lib().usbSerial = SerialNo;
    return 0;
}

int VENTRIXARM_SelectIP(const char* sHost, int Port)
{
    Lock l(lib().mu);
    std::string host = sHost ? sHost : "";
    int port = Port;
    // A port suffix is split off only when the string holds exactly one colon, so a host with
    // several colons is kept whole. The suffix is used only when Port is 0: "probe:2345" with Port
    // 0 gives host "probe" and port 2345.
    if (auto colon = host.rfind(':'); colon != std::string::npos && host.find(':') == colon) {
        if (port == 0)
            port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
    }
    // A null host, or one that was only ":port", ends up empty here and is rejected.
    if (host.empty()) {
        lib().error("No host name given");
        return -1;
    }
    lib().attach = Library::Attach::Tcp;
    lib().host = host;
    // A port outside 1 to 65535, including an unparsable suffix that atoi turns into 0, falls back
    // to the default TCP port.
    lib().port = port > 0 && port <= 0xFFFF ? port : ventrix::wire::kDefaultTcpPort;
    return 0;
}

const char* VENTRIXARM_OpenEx(VENTRIXARM_LOG* pfLog, VENTRIXARM_LOG* pfErrorOut)
{
    Lock l(lib().mu);
    Library& L = lib();
    // Handlers are replaced only by non-null arguments, so OpenEx(nullptr, nullptr) keeps the
    // handlers already set.
    if (pfLog)
        L.logHandler = pfLog;
    if (pfErrorOut)
        L.errorHandler = pfErrorOut;
    // Already connected: returns success without reconnecting or re-reading probe and core data.
    if (L.conn)
        return nullptr;
    L.hasError = false;
    std::string err;
    if (L.attach == Library::Attach::Tcp) {
        VX_LOG("Connecting to Ventrix via TCP/IP (%s:%d)", L.host.c_str(), L.port);
        L.conn = ventrix::client::Connection::connectTcp(L.host, L.port, err);
    } else {
        VX_LOG("Connecting to Ventrix via USB");
        L.conn = ventrix::client::Connection::connectLocal(err);
    }
    // Static, so the returned text stays valid after OpenEx returns, until the next failed open
    // overwrites it.
    static std::string openError;
    // Drops the half-made connection so later calls see none, reports the text, and returns a
    // pointer to its static copy.
    auto fail = [&](const std::string& text) -> const char* {
        L.conn.reset();
        openError = text;
        L.error(text);
        return openError.c_str();
    };
    if (!L.conn)
        return fail(err);
    // The third word is the USB serial in serial mode, the port index for USB-index attachment,
    // and 0 for TCP.
    Bytes hello = L.attach == Library::Attach::UsbSerial
                      ? pack(ventrix::wire::kProtocolVersion, 1, L.usbSerial)
                      : pack(ventrix::wire::kProtocolVersion, 0, L.attach == Library::Attach::Tcp ? 0 : L.usbIndex);
    Reply r;
    if (!L.call(Op::Hello, hello, r))
        return fail("Could not connect to Ventrix (no answer)");
    Reader in(r.payload);
    // The reply text is read first because it precedes the probe fields; it is used only as the
    // error message when the result is nonzero.
    std::string text = in.str();
    if (r.result != 0)
        return fail(text.empty() ? "Could not connect to Ventrix" : text);
    // These fields must be read in exactly this order; they are cached here and served later by
    // the probe getters without a round trip.
    L.probe.serial = in.u32();
    L.probe.usbIndex = static_cast<int>(in.u32());
    L.probe.firmware = in.str();
    L.probe.firmwareVersion = in.u32();
    L.probe.hardwareVersion = in.u32();
    L.probe.oem = in.str();
    L.probe.features = in.str();
    Reply c;
    if (!L.call(Op::CoreInfo, {}, c) || c.result != 0)
        return fail("Could not read the core information");
    Reader ci(c.payload);
    L.core.family = static_cast<int>(ci.u32());
    L.core.scanLen = static_cast<int>(ci.u32());
    L.core.bigEndian = ci.u32() != 0;
    L.core.numRegs = static_cast<int>(ci.u32());
    // Byte order is reset from the core on every new connection, overriding an earlier SetEndian.
    L.bigEndian = L.core.bigEndian;
    // The raw JTAG queue and the chain position are reset so nothing from a previous session
    // carries over.
    L.jtag.clear();
    L.irPre = L.drPre = 0;
    VX_LOG("Connected to Ventrix S/N %u, %s", L.probe.serial, L.probe.firmware.c_str());
    return nullptr;
}

const char* VENTRIXARM_Open(void)
{
    return VENTRIXARM_OpenEx(nullptr, nullptr);
}

void VENTRIXARM_Close(void)
{
    Lock l(lib().mu);
    auto& conn = lib().conn;
    if (!conn)
        return;
    VX_LOG("Closing the connection to Ventrix");
    // The simulator removes what a connection set once it sees the connection
    // end, which may be after the next one began; removed here, it is gone
    // when Close returns. A probe that has gone away is not an error here.
    Reply r;
    // The watchpoint clear is skipped when the breakpoint call fails or reports the probe gone.
    // The connection is dropped either way.
    if (conn->call(Op::ClrBpEx, pack(-1), r) && r.result != ventrix::wire::kProbeGone)
        conn->call(Op::ClrWp, pack(-1), r);
    conn.reset();
}

int VENTRIXARM_EMU_IsConnected(void)
{
    Lock l(lib().mu);
    Reply r;
    // Asks the probe for core data instead of only testing conn, so a link that has dropped reads
    // as 0.
    return lib().conn && lib().call(Op::CoreInfo, {}, r) && r.result == 0;
}

int VENTRIXARM_IsConnected(void)
{
    Lock l(lib().mu);
    Reply r;
    if (!lib().conn || !lib().call(Op::CoreInfo, {}, r) || r.result != 0)
        return 0;
    Reader in(r.payload);
    // Skips the first six words of the CoreInfo reply; the seventh is the flag returned.
    for (int i = 0; i < 6; ++i)
        in.u32();
    return in.u32() != 0;  // target powered
}

/* Set-up ----------------------------------------------------------------- */

int VENTRIXARM_TIF_Select(int Interface)
{
    Lock l(lib().mu);
    // Any nonzero result, including -1 from a failed call, gives -1; the message depends only on
    // whether SWD was requested.
    if (simpleCall(Op::SetInterface, pack(Interface)) != 0) {
        lib().error(Interface == VENTRIXARM_TIF_SWD ? "The target core cannot be reached via SWD"
                                                    : "Unknown target interface");
        return -1;
    }
    return 0;
}

void VENTRIXARM_SetLogFile(const char* sFilename)
{
    Lock l(lib().mu);
    if (lib().logFile)
        std::fclose(lib().logFile);
    // Opens in append mode. A null or empty name turns file logging off, and so does an fopen
    // failure, which leaves the handle null.
    lib().logFile = sFilename && *sFilename ? std::fopen(sFilename, "a") : nullptr;
}

void VENTRIXARM_SetErrorOutHandler(VENTRIXARM_LOG* pf)
{
    Lock l(lib().mu);
    lib().errorHandler = pf;
}
void VENTRIXARM_SetWarnOutHandler(VENTRIXARM_LOG* pf)
{
    Lock l(lib().mu);
    lib().warnHandler = pf;
}
void VENTRIXARM_EnableLogCom(VENTRIXARM_LOG* pf)
{
    Lock l(lib().mu);
    lib().logCom = pf;
}

int VENTRIXARM_ExecCommand(const char* sIn, char* sReply, int BufferSize)
{
    Lock l(lib().mu);
    std::string cmd = sIn ? sIn : "";
    VX_LOG("ExecCommand(\"%s\")", cmd.c_str());
    // The reply buffer is emptied first, so every early return that sets no text leaves an empty
    // reply.
    copyText(sReply, BufferSize, "");
    // Settings for the open itself are accepted before a probe is open.
    if (!lib().conn) {
        // rfind(..., 0) == 0 is a prefix test: any command that starts with SetAllowFailOnOpen is
        // accepted while unconnected, without being sent anywhere.
        if (cmd.rfind("SetAllowFailOnOpen", 0) == 0)
            return 0;
        copyText(sReply, BufferSize, "Ventrix is not connected");
        return -1;
    }
    Bytes b;
    Writer(b).str(cmd);
    Reply r;
    if (!lib().call(Op::ExecCommand, b, r))
        return -1;
    std::string reply = Reader(r.payload).str();
    copyText(sReply, BufferSize, reply);
    return r.result == 0 ? 0 : -1;
}

int VENTRIXARM_SetEndian(int BigEndian)
{
    Lock l(lib().mu);
    int old = lib().bigEndian ? 1 : 0;
    // Returns the previous setting. The new order applies to readItems and writeItem until the
    // next OpenEx resets it from the core.
    lib().bigEndian = BigEndian != 0;
    return old;
}

int VENTRIXARM_HasError(void)
{
    Lock l(lib().mu);
    // The flag is cleared by OpenEx and ClrError.
    return lib().hasError ? 1 : 0;
}
void VENTRIXARM_ClrError(void)
{
    Lock l(lib().mu);
    lib().hasError = false;
}

/* Identity and JTAG chain ------------------------------------------------- */

int VENTRIXARM_CORE_Select(uint32_t Core)
{
    Lock l(lib().mu);
    // The family sits in the top byte; 0 and 0xFF skip the check entirely. The function returns 0
    // in every case, and a mismatch only warns.
    int family = static_cast<int>(Core >> 24);
    if (family == 0xFF || family == 0 || !lib().conn)
        return 0;
    int actual = lib().core.family;
    // Families 7 and 9 count as interchangeable: selecting 0x09000000 while family 7 is connected
    // gives no warning.
    bool arm79 = (family == 7 || family == 9) && (actual == 7 || actual == 9);
    if (family != actual && !arm79)
        lib().warn(format("Selected core (family %d) does not match the connected core (family %d)", family, actual));
    return 0;
}

int VENTRIXARM_GetDeviceFamily(void)
{
    Lock l(lib().mu);
    return lib().conn ? lib().core.family : -1;
}

int VENTRIXARM_GetIdData(VENTRIXARM_ID_DATA* p)
{
    Lock l(lib().mu);
    if (!p)
        return -1;
    // Zeroed first, so any failure leaves the structure all zero.
    std::memset(p, 0, sizeof *p);
    Reply r;
    if (!lib().callOpen(Op::IdData, {}, r))
        return -1;
    if (r.result != 0) {
        lib().error("Could not read the JTAG chain (no target power?)");
        return -1;
    }
    Reader in(r.payload);
    // The device count is capped at the array size, and only that many records are read from the
    // reply.
    uint32_t n = std::min<uint32_t>(in.u32(), VENTRIXARM_MAX_JTAG_DEVICES);
    p->NumDevices = static_cast<int32_t>(n);
    for (uint32_t i = 0; i < n; ++i) {
        p->aId[i] = in.u32();
        p->aScanLen[i] = in.u8();
        p->aIrRead[i] = in.u8();
        p->aScanRead[i] = in.u8();
        // Each device record is one u32 followed by four bytes; the fourth byte is read past and
        // not stored.
        in.u8();
        // ScanLen is the sum of the per-device lengths: two devices of 4 and 5 give 9.
        p->ScanLen = static_cast<uint16_t>(p->ScanLen + p->aScanLen[i]);
    }
    return 0;
}

uint32_t VENTRIXARM_JTAG_GetDeviceId(int Index)
{
    Lock l(lib().mu);
    VENTRIXARM_ID_DATA id{};
    if (VENTRIXARM_GetIdData(&id) != 0)
        return 0;
    if (Index < 0)
        Index = lib().drPre;
    return Index < id.NumDevices ? id.aId[Index] : 0;
}

int VENTRIXARM_GetConfigData(int* pIRPre, int* pDRPre)
{
    Lock l(lib().mu);
    if (!lib().conn)
        return -1;
    if (pIRPre)
        *pIRPre = lib().irPre;
    if (pDRPre)
        *pDRPre = lib().drPre;
    return 0;
}

void VENTRIXARM_ConfigJTAG(int IRPre, int DRPre)
{
    Lock l(lib().mu);
    Reply r;
    if (!lib().callOpen(Op::ConfigJtag, pack(IRPre, DRPre), r))
        return;
    Reader in(r.payload);
    // The positions stored come from the reply, not from the arguments, and they are stored even
    // when the result is nonzero and a warning follows.
    lib().irPre = in.i32();
    lib().drPre = in.i32();
    VX_LOG("ConfigJTAG(IRPre = %d, DRPre = %d)", IRPre, DRPre);
    if (r.result != 0)
        lib().warn(format("No core found at JTAG position IRPre = %d, DRPre = %d", IRPre, DRPre));
}

int VENTRIXARM_JTAG_ConfigDevices(uint32_t NumDevices, const VENTRIXARM_JTAG_DEVICE_CONF* paConf)
{
    Lock l(lib().mu);
    // Every entry is checked before anything is stored, so a bad entry leaves the previous list in
    // place. NumDevices 0 clears the list.
    if (NumDevices > VENTRIXARM_MAX_JTAG_DEVICES || (NumDevices && !paConf)) {
        lib().error("Invalid JTAG device configuration");
        return -1;
    }
    for (uint32_t i = 0; i < NumDevices; ++i) {
        // SizeOfStruct must reach at least the offset of sName, so every field before the name is
        // present; IRLen must be 1 to 32.
        if (paConf[i].SizeOfStruct < offsetof(VENTRIXARM_JTAG_DEVICE_CONF, sName) || paConf[i].IRLen == 0
            || paConf[i].IRLen > 32) {
            lib().error(format("Invalid JTAG device configuration (device %u)", i));
            return -1;
        }
    }
    lib().jtagDevices.assign(paConf, paConf + NumDevices);
    return 0;
}

int VENTRIXARM_GetScanLen(void)
{
    Lock l(lib().mu);
    return lib().conn ? lib().core.scanLen : -1;
}

/* Speed -------------------------------------------------------------------- */

void VENTRIXARM_SetSpeed(uint32_t Speed)
{
    Lock l(lib().mu);
    // The result is ignored. SetMaxSpeed reaches this with 0.
    simpleCall(Op::SetSpeed, pack(Speed));
    VX_LOG("SetSpeed(%u)", Speed);
}

void VENTRIXARM_SetMaxSpeed(void)
{
    VENTRIXARM_SetSpeed(0);
}

uint16_t VENTRIXARM_GetSpeed(void)
{
    Lock l(lib().mu);
    int32_t r = simpleCall(Op::GetSpeed, {});
    // A failure reads as 0, and the speed is narrowed to 16 bits.
    return r < 0 ? 0 : static_cast<uint16_t>(r);
}

void VENTRIXARM_GetSpeedInfo(VENTRIXARM_SPEED_INFO* p)
{
    Lock l(lib().mu);
    // A structure smaller than this build's definition is left untouched.
    if (!p || p->SizeOfStruct < sizeof(VENTRIXARM_SPEED_INFO))
        return;
    Reply r;
    if (!lib().callOpen(Op::GetSpeed, {}, r))
        return;
    Reader in(r.payload);
    // Uses the same GetSpeed request as GetSpeed, but reads the payload: the first word is the
    // adaptive flag, and the second is scaled by 1000 for BaseFreq. MinDiv is always 1.
    p->SupportAdaptive = static_cast<uint16_t>(in.u32());
    p->BaseFreq = in.u32() * 1000;
    p->MinDiv = 1;
}

/* Run control -------------------------------------------------------------- */

int VENTRIXARM_Halt(void)
{
    Lock l(lib().mu);
    VX_LOG("Halt()");
    return simpleCall(Op::Halt, {}, "Could not halt the CPU core") == 0 ? 0 : -1;
}

int VENTRIXARM_IsHalted(void)
{
    Lock l(lib().mu);
    int32_t r = simpleCall(Op::IsHalted, {});
    // Negative results become -1; anything else is passed through unchanged.
    return r < 0 ? -1 : r;
}

void VENTRIXARM_GoEx(uint32_t MaxEmulInsts, uint32_t Flags)
{
    Lock l(lib().mu);
    VX_LOG("GoEx(0x%X, 0x%X)", MaxEmulInsts, Flags);
    // The 2u bit is stripped from the caller's flags, so only GoIntDis ever sends it.
    simpleCall(Op::Go, pack(MaxEmulInsts, Flags & ~2u), "Could not start the CPU core");
}

void VENTRIXARM_Go(void)
{
    VENTRIXARM_GoEx(VENTRIXARM_GO_MAX_EMUL_INSTS_UNLIMITED, VENTRIXARM_GO_FLAG_OVERSTEP_BP);
}

void VENTRIXARM_GoIntDis(void)
{
    Lock l(lib().mu);
    VX_LOG("GoIntDis()");
    simpleCall(Op::Go, pack(VENTRIXARM_GO_MAX_EMUL_INSTS_UNLIMITED, VENTRIXARM_GO_FLAG_OVERSTEP_BP | 2u),
               "Could not start the CPU core");
}

int VENTRIXARM_StepComposite(void)
{
    Lock l(lib().mu);
    VX_LOG("Step()");
    return simpleCall(Op::Step, {}, "Could not step the CPU core (core running?)") == 0 ? 0 : -1;
}

// Does not lock itself; both callers hold the mutex. It sends the stored reset type, delay and
// pull flag, plus whether to halt afterwards, and any nonzero result becomes -1.
static int resetWith(bool haltAfter)
{
    Library& L = lib();
    VX_LOG("Reset(type %d, delay %d ms%s)", L.resetType, L.resetDelay, L.resetPullsReset ? ", RESET pulled" : "");
    return simpleCall(Op::Reset, pack(L.resetType, L.resetDelay, L.resetPullsReset ? 1 : 0, haltAfter ? 1 : 0),
                      "Could not reset the target")
                   == 0
               ? 0
               : -1;
}

int VENTRIXARM_Reset(void)
{
    Lock l(lib().mu);
    return resetWith(true);
}
void VENTRIXARM_ResetNoHalt(void)
{
    Lock l(lib().mu);
    resetWith(false);
}

int VENTRIXARM_SetResetType(int ResetType)
{
    Lock l(lib().mu);
    int old = lib().resetType;
    // No validation is done here; the value is only sent with the next reset.
    lib().resetType = ResetType;
    return old;
}

void VENTRIXARM_SetResetDelay(int Delay)
{
    Lock l(lib().mu);
    // Negative delays are clamped to 0.
    lib().resetDelay = std::max(0, Delay);
}
void VENTRIXARM_ResetPullsRESET(uint8_t OnOff)
{
    Lock l(lib().mu);
    lib().resetPullsReset = OnOff != 0;
}
void VENTRIXARM_SetRESET(void)
{
    Lock l(lib().mu);
    // SetRESET sends 0 and ClrRESET sends 1.
    simpleCall(Op::SetResetLine, pack(0));
}
void VENTRIXARM_ClrRESET(void)
{
    Lock l(lib().mu);
    simpleCall(Op::SetResetLine, pack(1));
}

/* Registers ---------------------------------------------------------------- */

uint32_t VENTRIXARM_ReadReg(int RegIndex)
{
    Lock l(lib().mu);
    Reply r;
    // Returns 0 on any failure, so a register that holds 0 looks the same; only the error report
    // tells them apart.
    if (!lib().callOpen(Op::ReadReg, pack(RegIndex), r))
        return 0;
    uint32_t v = Reader(r.payload).u32();
    if (r.result != 0)
        lib().error(format("Could not read register %d", RegIndex));
    return r.result == 0 ? v : 0;
}

int VENTRIXARM_WriteReg(int RegIndex, uint32_t Data)
{
    Lock l(lib().mu);
    VX_LOG("WriteReg(%d, 0x%.8X)", RegIndex, Data);
    // The formatted message is a temporary whose c_str() stays valid until the end of the full
    // expression, which covers the whole simpleCall.
    return simpleCall(Op::WriteReg, pack(RegIndex, Data), format("Could not write register %d", RegIndex).c_str()) == 0
               ? 0
               : -1;
}

const char* VENTRIXARM_GetRegisterName(int RegIndex)
{
    Lock l(lib().mu);
    Reply r;
    // The returned pointer refers to lib().regName and stays valid until the next call. It is
    // empty when there is no connection or the call fails; the reply's result is not checked.
    lib().regName.clear();
    if (lib().conn && lib().call(Op::RegisterName, pack(RegIndex), r))
        lib().regName = Reader(r.payload).str();
    return lib().regName.c_str();
}

int VENTRIXARM_WriteICEReg(int RegIndex, uint32_t Value, int AllowDelay)
{
    Lock l(lib().mu);
    (void)AllowDelay;  // each write takes effect at once
    VX_LOG("WriteICEReg(0x%.2X, 0x%.8X)", RegIndex, Value);
    return simpleCall(Op::WriteIce, pack(RegIndex, Value), "Could not write EmbeddedICE register") == 0 ? 0 : -1;
}

uint32_t VENTRIXARM_ReadICEReg(int RegIndex)
{
    Lock l(lib().mu);
    Reply r;
    if (!lib().callOpen(Op::ReadIce, pack(RegIndex), r))
        return 0;
    if (r.result != 0)
        lib().error("Could not read EmbeddedICE register");
    // The value is read only on success; otherwise 0 is returned after the error report.
    return r.result == 0 ? Reader(r.payload).u32() : 0;
}

int VENTRIXARM_WriteDebugReg(uint32_t RegIndex, uint32_t Data)
{
    Lock l(lib().mu);
    return simpleCall(Op::WriteDebugReg, pack(RegIndex, Data), "Could not write debug module register") == 0 ? 0 : -1;
}

int VENTRIXARM_ReadDebugReg(uint32_t RegIndex, uint32_t* pData)
{
    Lock l(lib().mu);
    Reply r;
    if (!lib().callOpen(Op::ReadDebugReg, pack(RegIndex), r))
        return -1;
    // The reply word is stored before the result is checked, so pData is written on a nonzero
    // result too.
    if (pData)
        *pData = Reader(r.payload).u32();
    if (r.result != 0)
        lib().error("Could not read debug module register");
    return r.result == 0 ? 0 : -1;
}

int VENTRIXARM_ReadControlReg(uint32_t RegIndex, uint32_t* pData)
{
    Lock l(lib().mu);
    Reply r;
    if (!lib().callOpen(Op::ReadControlReg, pack(RegIndex), r))
        return -1;
    // As with debug registers, pData receives the reply word whatever the result.
    if (pData)
        *pData = Reader(r.payload).u32();
    if (r.result != 0)
        lib().error(format("Could not read control register 0x%X", RegIndex));
    return r.result == 0 ? 0 : -1;
}

int VENTRIXARM_WriteControlReg(uint32_t RegIndex, uint32_t Data)
{
    Lock l(lib().mu);
    return simpleCall(Op::WriteControlReg, pack(RegIndex, Data),
                      format("Could not write control register 0x%X", RegIndex).c_str())
                   == 0
               ? 0
               : -1;
}

// Four bytes in the order CRn, CRm, op1, op2. The write request appends the data word after them.
static Bytes cp15Request(uint8_t CRn, uint8_t CRm, uint8_t op1, uint8_t op2)
{
    Bytes b;
    Writer(b).u8(CRn).u8(CRm).u8(op1).u8(op2);
    return b;
}

int VENTRIXARM_CP15_ReadEx(uint8_t CRn, uint8_t CRm, uint8_t op1, uint8_t op2, uint32_t* pData)
{
    Lock l(lib().mu);
    Reply r;
    if (!lib().callOpen(Op::ReadCp15, cp15Request(CRn, CRm, op1, op2), r))
        return -1;
    if (pData)
        *pData = Reader(r.payload).u32();
    if (r.result != 0)
        lib().error("Could not read CP15 register");
    return r.result == 0 ? 0 : -1;
}

int VENTRIXARM_CP15_WriteEx(uint8_t CRn, uint8_t CRm, uint8_t op1, uint8_t op2, uint32_t Data)
{
    Lock l(lib().mu);
    Bytes b = cp15Request(CRn, CRm, op1, op2);
    Writer(b).u32(Data);
    return simpleCall(Op::WriteCp15, b, "Could not write CP15 register") == 0 ? 0 : -1;
}

/* Memory ------------------------------------------------------------------- */

int VENTRIXARM_ReadMem(uint32_t Addr, uint32_t NumBytes, void* pData)
{
    Lock l(lib().mu);
    // A zero length succeeds without a request.
    if (NumBytes == 0)
        return 0;
    int32_t r = readRaw(Addr, NumBytes, 1, static_cast<uint8_t*>(pData), nullptr);
    VX_LOG("ReadMem(0x%.8X, 0x%X bytes) returns %d", Addr, NumBytes, r);
    if (r != static_cast<int32_t>(NumBytes)) {
        // A partial read names the first unread byte: for 16 bytes with 8 read, the error is at
        // Addr + 8.
        lib().error(format("Failed to read memory @ address 0x%.8X", r > 0 ? Addr + static_cast<uint32_t>(r) : Addr));
        return -1;
    }
    return 0;
}

int VENTRIXARM_ReadCodeMem(uint32_t Addr, uint32_t NumBytes, void* pData)
{
    // Unlike ReadMem, this returns the byte count on success.
    return VENTRIXARM_ReadMem(Addr, NumBytes, pData) == 0 ? static_cast<int>(NumBytes) : -1;
}

int VENTRIXARM_WriteMem(uint32_t Addr, uint32_t NumBytes, const void* pData)
{
    Lock l(lib().mu);
    if (NumBytes == 0)
        return 0;
    // The access width follows the alignment of both address and length. On success the function
    // returns the byte count, not 0.
    int32_t r = writeRaw(Addr, NumBytes, widestAccess(Addr, NumBytes), pData);
    VX_LOG("WriteMem(0x%.8X, 0x%X bytes) returns %d", Addr, NumBytes, r);
    if (r != static_cast<int32_t>(NumBytes)) {
        lib().error(format("Failed to write memory @ address 0x%.8X", r > 0 ? Addr + static_cast<uint32_t>(r) : Addr));
        // A partial write returns the bytes written so far; -1 means none were written.
        return r > 0 ? r : -1;
    }
    return r;
}

int VENTRIXARM_ReadMemU8(uint32_t Addr, uint32_t NumItems, uint8_t* pData, uint8_t* pStatus)
{
    // These return the number of leading items read, not a status.
    return readItems(Addr, NumItems, pData, pStatus);
}
int VENTRIXARM_ReadMemU16(uint32_t Addr, uint32_t NumItems, uint16_t* pData, uint8_t* pStatus)
{
    return readItems(Addr, NumItems, pData, pStatus);
}
int VENTRIXARM_ReadMemU32(uint32_t Addr, uint32_t NumItems, uint32_t* pData, uint8_t* pStatus)
{
    return readItems(Addr, NumItems, pData, pStatus);
}
int VENTRIXARM_WriteU8(uint32_t Addr, uint8_t Data)
{
    // These return 0 or -1.
    return writeItem(Addr, Data);
}
int VENTRIXARM_WriteU16(uint32_t Addr, uint16_t Data)
{
    return writeItem(Addr, Data);
}
int VENTRIXARM_WriteU32(uint32_t Addr, uint32_t Data)
{
    return writeItem(Addr, Data);
}

int VENTRIXARM_ReadMemHW(uint32_t Addr, uint32_t NumBytes, void* pData, int AccessWidth)
{
    Lock l(lib().mu);
    // The width must be 1, 2 or 4 and must divide the length: 6 bytes at width 4 is rejected.
    if ((AccessWidth != 1 && AccessWidth != 2 && AccessWidth != 4) || NumBytes % static_cast<uint32_t>(AccessWidth)) {
        lib().error("Invalid access width");
        return -1;
    }
    int32_t r = readRaw(Addr, NumBytes, AccessWidth, static_cast<uint8_t*>(pData), nullptr);
    if (r != static_cast<int32_t>(NumBytes)) {
        // Unlike ReadMem, the error always names the start address.
        lib().error(format("Failed to read memory @ address 0x%.8X", Addr));
        return -1;
    }
    return 0;
}

int VENTRIXARM_WriteMemHW(uint32_t Addr, uint32_t NumBytes, const void* pData, int AccessWidth)
{
    Lock l(lib().mu);
    if ((AccessWidth != 1 && AccessWidth != 2 && AccessWidth != 4) || NumBytes % static_cast<uint32_t>(AccessWidth)) {
        lib().error("Invalid access width");
        return -1;
    }
    int32_t r = writeRaw(Addr, NumBytes, AccessWidth, pData);
    if (r != static_cast<int32_t>(NumBytes))
        lib().error(format("Failed to write memory @ address 0x%.8X", Addr));
    // Returns the raw result: the byte count, or -1 when the call failed.
    return r;
}

/* Breakpoints and watchpoints --------------------------------------------- */

int VENTRIXARM_SetBP(unsigned BPIndex, uint32_t Addr)
{
    Lock l(lib().mu);
    VX_LOG("SetBP(%u, 0x%.8X)", BPIndex, Addr);
    // Returns 0 or -1.
    return simpleCall(Op::SetBp, pack(BPIndex, Addr), "Could not set breakpoint") == 0 ? 0 : -1;
}

int VENTRIXARM_SetBPEx(uint32_t Addr, uint32_t Mode)
{
    Lock l(lib().mu);
    // The current soft-breakpoint setting is sent as the third word. A positive result is the
    // handle; anything else becomes 0.
    int32_t h = simpleCall(Op::SetBpEx, pack(Addr, Mode, lib().softBps ? 1 : 0));
    VX_LOG("SetBPEx(0x%.8X, 0x%X) returns 0x%X", Addr, Mode, h);
    return h > 0 ? h : 0;
}

int VENTRIXARM_ClrBPEx(int BPHandle)
{
    Lock l(lib().mu);
    int32_t r = simpleCall(Op::ClrBpEx, pack(BPHandle));
    // Returns 0 on success and 1 on failure, unlike most calls here.
    return r == 0 ? 0 : 1;
}

int VENTRIXARM_FindBP(uint32_t Addr)
{
    Lock l(lib().mu);
    int32_t r = simpleCall(Op::FindBp, pack(Addr));
    // A positive result is the matching handle; anything else becomes 0.
    return r > 0 ? r : 0;
}

void VENTRIXARM_EnableSoftBPs(int Enable)
{
    Lock l(lib().mu);
    // Affects only later SetBPEx calls.
    lib().softBps = Enable != 0;
}

int VENTRIXARM_SetWP(uint32_t Addr, uint32_t AddrMask, uint32_t Data, uint32_t DataMask, uint8_t Access,
                     uint8_t AccessMask)
{
    Lock l(lib().mu);
    Bytes b;
    // Four words followed by two bytes, in this order.
    Writer(b).u32(Addr).u32(AddrMask).u32(Data).u32(DataMask).u8(Access).u8(AccessMask);
    int32_t h = simpleCall(Op::SetWp, b);
    VX_LOG("SetWP(0x%.8X, 0x%X) returns 0x%X", Addr, AddrMask, h);
    // A positive result is the handle; anything else becomes 0.
    return h > 0 ? h : 0;
}

int VENTRIXARM_ClrWP(int WPHandle)
{
    Lock l(lib().mu);
    return simpleCall(Op::ClrWp, pack(WPHandle)) == 0 ? 0 : 1;
}

int VENTRIXARM_GetNumWPs(void)
{
    Lock l(lib().mu);
    int32_t r = simpleCall(Op::NumWps, {});
    // Negative results become 0.
    return r > 0 ? r : 0;
}

/* Raw JTAG ----------------------------------------------------------------- */

int VENTRIXARM_StoreCmd(uint8_t Cmd)
{
    Lock l(lib().mu);
    // The IR length is that of the device layout() selected. Nothing is sent until WriteBits or
    // SyncBits flushes the queue.
    auto c = layout();
    if (c.irLens.empty())
        return -1;
    ensureTapIdle();
    lib().jtag.addIr(c, &Cmd, c.irLens[static_cast<size_t>(c.target)]);
    return 0;
}

int VENTRIXARM_StoreData(uint32_t Data, int NumBits)
{
    Lock l(lib().mu);
    if (NumBits < 1 || NumBits > 32)
        return -1;
    auto c = layout();
    if (c.irLens.empty())
        return -1;
    ensureTapIdle();
    uint8_t bits[4];
    // Stored little-endian, so bit 0 of Data becomes the first bit of bits[0].
    toTarget(bits, Data, 4, false);
    // Returns addDr's result unchanged.
    return lib().jtag.addDr(c, bits, NumBits, nullptr);
}

int VENTRIXARM_WriteBits(void)
{
    Lock l(lib().mu);
    return flushJtag() ? 0 : -1;
}

int VENTRIXARM_JTAG_StoreInst(const uint8_t* pTDI, int IRLen)
{
    Lock l(lib().mu);
    auto c = layout();
    // Unlike StoreCmd, the IR length comes from the caller and must be 1 to 32.
    if (!pTDI || IRLen < 1 || IRLen > 32 || c.irLens.empty())
        return -1;
    ensureTapIdle();
    lib().jtag.addIr(c, pTDI, IRLen);
    return 0;
}

int VENTRIXARM_JTAG_WriteData(const uint8_t* pTDI, uint8_t* pTDO, int NumBits)
{
    Lock l(lib().mu);
    auto c = layout();
    // No upper bound on NumBits here, unlike StoreData.
    if (!pTDI || NumBits < 1 || c.irLens.empty())
        return -1;
    ensureTapIdle();
    return lib().jtag.addDr(c, pTDI, NumBits, pTDO);
}

int VENTRIXARM_StoreBits(uint32_t TMS, uint32_t TDI, int NumBits)
{
    Lock l(lib().mu);
    // The same 1-to-32 limit as StoreData applies to both TMS and TDI.
    if (NumBits < 1 || NumBits > 32)
        return -1;
    lib().jtag.needsReset = false;  // the caller drives the TAP itself
    return lib().jtag.addRaw(TMS, TDI, NumBits);
}

void VENTRIXARM_JTAG_SyncBits(void)
{
    Lock l(lib().mu);
    // Flushes the queue; the result is discarded.
    flushJtag();
}

uint32_t VENTRIXARM_JTAG_GetU32(int BitPos)
{
    Lock l(lib().mu);
    // Reads from the TDO captured by the last flush.
    return lib().jtag.capturedU32(BitPos);
}

/* Probe -------------------------------------------------------------------- */

void VENTRIXARM_GetFirmwareString(char* s, int BufferSize)
{
    Lock l(lib().mu);
    // Cached at OpenEx; empty when not connected.
    copyText(s, BufferSize, lib().conn ? lib().probe.firmware : "");
}

int VENTRIXARM_GetEmbeddedFWVersion(void)
{
    Lock l(lib().mu);
    // The probe getters return cached values; -1, 0 or an empty string mean not connected.
    return lib().conn ? static_cast<int>(lib().probe.firmwareVersion) : -1;
}

uint32_t VENTRIXARM_GetHardwareVersion(void)
{
    Lock l(lib().mu);
    return lib().conn ? lib().probe.hardwareVersion : 0;
}

int VENTRIXARM_GetSN(void)
{
    Lock l(lib().mu);
    return lib().conn ? static_cast<int>(lib().probe.serial) : -1;
}

void VENTRIXARM_GetOEMString(char* s, int BufferSize)
{
    Lock l(lib().mu);
    copyText(s, BufferSize, lib().conn ? lib().probe.oem : "");
}

void VENTRIXARM_GetFeatureString(char* s, int BufferSize)
{
    Lock l(lib().mu);
    copyText(s, BufferSize, lib().conn ? lib().probe.features : "");
}

int VENTRIXARM_GetDLLVersion(void)
{
    // A build constant, so no lock is needed.
    return VENTRIXARM_VERSION;
}

const char* VENTRIXARM_GetCompileDateTime(void)
{
    // A string literal with static storage, so the pointer is always valid.
    return __DATE__ " " __TIME__;
}

int VENTRIXARM_GetHWStatus(VENTRIXARM_HW_STATUS* p)
{
    Lock l(lib().mu);
    if (!p)
        return -1;
    // Zeroed first. Only VTarget and tres come from the reply; the other lines are fixed at 1,
    // except tdo, which is derived from VTarget.
    std::memset(p, 0, sizeof *p);
    Reply r;
    if (!lib().callOpen(Op::HwStatus, {}, r) || r.result != 0)
        return -1;
    Reader in(r.payload);
    p->VTarget = static_cast<uint16_t>(in.u32());
    p->tres = in.u8();
    p->trst = 1;
    p->tck = p->tms = p->tdi = 1;
    p->tdo = p->VTarget >= 1200 ? 1 : 0;
    return 0;
}

int VENTRIXARM_MeasureCPUSpeed(uint32_t RAMAddr, int PreserveMem)
{
    Lock l(lib().mu);
    (void)PreserveMem;  // the RAM and registers are always restored
    // Returns the raw result, and reports an error when it is negative.
    int32_t r = simpleCall(Op::MeasureCpuSpeed, pack(RAMAddr));
    VX_LOG("MeasureCPUSpeed(0x%.8X) returns %d", RAMAddr, r);
    if (r < 0)
        lib().error(format("Failed to measure the CPU clock (RAM @ 0x%.8X)", RAMAddr));
    return r;
}

int VENTRIXARM_INDICATORS_SetState(int NumItems, const VENTRIXARM_INDICATOR_CTRL* pa)
{
    Lock l(lib().mu);
    // Rejects a negative count, or a null array when the count is nonzero; a count of 0 sends an
    // empty list.
    if (NumItems < 0 || (NumItems && !pa))
        return -1;
    Bytes b;
    Writer w(b);
    w.u32(static_cast<uint32_t>(NumItems));
    // Each entry is five u16 fields, written in this order.
    for (int i = 0; i < NumItems; ++i)
        w.u16(pa[i].Index).u16(pa[i].Override).u16(pa[i].InitState).u16(pa[i].TimeOn).u16(pa[i].TimeOff);
    return simpleCall(Op::Indicators, b) == 0 ? 0 : -1;
}

int VENTRIXARM_EMU_FILE_Write(const char* sFile, const uint8_t* pData, uint32_t Offset, uint32_t NumBytes)
{
    Lock l(lib().mu);
    // A null pData is allowed only with a length of 0, which sends an empty block.
    if (!sFile || (NumBytes && !pData))
        return -1;
    Bytes b;
    Writer(b).str(sFile).u32(Offset).bytes({pData, pData ? NumBytes : 0});
    int32_t r = simpleCall(Op::FileWrite, b);
    if (r < 0)
        lib().error(format("Could not write file \"%s\" on Ventrix", sFile));
    return r;
}

int VENTRIXARM_EMU_FILE_Read(const char* sFile, uint8_t* pData, uint32_t Offset, uint32_t NumBytes)
{
    Lock l(lib().mu);
    if (!sFile || (NumBytes && !pData))
        return -1;
    Bytes b;
    Writer(b).str(sFile).u32(Offset).u32(NumBytes);
    Reply r;
    if (!lib().callOpen(Op::FileRead, b, r))
        return -1;
    auto data = Reader(r.payload).bytes();
    // Copies at most NumBytes, and only when the result is positive. The result is returned
    // unchanged, so callers take it as the byte count.
    if (r.result > 0)
        std::memcpy(pData, data.data(), std::min<size_t>(data.size(), NumBytes));
    return r.result;
}

int VENTRIXARM_EMU_FILE_GetSize(const char* sFile)
{
    Lock l(lib().mu);
    if (!sFile)
        return -1;
    Bytes b;
    Writer(b).str(sFile);
    // Returns the raw result; a null name or a failed call gives -1.
    return simpleCall(Op::FileSize, b);
}

int VENTRIXARM_EMU_FILE_Delete(const char* sFile)
{
    Lock l(lib().mu);
    if (!sFile)
        return -1;
    Bytes b;
    Writer(b).str(sFile);
    // Like GetSize, this returns the raw result, or -1 for a null name or a failed call.
    return simpleCall(Op::FileDelete, b);
}

}  // extern "C"
