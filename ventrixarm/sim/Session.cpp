/*
 * Serves one client connection: reads request frames, dispatches each by op code to the attached
 * Probe and its Target, and sends a reply frame with a result code and payload. Hello must come
 * first; it finds a probe through the server's lookup and attaches it, and every other op is
 * refused until then. The session id is the owner of its breakpoints and watchpoints, released
 * when it attaches elsewhere or ends. Core operations also need a reachable core: selected by
 * ConfigJtag, powered and not held in reset.
 */
#include "Session.h"

#include <unistd.h>

namespace ventrix::sim {
namespace {

// Family code as the probe library reports it.
int deviceFamily(CoreKind kind)
{
    switch (kind) {
    case CoreKind::Arm7: return 7;
    case CoreKind::Arm9: return 9;
    case CoreKind::Arm11: return 11;
    case CoreKind::CortexM0: return 6;
    case CoreKind::CortexM3: return 3;
    case CoreKind::ColdFire: return 2;
    }
    return -1;
}

}  // namespace

using wire::Op;

Session::Session(int fd, int id, ProbeLookup lookup) : fd_(fd), id_(id), lookup_(std::move(lookup)) {}

// This session's breakpoints and watchpoints are released before the socket closes.
Session::~Session()
{
    if (probe_)
        probe_->releaseOwner(id_);
    ::close(fd_);
}

void Session::run()
{
    std::vector<uint8_t> payload, reply;
    wire::FrameReader frames(fd_);
    for (;;) {
        wire::RequestHeader h{};
        // A failed or closed read ends the session and its thread.
        if (!frames.next(&h, payload))
            return;
        reply.clear();
        wire::Reader in(payload);
        wire::Writer out(reply);
        int32_t result;
        // A probe made absent by SimFault ProbeGone answers kProbeGone, and the connection closes
        // after that reply.
        bool gone = probe_ && !probe_->present();
        if (gone)
            result = wire::kProbeGone;
        else if (probe_ == nullptr && static_cast<Op>(h.op) != Op::Hello)
            result = wire::kBadRequest;
        else
            result = handle(static_cast<Op>(h.op), in, out);
        // When the reader reports a failure the result becomes kBadRequest with an empty payload,
        // whatever the handler returned.
        if (!in.ok()) {
            result = wire::kBadRequest;
            reply.clear();
        }
        wire::ReplyHeader rh{static_cast<uint32_t>(reply.size()), result};
        if (!wire::sendFrame(fd_, &rh, sizeof rh, reply) || gone)
            return;
    }
}

// Checks the protocol version, finds the probe (kind 1 by serial, else by USB index) and its
// presence. A repeated Hello releases this id's resources on the old probe first. The reply begins
// with an empty string, meaning no error, then the probe's facts.
int32_t Session::hello(wire::Reader& in, wire::Writer& out)
{
    uint32_t version = in.u32(), kind = in.u32(), value = in.u32();
    if (version != wire::kProtocolVersion) {
        out.str("VentrixSim speaks another protocol version");
        return wire::kFailed;
    }
    Probe* p = lookup_(kind, value);
    if (!p) {
        out.str(kind == 1 ? "No Ventrix with serial number " + std::to_string(value) + " found"
                          : "No Ventrix found on USB " + std::to_string(value));
        return wire::kFailed;
    }
    if (!p->present()) {
        out.str("Ventrix is not responding");
        return wire::kFailed;
    }
    if (probe_)
        probe_->releaseOwner(id_);
    probe_ = p;
    const ProbeConfig& c = p->config();
    out.str("")
        .u32(c.serial)
        .u32(static_cast<uint32_t>(c.usbIndex))
        .str(c.firmware)
        .u32(c.firmwareVersion)
        .u32(c.hardwareVersion)
        .str(c.oem)
        .str(c.features);
    return wire::kOk;
}

// All three must hold: ConfigJtag selected the core, the supply is at least kMinVoltageMv, and the
// reset line is released.
bool Session::coreReachable() const
{
    return coreSelected_ && probe_->targetPowered() && !probe_->resetLineAsserted();
}

int32_t Session::handle(Op op, wire::Reader& in, wire::Writer& out)
{
    if (op == Op::Hello)
        return hello(in, out);
    if (!probe_)
        return wire::kBadRequest;  // every request but Hello needs a probe
    Probe& p = *probe_;
    switch (op) {
    case Op::ExecCommand: {
        std::string reply;
        int r = p.execCommand(in.str(), reply);
        out.str(reply);
        return r;
    }
    case Op::SetInterface: return p.selectInterface(static_cast<int>(in.u32())) ? 0 : -1;
    case Op::SetSpeed: p.setSpeed(in.u32()); return 0;
    // The speed is the result code; adaptive support and the maximum speed go in the payload.
    case Op::GetSpeed: out.u32(p.supportsAdaptive() ? 1 : 0).u32(Probe::kMaxSpeedKHz); return p.speed();
    // The byte is 1 while the reset line is released.
    case Op::HwStatus: out.u32(p.voltageMv()).u8(p.resetLineAsserted() ? 0 : 1); return 0;
    case Op::Indicators: {
        uint32_t n = in.u32();
        // Stops early if the payload runs out; run then turns the reply into kBadRequest.
        for (uint32_t i = 0; i < n && in.ok(); ++i) {
            uint16_t idx = in.u16(), ovr = in.u16(), st = in.u16(), on = in.u16(), off = in.u16();
            p.setIndicator(idx, ovr, st, on, off);
        }
        return 0;
    }
    case Op::FileWrite: {
        std::string name = in.str();
        uint32_t offset = in.u32();
        auto data = in.bytes();
        return p.fileWrite(name, offset, data.data(), static_cast<uint32_t>(data.size()));
    }
    case Op::FileRead: {
        std::string name = in.str();
        // The length is capped at kMaxPayload / 2; a negative result sends an empty byte block.
        uint32_t offset = in.u32(), n = std::min(in.u32(), wire::kMaxPayload / 2);
        std::vector<uint8_t> buf(n);
        int r = p.fileRead(name, offset, buf.data(), n);
        out.bytes(std::span(buf.data(), r > 0 ? static_cast<size_t>(r) : 0));
        return r;
    }
    case Op::FileDelete: return p.fileDelete(in.str());
    case Op::FileSize: return p.fileSize(in.str());
    case Op::CoreInfo: {
        Target& t = p.target();
        const auto& chain = t.jtagDevices();
        int pos = t.jtagCorePosition();
        out.u32(static_cast<uint32_t>(deviceFamily(t.coreKind())))
            .u32(static_cast<uint32_t>(chain[static_cast<size_t>(pos)].scanSelectLen))
            .u32(t.bigEndian() ? 1 : 0)
            .u32(static_cast<uint32_t>(t.numRegs()))
            .u32(t.cpuClockHz())
            .u32(t.swd() ? 1 : 0)
            .u32(p.targetPowered() ? 1 : 0);
        return 0;
    }
    case Op::IdData: {
        if (!p.targetPowered())
            return -1;
        const auto& chain = p.target().jtagDevices();
        out.u32(static_cast<uint32_t>(chain.size()));
        // Per device: IDCODE, IR length, a constant 1, scan-select length and a core flag.
        for (const auto& d : chain)
            out.u32(d.id)
                .u8(static_cast<uint8_t>(d.irLen))
                .u8(1)
                .u8(static_cast<uint8_t>(d.scanSelectLen))
                .u8(d.core ? 1 : 0);
        return 0;
    }
    // The core counts as selected for prefixes (0, 0) or for the IR bits and device count before
    // it; e.g. devices with IR 4 and 5 ahead of the core need (9, 2). The reply echoes the
    // computed values when selected, the requested ones otherwise.
    case Op::ConfigJtag: {
        int32_t irPre = in.i32(), drPre = in.i32();
        const auto& chain = p.target().jtagDevices();
        int pos = p.target().jtagCorePosition();
        int sum = 0;
        for (int i = 0; i < pos; ++i)
            sum += chain[static_cast<size_t>(i)].irLen;
        coreSelected_ = (irPre == 0 && drPre == 0) || (irPre == sum && drPre == pos);
        out.i32(coreSelected_ ? sum : irPre).i32(coreSelected_ ? pos : drPre);
        return coreSelected_ ? 0 : -1;
    }
    case Op::JtagShift: {
        uint32_t n = in.u32();
        auto tms = in.bytes();
        auto tdi = in.bytes();
        // n may not exceed the bits supplied in either vector.
        if (!p.targetPowered() || n > tms.size() * 8 || n > tdi.size() * 8)
            return -1;
        // The probe mutex keeps two sessions from clocking the shared TAP state at once.
        std::lock_guard lk(p.mutex());
        auto tdo = p.target().jtagShift({tms.begin(), tms.end()}, {tdi.begin(), tdi.end()}, static_cast<int>(n));
        out.bytes(tdo);
        return 0;
    }
    case Op::ReadMem:
    case Op::WriteMem: return memoryOp(op, in, out);
    default: return coreOp(op, in, out);
    }
}

// Memory: bulk transfers in one request; on a failure the transfer is redone
// item by item so that the caller learns which items failed.
int32_t Session::memoryOp(Op op, wire::Reader& in, wire::Writer& out)
{
    Target& target = probe_->target();
    uint32_t addr = in.u32();
    if (op == Op::ReadMem) {
        uint32_t n = in.u32(), width = in.u32();
        // n counts bytes, must be a multiple of width and at most kMaxPayload / 2.
        if (!in.ok() || n > wire::kMaxPayload / 2 || (width != 1 && width != 2 && width != 4) || n % width)
            return -1;
        std::span<uint8_t> data = out.bytesToFill(n);  // read straight into the reply
        std::vector<uint8_t> status;                   // one per item; empty when every item was read
        int32_t good = static_cast<int32_t>(n);
        // An unreachable core reads nothing: result 0 with every item marked failed.
        if (!coreReachable()) {
            good = 0;
            status.assign(n / width, 1);
        } else if (!target.read(addr, data.data(), n)) {
            good = -1;
            status.assign(n / width, 0);
            for (uint32_t i = 0; i < n / width; ++i) {
                if (!target.read(addr + i * width, data.data() + i * width, width)) {
                    status[i] = 1;
                    std::fill_n(data.begin() + i * width, width, 0);
                    if (good < 0)
                        good = static_cast<int32_t>(i * width);
                }
            }
        }
        out.bytes(status);
        return good;
    }
    // Returns all bytes after a bulk success, else item by item the offset of the first failing
    // item, or -1 when the first fails.
    uint32_t width = in.u32();
    auto data = in.bytes();
    if (!in.ok() || (width != 1 && width != 2 && width != 4) || data.size() % width)
        return -1;
    if (!coreReachable())
        return -1;
    if (target.write(addr, data.data(), static_cast<uint32_t>(data.size())))
        return static_cast<int32_t>(data.size());
    for (uint32_t i = 0; i < data.size() / width; ++i)
        if (!target.write(addr + i * width, data.data() + i * width, width))
            return i == 0 ? -1 : static_cast<int32_t>(i * width);
    return static_cast<int32_t>(data.size());
}

// RegisterName needs no reachable core, IsHalted returns -1 without one, and every other op except
// SetResetLine and Reset fails with -1 unless the core is reachable.
int32_t Session::coreOp(Op op, wire::Reader& in, wire::Writer& out)
{
    Probe& p = *probe_;
    Target& t = p.target();
    if (op == Op::RegisterName) {
        out.str(t.regName(in.i32()));
        return 0;
    }
    if (op == Op::IsHalted)
        return coreReachable() ? (t.isHalted() ? 1 : 0) : -1;
    if (!coreReachable() && op != Op::SetResetLine && op != Op::Reset)
        return -1;
    // A read answers its value even when it fails, so the reply keeps its shape.
    auto answer = [&](bool ok, uint32_t value) {
        out.u32(value);
        return ok ? 0 : -1;
    };
    switch (op) {
    case Op::Halt: return t.halt() ? 0 : -1;
    case Op::Go: {
        uint32_t maxInsts = in.u32(), flags = in.u32();
        // maxInsts 0xFFFFFFFF is passed as 0; flag bit 0 steps off a breakpoint, bit 1 disables
        // interrupts.
        t.go({.maxInsts = maxInsts == 0xFFFFFFFFu ? 0 : maxInsts,
              .interruptsDisabled = (flags & 2) != 0,
              .stepOffBreakpoint = (flags & 1) != 0});
        return 0;
    }
    case Op::Step: return t.step() ? 0 : -1;
    case Op::Reset: {
        int32_t type = in.i32(), delay = in.i32();
        uint32_t pulls = in.u32(), haltAfter = in.u32();
        // Reset needs no reachable core, but it does need power.
        if (!p.targetPowered())
            return -1;
        return p.reset(type, delay, pulls != 0, haltAfter != 0) ? 0 : -1;
    }
    case Op::SetResetLine: p.setResetLine(in.u32() != 0); return 0;
    case Op::ReadReg: {
        uint32_t v = 0;
        bool ok = t.readReg(in.i32(), v);
        return answer(ok, v);
    }
    case Op::WriteReg: {
        // The index is read into its own variable first because argument evaluation order in a
        // call is unspecified.
        int32_t idx = in.i32();
        return t.writeReg(idx, in.u32()) ? 0 : -1;
    }
    case Op::ReadIce: {
        uint32_t v = 0;
        bool ok = t.readIce(in.i32(), v);
        return answer(ok, v);
    }
    case Op::WriteIce: {
        int32_t idx = in.i32();
        uint32_t v = in.u32();
        // Goes through the Probe so a unit the client reprograms stops counting as a SetBP
        // breakpoint.
        return p.writeIce(idx, v) ? 0 : -1;
    }
    case Op::ReadDebugReg: {
        uint32_t v = 0;
        bool ok = t.readDebugReg(in.u32(), v);
        return answer(ok, v);
    }
    case Op::WriteDebugReg: {
        uint32_t idx = in.u32(), v = in.u32();
        return t.writeDebugReg(idx, v) ? 0 : -1;
    }
    case Op::ReadControlReg: {
        uint32_t idx = in.u32(), v = 0;
        bool ok = t.readControlReg(idx, v);
        return answer(ok, v);
    }
    case Op::WriteControlReg: {
        uint32_t idx = in.u32(), v = in.u32();
        return t.writeControlReg(idx, v) ? 0 : -1;
    }
    case Op::ReadCp15: {
        uint8_t crn = in.u8(), crm = in.u8(), op1 = in.u8(), op2 = in.u8();
        uint32_t v = 0;
        bool ok = t.readCp15(crn, crm, op1, op2, v);
        return answer(ok, v);
    }
    case Op::WriteCp15: {
        uint8_t crn = in.u8(), crm = in.u8(), op1 = in.u8(), op2 = in.u8();
        uint32_t v = in.u32();
        return t.writeCp15(crn, crm, op1, op2, v) ? 0 : -1;
    }
    case Op::SetBp: {
        uint32_t idx = in.u32(), addr = in.u32();
        // Breakpoint and watchpoint ops pass id_ as owner, so releaseOwner can clear them when the
        // session ends.
        return p.setBp(idx, addr, id_);
    }
    case Op::SetBpEx: {
        uint32_t addr = in.u32(), mode = in.u32(), soft = in.u32();
        return p.setBpEx(addr, mode, soft != 0, id_);
    }
    case Op::ClrBpEx: return p.clrBpEx(in.i32(), id_);
    case Op::FindBp: return p.findBp(in.u32());
    case Op::SetWp: {
        uint32_t a = in.u32(), am = in.u32(), d = in.u32(), dm = in.u32();
        uint8_t acc = in.u8(), accm = in.u8();
        return p.setWp(a, am, d, dm, acc, accm, id_);
    }
    case Op::ClrWp: return p.clrWp(in.i32(), id_);
    case Op::NumWps: return p.numWps(id_);
    case Op::MeasureCpuSpeed: return p.measureCpuSpeed(in.u32());
    default: return wire::kBadRequest;
    }
}

}  // namespace ventrix::sim
