/*
 * Models an interrupt controller that routes request sources 1 to 63 to the seven processor
 * levels. Device levels held in lines_ and software-forced bits in forced_ are combined and then
 * filtered by the 64-bit mask. update() then drives each processor level that has any unmasked
 * source, and every method that changes state calls it afterwards so the level outputs stay in
 * step. The processor acknowledge, the IACK registers and IRLR all pick a source through sourceAt,
 * so they agree on which source wins.
 */
#include "devices/ColdFireIntc.h"

namespace ventrix::sim::devices {
namespace {

// IPR, IMR and INTFRC are eight bytes wide each, so readByte and writeByte find them by range from
// these bases.
constexpr uint32_t kIprh = 0x00, kImrh = 0x08, kIntfrch = 0x10, kIrlr = 0x18, kIacklpr = 0x19, kIcr0 = 0x40,
                   kSwiack = 0xE0, kL1iack = 0xE4;
constexpr uint64_t kMaskAll = 1;  // IMRL bit 0
// Source s is delivered as vector 64 + s, and vector 24 answers when a level has no source.
constexpr uint8_t kSpuriousVector = 24, kFirstVector = 64;

}  // namespace

std::unique_ptr<ColdFireIntc> ColdFireIntc::create(const nlohmann::json&, Endian, std::string&)
{
    return std::make_unique<ColdFireIntc>();
}

ColdFireIntc::ColdFireIntc()
{
    reset();
}

// The request inputs are levels the devices drive: a reset leaves them.
void ColdFireIntc::reset()
{
    // All ones includes bit 0, the mask-all bit, so nothing is requested until software clears it.
    mask_ = ~uint64_t{0};
    forced_ = 0;
    icr_.fill(0);
    lastAcknowledged_ = 0;
    update();
}

bool ColdFireIntc::connectProcessor(InterruptInputs& processor)
{
    for (unsigned level = 1; level < 8; ++level)
        levels_[level] = InterruptLine(&processor, level);
    update();
    return true;
}

void ColdFireIntc::setInterruptLine(unsigned line, bool asserted)
{
    // Source 0 has no input, because bit 0 of the mask is the mask-all bit; the 64-bit word holds
    // no source past 63.
    if (line == 0 || line >= 64)
        return;
    const uint64_t bit = uint64_t{1} << line;
    lines_ = asserted ? lines_ | bit : lines_ & ~bit;
    update();
}

uint64_t ColdFireIntc::requests() const
{
    // With mask-all set nothing is pending, whatever the other mask bits say; otherwise bit 0 is
    // removed because it names no source.
    if (mask_ & kMaskAll)
        return 0;
    return (lines_ | forced_) & ~mask_ & ~uint64_t{1};
}

int ColdFireIntc::sourceAt(unsigned level) const
{
    const uint64_t r = requests();
    int best = -1;
    // Among the pending sources at this level, the highest priority in ICR bits 2..0 wins; on
    // equal priority the strict comparison keeps the lower-numbered source.
    for (unsigned s = 1; s < 64; ++s) {
        if (!(r & (uint64_t{1} << s)) || levelOf(s) != level)
            continue;
        if (best < 0 || (icr_[s] & 7) > (icr_[best] & 7))
            best = static_cast<int>(s);
    }
    return best;
}

uint8_t ColdFireIntc::vectorAt(unsigned level) const
{
    const int s = sourceAt(level);
    return s < 0 ? kSpuriousVector : static_cast<uint8_t>(kFirstVector + s);
}

int ColdFireIntc::acknowledgeInterrupt(unsigned level)
{
    const int s = sourceAt(level);
    if (s < 0)
        return 0;
    // The level goes in the high nibble and the priority in the low one, e.g. level 5 at priority
    // 3 gives 0x53. Neither lines_ nor forced_ changes, so the source stays pending until its
    // device or software drops it.
    lastAcknowledged_ = static_cast<uint8_t>(level << 4 | (icr_[s] & 7));
    return kFirstVector + s;
}

void ColdFireIntc::update()
{
    uint8_t requested = 0;
    const uint64_t r = requests();
    for (unsigned s = 1; s < 64; ++s)
        if ((r & (uint64_t{1} << s)) && levelOf(s) != 0)
            requested |= static_cast<uint8_t>(1u << levelOf(s));
    for (unsigned level = 1; level < 8; ++level)
        levels_[level].set((requested >> level) & 1);
}

uint8_t ColdFireIntc::readByte(uint32_t offset) const
{
    // Each 64-bit register is big endian, so the byte at the base offset holds bits 63..56 and IMR
    // byte 15 holds bits 7..0, including mask-all.
    auto byteOf = [&](uint64_t v, uint32_t base) { return static_cast<uint8_t>(v >> (8 * (7 - (offset - base)))); };
    if (offset < kImrh)
        return byteOf(lines_ | forced_, kIprh);
    if (offset < kIntfrch)
        return byteOf(mask_, kImrh);
    if (offset < kIrlr)
        return byteOf(forced_, kIntfrch);
    if (offset == kIrlr) {
        uint8_t v = 0;
        for (unsigned level = 1; level < 8; ++level)
            if (sourceAt(level) >= 0)
                v |= static_cast<uint8_t>(1u << level);
        return v;
    }
    if (offset == kIacklpr)
        return lastAcknowledged_;
    if (offset >= kIcr0 && offset < kIcr0 + 64)
        return icr_[offset - kIcr0];
    // Returns the vector of the highest level that has a pending source, or 0 rather than the
    // spurious vector when there is none.
    if (offset == kSwiack) {
        for (unsigned level = 7; level > 0; --level)
            if (sourceAt(level) >= 0)
                return vectorAt(level);
        return 0;
    }
    // The per-level acknowledge registers sit every four bytes from 0xE4: 0xE4 reads level 1 and
    // 0xFC reads level 7.
    if (offset >= kL1iack && (offset - kL1iack) % 4 == 0 && (offset - kL1iack) / 4 < 7)
        return vectorAt((offset - kL1iack) / 4 + 1);
    return 0;
}

void ColdFireIntc::writeByte(uint32_t offset, uint8_t value)
{
    auto setByte = [&](uint64_t& v, uint32_t base) {
        const unsigned shift = 8 * (7 - (offset - base));
        v = (v & ~(uint64_t{0xFF} << shift)) | uint64_t{value} << shift;
    };
    // Only IMR, INTFRC and ICR1..63 take writes; ICR values keep six bits, and the strict
    // comparison leaves offset 0x40 unwritten.
    if (offset >= kImrh && offset < kIntfrch)
        setByte(mask_, kImrh);
    else if (offset >= kIntfrch && offset < kIrlr)
        setByte(forced_, kIntfrch);
    else if (offset > kIcr0 && offset < kIcr0 + 64)
        icr_[offset - kIcr0] = value & 0x3F;
}

// The module's registers are big endian, as the core is.
uint32_t ColdFireIntc::read(uint32_t offset, unsigned bytes)
{
    uint32_t v = 0;
    // Bytes are shifted in most significant first; an access that runs past size() stops early and
    // returns only the bytes inside.
    for (unsigned i = 0; i < bytes && offset + i < size(); ++i)
        v = v << 8 | readByte(offset + i);
    return v;
}

void ColdFireIntc::write(uint32_t offset, unsigned bytes, uint32_t value)
{
    for (unsigned i = 0; i < bytes && offset + i < size(); ++i)
        writeByte(offset + i, static_cast<uint8_t>(value >> (8 * (bytes - 1 - i))));
    // update runs once after all bytes land, so a multi-byte IMR write changes the level outputs
    // in one step.
    update();
}

}  // namespace ventrix::sim::devices
