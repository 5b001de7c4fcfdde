// The memory array of a flash chip: contents, sector geometry, lock bits and
// injected faults. Command sets build their behaviour on top of it.
#pragma once

#include "devices/CfiFlashConfig.h"

#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace ventrix::sim::devices {

class FlashArray {
public:
    FlashArray(const CfiFlashConfig& config, std::span<uint8_t> store);

    const CfiFlashConfig& config() const { return config_; }
    // The busy times: the datasheet's, divided by the time scale.
    const FlashTimings& timings() const { return timings_; }
    void setTimeScale(double factor) { timings_ = config_.timings.scaled(factor); }
    uint32_t units() const { return static_cast<uint32_t>(store_.size() / config_.unitBytes()); }
    uint32_t unitMask() const { return units() - 1; }
    uint16_t dataMask() const { return config_.width == 8 ? 0xFF : 0xFFFF; }

    uint16_t read(uint32_t unit) const;

    uint32_t sectorCount() const { return static_cast<uint32_t>(sectors_.size()); }
    uint32_t sectorOf(uint32_t unit) const;
    uint32_t sectorStart(uint32_t sector) const { return sectors_[sector].first; }  // in units
    uint32_t sectorUnits(uint32_t sector) const { return sectors_[sector].second; }
    // Erase time of a sector: parameter blocks (smaller than the largest) may erase faster.
    const OpTime& eraseTime(uint32_t sector) const
    {
        const bool parameter = timings_.parameterErase.typicalNs && sectorUnits(sector) < largestSectorUnits_;
        return parameter ? timings_.parameterErase : timings_.sectorErase;
    }

    // Programming clears the bits that are 0 in `value`; stuck bits stay 1.
    bool canProgram(uint32_t unit, uint16_t value) const;
    // Whether `value` asks for a 1 where the array holds a 0.
    bool raisesBits(uint32_t unit, uint16_t value) const { return (~read(unit) & value & dataMask()) != 0; }
    void program(uint32_t unit, uint16_t value);
    bool canErase(uint32_t sector) const { return !eraseFaults_[sector]; }
    void erase(uint32_t sector);

    bool locked(uint32_t sector) const { return softLocks_[sector] || hardLocks_[sector]; }
    bool hardLocked(uint32_t sector) const { return hardLocks_[sector]; }
    void setSoftLock(uint32_t sector, bool on) { softLocks_[sector] = on; }
    void setHardLock(uint32_t sector, bool on) { hardLocks_[sector] = on; }
    void setAllSoftLocks(bool on);

    // The units programmed or erased since the last call: first and end (equal: none).
    std::pair<uint32_t, uint32_t> takeChanges() { return std::exchange(changed_, {0, 0}); }

    void setEraseFault(uint32_t sector, bool fails) { eraseFaults_[sector] = fails; }
    void setStuckBits(uint32_t byteOffset, uint8_t mask);
    bool supplyLow() const { return supplyLow_; }
    void setSupplyLow(bool low) { supplyLow_ = low; }

private:
    uint16_t stuckBits(uint32_t unit) const;
    void noteChange(uint32_t first, uint32_t end);

    CfiFlashConfig config_;
    FlashTimings timings_;
    std::span<uint8_t> store_;
    std::vector<std::pair<uint32_t, uint32_t>> sectors_;  // start, length in units
    uint32_t largestSectorUnits_ = 0;
    std::vector<bool> softLocks_, hardLocks_, eraseFaults_;
    std::map<uint32_t, uint8_t> stuck_;  // byte offset -> bits stuck at 1
    bool supplyLow_ = false;
    std::pair<uint32_t, uint32_t> changed_{0, 0};
};

}  // namespace ventrix::sim::devices
