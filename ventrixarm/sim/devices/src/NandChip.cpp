/*
 * Models the NAND chip's command, address and data protocol as a mode state machine. command()
 * selects an operation, address() collects address cycles until addressComplete() fixes the page
 * and column, and writeData()/readData() move bytes through the page register. Page reads,
 * programs, erases and resets are timed: start() sets a completion time on the chip's clock, and
 * advance() moves that clock and calls finish() to do the array transfer. Data and results
 * therefore appear only after enough time has been advanced.
 */
#include "devices/NandChip.h"

namespace ventrix::sim::devices {
namespace {

using G = NandGeometry;

enum : uint8_t {
    kReadFirstHalf = 0x00,
    kReadSecondHalf = 0x01,
    kReadSpare = 0x50,
    kProgramSetup = 0x80,
    kProgramConfirm = 0x10,
    kEraseSetup = 0x60,
    kEraseConfirm = 0xD0,
    kReadStatus = 0x70,
    kReadId = 0x90,
    kReset = 0xFF,
};

// Address cycles each operation takes: column and two page bytes, two page bytes, one ID address.
constexpr unsigned kPageAddressCycles = 3, kEraseAddressCycles = 2, kIdAddressCycles = 1;

}  // namespace

void NandChip::command(uint8_t code)
{
    // While an operation runs, every other command is ignored, so that status can be polled and a
    // reset can abort.
    if (busy() && code != kReadStatus && code != kReset)
        return;
    const NandTimings& t = timings_;
    // A status read in the middle of a read: a bare 0x00 resumes the data output.
    const bool readWaits = mode_ == Mode::Status && statusInRead_;
    // This remembers that a status read interrupted a read; readWaits then lets a later bare 0x00
    // resume the data stream without new address cycles.
    statusInRead_ = code == kReadStatus && (mode_ == Mode::ReadData || readWaits);
    switch (code) {
    case kReadFirstHalf:
    case kReadSecondHalf:
    case kReadSpare:
        // Command 0x00 starts at column 0, 0x01 at the half page and 0x50 at the spare area; 0x01
        // applies only to the next addressed operation.
        areaStart_ = code == kReadFirstHalf ? 0 : code == kReadSecondHalf ? G::kPageBytes / 2 : G::kPageBytes;
        pointerOnce_ = code == kReadSecondHalf;
        expectAddress(Mode::ReadAddress);
        resumeRead_ = code == kReadFirstHalf && readWaits;
        break;
    case kProgramSetup:
        // Unwritten columns stay 0xFF, which under AND programming leaves those cells unchanged.
        register_.fill(0xFF);
        expectAddress(Mode::ProgramAddress);
        break;
    case kProgramConfirm:
        // A confirm without a completed program address does nothing apart from returning to idle.
        if (mode_ == Mode::ProgramData) {
            failed_ = false;
            // A faulty page only takes the fail duration here; the failure itself is decided in
            // finish().
            start(Op::Program, array_.programFails(page_) ? t.programFailNs : t.programNs);
        }
        mode_ = Mode::Idle;
        break;
    case kEraseSetup: expectAddress(Mode::EraseAddress); break;
    case kEraseConfirm:
        // Erase needs its two page-address cycles, which are stored from cycle 0 because erase has
        // no column byte.
        if (mode_ == Mode::EraseAddress && addressCycles_ >= kEraseAddressCycles) {
            page_ = addressedPage(0);
            failed_ = false;
            start(Op::Erase, array_.eraseFails(page_ / G::kPagesPerBlock) ? t.eraseFailNs : t.eraseNs);
        }
        mode_ = Mode::Idle;
        break;
    case kReadStatus: mode_ = Mode::Status; break;
    case kReadId: expectAddress(Mode::IdAddress); break;
    case kReset:
        areaStart_ = 0;
        pointerOnce_ = false;
        failed_ = false;
        mode_ = Mode::Idle;
        // Overwriting op_ means a pending program or erase never reaches finish().
        start(Op::Reset, t.resetNs);  // drops a program or erase still running
        break;
    default: mode_ = Mode::Idle;
    }
}

void NandChip::expectAddress(Mode mode)
{
    mode_ = mode;
    addressCycles_ = 0;
}

void NandChip::address(uint8_t byte)
{
    if (busy()
        || (mode_ != Mode::ReadAddress && mode_ != Mode::ProgramAddress && mode_ != Mode::EraseAddress
            && mode_ != Mode::IdAddress))
        return;
    resumeRead_ = false;  // a new read, not the interrupted one
    // The cycle count stays capped at the buffer size.
    if (addressCycles_ < address_.size())
        address_[addressCycles_++] = byte;
    const unsigned needed = mode_ == Mode::EraseAddress ? kEraseAddressCycles
                            : mode_ == Mode::IdAddress  ? kIdAddressCycles
                                                        : kPageAddressCycles;
    // Equality rather than >= makes completion fire only once per address sequence.
    if (addressCycles_ == needed)
        addressComplete();
}

void NandChip::addressComplete()
{
    if (mode_ == Mode::IdAddress) {
        idIndex_ = 0;
        mode_ = Mode::IdData;
        return;
    }
    if (mode_ != Mode::ReadAddress && mode_ != Mode::ProgramAddress)
        return;  // erase waits for its confirm
    // Page operations carry the column in cycle 0 and the page in cycles 1 and 2.
    page_ = addressedPage(1);
    // In the spare area only the low four column bits count.
    column_ = areaStart_ + (areaStart_ == G::kPageBytes ? address_[0] & 0x0F : address_[0]);
    if (pointerOnce_)
        areaStart_ = 0, pointerOnce_ = false;
    if (mode_ == Mode::ProgramAddress) {
        mode_ = Mode::ProgramData;
        return;
    }
    mode_ = Mode::ReadData;
    // readData() returns 0xFF until pageReadNs has passed and finish() has loaded the register.
    start(Op::Read, timings_.pageReadNs);
}

uint32_t NandChip::addressedPage(unsigned firstCycle) const
{
    // The two bytes form a little-endian page number that wraps at kPages; for example, 0x34 then
    // 0x12 gives 0x1234 % kPages.
    return (address_[firstCycle] | uint32_t{address_[firstCycle + 1]} << 8) % G::kPages;
}

void NandChip::writeData(uint8_t byte)
{
    // Bytes past the end of the register are dropped.
    if (mode_ == Mode::ProgramData && !busy() && column_ < G::kPageRegisterBytes)
        register_[column_++] = byte;
}

uint8_t NandChip::readData()
{
    if (mode_ == Mode::ReadAddress && resumeRead_)
        mode_ = Mode::ReadData;
    switch (mode_) {
    case Mode::ReadData:
        // Nothing drives the outputs while the page loads or past the register's end.
        return busy() || column_ >= G::kPageRegisterBytes ? 0xFF : register_[column_++];
    case Mode::Status: return status();
    // ID reads alternate between the manufacturer ID and the device ID, no matter how many bytes
    // are read.
    case Mode::IdData: return idIndex_++ % 2 == 0 ? config_.manufacturerId : config_.deviceId;
    default: return 0xFF;
    }
}

uint8_t NandChip::status() const
{
    // Bit 7 is always set, bit 6 shows ready and bit 0 shows that the last program or erase
    // failed.
    return 0x80 | (busy() ? 0 : 0x40) | (failed_ ? 0x01 : 0);
}

void NandChip::start(Op op, uint64_t ns)
{
    op_ = op;
    doneAt_ = now_ + ns;
}

void NandChip::advance(uint64_t ns)
{
    now_ += ns;
    // The operation completes as soon as the clock reaches doneAt_, and the time is measured from
    // now_ as it was at start().
    if (busy() && now_ >= doneAt_)
        finish();
}

void NandChip::finish()
{
    const Op op = op_;
    // A finished reset has no array work, so it only clears op_.
    op_ = Op::None;
    if (op == Op::Read)
        array_.readPage(page_, register_);
    else if (op == Op::Program)
        failed_ = !array_.programPage(page_, register_);
    else if (op == Op::Erase)
        failed_ = !array_.eraseBlock(page_ / G::kPagesPerBlock);
}

}  // namespace ventrix::sim::devices
