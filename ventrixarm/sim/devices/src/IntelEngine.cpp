// Intel-compatible command set: read array, read identifier, CFI query, read
// and clear status, word program, buffered program, block erase, block lock and
// unlock, program/erase suspend, and the status register as the parts set it.
#include "CommandEngine.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ventrix::sim::devices {
namespace {

constexpr uint8_t kLocked = 1u << 1, kProgramSuspended = 1u << 2, kLowVoltage = 1u << 3,
                  kProgramError = 1u << 4, kEraseError = 1u << 5, kEraseSuspended = 1u << 6, kReady = 1u << 7;
constexpr uint8_t kSequenceError = kProgramError | kEraseError;

class IntelEngine final : public CommandEngine {
public:
  IntelEngine(FlashArray& array, const uint64_t& clock) : CommandEngine(array, clock) { reset(); }

  uint16_t read(uint32_t unit) override {
    if (running()) return status();
    switch (mode_) {
      case Mode::Status: return status();
      case Mode::Identifier: return identifier(unit);
      case Mode::Cfi: return cfi_[unit & 0xFF];
      case Mode::Array: break;
    }
    return array_.read(unit);
  }

  void write(uint32_t unit, uint16_t value) override {
    const uint8_t cmd = static_cast<uint8_t>(value);
    if (running()) {  // the state machine only takes read status and suspend
      if (cmd == 0x70) mode_ = Mode::Status;
      if (cmd == 0xB0) suspend();
      return;
    }
    const Step step = std::exchange(step_, Step::None);
    if (step == Step::None) return command(unit, cmd);
    mode_ = Mode::Status;  // the second cycle of every command leaves status reads
    switch (step) {
      case Step::None: return;
      case Step::Program: return startProgram({{unit, value}}, array_.config().timings.wordProgram);
      case Step::EraseConfirm:
        if (cmd != 0xD0) return sequenceError();
        return startErase(array_.sectorOf(unit));
      case Step::LockConfirm:
        if (cmd == 0x01 || cmd == 0xD0) return startLock(array_.sectorOf(unit), cmd == 0x01);
        return sequenceError();
      case Step::BufferCount:
        if (!buffer_.count(unit, value)) return sequenceError();
        step_ = Step::BufferData;
        return;
      case Step::BufferData:
        if (!buffer_.load(unit, value)) return sequenceError();
        step_ = buffer_.complete() ? Step::BufferConfirm : Step::BufferData;
        return;
      case Step::BufferConfirm:
        if (cmd != 0xD0) return sequenceError();
        return startProgram(buffer_.writes(), array_.config().timings.bufferProgram);
    }
  }

  bool busy() const override { return running(); }

  void reset() override {
    op_ = Op::None;
    step_ = Step::None;
    mode_ = Mode::Array;
    status_ = 0;
    if (array_.config().lockedAtPowerUp) array_.setAllSoftLocks(true);
  }

  void settle() override {
    if (!running() || now() < endsAt_) return;
    for (const auto& [unit, value] : writes_) array_.program(unit, value);
    if (op_ == Op::Erase && array_.canErase(sector_)) array_.erase(sector_);
    if (op_ == Op::Lock) array_.setSoftLock(sector_, lockTo_);
    status_ |= result_;
    op_ = Op::None;
  }

private:
  enum class Mode { Array, Identifier, Cfi, Status };
  enum class Step { None, Program, EraseConfirm, LockConfirm, BufferCount, BufferData, BufferConfirm };
  enum class Op { None, Program, Erase, Lock };

  bool running() const { return op_ != Op::None && !suspended(); }
  bool suspended() const { return (status_ & (kProgramSuspended | kEraseSuspended)) != 0; }
  uint16_t status() const { return static_cast<uint16_t>(status_ | (running() ? 0 : kReady)); }

  void command(uint32_t unit, uint8_t cmd) {
    switch (cmd) {
      case 0xFF: mode_ = Mode::Array; return;
      case 0x90: mode_ = Mode::Identifier; return;
      case 0x98: mode_ = Mode::Cfi; return;
      case 0x70: mode_ = Mode::Status; return;
      case 0x50: status_ &= kProgramSuspended | kEraseSuspended; return;
      case 0xD0: return resume();
    }
    if (suspended()) return;  // only reads and resume while an operation is suspended
    Step next = Step::None;
    switch (cmd) {
      case 0x10: case 0x40: next = Step::Program; break;
      case 0x20: next = Step::EraseConfirm; break;
      case 0x60: next = Step::LockConfirm; break;
      case 0xE8:  // status reads now tell whether the buffer is free
        if (buffer_.available()) next = Step::BufferCount, buffer_.begin(array_.sectorOf(unit));
        break;
      default: return;  // unassigned commands are ignored
    }
    if (next == Step::None) return;
    step_ = next;
    mode_ = Mode::Status;
  }

  void sequenceError() {
    status_ |= kSequenceError;
    step_ = Step::None;
  }

  // Checks the supply and the block's lock bit; false when the operation fails at once.
  bool mayAlter(uint32_t sector, uint8_t errorBit) {
    if (array_.supplyLow()) status_ |= kLowVoltage | errorBit;
    else if (array_.locked(sector)) status_ |= kLocked | errorBit;
    else return true;
    return false;
  }

  void startProgram(BufferLoad::Writes writes, const OpTime& time) {
    if (!mayAlter(array_.sectorOf(writes.front().first), kProgramError)) return;
    const bool fails = std::any_of(writes.begin(), writes.end(), [&](const auto& w) { return !array_.canProgram(w.first, w.second); });
    begin(Op::Program, duration(time, fails), fails ? kProgramError : 0);
    writes_ = std::move(writes);
  }

  void startErase(uint32_t sector) {
    if (!mayAlter(sector, kEraseError)) return;
    const bool fails = !array_.canErase(sector);
    begin(Op::Erase, duration(array_.config().timings.sectorErase, fails), fails ? kEraseError : 0);
    sector_ = sector;
  }

  void startLock(uint32_t sector, bool lock) {
    if (array_.supplyLow()) {
      status_ |= kLowVoltage | (lock ? kProgramError : kEraseError);
      return;
    }
    begin(Op::Lock, array_.config().timings.lockNs, 0);
    sector_ = sector;
    lockTo_ = lock;
  }

  void begin(Op op, uint64_t ns, uint8_t result) {
    op_ = op;
    left_ = ns;
    endsAt_ = now() + ns;
    result_ = result;
    writes_.clear();
  }

  void suspend() {
    if (op_ == Op::Lock) return;
    left_ = endsAt_ - now();
    status_ |= op_ == Op::Erase ? kEraseSuspended : kProgramSuspended;
    mode_ = Mode::Status;
  }

  void resume() {
    if (!suspended()) return;
    status_ &= static_cast<uint8_t>(~(kProgramSuspended | kEraseSuspended));
    endsAt_ = now() + left_;
    mode_ = Mode::Status;
  }

  uint16_t identifier(uint32_t unit) const {
    const uint32_t sector = array_.sectorOf(unit);
    switch (unit - array_.sectorStart(sector)) {
      case 0: return array_.config().manufacturerId;
      case 1: return array_.config().deviceId;
      case 2: return array_.locked(sector) ? 1 : 0;
      default: return 0;
    }
  }

  BufferLoad buffer_{array_};
  Mode mode_ = Mode::Array;
  Step step_ = Step::None;
  Op op_ = Op::None;
  uint8_t status_ = 0, result_ = 0;
  uint64_t endsAt_ = 0, left_ = 0;
  BufferLoad::Writes writes_;
  uint32_t sector_ = 0;
  bool lockTo_ = false;
};

}  // namespace

std::unique_ptr<CommandEngine> makeIntelEngine(FlashArray& array, const uint64_t& clock) {
  return std::make_unique<IntelEngine>(array, clock);
}

}  // namespace ventrix::sim::devices
