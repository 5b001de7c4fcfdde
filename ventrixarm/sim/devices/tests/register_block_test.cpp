/*
 * Checks RegisterBlock objects built from JSON entries. Each register has a reset value and may be
 * read-only or carry status bits that only the hardware sets, a given number of nanoseconds after
 * a write to a trigger offset. Narrow reads and writes pick byte lanes by the target's byte order.
 * Bad entries are refused with a message naming the key.
 */
#include "devices/RegisterBlock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ventrix::sim::devices {
namespace {

std::unique_ptr<RegisterBlock> block(const char* json, Endian endian = Endian::Little)
{
    std::string error;
    auto b = RegisterBlock::create(nlohmann::json::parse(json), endian, error);
    EXPECT_TRUE(b) << error;
    return b;
}

// Register 0x8 resets to 0x10 and gets bit 0 set 1000 ns after a write to 0xC. Register 0x10 stays
// at 0xABCD.
constexpr const char* kPll = R"({"size": "0x100", "registers": [
    {"offset": "0x8", "reset": "0x10", "status": [{"bits": "0x1", "trigger": "0xC", "ns": 1000}]},
    {"offset": "0x10", "reset": "0xABCD", "readOnly": true}]})";

TEST(RegisterBlock, StatusBitsSetTheirTimeAfterATriggerWriteAndIgnoreWrites)
{
    auto b = block(kPll);
    EXPECT_EQ(b->read(0x8, 4), 0x10u);
    b->write(0xC, 4, 0x87);
    b->write(0x8, 4, 0x3);  // bit 0 belongs to the hardware
    // Writing 0x3 keeps bit 1 and drops the reset bit 4, while bit 0 belongs to the hardware, so
    // 0x2 reads back.
    EXPECT_EQ(b->read(0x8, 4), 0x2u);
    b->advance(999);
    EXPECT_EQ(b->read(0x8, 4), 0x2u);
    b->write(0xC, 4, 0x87);  // a new write starts the time again
    b->advance(999);
    EXPECT_EQ(b->read(0x8, 4), 0x2u);
    b->advance(1);
    EXPECT_EQ(b->read(0x8, 4), 0x3u);
    b->write(0x10, 4, 0);
    EXPECT_EQ(b->read(0x10, 4), 0xABCDu);
    b->reset();
    EXPECT_EQ(b->read(0x8, 4), 0x10u);
    b->advance(5000);
    EXPECT_EQ(b->read(0x8, 4), 0x10u);  // no lock pending after reset
}

TEST(RegisterBlock, NarrowAccessesSelectBytesInTheTargetsOrder)
{
    for (Endian e : {Endian::Little, Endian::Big}) {
        auto b = block(R"({"size": "0x1000"})", e);
        b->write(0x20, 4, 0x11223344);
        const bool big = e == Endian::Big;
        EXPECT_EQ(b->read(0x20, 1), big ? 0x11u : 0x44u);
        EXPECT_EQ(b->read(0x23, 1), big ? 0x44u : 0x11u);
        EXPECT_EQ(b->read(0x22, 2), big ? 0x3344u : 0x1122u);
        b->write(0x21, 1, 0xAA);
        // Byte 0x21 is the second-lowest lane in little endian and the second-highest in big
        // endian, hence 0x1122AA44 against 0x11AA3344.
        EXPECT_EQ(b->read(0x20, 4), big ? 0x11AA3344u : 0x1122AA44u);
        b->write(0x23, 2, 0xBBCC);  // straddles two registers
        EXPECT_EQ(b->read(0x23, 2), 0xBBCCu);
    }
}

TEST(RegisterBlock, RejectsBadEntriesByKey)
{
    // Offset 0x2 is unaligned and 0x100 equals the size, so both fail the same check.
    const std::pair<const char*, const char*> cases[] = {
        {R"({})", "the registers need a \"size\" (a multiple of 4)"},
        {R"({"size": "0x100", "registers": {}})", "\"registers\" must be a list"},
        {R"({"size": "0x100", "registers": [{"offset": "0x2"}]})",
         "a register needs an aligned \"offset\" inside the block"},
        {R"({"size": "0x100", "registers": [{"offset": "0x100"}]})",
         "a register needs an aligned \"offset\" inside the block"},
        {R"({"size": "0x100", "registers": [{"offset": "0x0", "readOnly": "yes"}]})",
         "invalid \"reset\", \"readOnly\" or \"status\" of a register"},
        {R"({"size": "0x100", "registers": [{"offset": "0x0", "status": [{"bits": "0x1", "ns": 5}]}]})",
         "a register's \"status\" needs \"bits\", a \"trigger\" offset and \"ns\""},
    };
    for (auto [json, message] : cases) {
        std::string error;
        EXPECT_FALSE(RegisterBlock::create(nlohmann::json::parse(json), Endian::Little, error)) << json;
        EXPECT_EQ(error, message) << json;
    }
}

}  // namespace
}  // namespace ventrix::sim::devices
