#include "datafile/Crc32.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

std::span<const uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(Crc32, CheckValueWithoutInversion)
{
    EXPECT_EQ(CRC32_Update(bytesOf("123456789"), 0), 0x2DFD2D88u);
    EXPECT_EQ(CRC32_Update(bytesOf(""), 0x1234), 0x1234u);
}

TEST(Crc32, PiecesChainAndOtherPolynomialsUseTheirOwnTable)
{
    const uint32_t head = CRC32_Update(bytesOf("1234"), 0);
    EXPECT_EQ(CRC32_Update(bytesOf("56789"), head), 0x2DFD2D88u);
    // The usual CRC-32 is the same routine with inversion at both ends.
    EXPECT_EQ(~CRC32_Update(bytesOf("123456789"), 0xFFFFFFFF), 0xCBF43926u);
    // CRC-32C (Castagnoli), inverted likewise.
    EXPECT_EQ(~CRC32_Update(bytesOf("123456789"), 0xFFFFFFFF, 0x82F63B78), 0xE3069283u);
}

}  // namespace
