/*
 * Models a 16-bit down-counting periodic timer with three halfword registers: control/status,
 * modulus and count. advance() turns elapsed nanoseconds into clock ticks, divides them by the
 * prescaler while keeping the remainder in prescaled_, and counts the counter down; reaching zero
 * sets PIF. configure() is where pcsr_ and pmr_ reach the counter's reload value and at-zero mode
 * and where the interrupt line is driven, and each state change ends by calling it. nsUntilEvent()
 * reports when the next interrupt is due.
 */
#include "devices/ColdFirePit.h"

#include "JsonNumber.h"

namespace ventrix::sim::devices {
namespace {

constexpr uint32_t kPcsr = 0x0, kPmr = 0x2, kPcntr = 0x4;
constexpr uint16_t kEn = 1u << 0, kRld = 1u << 1, kPif = 1u << 2, kPie = 1u << 3, kOvw = 1u << 4,
                   kPcsrWritable = 0x0F7B;  // PRE, DOZE, HALTED, OVW, PIE, RLD, EN (PIF clears by a 1)

}  // namespace

std::unique_ptr<ColdFirePit> ColdFirePit::create(const nlohmann::json& entry, Endian, std::string& error)
{
    // The clock is 40 MHz unless the entry gives clockHz; a clockHz that is present but not a
    // frequency fails creation.
    uint64_t hz = 40'000'000;
    if (!optionalJsonFrequency(entry, "clockHz", hz)) {
        error = "\"clockHz\" must be a frequency in Hz";
        return nullptr;
    }
    return std::make_unique<ColdFirePit>(hz);
}

ColdFirePit::ColdFirePit(uint64_t clockHz) : clock_(clockHz, 1'000'000'000)
{
    reset();
}

void ColdFirePit::reset()
{
    pcsr_ = 0;
    // After reset the timer is disabled, with the modulus and the counter both at 0xFFFF.
    pmr_ = 0xFFFF;
    counter_.load(0xFFFF);
    prescaled_ = 0;
    clock_.reset();
    configure();
}

bool ColdFirePit::connectInterrupt(const InterruptLine& line)
{
    line_ = line;
    configure();
    return true;
}

void ColdFirePit::configure()
{
    counter_.setReload(pmr_);
    counter_.setAtZero((pcsr_ & kRld) ? DownCounter::AtZero::Reload : DownCounter::AtZero::Wrap);
    // The line follows PIF and PIE together, so clearing either one drops it.
    line_.set((pcsr_ & kPif) && (pcsr_ & kPie));
}

void ColdFirePit::advance(uint64_t ns)
{
    // Ticks are converted before the enable test, so time spent disabled is consumed and never
    // counted later.
    const uint64_t ticks = clock_.convert(ns);
    if (!(pcsr_ & kEn))
        return;
    // Example: with divider() 4, prescaled_ 3 and 6 new ticks, total is 9, so the counter steps
    // twice and 1 tick carries over.
    const uint64_t total = prescaled_ + ticks;
    prescaled_ = total % divider();
    if (counter_.count(total / divider()))
        pcsr_ |= kPif;
    configure();
}

uint64_t ColdFirePit::nsUntilEvent() const
{
    // There is no event while disabled, with interrupts off, or with PIF already set, since the
    // line could not change.
    if (!(pcsr_ & kEn) || !(pcsr_ & kPie) || (pcsr_ & kPif))
        return kNever;
    // These are the input ticks still needed: counts to zero times the divider, less the ticks
    // already gathered toward the next count.
    return clock_.inputFor(counter_.ticksToZero() * divider() - prescaled_);
}

uint16_t ColdFirePit::readHalf(uint32_t offset) const
{
    switch (offset) {
    case kPcsr: return pcsr_;
    case kPmr: return pmr_;
    case kPcntr: return static_cast<uint16_t>(counter_.value());
    default: return 0;
    }
}

void ColdFirePit::writeHalf(uint32_t offset, uint16_t value, uint16_t mask)
{
    if (offset == kPmr) {
        pmr_ = static_cast<uint16_t>((pmr_ & ~mask) | (value & mask));
        if (pcsr_ & kOvw) {  // overwrite: the counter takes the new modulus at once
            counter_.load(pmr_);
            prescaled_ = 0;
        }
    } else if (offset == kPcsr) {
        const uint16_t old = pcsr_;
        // Only bits in kPcsrWritable and in the written byte lanes change. PIF clears when a 1 is
        // written to it.
        pcsr_ = static_cast<uint16_t>((pcsr_ & ~(mask & kPcsrWritable)) | (value & mask & kPcsrWritable));
        if (value & mask & kPif)
            pcsr_ &= static_cast<uint16_t>(~kPif);
        // Enabling the timer from the disabled state starts the count from the modulus.
        if ((pcsr_ & kEn) && !(old & kEn))
            counter_.load(pmr_);
        // A change to bits 11..8 or to EN restarts the prescaler, so no partial count carries
        // across.
        if ((pcsr_ ^ old) & (0x0F00 | kEn))
            prescaled_ = 0;
    }
    configure();
}

// Registers of 16 bits, big endian; a 32-bit access reaches two of them.
uint32_t ColdFirePit::read(uint32_t offset, unsigned bytes)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        const uint32_t at = offset + i;
        // An even address gives the high byte of its halfword and an odd address the low byte,
        // e.g. a two-byte read at 4 returns the whole count.
        v = v << 8 | ((readHalf(at & ~1u) >> ((at & 1) ? 0 : 8)) & 0xFF);
    }
    return v;
}

void ColdFirePit::write(uint32_t offset, unsigned bytes, uint32_t value)
{
    // Each touched halfword gets its bytes and a lane mask: a byte write at 3 writes PMR with mask
    // 0x00FF, and a 32-bit write at 0 updates PCSR, then PMR.
    for (uint32_t half = offset & ~1u; half < offset + bytes; half += 2) {
        uint16_t v = 0, mask = 0;
        for (unsigned i = 0; i < bytes; ++i) {
            const uint32_t at = offset + i;
            if ((at & ~1u) != half)
                continue;
            const unsigned shift = (at & 1) ? 0 : 8;
            v = static_cast<uint16_t>(v | ((value >> (8 * (bytes - 1 - i))) & 0xFF) << shift);
            mask = static_cast<uint16_t>(mask | 0xFF << shift);
        }
        writeHalf(half, v, mask);
    }
}

}  // namespace ventrix::sim::devices
