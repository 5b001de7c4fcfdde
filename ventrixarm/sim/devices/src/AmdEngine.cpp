// AMD-compatible command set of the Am29LV and S29GL parts, one state machine
// with the datasheets' names: read array, autoselect, CFI query, program,
// unlock bypass, write-buffer program, sector and chip erase, erase suspend and
// resume, the software sector locks of the parts that have them, and the
// DQ7/DQ6/DQ5/DQ3/DQ2/DQ1 status bits while an embedded algorithm runs.
//
// Datasheet rules the model keeps:
//  - Command cycles decode A10..A0 of the unit address on x8 parts and on x16
//    parts in word mode (0x555/0x2AA, CFI query at 0x55), A10..A-1 on x8/x16
//    parts in byte mode (bytes 0xAAA/0x555, CFI query at 0xAA). Autoselect and
//    query data are selected by A7..A0 (in byte mode A-1 is not used).
//  - Wrong addresses or data, or cycles in the wrong order, reset the device
//    to reading array data, also out of autoselect. Reset (0xF0) ends any
//    sequence; in CFI query mode it returns to the mode the query was entered
//    from (read array or autoselect), any other write to read array.
//  - Programming a 1 over a 0 fails: the embedded algorithm runs into its time
//    limit and sets DQ5; the cells it could clear are cleared. After DQ5 only
//    reset is taken; it returns to reading array data (and ends unlock bypass,
//    which the datasheets leave open).
//  - Erase suspend (0xB0) is taken during a sector erase only: in the erase
//    time-out at once, later after the suspend latency. Suspended sectors then
//    read DQ7 = 1, DQ6 steady, DQ2 toggling; the others read and program as
//    usual (also with the write buffer), autoselect and CFI work, reset returns
//    to erase-suspend read, and 0x30 resumes. Decision: a program aimed at a
//    suspended sector is an invalid sequence; erase, unlock bypass and lock
//    sequences are invalid while suspended.
//  - Unlock bypass (0x20): 0xA0 + data programs, 0x90 + 0x00 leaves; other
//    cycles are ignored.
//  - The sector lock sequences exist only on parts with software locking;
//    elsewhere they are invalid sequences.
#include "CommandEngine.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace ventrix::sim::devices {
namespace {

constexpr uint16_t kDq1 = 1u << 1, kDq2 = 1u << 2, kDq3 = 1u << 3, kDq5 = 1u << 5, kDq6 = 1u << 6, kDq7 = 1u << 7;

class AmdEngine final : public CommandEngine {
public:
    AmdEngine(FlashArray& array, const uint64_t& clock) : CommandEngine(array, clock)
    {
        const bool byteMode = array_.config().byteMode();
        addressMask_ = byteMode ? 0xFFF : 0x7FF;
        unlock1_ = byteMode ? 0xAAA : 0x555;
        unlock2_ = byteMode ? 0x555 : 0x2AA;
        queryEntry_ = byteMode ? 0xAA : 0x55;
        queryShift_ = byteMode ? 1 : 0;
    }

    uint16_t read(uint32_t unit) override
    {
        if (op_ != Op::None)
            return status(unit);
        switch (readMode_) {
        case ReadMode::Autoselect: return autoselect(unit);
        case ReadMode::CfiQuery: return cfiByte(queryAddress(unit));
        case ReadMode::Array: break;
        }
        if (suspended_ && suspended(array_.sectorOf(unit)))
            return suspendedSectorStatus();
        return array_.read(unit);
    }

    void write(uint32_t unit, uint16_t value) override
    {
        if (array_.supplyLow())
            return;  // below the lock-out voltage every write is ignored
        const uint8_t cmd = static_cast<uint8_t>(value);
        if (op_ != Op::None)
            return writeWhileBusy(unit, cmd);

        switch (std::exchange(cycle_, Cycle::First)) {
        case Cycle::First: return firstCycle(unit, cmd);
        case Cycle::Unlock1:
            if (cmd == 0x55 && isUnlock2(unit))
                return expect(Cycle::Unlock2);
            if (cmd == 0x70 && array_.config().softwareLocking)
                return lockSector(unit, cmd);
            return invalid();
        case Cycle::Unlock2: return commandCycle(unit, cmd);
        case Cycle::ProgramData: return program(unit, value);
        case Cycle::EraseSetup: return cmd == 0xAA && isUnlock1(unit) ? expect(Cycle::EraseUnlock1) : invalid();
        case Cycle::EraseUnlock1: return cmd == 0x55 && isUnlock2(unit) ? expect(Cycle::EraseUnlock2) : invalid();
        case Cycle::EraseUnlock2: return eraseCommand(unit, cmd);
        case Cycle::BufferCount:
            if (!buffer_.count(unit, value))
                return abortBuffer(value);
            return expect(Cycle::BufferData);
        case Cycle::BufferData:
            if (!buffer_.load(unit, value))
                return abortBuffer(value);
            dq7Data_ = value;
            return expect(buffer_.complete() ? Cycle::BufferConfirm : Cycle::BufferData);
        case Cycle::BufferConfirm:
            if (cmd != 0x29 || !buffer_.inSector(unit))
                return abortBuffer(value);
            return startProgram(buffer_.writes(), timings().bufferProgram);
        case Cycle::BypassReset:
            if (cmd == 0x00)
                bypass_ = false;
            return;
        }
    }

    bool busy() const override { return op_ != Op::None; }
    bool readsArray() const override { return op_ == Op::None && readMode_ == ReadMode::Array && !suspended_; }
    uint64_t nsUntilChange() const override
    {
        if (op_ != Op::Program && op_ != Op::Erase)
            return kNever;
        uint64_t at = suspendAt_ ? std::min(*suspendAt_, endsAt_) : endsAt_;
        if (op_ == Op::Erase && now() < windowEnds_)
            at = std::min(at, windowEnds_);  // DQ3 rises when the sector erase time-out ends
        return nsUntil(at);
    }

    void reset() override
    {
        op_ = Op::None;
        cycle_ = Cycle::First;
        readMode_ = ReadMode::Array;
        bypass_ = false;
        suspended_.reset();
        suspendAt_.reset();
        array_.setAllSoftLocks(false);
    }

    void settle() override
    {
        if (op_ == Op::Erase && suspendAt_ && now() >= *suspendAt_ && *suspendAt_ < endsAt_)
            return suspendErase(*suspendAt_);
        if ((op_ != Op::Program && op_ != Op::Erase) || now() < endsAt_)
            return;
        for (const auto& [unit, value] : writes_)
            array_.program(unit, value);
        if (op_ == Op::Erase)
            for (uint32_t s : sectors_)
                if (!array_.locked(s) && array_.canErase(s))
                    array_.erase(s);
        op_ = fails_ ? Op::Exceeded : Op::None;
        suspendAt_.reset();
        readMode_ = ReadMode::Array;
    }

private:
    // What reads return while no embedded algorithm runs.
    enum class ReadMode { Array, Autoselect, CfiQuery };
    // Where the next write stands in a command sequence.
    enum class Cycle {
        First,
        Unlock1,
        Unlock2,
        ProgramData,
        EraseSetup,
        EraseUnlock1,
        EraseUnlock2,
        BufferCount,
        BufferData,
        BufferConfirm,
        BypassReset,
    };
    // Program and Erase run the embedded algorithm; Exceeded is either one past
    // its time limit (DQ5), waiting for a reset; BufferAbort is a failed
    // write-buffer load (DQ1), waiting for the write-buffer-abort reset.
    enum class Op { None, Program, Erase, Exceeded, BufferAbort };

    struct SuspendedErase {
        std::vector<uint32_t> sectors;
        uint64_t leftNs = 0;
        bool fails = false;
    };

    bool isUnlock1(uint32_t unit) const { return (unit & addressMask_) == unlock1_; }
    bool isUnlock2(uint32_t unit) const { return (unit & addressMask_) == unlock2_; }
    uint32_t queryAddress(uint32_t unit) const { return (unit >> queryShift_) & 0xFF; }
    bool suspended(uint32_t sector) const
    {
        return suspended_
               && std::find(suspended_->sectors.begin(), suspended_->sectors.end(), sector)
                      != suspended_->sectors.end();
    }

    void expect(Cycle next) { cycle_ = next; }
    // Wrong address or data, or a cycle out of order: back to reading array
    // data (erase-suspend read while an erase is suspended).
    void invalid() { readMode_ = ReadMode::Array; }

    void firstCycle(uint32_t unit, uint8_t cmd)
    {
        if (readMode_ == ReadMode::CfiQuery) {
            readMode_ = cmd == 0xF0 ? cfiReturn_ : ReadMode::Array;
            return;
        }
        if (bypass_) {  // only the bypass program and the bypass reset are valid
            if (cmd == 0xA0)
                expect(Cycle::ProgramData);
            if (cmd == 0x90)
                expect(Cycle::BypassReset);
            return;
        }
        if (cmd == 0xAA && isUnlock1(unit))
            return expect(Cycle::Unlock1);
        if (cmd == 0x98 && hasCfi() && (unit & addressMask_) == queryEntry_) {
            cfiReturn_ = readMode_;
            readMode_ = ReadMode::CfiQuery;
            return;
        }
        if (cmd == 0x30 && suspended_ && readMode_ == ReadMode::Array)
            return resumeErase();
        invalid();  // also reset (0xF0)
    }

    // The third cycle, after the two unlock cycles.
    void commandCycle(uint32_t unit, uint8_t cmd)
    {
        if (cmd == 0x25 && buffer_.available() && !suspended(array_.sectorOf(unit))) {
            buffer_.begin(array_.sectorOf(unit));
            return expect(Cycle::BufferCount);
        }
        if (isUnlock1(unit)) {
            if (cmd == 0x90) {
                readMode_ = ReadMode::Autoselect;
                return;
            }
            if (cmd == 0xA0)
                return expect(Cycle::ProgramData);
            if (cmd == 0x80 && !suspended_)
                return expect(Cycle::EraseSetup);
            if (cmd == 0x20 && !suspended_) {
                bypass_ = true;
                readMode_ = ReadMode::Array;
                return;
            }
        }
        invalid();  // also reset (0xF0) between the cycles of a sequence
    }

    // The sixth cycle, after erase setup.
    void eraseCommand(uint32_t unit, uint8_t cmd)
    {
        if (cmd == 0x10 && isUnlock1(unit))
            return startChipErase();
        if (cmd == 0x30)
            return startSectorErase(unit);
        if ((cmd == 0x40 || cmd == 0x60) && array_.config().softwareLocking)
            return lockSector(unit, cmd);
        invalid();
    }

    // 0x40 soft lock, 0x60 hard lock (after erase setup), 0x70 soft unlock (after 0xAA).
    void lockSector(uint32_t unit, uint8_t cmd)
    {
        const uint32_t sector = array_.sectorOf(unit);
        if (cmd == 0x60)
            array_.setHardLock(sector, true);
        else
            array_.setSoftLock(sector, cmd == 0x40);
        readMode_ = ReadMode::Array;
    }

    uint16_t autoselect(uint32_t unit) const
    {
        const auto& c = array_.config();
        const auto word = [&](size_t i) { return i < c.extendedDeviceIds.size() ? c.extendedDeviceIds[i] : 0; };
        uint16_t value = 0;
        switch (queryAddress(unit)) {
        case 0x00: value = c.manufacturerId; break;
        case 0x01: value = c.deviceId; break;
        case 0x02: value = array_.locked(array_.sectorOf(unit)) ? 1 : 0; break;
        case 0x0E: value = word(0); break;
        case 0x0F: value = word(1); break;
        default: break;
        }
        return value & array_.dataMask();
    }

    uint16_t status(uint32_t unit)
    {
        toggle_ = !toggle_;
        const bool erasing = kind_ == Op::Erase;
        uint16_t s = toggle_ ? kDq6 : 0;
        if (!erasing)
            s |= ~dq7Data_ & kDq7;
        if (op_ == Op::Exceeded)
            s |= kDq5;
        if (op_ == Op::BufferAbort)
            s |= kDq1;
        if (erasing) {
            if (now() >= windowEnds_)
                s |= kDq3;
            if (toggle_ && std::find(sectors_.begin(), sectors_.end(), array_.sectorOf(unit)) != sectors_.end())
                s |= kDq2;
        }
        return s;
    }

    // A read inside an erase-suspended sector.
    uint16_t suspendedSectorStatus()
    {
        toggle_ = !toggle_;
        return kDq7 | (toggle_ ? kDq2 : 0);
    }

    void writeWhileBusy(uint32_t unit, uint8_t cmd)
    {
        switch (op_) {
        case Op::Erase:
            if (now() < windowEnds_) {  // the sector erase time-out: more sectors may join
                if (cmd == 0x30)
                    return addEraseSector(unit);
                if (cmd == 0xB0)
                    return suspendErase(now());
                op_ = Op::None;  // any other command ends the sequence before erasing begins
                readMode_ = ReadMode::Array;
                return;
            }
            if (cmd == 0xB0 && !chipErase_ && !suspendAt_)
                suspendAt_ = now() + timings().suspendLatencyNs;
            return;  // the algorithm runs on; only the RESET line stops it
        case Op::Exceeded:
            if (cmd == 0xF0) {
                op_ = Op::None;
                bypass_ = false;
                readMode_ = ReadMode::Array;
            }
            return;
        case Op::BufferAbort:  // only the write-buffer-abort reset (unlock, 0xF0) leaves this state
            if (abortUnlock_ == 0 && cmd == 0xAA && isUnlock1(unit))
                abortUnlock_ = 1;
            else if (abortUnlock_ == 1 && cmd == 0x55 && isUnlock2(unit))
                abortUnlock_ = 2;
            else if (abortUnlock_ == 2 && cmd == 0xF0)
                op_ = Op::None, readMode_ = ReadMode::Array;
            else
                abortUnlock_ = 0;
            return;
        default: return;
        }
    }

    void program(uint32_t unit, uint16_t value)
    {
        if (suspended(array_.sectorOf(unit)))
            return invalid();
        dq7Data_ = value;
        startProgram({{unit, value}}, array_.config().width == 8 ? timings().byteProgram : timings().wordProgram);
    }

    void startProgram(BufferLoad::Writes writes, const OpTime& time)
    {
        begin(Op::Program);
        if (array_.locked(array_.sectorOf(writes.front().first))) {  // protected: busy briefly, nothing changes
            endsAt_ = now() + timings().protectedProgramNs;
            return;
        }
        writes_ = std::move(writes);
        fails_ = std::any_of(writes_.begin(), writes_.end(), [&](const auto& w) {
            return !array_.canProgram(w.first, w.second) || array_.raisesBits(w.first, w.second);
        });
        endsAt_ = now() + duration(time, fails_);
    }

    void startSectorErase(uint32_t unit)
    {
        begin(Op::Erase);
        chipErase_ = false;
        addEraseSector(unit);
    }

    void addEraseSector(uint32_t unit)
    {
        const uint32_t sector = array_.sectorOf(unit);
        if (std::find(sectors_.begin(), sectors_.end(), sector) == sectors_.end())
            sectors_.push_back(sector);
        windowEnds_ = now() + timings().eraseAcceptWindowNs;
        planErase(windowEnds_);
    }

    void startChipErase()
    {
        begin(Op::Erase);
        chipErase_ = true;
        sectors_.resize(array_.sectorCount());
        for (uint32_t s = 0; s < sectors_.size(); ++s)
            sectors_[s] = s;
        windowEnds_ = now();
        planErase(now());
    }

    // The erase ends its sectors' erase times after `start`; with every sector
    // protected the algorithm only runs briefly.
    void planErase(uint64_t start)
    {
        std::vector<uint32_t> open;
        std::copy_if(sectors_.begin(), sectors_.end(), std::back_inserter(open),
                     [&](uint32_t s) { return !array_.locked(s); });
        fails_ = std::any_of(open.begin(), open.end(), [&](uint32_t s) { return !array_.canErase(s); });
        uint64_t ns = open.empty() ? timings().protectedEraseNs
                      : chipErase_ ? duration(timings().chipErase, fails_)
                                   : 0;
        if (!chipErase_)
            for (uint32_t s : open)
                ns += duration(array_.eraseTime(s), fails_);
        endsAt_ = start + ns;
    }

    void suspendErase(uint64_t at)
    {
        suspended_ = SuspendedErase{sectors_, endsAt_ - at, fails_};
        suspendAt_.reset();
        op_ = Op::None;
        readMode_ = ReadMode::Array;
    }

    void resumeErase()
    {
        begin(Op::Erase);
        chipErase_ = false;
        sectors_ = std::move(suspended_->sectors);
        fails_ = suspended_->fails;
        endsAt_ = now() + suspended_->leftNs;
        windowEnds_ = now();
        suspended_.reset();
    }

    void begin(Op kind)
    {
        op_ = kind_ = kind;
        fails_ = false;
        writes_.clear();
        if (kind == Op::Erase)
            sectors_.clear();
    }

    void abortBuffer(uint16_t value)
    {
        if (buffer_.writes().empty())
            dq7Data_ = value;
        op_ = Op::BufferAbort;
        kind_ = Op::Program;
        abortUnlock_ = 0;
    }

    uint32_t addressMask_, unlock1_, unlock2_, queryEntry_, queryShift_;
    BufferLoad buffer_{array_, true};
    ReadMode readMode_ = ReadMode::Array, cfiReturn_ = ReadMode::Array;
    Cycle cycle_ = Cycle::First;
    Op op_ = Op::None, kind_ = Op::None;
    bool bypass_ = false, chipErase_ = false, fails_ = false, toggle_ = false;
    uint64_t endsAt_ = 0, windowEnds_ = 0;
    std::optional<uint64_t> suspendAt_;
    std::optional<SuspendedErase> suspended_;
    uint16_t dq7Data_ = 0;
    int abortUnlock_ = 0;
    BufferLoad::Writes writes_;
    std::vector<uint32_t> sectors_;
};

}  // namespace

std::unique_ptr<CommandEngine> makeAmdEngine(FlashArray& array, const uint64_t& clock)
{
    return std::make_unique<AmdEngine>(array, clock);
}

}  // namespace ventrix::sim::devices
