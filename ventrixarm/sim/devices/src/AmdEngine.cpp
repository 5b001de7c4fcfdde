// AMD-compatible command set: unlock cycles, autoselect, CFI query, program,
// write-buffer program, sector and chip erase, sector lock commands, and the
// DQ7/DQ6/DQ5/DQ3/DQ2/DQ1 status bits while the embedded algorithm runs.
#include "CommandEngine.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ventrix::sim::devices {
namespace {

constexpr uint16_t kDq1 = 1u << 1, kDq2 = 1u << 2, kDq3 = 1u << 3, kDq5 = 1u << 5, kDq6 = 1u << 6, kDq7 = 1u << 7;

class AmdEngine final : public CommandEngine {
public:
  AmdEngine(FlashArray& array, const uint64_t& clock) : CommandEngine(array, clock) {
    // x16 parts decode the unlock addresses on A10..A0 (words 0x555/0x2AA);
    // x8 parts on A11..A-1 (bytes 0xAAA/0x555).
    const bool x8 = array_.config().width == 8;
    unlockMask_ = x8 ? 0xFFF : 0x7FF;
    unlock1_ = x8 ? 0xAAA : 0x555;
    unlock2_ = x8 ? 0x555 : 0x2AA;
  }

  uint16_t read(uint32_t unit) override {
    if (op_ != Op::None) return status(unit);
    switch (mode_) {
      case Mode::Autoselect: return autoselect(unit);
      case Mode::Cfi: return cfi_[unit & 0xFF];
      case Mode::Array: break;
    }
    return array_.read(unit);
  }

  void write(uint32_t unit, uint16_t value) override {
    if (array_.supplyLow()) return;  // below the lock-out voltage every write is ignored
    const uint8_t cmd = static_cast<uint8_t>(value);
    if (op_ != Op::None) return writeWhileBusy(unit, cmd);

    const Step step = std::exchange(step_, Step::None);
    switch (step) {
      case Step::None:
        if (cmd == 0xF0) {
          mode_ = Mode::Array;
        } else if (cmd == 0xAA && isUnlock1(unit)) {
          step_ = Step::Unlocked1;
        } else if (cmd == 0x98 && (unit & 0xFF) == 0x55) {
          mode_ = Mode::Cfi;
        }
        return;
      case Step::Unlocked1:
        if (cmd == 0x55 && isUnlock2(unit)) step_ = Step::Unlocked2;
        if (cmd == 0x70) array_.setSoftLock(array_.sectorOf(unit), false);
        return;
      case Step::Unlocked2:
        if (cmd == 0xF0) mode_ = Mode::Array;
        if (cmd == 0x25 && buffer_.available()) {
          buffer_.begin(array_.sectorOf(unit));
          step_ = Step::BufferCount;
        }
        if (!isUnlock1(unit)) return;
        if (cmd == 0xA0) step_ = Step::Program;
        if (cmd == 0x80) step_ = Step::EraseSetup;
        if (cmd == 0x90) mode_ = Mode::Autoselect;
        return;
      case Step::EraseSetup:
        if (cmd == 0xAA && isUnlock1(unit)) step_ = Step::EraseUnlocked1;
        return;
      case Step::EraseUnlocked1:
        if (cmd == 0x55 && isUnlock2(unit)) step_ = Step::EraseUnlocked2;
        return;
      case Step::EraseUnlocked2:
        if (cmd == 0x10 && isUnlock1(unit)) startChipErase();
        if (cmd == 0x30) startSectorErase(unit);
        if (cmd == 0x40) array_.setSoftLock(array_.sectorOf(unit), true);
        if (cmd == 0x60) array_.setHardLock(array_.sectorOf(unit), true);
        return;
      case Step::Program:
        return startProgram({{unit, value}}, array_.config().timings.wordProgram);
      case Step::BufferCount:
        if (!buffer_.count(unit, value)) return abortBuffer(value);
        step_ = Step::BufferData;
        return;
      case Step::BufferData:
        if (!buffer_.load(unit, value)) return abortBuffer(value);
        step_ = buffer_.complete() ? Step::BufferConfirm : Step::BufferData;
        return;
      case Step::BufferConfirm:
        if (cmd != 0x29 || !buffer_.inSector(unit)) return abortBuffer(value);
        return startProgram(buffer_.writes(), array_.config().timings.bufferProgram);
    }
  }

  bool busy() const override { return op_ != Op::None; }

  void reset() override {
    op_ = Op::None;
    step_ = Step::None;
    mode_ = Mode::Array;
    array_.setAllSoftLocks(false);
  }

  void settle() override {
    if ((op_ != Op::Program && op_ != Op::Erase) || now() < endsAt_) return;
    for (const auto& [unit, value] : writes_) array_.program(unit, value);
    if (op_ == Op::Erase)
      for (uint32_t s : sectors_)
        if (!array_.locked(s) && array_.canErase(s)) array_.erase(s);
    op_ = fails_ ? Op::Exceeded : Op::None;
    mode_ = Mode::Array;
  }

private:
  enum class Mode { Array, Autoselect, Cfi };
  enum class Step {
    None, Unlocked1, Unlocked2, EraseSetup, EraseUnlocked1, EraseUnlocked2, Program,
    BufferCount, BufferData, BufferConfirm,
  };
  // Program and Erase run the embedded algorithm; Exceeded is either one past
  // its time limit (DQ5), waiting for a reset; Aborted is a failed buffer load.
  enum class Op { None, Program, Erase, Exceeded, Aborted };

  bool isUnlock1(uint32_t unit) const { return (unit & unlockMask_) == unlock1_; }
  bool isUnlock2(uint32_t unit) const { return (unit & unlockMask_) == unlock2_; }

  uint16_t autoselect(uint32_t unit) const {
    const auto& c = array_.config();
    switch (unit & 0xFF) {
      case 0x00: return c.manufacturerId;
      case 0x01: return c.deviceId & array_.dataMask();
      case 0x02: return array_.locked(array_.sectorOf(unit)) ? 1 : 0;
      case 0x0E: return c.extendedDeviceIds.size() > 0 ? c.extendedDeviceIds[0] & array_.dataMask() : 0;
      case 0x0F: return c.extendedDeviceIds.size() > 1 ? c.extendedDeviceIds[1] & array_.dataMask() : 0;
      default: return 0;
    }
  }

  uint16_t status(uint32_t unit) {
    toggle_ = !toggle_;
    const bool erasing = kind_ == Op::Erase;
    uint16_t s = toggle_ ? kDq6 : 0;
    if (!erasing) s |= ~dq7Data_ & kDq7;
    if (op_ == Op::Exceeded) s |= kDq5;
    if (op_ == Op::Aborted) s |= kDq1;
    if (erasing && op_ != Op::Aborted) {
      if (now() >= windowEnds_) s |= kDq3;
      if (std::find(sectors_.begin(), sectors_.end(), array_.sectorOf(unit)) != sectors_.end() && toggle_) s |= kDq2;
    }
    return s;
  }

  void writeWhileBusy(uint32_t unit, uint8_t cmd) {
    switch (op_) {
      case Op::Erase:
        if (now() >= windowEnds_) return;  // the algorithm runs; only reset stops it
        if (cmd == 0x30) return addEraseSector(unit);
        op_ = Op::None;                    // anything else in the window cancels the erase
        mode_ = Mode::Array;
        return;
      case Op::Exceeded:
        if (cmd == 0xF0) op_ = Op::None, mode_ = Mode::Array;
        return;
      case Op::Aborted:  // only the write-buffer abort reset (unlock, 0xF0) leaves this state
        if (abortUnlock_ == 0 && cmd == 0xAA && isUnlock1(unit)) abortUnlock_ = 1;
        else if (abortUnlock_ == 1 && cmd == 0x55 && isUnlock2(unit)) abortUnlock_ = 2;
        else if (abortUnlock_ == 2 && cmd == 0xF0) op_ = Op::None, mode_ = Mode::Array;
        else abortUnlock_ = 0;
        return;
      default:
        return;
    }
  }

  void startProgram(BufferLoad::Writes writes, const OpTime& time) {
    const uint32_t sector = array_.sectorOf(writes.front().first);
    dq7Data_ = writes.back().second;
    begin(Op::Program);
    if (array_.locked(sector)) {  // a protected sector: busy briefly, nothing changes
      writes_.clear();
      endsAt_ = now() + array_.config().timings.protectedProgramNs;
      return;
    }
    writes_ = std::move(writes);
    fails_ = std::any_of(writes_.begin(), writes_.end(), [&](const auto& w) { return !array_.canProgram(w.first, w.second); });
    endsAt_ = now() + duration(time, fails_);
  }

  void startSectorErase(uint32_t unit) {
    begin(Op::Erase);
    sectors_.clear();
    addEraseSector(unit);
  }

  void addEraseSector(uint32_t unit) {
    const uint32_t sector = array_.sectorOf(unit);
    if (std::find(sectors_.begin(), sectors_.end(), sector) == sectors_.end()) sectors_.push_back(sector);
    windowEnds_ = now() + array_.config().timings.eraseAcceptWindowNs;
    planErase(array_.config().timings.sectorErase, sectorsToErase(), windowEnds_);
  }

  void startChipErase() {
    begin(Op::Erase);
    sectors_.resize(array_.sectorCount());
    for (uint32_t s = 0; s < sectors_.size(); ++s) sectors_[s] = s;
    windowEnds_ = now();
    planErase(array_.config().timings.chipErase, sectorsToErase() ? 1 : 0, now());
  }

  uint32_t sectorsToErase() const {
    return static_cast<uint32_t>(std::count_if(sectors_.begin(), sectors_.end(), [&](uint32_t s) { return !array_.locked(s); }));
  }

  // `units` erase times of `time` after `start`; with every sector protected
  // the algorithm only runs briefly.
  void planErase(const OpTime& time, uint32_t units, uint64_t start) {
    fails_ = std::any_of(sectors_.begin(), sectors_.end(), [&](uint32_t s) { return !array_.locked(s) && !array_.canErase(s); });
    endsAt_ = start + (units ? duration(time, fails_) * units : array_.config().timings.protectedEraseNs);
  }

  void begin(Op kind) {
    op_ = kind_ = kind;
    fails_ = false;
    writes_.clear();
  }

  void abortBuffer(uint16_t value) {
    dq7Data_ = buffer_.writes().empty() ? value : buffer_.writes().back().second;
    op_ = Op::Aborted;
    kind_ = Op::Program;
    abortUnlock_ = 0;
  }

  uint32_t unlockMask_, unlock1_, unlock2_;
  BufferLoad buffer_{array_};
  Mode mode_ = Mode::Array;
  Step step_ = Step::None;
  Op op_ = Op::None, kind_ = Op::None;
  bool fails_ = false, toggle_ = false;
  uint64_t endsAt_ = 0, windowEnds_ = 0;
  uint16_t dq7Data_ = 0;
  int abortUnlock_ = 0;
  BufferLoad::Writes writes_;
  std::vector<uint32_t> sectors_;
};

}  // namespace

std::unique_ptr<CommandEngine> makeAmdEngine(FlashArray& array, const uint64_t& clock) {
  return std::make_unique<AmdEngine>(array, clock);
}

}  // namespace ventrix::sim::devices
