// Behavioural model of a small-page NAND flash chip on its 8-bit I/O bus:
// command, address and data cycles, the ready/busy line and a virtual clock.
//
// Commands: 0x00 / 0x01 / 0x50 read (area pointer to the first half, the
// second half or the spare area; 0x01 holds for one operation, 0x50 until
// 0x00), 0x80 ... 0x10 page program from the pointer's column, 0x60 ... 0xD0
// block erase, 0x70 read status (during a read, a bare 0x00 then resumes the
// data output), 0x90 read ID, 0xFF reset. Read and program
// take a column and two page address cycles, erase two page address cycles;
// further address cycles are ignored. Reads end at the end of the page
// register (data, then spare). While busy the chip takes
// only 0x70 and 0xFF; a reset aborts a program or erase before it changes
// the array.
//
// Status byte: bit 7 not write protected, bit 6 ready, bit 0 the last
// program or erase failed.
#pragma once

#include "devices/NandArray.h"
#include "devices/NandConfig.h"

#include <array>
#include <cstdint>
#include <span>

namespace ventrix::sim::devices {

class NandChip {
public:
    // `store` holds NandGeometry::kStoreBytes (see NandArray) and outlives the chip.
    NandChip(const NandConfig& config, std::span<uint8_t> store)
        : config_(config), timings_(config.timings.scaled(config.timeScale)), array_(store)
    {
    }

    void command(uint8_t code);
    void address(uint8_t byte);
    void writeData(uint8_t byte);
    uint8_t readData();

    // Virtual time passes; a busy operation ends when its time is up.
    void advance(uint64_t ns);
    bool busy() const { return op_ != Op::None; }
    bool failed() const { return failed_; }
    // Busy times are the datasheet's divided by `factor` (1: the datasheet's).
    void setTimeScale(double factor) { timings_ = config_.timings.scaled(factor); }

    NandArray& array() { return array_; }

private:
    uint8_t status() const;  // the byte 0x70 reads
    enum class Mode {
        Idle,
        ReadAddress,
        ReadData,
        ProgramAddress,
        ProgramData,
        EraseAddress,
        Status,
        IdAddress,
        IdData
    };
    enum class Op { None, Read, Program, Erase, Reset };

    void expectAddress(Mode mode);
    void addressComplete();
    void start(Op op, uint64_t ns);
    void finish();
    uint32_t addressedPage(unsigned firstCycle) const;

    NandConfig config_;
    NandTimings timings_;
    NandArray array_;
    uint64_t now_ = 0, doneAt_ = 0;
    Op op_ = Op::None;
    Mode mode_ = Mode::Idle;
    uint32_t areaStart_ = 0;  // column the pointer selects: 0, 256 or 512
    bool pointerOnce_ = false;
    bool statusInRead_ = false;  // the status shows in the middle of a read
    bool resumeRead_ = false;    // 0x00 after that status: data cycles go on where they were
    std::array<uint8_t, 3> address_{};
    unsigned addressCycles_ = 0;
    uint32_t page_ = 0, column_ = 0;
    unsigned idIndex_ = 0;
    bool failed_ = false;
    std::array<uint8_t, NandGeometry::kPageRegisterBytes> register_{};
};

}  // namespace ventrix::sim::devices
