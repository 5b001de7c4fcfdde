/*
 * Checks how CfiFlashBank wires one or two CFI flash chips onto a bus: command writes reach each
 * chip through its own byte lanes, reads are put together in the target's byte order, and narrow,
 * unaligned and x8 accesses are split into chip cycles. It also covers telling command sets apart
 * without CFI and refusing impossible wiring. BankRig builds a bank over an erased store sized by
 * storageSize, and TwoChips runs each test for both byte orders.
 */
#include "devices/CfiFlashBank.h"

#include "FlashRig.h"

#include <gtest/gtest.h>

namespace ventrix::sim::devices {
namespace {

// The part of that name, cut down to 1 MB so that two fit in little memory.
CfiFlashConfig small(const char* name)
{
    auto config = preset(name);
    // 8 blocks of 0x20000 bytes give 0x100000 bytes, the 1 MB per chip.
    config.regions = {{8, 0x20000}};
    return config;
}

struct BankRig {
    BankRig(const char* chipName, unsigned chips, Endian endian) : BankRig(preset(chipName), chips, endian) {}
    BankRig(const CfiFlashConfig& config, unsigned chips, Endian endian)
    {
        // 0xFF fills the store like erased flash, and storageSize scales with the chip count.
        store.assign(CfiFlashBank::storageSize(config, chips), 0xFF);
        std::string error;
        bank = CfiFlashBank::create(config, chips, endian, store, error);
        EXPECT_TRUE(bank) << error;
    }
    std::vector<uint8_t> store;
    std::unique_ptr<CfiFlashBank> bank;
};

class TwoChips : public testing::TestWithParam<Endian> {
protected:
    BankRig rig{small("amd-x16-buffered-16mb"), 2, GetParam()};
    // rig is declared first, so it is built before this reference binds to its bank.
    CfiFlashBank& bank = *rig.bank;
    bool little = GetParam() == Endian::Little;
};

TEST_P(TwoChips, AmdCommandsReachBothChipsAndEachAnswersInItsHalf)
{
    // With two x16 chips a bus word is 4 bytes, so chip word 0x5555 is byte 0x15554 and 0x2AAA is
    // 0xAAA8.
    bank.write(0x15554, 4, 0xAAAAAAAA);
    bank.write(0xAAA8, 4, 0x55555555);
    bank.write(0x15554, 4, 0x90909090);
    // Each chip answers the identify in its own 16-bit half, so the ID appears twice.
    EXPECT_EQ(bank.read(0, 4), 0x00010001u);
    EXPECT_EQ(bank.read(4, 4), 0x227E227Eu);
    bank.write(0, 4, 0xF0F0F0F0);

    // One 32-bit program: chip 0 takes the low half, chip 1 the high half.
    bank.write(0x15554, 4, 0xAAAAAAAA);
    bank.write(0xAAA8, 4, 0x55555555);
    bank.write(0x15554, 4, 0xA0A0A0A0);
    bank.write(0x100, 4, 0x12345678);
    // During a program, successive status reads differ because both chips toggle.
    EXPECT_NE(bank.read(0x100, 4), bank.read(0x100, 4));  // both toggle
    bank.advance(1'000'000);
    EXPECT_EQ(bank.read(0x100, 4), 0x12345678u);
    // Bus byte 0x100 divided by 4 bytes per bus word is chip word 0x40.
    EXPECT_EQ(bank.chip(0).read(0x40), 0x5678);
    EXPECT_EQ(bank.chip(1).read(0x40), 0x1234);

    // Narrower reads pick lanes in the target's byte order.
    EXPECT_EQ(bank.read(0x100, 2), little ? 0x5678u : 0x1234u);
    EXPECT_EQ(bank.read(0x102, 2), little ? 0x1234u : 0x5678u);
    EXPECT_EQ(bank.read(0x101, 1), little ? 0x56u : 0x34u);
    // A 4-byte read at 0x102 spans bus words 0x100 and 0x104, and the second is still erased.
    EXPECT_EQ(bank.read(0x102, 4), little ? 0xFFFF1234u : 0x5678FFFFu);  // unaligned: two bus words
}

TEST_P(TwoChips, OneChipAtATimeForIdentificationAndCfi)
{
    // Intel-style identify of chip 1 only: the neutral half keeps chip 0 in read array.
    BankRig intel(small("intel-x16-buffered-16mb"), 2, GetParam());
    intel.store[0] = 0x11;  // chip 0, word 0
    // The high 16 bits carry 0x90 to chip 1, while 0xFFFF on the low half keeps chip 0 in read
    // array.
    intel.bank->write(0x15554, 4, 0x9090FFFF);
    EXPECT_EQ(intel.bank->read(0, 4) >> 16, 0x0089u);
    EXPECT_EQ(intel.bank->read(4, 4) >> 16, 0x0018u);
    // Chip 0 reads its array word 0xFF11, built from store bytes 0x11 and 0xFF.
    EXPECT_EQ(intel.bank->read(0, 4) & 0xFFFF, 0xFF11u);

    // CFI through the low half of the bus, as hosts read it.
    bank.write(0x154, 4, 0x98);
    std::string qry;
    for (uint32_t i = 0; i < 3; ++i)
        qry += static_cast<char>(bank.read(0x40 + 4 * i, 4) & 0xFF);
    EXPECT_EQ(qry, "QRY");
    EXPECT_NE(bank.read(0x40, 4) >> 16, 'Q');  // chip 1 still reads its array
}

TEST_P(TwoChips, HalfwordWriteStrobesOnlyItsChip)
{
    // Chip 1 owns the high half of the bus word, which is byte offset 2 in little-endian order and
    // 0 in big-endian order.
    const uint32_t chip1Half = little ? 2 : 0;
    bank.write(0x15554 + chip1Half, 2, 0xAAAA);
    bank.write(0xAAA8 + chip1Half, 2, 0x5555);
    bank.write(0x15554 + chip1Half, 2, 0x9090);
    // Only chip 1 reports its ID, while chip 0 still reads erased 0xFFFF.
    EXPECT_EQ(bank.read(0, 4), 0x0001FFFFu);
}

INSTANTIATE_TEST_SUITE_P(Endians, TwoChips, testing::Values(Endian::Little, Endian::Big),
                         [](const testing::TestParamInfo<Endian>& param) {
                             return param.param == Endian::Little ? "Little" : "Big";
                         });

TEST(FlashBank, OneX16ChipSplitsWideAccessesAndReplicatesBytes)
{
    for (Endian endian : {Endian::Little, Endian::Big}) {
        const bool little = endian == Endian::Little;
        BankRig rig("amd-x16-bottom-2mb", 1, endian);
        CfiFlashBank& bank = *rig.bank;
        // Byte-wide command cycles still reach the chip: the byte is on both lanes.
        bank.write(0xAAAA, 1, 0xAA);
        bank.write(0x5554, 1, 0x55);
        bank.write(0xAAAA, 1, 0x90);
        EXPECT_EQ(bank.read(2, 2), 0x2249u);
        // A 4-byte read is two chip reads, word 0 = 0x0001 and word 1 = 0x2249, ordered by the
        // target's endianness.
        EXPECT_EQ(bank.read(0, 4), little ? 0x22490001u : 0x00012249u);  // two chip cycles
        EXPECT_EQ(bank.read(1, 1), little ? 0x00u : 0x01u);
        bank.write(0, 2, 0xF0F0);

        bank.write(0xAAAA, 2, 0xAAAA);
        bank.write(0x5554, 2, 0x5555);
        bank.write(0xAAAA, 2, 0xA0A0);
        bank.write(0x10, 2, 0xBEEF);
        bank.advance(1'000'000);
        EXPECT_EQ(bank.read(0x10, 2), 0xBEEFu);
        EXPECT_EQ(bank.read(0x10, 1), little ? 0xEFu : 0xBEu);
        // The store keeps the chip word low byte first in either target order.
        EXPECT_EQ(rig.store[0x10], 0xEF);  // the chip's own word, independent of the target
    }
}

TEST(FlashBank, X8ChipTakesFourCyclesForAWord)
{
    for (Endian endian : {Endian::Little, Endian::Big}) {
        BankRig rig("amd-x8-512kb", 1, endian);
        for (uint8_t i = 0; i < 4; ++i)
            rig.store[0x20 + i] = static_cast<uint8_t>(0x10 + i);
        // An x8 chip gives one byte per cycle, so four reads make up the word.
        EXPECT_EQ(rig.bank->read(0x20, 4), endian == Endian::Little ? 0x13121110u : 0x10111213u);
        EXPECT_EQ(rig.bank->busBytes(), 1u);
    }
}

// Identification without CFI: which command set makes the chip answer
// differently and then return to its array.
const char* probeCommandSet(CfiFlashBank& bank)
{
    auto block = [&] {
        std::vector<uint32_t> items;
        for (uint32_t i = 0; i < 128; ++i)
            items.push_back(bank.read(2 * i, 2));
        return items;
    };
    // Both 0xFF and 0xF0 are written so that either command set ends in read array before the
    // reference snapshot.
    auto backToArray = [&] { bank.write(0x100, 2, 0xFFFF), bank.write(0x100, 2, 0xF0F0); };
    bank.write(0, 2, 0xFFFF);
    bank.write(0, 2, 0xF0F0);
    const auto a = block();
    bank.write(0, 2, 0x9090);
    // 0x90 on its own changed what reads back, so the chip counts as Intel only if it then returns
    // to its array.
    if (block() != a) {
        backToArray();
        return block() == a ? "Intel" : "none";
    }
    backToArray();
    bank.write(0xAAAA, 2, 0xAAAA);
    bank.write(0x5554, 2, 0x5555);
    bank.write(0xAAAA, 2, 0x9090);
    const bool answered = block() != a;
    backToArray();
    return answered && block() == a ? "AMD" : "none";
}

TEST(FlashBank, ChipsWithoutCfiAreToldApartByTheirCommands)
{
    for (auto [name, set] : {std::pair{"amd-x16-bottom-2mb", "AMD"}, std::pair{"intel-x16-bottom-4mb", "Intel"}}) {
        BankRig rig(name, 1, Endian::Little);
        // Distinct bytes make identify output differ from the array contents.
        for (size_t i = 0; i < 256; ++i)
            rig.store[i] = static_cast<uint8_t>(i);
        EXPECT_STREQ(probeCommandSet(*rig.bank), set) << name;
    }
}

TEST(FlashBank, RejectsWiringThatCannotExist)
{
    auto x16 = preset("amd-x16-bottom-2mb");
    std::vector<uint8_t> store(CfiFlashBank::storageSize(x16, 3));
    std::string error;
    // Three x16 chips cannot make a bus, so create fails.
    EXPECT_FALSE(CfiFlashBank::create(x16, 3, Endian::Little, store, error));
    EXPECT_FALSE(error.empty());
    std::vector<uint8_t> small(16);
    // A 16-byte store does not match the chip size.
    EXPECT_FALSE(CfiFlashBank::create(x16, 1, Endian::Little, small, error));
    EXPECT_EQ(error, "flash store does not match the flash size");
}

}  // namespace
}  // namespace ventrix::sim::devices
