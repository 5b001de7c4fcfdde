// Intel-compatible command sets of the StrataFlash (extended set, write to
// buffer) and advanced boot block (standard set) parts, one state machine:
// read array, read identifier, CFI query, read and clear status, word program,
// write to buffer, block erase, block locking of the part's kind, program and
// erase suspend and resume, and the status register as the parts set it.
//
// Datasheet rules the model keeps:
//  - SR.7 ready, SR.6 erase suspended, SR.5 erase / clear lock-bits error,
//    SR.4 program / set lock-bit error, SR.3 VPEN/Vpp low, SR.2 program
//    suspended, SR.1 block locked. Error bits stay until Clear Status (0x50);
//    SR.4 with SR.5 is an invalid command sequence.
//  - While SR.4 or SR.5 is set, Write to Buffer (0xE8) is refused: the
//    extended status it shows says the buffer is not available (XSR.7 = 0).
//  - A write to buffer may start at any address; its loads lie within one
//    buffer's length from the first, inside one block. Decision: loads that
//    touch two aligned buffer pages take two buffer program times (alignment
//    is for speed only).
//  - Programming a 1 over a 0 is no error: the bit stays 0.
//  - Suspend (0xB0) takes effect after the suspend latency; an operation that
//    ends first is not suspended. During erase suspend, programs (word and
//    buffered) to other blocks run and may be suspended in turn; resume (0xD0)
//    continues the operation suspended last. Decisions: a program aimed at the
//    erase-suspended block fails with SR.4; lock commands while suspended are
//    ignored.
//  - Non-volatile lock bits (StrataFlash): 0x60/0x01 sets one block's bit,
//    0x60/0xD0 clears every block's at once, each with its busy time; they
//    survive reset. Instant lock bits (boot block): 0x60/0x01 lock, 0x60/0xD0
//    unlock, 0x60/0x2F lock-down, at once; every block is locked after reset
//    and a locked-down block stays locked until reset (WP# tied low).
#include "CommandEngine.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace ventrix::sim::devices {
namespace {

constexpr uint8_t kLocked = 1u << 1, kProgramSuspended = 1u << 2, kLowVoltage = 1u << 3, kProgramError = 1u << 4,
                  kEraseError = 1u << 5, kEraseSuspended = 1u << 6, kReady = 1u << 7;
constexpr uint8_t kSequenceError = kProgramError | kEraseError;
constexpr uint8_t kBufferAvailable = 1u << 7;  // XSR.7

class IntelEngine final : public CommandEngine {
public:
    IntelEngine(FlashArray& array, const uint64_t& clock)
        : CommandEngine(array, clock), lockedDown_(array.sectorCount(), false)
    {
        reset();
    }

    uint16_t read(uint32_t unit) override
    {
        if (running_)
            return status();
        switch (readMode_) {
        case ReadMode::Status: return status();
        case ReadMode::BufferStatus: return bufferAccepted_ ? kBufferAvailable : 0;
        case ReadMode::Identifier: return identifier(unit);
        case ReadMode::Query: return cfiByte(unit & 0xFF);
        case ReadMode::Array: break;
        }
        return array_.read(unit);
    }

    void write(uint32_t unit, uint16_t value) override
    {
        const uint8_t cmd = static_cast<uint8_t>(value);
        if (running_) {  // the state machine only takes read status and suspend
            if (cmd == 0x70)
                readMode_ = ReadMode::Status;
            if (cmd == 0xB0)
                requestSuspend();
            return;
        }
        const Cycle cycle = std::exchange(cycle_, Cycle::First);
        if (cycle == Cycle::First)
            return command(unit, cmd);
        readMode_ = ReadMode::Status;  // every later cycle leaves status reads
        switch (cycle) {
        case Cycle::First: return;
        case Cycle::ProgramData: return startProgram({{unit, value}}, timings().wordProgram);
        case Cycle::EraseConfirm:
            if (cmd != 0xD0)
                return sequenceError();
            return startErase(array_.sectorOf(unit));
        case Cycle::LockConfirm: return lockCommand(array_.sectorOf(unit), cmd);
        case Cycle::BufferCount:
            if (!buffer_.count(unit, value))
                return sequenceError();
            cycle_ = Cycle::BufferData;
            return;
        case Cycle::BufferData:
            if (!buffer_.load(unit, value))
                return sequenceError();
            cycle_ = buffer_.complete() ? Cycle::BufferConfirm : Cycle::BufferData;
            return;
        case Cycle::BufferConfirm:
            if (cmd != 0xD0)
                return sequenceError();
            return startBufferProgram();
        }
    }

    bool busy() const override { return running_.has_value(); }
    bool readsArray() const override { return !running_ && readMode_ == ReadMode::Array; }
    uint64_t nsUntilChange() const override
    {
        if (!running_)
            return kNever;
        return nsUntil(suspendAt_ ? std::min(*suspendAt_, running_->endsAt) : running_->endsAt);
    }

    void reset() override
    {
        running_.reset();
        erase_.reset();
        program_.reset();
        suspendAt_.reset();
        cycle_ = Cycle::First;
        readMode_ = ReadMode::Array;
        errors_ = 0;
        if (array_.config().intelLocking == IntelLocking::Instant) {
            array_.setAllSoftLocks(true);
            lockedDown_.assign(lockedDown_.size(), false);
        }
    }

    void settle() override
    {
        if (!running_)
            return;
        if (suspendAt_ && now() >= *suspendAt_ && *suspendAt_ < running_->endsAt)
            return suspend(*suspendAt_);
        if (now() < running_->endsAt)
            return;
        const Job job = std::move(*running_);
        running_.reset();
        suspendAt_.reset();
        switch (job.op) {
        case Op::Program:
            for (const auto& [unit, value] : job.writes)
                array_.program(unit, value);
            break;
        case Op::Erase:
            if (array_.canErase(job.sector))
                array_.erase(job.sector);
            break;
        case Op::SetLock: array_.setSoftLock(job.sector, true); break;
        case Op::ClearLocks: array_.setAllSoftLocks(false); break;
        }
        errors_ |= job.result;
    }

private:
    enum class ReadMode { Array, Identifier, Query, Status, BufferStatus };
    // Where the next write stands in a command sequence.
    enum class Cycle { First, ProgramData, EraseConfirm, LockConfirm, BufferCount, BufferData, BufferConfirm };
    enum class Op { Program, Erase, SetLock, ClearLocks };

    // An operation of the write state machine: running, or suspended with the
    // time it has left.
    struct Job {
        Op op = Op::Program;
        uint64_t endsAt = 0, leftNs = 0;
        uint8_t result = 0;  // error bits it ends with
        uint32_t sector = 0;
        BufferLoad::Writes writes;
    };

    uint16_t status() const
    {
        return static_cast<uint16_t>((running_ ? 0 : kReady) | (erase_ ? kEraseSuspended : 0)
                                     | (program_ ? kProgramSuspended : 0) | errors_);
    }

    void command(uint32_t unit, uint8_t cmd)
    {
        switch (cmd) {
        case 0xFF: readMode_ = ReadMode::Array; return;
        case 0x90: readMode_ = ReadMode::Identifier; return;
        case 0x98:
            if (hasCfi())
                readMode_ = ReadMode::Query;
            return;
        case 0x70: readMode_ = ReadMode::Status; return;
        case 0x50: errors_ = 0; return;
        case 0xD0: return resume();
        case 0x10:
        case 0x40:
            if (!program_)
                expectAfter(Cycle::ProgramData);
            return;
        case 0x20:
            if (!suspended())
                expectAfter(Cycle::EraseConfirm);
            return;
        case 0x60:
            if (!suspended())
                expectAfter(Cycle::LockConfirm);
            return;
        case 0xE8:
            if (program_ || !buffer_.available())
                return;
            readMode_ = ReadMode::BufferStatus;
            bufferAccepted_ = (errors_ & kSequenceError) == 0;
            if (bufferAccepted_) {
                buffer_.begin(array_.sectorOf(unit));
                cycle_ = Cycle::BufferCount;
            }
            return;
        default: return;  // unassigned commands are ignored
        }
    }

    void expectAfter(Cycle next)
    {
        cycle_ = next;
        readMode_ = ReadMode::Status;
    }

    bool suspended() const { return erase_ || program_; }

    void sequenceError() { errors_ |= kSequenceError; }

    // Checks the supply and the block's lock bit; false when the operation fails at once.
    bool mayAlter(uint32_t sector, uint8_t errorBit)
    {
        if (array_.supplyLow())
            errors_ |= kLowVoltage | errorBit;
        else if (array_.locked(sector))
            errors_ |= kLocked | errorBit;
        else
            return true;
        return false;
    }

    void startProgram(BufferLoad::Writes writes, const OpTime& time)
    {
        const uint32_t sector = array_.sectorOf(writes.front().first);
        if (!mayAlter(sector, kProgramError))
            return;
        if (erase_ && erase_->sector == sector) {
            errors_ |= kProgramError;
            return;
        }
        const bool fails = std::any_of(writes.begin(), writes.end(),
                                       [&](const auto& w) { return !array_.canProgram(w.first, w.second); });
        start(
            Job{Op::Program, 0, duration(time, fails), fails ? kProgramError : uint8_t{0}, sector, std::move(writes)});
    }

    void startBufferProgram()
    {
        OpTime time = timings().bufferProgram;
        if (buffer_.crossesPage())
            time = {2 * time.typicalNs, 2 * time.maxNs};
        startProgram(buffer_.writes(), time);
    }

    void startErase(uint32_t sector)
    {
        if (!mayAlter(sector, kEraseError))
            return;
        const bool fails = !array_.canErase(sector);
        start(
            Job{Op::Erase, 0, duration(array_.eraseTime(sector), fails), fails ? kEraseError : uint8_t{0}, sector, {}});
    }

    void lockCommand(uint32_t sector, uint8_t cmd)
    {
        if (array_.config().intelLocking == IntelLocking::Instant) {
            if (cmd == 0x01 || cmd == 0x2F)
                array_.setSoftLock(sector, true);
            else if (cmd == 0xD0 && !lockedDown_[sector])
                array_.setSoftLock(sector, false);
            if (cmd == 0x2F)
                lockedDown_[sector] = true;
            if (cmd != 0x01 && cmd != 0xD0 && cmd != 0x2F)
                sequenceError();
            return;
        }
        if (cmd != 0x01 && cmd != 0xD0)
            return sequenceError();
        const bool set = cmd == 0x01;
        const uint8_t errorBit = set ? kProgramError : kEraseError;
        if (array_.supplyLow()) {
            errors_ |= kLowVoltage | errorBit;
            return;
        }
        if (set)
            return start(Job{Op::SetLock, 0, timings().lockSet.typicalNs, 0, sector, {}});
        // Lock bits that will not clear (a block locked for good) fail the operation.
        bool fails = false;
        for (uint32_t s = 0; s < array_.sectorCount(); ++s)
            fails = fails || array_.hardLocked(s);
        start(Job{Op::ClearLocks, 0, duration(timings().lockClear, fails), fails ? errorBit : uint8_t{0}, sector, {}});
    }

    // `job.leftNs` holds its duration.
    void start(Job job)
    {
        job.endsAt = now() + job.leftNs;
        running_ = std::move(job);
    }

    void requestSuspend()
    {
        if ((running_->op == Op::Program || running_->op == Op::Erase) && !suspendAt_)
            suspendAt_ = now() + timings().suspendLatencyNs;
    }

    void suspend(uint64_t at)
    {
        running_->leftNs = running_->endsAt - at;
        (running_->op == Op::Erase ? erase_ : program_) = std::move(running_);
        running_.reset();
        suspendAt_.reset();
        readMode_ = ReadMode::Status;
    }

    void resume()
    {
        std::optional<Job>& job = program_ ? program_ : erase_;
        if (!job)
            return;
        start(std::move(*job));
        job.reset();
        readMode_ = ReadMode::Status;
    }

    uint16_t identifier(uint32_t unit) const
    {
        const uint32_t sector = array_.sectorOf(unit);
        switch (unit - array_.sectorStart(sector)) {
        case 0: return array_.config().manufacturerId;
        case 1: return array_.config().deviceId;
        case 2: return static_cast<uint16_t>((array_.locked(sector) ? 1 : 0) | (lockedDown_[sector] ? 2 : 0));
        default: return 0;
        }
    }

    BufferLoad buffer_{array_, false};
    ReadMode readMode_ = ReadMode::Array;
    Cycle cycle_ = Cycle::First;
    std::optional<Job> running_, erase_, program_;  // erase_ and program_: suspended
    std::optional<uint64_t> suspendAt_;
    uint8_t errors_ = 0;
    bool bufferAccepted_ = false;
    std::vector<bool> lockedDown_;
};

}  // namespace

std::unique_ptr<CommandEngine> makeIntelEngine(FlashArray& array, const uint64_t& clock)
{
    return std::make_unique<IntelEngine>(array, clock);
}

}  // namespace ventrix::sim::devices
