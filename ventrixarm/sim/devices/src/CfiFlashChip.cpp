/*
 * Models one flash chip as a FlashArray holding the cells over its slice of the store, driven by a
 * command engine chosen by the config's command set: AMD style or Intel style. Bus reads and
 * writes go to the engine after the address is masked to the chip's unit range and the data to its
 * width. Time moves through a nanosecond counter that the engine holds by reference. The fault
 * setters check their bounds before passing the fault on to the array.
 */
#include "devices/CfiFlashChip.h"

#include "CommandEngine.h"
#include "FlashArray.h"

namespace ventrix::sim::devices {

std::unique_ptr<CfiFlashChip> CfiFlashChip::create(const CfiFlashConfig& config, std::span<uint8_t> store,
                                                   std::string& error)
{
    error = checkConfig(config);
    // The store size is compared only once the config is accepted, so a bad config reports its own
    // error first.
    if (error.empty() && store.size() != config.size())
        error = "flash store does not match the flash size";
    if (!error.empty())
        return nullptr;
    return std::make_unique<CfiFlashChip>(Key{}, config, store);
}

// The engine is given the array and now_ by reference, so array_ must already be built when
// engine_ is initialised.
CfiFlashChip::CfiFlashChip(Key, const CfiFlashConfig& config, std::span<uint8_t> store)
    : array_(std::make_unique<FlashArray>(config, store)),
      engine_(isAmd(config.commandSet) ? makeAmdEngine(*array_, now_) : makeIntelEngine(*array_, now_))
{
}

CfiFlashChip::~CfiFlashChip() = default;

const CfiFlashConfig& CfiFlashChip::config() const
{
    return array_->config();
}

uint16_t CfiFlashChip::read(uint32_t address)
{
    return engine_->read(address & array_->unitMask());
}

void CfiFlashChip::write(uint32_t address, uint16_t value)
{
    engine_->write(address & array_->unitMask(), value & array_->dataMask());
}

void CfiFlashChip::advance(uint64_t ns)
{
    // The clock moves first, so that settle sees the new time and can finish any operation whose
    // time has passed.
    now_ += ns;
    engine_->settle();
}

bool CfiFlashChip::busy() const
{
    return engine_->busy();
}

bool CfiFlashChip::readsArray() const
{
    return engine_->readsArray();
}

uint64_t CfiFlashChip::nsUntilChange() const
{
    return engine_->nsUntilChange();
}

std::pair<uint32_t, uint32_t> CfiFlashChip::takeChanges()
{
    return array_->takeChanges();
}

void CfiFlashChip::reset()
{
    engine_->reset();
}

void CfiFlashChip::setTimeScale(double factor)
{
    array_->setTimeScale(factor);
}

uint32_t CfiFlashChip::sectorCount() const
{
    return array_->sectorCount();
}

uint32_t CfiFlashChip::sectorAt(uint32_t byteOffset) const
{
    // The byte offset becomes a unit index first; on an x16 chip, byte 0x4000 is unit 0x2000,
    // which is masked to the chip before the sector lookup.
    return array_->sectorOf((byteOffset / config().unitBytes()) & array_->unitMask());
}

bool CfiFlashChip::sectorLocked(uint32_t sector) const
{
    return array_->locked(sector);
}

void CfiFlashChip::setEraseFault(uint32_t sector, bool fails)
{
    // Out-of-range sectors and offsets are ignored silently, here and in the setters below.
    if (sector < sectorCount())
        array_->setEraseFault(sector, fails);
}

void CfiFlashChip::setStuckBits(uint32_t byteOffset, uint8_t mask)
{
    if (byteOffset < config().size())
        array_->setStuckBits(byteOffset, mask);
}

void CfiFlashChip::setPermanentLock(uint32_t sector, bool locked)
{
    if (sector < sectorCount())
        array_->setHardLock(sector, locked);
}

void CfiFlashChip::setSupplyLow(bool low)
{
    array_->setSupplyLow(low);
}

}  // namespace ventrix::sim::devices
