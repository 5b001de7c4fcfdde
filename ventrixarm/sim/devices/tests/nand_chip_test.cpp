// The NAND chip on its I/O bus: commands, address cycles, data, busy times, faults.

#include "devices/NandChip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ventrix::sim::devices {
namespace {

using G = NandGeometry;

struct ChipRig {
    ChipRig() : store(G::kStoreBytes, 0xFF), chip(NandConfig{}, store) {}

    void pageAddress(uint8_t column, uint32_t page)
    {
        chip.address(column), chip.address(static_cast<uint8_t>(page)), chip.address(static_cast<uint8_t>(page >> 8));
    }
    // Waits for ready in 1 µs steps; the virtual time it took.
    uint64_t waitReady()
    {
        uint64_t ns = 0;
        while (chip.busy() && ns < 100'000'000)
            chip.advance(1000), ns += 1000;
        return ns;
    }
    void program(uint32_t page, const std::vector<uint8_t>& bytes, uint8_t pointer = 0x00, uint8_t column = 0)
    {
        chip.command(pointer);
        chip.command(0x80);
        pageAddress(column, page);
        for (uint8_t b : bytes)
            chip.writeData(b);
        chip.command(0x10);
    }
    std::vector<uint8_t> read(uint32_t page, size_t count, uint8_t pointer = 0x00, uint8_t column = 0)
    {
        waitReady();
        chip.command(pointer);
        pageAddress(column, page);
        std::vector<uint8_t> out;
        while (out.size() < count) {
            waitReady();
            out.push_back(chip.readData());
        }
        return out;
    }
    void erase(uint32_t page)
    {
        chip.command(0x60);
        chip.address(static_cast<uint8_t>(page)), chip.address(static_cast<uint8_t>(page >> 8)), chip.address(0);
        chip.command(0xD0);
    }
    uint8_t readStatus()
    {
        chip.command(0x70);
        return chip.readData();
    }
    uint8_t spareByte(uint32_t page, uint32_t i) const { return store[G::kDataBytes + page * G::kSpareBytes + i]; }

    std::vector<uint8_t> store;
    NandChip chip;
};

TEST(NandChip, ProgramsOnlyClearsBitsAndReadsBackWithSpare)
{
    ChipRig r;
    std::vector<uint8_t> page(G::kPageRegisterBytes);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(i * 7 + 1);
    r.program(0x1234, page);
    EXPECT_TRUE(r.chip.busy());
    EXPECT_EQ(r.readStatus(), 0x80);  // busy, not protected
    EXPECT_EQ(r.waitReady(), 200'000u);
    EXPECT_EQ(r.readStatus(), 0xC0);
    EXPECT_EQ(r.read(0x1234, page.size()), page);
    EXPECT_EQ(r.store[0x1234 * 512 + 3], page[3]);
    EXPECT_EQ(r.spareByte(0x1234, 2), page[514]);

    r.program(0x1234, {0x0F});  // over 0x01: stays 0x01
    r.waitReady();
    r.program(0x1235, {0xF0, 0x0F});
    r.waitReady();
    r.program(0x1235, {0x0F, 0xF0});
    r.waitReady();
    EXPECT_EQ(r.read(0x1234, 1)[0], 0x01);
    EXPECT_EQ(r.read(0x1235, 2), (std::vector<uint8_t>{0x00, 0x00}));
}

TEST(NandChip, EraseSetsTheWholeBlockWithSpareToFF)
{
    ChipRig r;
    for (uint32_t page : {31u, 32u, 63u, 64u}) {
        r.program(page, std::vector<uint8_t>(G::kPageRegisterBytes, 0x00));
        r.waitReady();
    }
    r.erase(32 + 5);  // any page of block 1 names the block; the third address cycle is ignored
    EXPECT_EQ(r.waitReady(), 2'000'000u);
    EXPECT_EQ(r.readStatus() & 0x01, 0);
    EXPECT_EQ(r.read(32, 528), std::vector<uint8_t>(528, 0xFF));
    EXPECT_EQ(r.read(63, 528), std::vector<uint8_t>(528, 0xFF));
    EXPECT_EQ(r.read(31, 1)[0], 0x00);
    EXPECT_EQ(r.read(64, 1)[0], 0x00);
}

TEST(NandChip, AreaPointersSelectTheColumn)
{
    ChipRig r;
    std::vector<uint8_t> page(G::kPageRegisterBytes);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(i ^ (i >> 8));
    r.program(7, page);
    r.waitReady();
    EXPECT_EQ(r.read(7, 2, 0x01, 4), (std::vector<uint8_t>{page[260], page[261]}));     // second half
    EXPECT_EQ(r.read(7, 2, 0x50, 0x13), (std::vector<uint8_t>{page[515], page[516]}));  // spare: low 4 bits
    EXPECT_EQ(r.read(7, 17, 0x50)[16], 0xFF);                                           // nothing past the spare area
    // 0x50 stays selected: a program without a pointer command goes to the spare area.
    r.program(8, {0x5A}, 0x50);
    r.waitReady();
    EXPECT_EQ(r.spareByte(8, 0), 0x5A);
    r.chip.command(0x80);
    r.pageAddress(1, 9);
    r.chip.writeData(0x33);
    r.chip.command(0x10);
    r.waitReady();
    EXPECT_EQ(r.spareByte(9, 1), 0x33);
    // 0x01 holds for one operation only.
    r.program(10, {0x44}, 0x01);
    r.waitReady();
    EXPECT_EQ(r.store[10 * 512 + 256], 0x44);
    r.chip.command(0x80);
    r.pageAddress(0, 11);
    r.chip.writeData(0x55);
    r.chip.command(0x10);
    r.waitReady();
    EXPECT_EQ(r.store[11 * 512], 0x55);
}

TEST(NandChip, IdStatusResetAndBusyRules)
{
    ChipRig r;
    r.chip.command(0x90);
    r.chip.address(0x00);
    EXPECT_EQ(r.chip.readData(), 0xEC);
    EXPECT_EQ(r.chip.readData(), 0x75);

    // While busy only status and reset are taken; a reset drops the program.
    r.program(5, {0x00});
    r.chip.command(0x60);
    r.chip.address(0x40);
    r.chip.command(0xD0);
    EXPECT_EQ(r.readStatus(), 0x80);
    r.chip.command(0xFF);
    EXPECT_EQ(r.waitReady(), 5'000u);
    EXPECT_EQ(r.store[5 * 512], 0xFF);
    EXPECT_FALSE(r.chip.busy());
    // A confirm without its setup does nothing.
    r.chip.command(0x10);
    r.chip.command(0xD0);
    EXPECT_FALSE(r.chip.busy());
}

// A status read in the middle of a read: the data output goes on after a bare
// 0x00, where it stopped; 0x00 with address cycles starts a new read.
TEST(NandChip, ReadResumesAfterAStatusReadWithABareReadCommand)
{
    ChipRig r;
    std::vector<uint8_t> page(G::kPageBytes);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(i * 3 + 1);
    r.program(6, page);
    EXPECT_EQ(r.read(6, 4), (std::vector<uint8_t>{page[0], page[1], page[2], page[3]}));
    EXPECT_EQ(r.readStatus(), 0xC0);
    EXPECT_EQ(r.chip.readData(), 0xC0);  // status until another command
    r.chip.command(0x00);
    EXPECT_EQ(r.chip.readData(), page[4]);
    EXPECT_EQ(r.chip.readData(), page[5]);

    // Status polled while the page loads, then 0x00: the data from the column.
    r.chip.command(0x00);
    r.pageAddress(100, 6);
    EXPECT_EQ(r.readStatus() & 0x40, 0);  // busy
    r.waitReady();
    r.chip.command(0x00);
    EXPECT_EQ(r.chip.readData(), page[100]);
    EXPECT_EQ(r.read(6, 1, 0x00, 7)[0], page[7]);
}

TEST(NandChip, InjectedFaultsFailAfterTheChipsTimeLimit)
{
    ChipRig r;
    r.chip.array().setProgramFault(40, true);
    r.program(40, {0x00});
    EXPECT_EQ(r.waitReady(), 500'000u);
    EXPECT_EQ(r.readStatus(), 0xC1);
    EXPECT_EQ(r.store[40 * 512], 0xFF);
    r.program(41, {0x00});  // the next good program clears the fail bit
    r.waitReady();
    EXPECT_EQ(r.readStatus(), 0xC0);

    r.chip.array().setEraseFault(1, true);
    r.erase(32);
    EXPECT_EQ(r.waitReady(), 3'000'000u);
    EXPECT_EQ(r.readStatus(), 0xC1);
    EXPECT_EQ(r.store[41 * 512], 0x00);
    r.chip.command(0xFF);  // reset clears the fail bit
    r.waitReady();
    EXPECT_EQ(r.readStatus(), 0xC0);

    r.chip.array().markBadBlock(3);
    EXPECT_EQ(r.read(96, 1, 0x50, 5)[0], 0x00);
    EXPECT_EQ(r.read(97, 1, 0x50, 5)[0], 0x00);
    EXPECT_EQ(r.read(98, 1, 0x50, 5)[0], 0xFF);
    r.erase(96);
    r.waitReady();
    EXPECT_EQ(r.readStatus(), 0xC1);
    EXPECT_EQ(r.spareByte(96, 5), 0x00);
}

}  // namespace
}  // namespace ventrix::sim::devices
