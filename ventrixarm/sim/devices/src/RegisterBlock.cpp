/*
 * A generic block of 32-bit registers built from a board-file entry that gives a size and a list
 * of registers with reset values, read-only flags and status bits. Accesses within one word use
 * lane shifts, while accesses that straddle a word boundary are split into single bytes. A write
 * to a word clears every status bit triggered by that word and schedules it to reappear after its
 * ns delay, and advance() moves the clock and sets the bits that are due. Writes never change
 * read-only registers or status bits directly.
 */
#include "devices/RegisterBlock.h"

#include "JsonNumber.h"
#include "devices/BusLanes.h"

#include <algorithm>

namespace ventrix::sim::devices {

std::unique_ptr<RegisterBlock> RegisterBlock::create(const nlohmann::json& entry, Endian endian, std::string& error)
{
    uint64_t size = 0;
    // The size must be a nonzero multiple of 4 that fits in 32 bits.
    if (!entry.is_object() || !optionalJsonNumber(entry, "size", UINT32_MAX, size) || size == 0 || size % 4) {
        error = "the registers need a \"size\" (a multiple of 4)";
        return nullptr;
    }
    std::vector<Register> registers;
    const nlohmann::json none = nlohmann::json::array();
    // A missing "registers" key acts as an empty list.
    const nlohmann::json& list = entry.contains("registers") ? entry["registers"] : none;
    if (!list.is_array()) {
        error = "\"registers\" must be a list";
        return nullptr;
    }
    // The limit of size - 4 keeps the whole word inside the block, and the UINT64_MAX start value
    // makes the key required; because size is at least 4, size - 4 cannot wrap.
    auto word = [size](const nlohmann::json& j, const char* key, uint32_t& out) {
        uint64_t offset = UINT64_MAX;
        // With size 16, the offsets 0, 4, 8 and 12 pass; 10 fails as unaligned and 16 is above the
        // limit.
        if (!optionalJsonNumber(j, key, size - 4, offset) || offset == UINT64_MAX || offset % 4)
            return false;
        out = static_cast<uint32_t>(offset / 4);
        return true;
    };
    for (const auto& r : list) {
        Register reg;
        // An absent "reset" leaves the register at 0.
        uint64_t reset = 0;
        if (!r.is_object() || !word(r, "offset", reg.word)) {
            error = "a register needs an aligned \"offset\" inside the block";
            return nullptr;
        }
        if (!optionalJsonNumber(r, "reset", UINT32_MAX, reset)
            || (r.contains("readOnly") && !r["readOnly"].is_boolean())
            || (r.contains("status") && !r["status"].is_array())) {
            error = "invalid \"reset\", \"readOnly\" or \"status\" of a register";
            return nullptr;
        }
        reg.reset = static_cast<uint32_t>(reset);
        reg.readOnly = r.value("readOnly", false);
        for (const auto& s : r.contains("status") ? r["status"] : none) {
            StatusBits bits;
            uint64_t mask = 0;
            // "bits" must be nonzero and "trigger" is required, while an absent "ns" keeps the
            // StatusBits default.
            if (!s.is_object() || !optionalJsonNumber(s, "bits", UINT32_MAX, mask) || mask == 0
                || !word(s, "trigger", bits.trigger) || !optionalJsonNumber(s, "ns", UINT64_MAX, bits.ns)) {
                error = "a register's \"status\" needs \"bits\", a \"trigger\" offset and \"ns\"";
                return nullptr;
            }
            bits.bits = static_cast<uint32_t>(mask);
            reg.status.push_back(bits);
        }
        // Duplicate offsets are accepted, but spec() only ever finds the first of them.
        registers.push_back(std::move(reg));
    }
    return std::make_unique<RegisterBlock>(static_cast<uint32_t>(size), endian, std::move(registers));
}

RegisterBlock::RegisterBlock(uint32_t size, Endian endian, std::vector<Register> registers)
    : endian_(endian), registers_(std::move(registers)), words_(size / 4)
{
    reset();
}

const RegisterBlock::Register* RegisterBlock::spec(uint32_t word) const
{
    // A linear search where the first matching entry wins.
    for (const auto& r : registers_)
        if (r.word == word)
            return &r;
    return nullptr;
}

uint32_t RegisterBlock::read(uint32_t offset, unsigned bytes)
{
    // Invalid widths and offsets outside the block read as 0.
    if (bytes < 1 || bytes > 4 || offset >= size())
        return 0;
    // For example, offset 3 with 2 bytes reads byte 3 and byte 4 separately; little-endian puts
    // byte 3 in the low lane.
    if (offset % 4 + bytes > 4) {  // straddles two registers: byte by byte
        uint32_t value = 0;
        for (unsigned i = 0; i < bytes; ++i) {
            const uint32_t b = read(offset + i, 1);
            value |= b << (8 * (endian_ == Endian::Little ? i : bytes - 1 - i));
        }
        return value;
    }
    return (words_[offset / 4] >> laneShift(offset, bytes, endian_)) & laneMask(bytes);
}

void RegisterBlock::write(uint32_t offset, unsigned bytes, uint32_t value)
{
    if (bytes < 1 || bytes > 4 || offset >= size())
        return;
    // Straddling writes are split into byte writes, and each of them runs the trigger handling on
    // its own word.
    if (offset % 4 + bytes > 4) {
        for (unsigned i = 0; i < bytes; ++i)
            write(offset + i, 1, value >> (8 * (endian_ == Endian::Little ? i : bytes - 1 - i)));
        return;
    }
    const unsigned s = laneShift(offset, bytes, endian_);
    // The mask limits the update to the lanes the access addresses.
    writeWord(offset / 4, (value & laneMask(bytes)) << s, laneMask(bytes) << s);
}

void RegisterBlock::writeWord(uint32_t word, uint32_t value, uint32_t mask)
{
    if (const Register* r = spec(word)) {
        // A read-only register stores nothing, but a write to it still fires its triggers below.
        if (r->readOnly)
            mask = 0;
        for (const auto& s : r->status)
            mask &= ~s.bits;
    }
    words_[word] = (words_[word] & ~mask) | (value & mask);
    // Any write to the trigger word restarts the delay, even if it changed no bits, and this runs
    // after the value is stored.
    for (const auto& r : registers_) {
        for (const auto& s : r.status) {
            if (s.trigger != word)
                continue;
            words_[r.word] &= ~s.bits;
            // A pending entry for the same bits is dropped so that the delay restarts instead of
            // the bits being set twice.
            std::erase_if(pending_, [&](const Pending& p) { return p.word == r.word && p.bits == s.bits; });
            pending_.push_back({r.word, s.bits, now_ + s.ns});
        }
    }
    // Bits with an ns of 0 are already set when the write returns.
    advance(0);  // bits without delay are set at once
}

void RegisterBlock::advance(uint64_t ns)
{
    now_ += ns;
    std::erase_if(pending_, [&](const Pending& p) {
        // An entry due exactly now is applied.
        if (p.due > now_)
            return false;
        words_[p.word] |= p.bits;
        return true;
    });
}

void RegisterBlock::reset()
{
    std::fill(words_.begin(), words_.end(), 0u);
    for (const auto& r : registers_)
        words_[r.word] = r.reset;
    // Pending entries are dropped so that no status bit appears after the reset; the clock now_
    // keeps running.
    pending_.clear();
}

}  // namespace ventrix::sim::devices
