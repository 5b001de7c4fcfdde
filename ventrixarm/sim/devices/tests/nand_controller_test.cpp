// The NAND controller driven as the board's programming routines drive it,
// and built from a board-file entry.

#include "devices/BusDeviceFactory.h"
#include "devices/NandController.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace ventrix::sim::devices {
namespace {

using G = NandGeometry;
using C = NandController;

// Holds a whole chip's store filled with 0xFF, the erased value, and a controller over it. store
// is declared before nand, so it is built first. The helpers replay the register sequences of the
// board's routines.
struct ControllerRig {
    explicit ControllerRig(Endian endian = Endian::Little)
        : store(G::kStoreBytes, 0xFF), nand(NandConfig{}, endian, store)
    {
    }

    // Registers sit after the data window, so both accessors add kDataWindowBytes. Offsets below
    // it reach the data port.
    void reg(uint32_t offset, uint32_t value) { nand.write(C::kDataWindowBytes + offset, 4, value); }
    uint32_t reg(uint32_t offset) { return nand.read(C::kDataWindowBytes + offset, 4); }
    // Polls the status register as the routines do, 1 µs of virtual time a poll.
    uint32_t waitReady()
    {
        // At most 100,000 polls, which is 100 ms of virtual time against the 2 ms an erase takes.
        // On timeout the status comes back without kReady instead of the loop running forever.
        for (int i = 0; i < 100'000 && !(reg(C::kStatus) & C::kReady); ++i)
            nand.advance(1000);
        return reg(C::kStatus);
    }
    void pageAddress(uint32_t page)
    {
        // A column byte of 0, then the page number low byte first. Two page bytes cover pages 0 to
        // 65535.
        reg(C::kAddress, 0), reg(C::kAddress, page & 0xFF), reg(C::kAddress, (page >> 8) & 0xFF);
    }
    // The program routine for one page: data as words, six spare bytes 0xFF.
    uint32_t programPage(uint32_t page, const std::vector<uint8_t>& data)
    {
        reg(C::kCommand, 0x80);
        pageAddress(page);
        reg(C::kLoad, 0);
        // Packs four bytes with data[i] lowest, which the default little-endian port stores first.
        // The last byte is widened to uint32_t because an int shifted left by 24 overflows for
        // bytes of 0x80 and up.
        for (size_t i = 0; i < G::kPageBytes; i += 4)
            nand.write(0, 4, data[i] | data[i + 1] << 8 | data[i + 2] << 16 | uint32_t{data[i + 3]} << 24);
        for (int i = 0; i < 6; ++i)
            nand.write(0, 1, 0xFF);
        reg(C::kWriteOut, 0x110);
        return waitReady();
    }
    // The read routine for one page, byte by byte; `pointer` 0x50 reads the spare area.
    std::vector<uint8_t> readPage(uint32_t page, size_t count = G::kPageBytes, uint8_t pointer = 0x00)
    {
        reg(C::kCommand, pointer);
        pageAddress(page);
        reg(C::kReadIn, 0);
        // A read-in asked for while the chip loads the page leaves the status busy until the load
        // is done, so reading before this poll would come too early.
        waitReady();
        std::vector<uint8_t> out(count);
        for (auto& b : out)
            b = static_cast<uint8_t>(nand.read(0, 1));
        return out;
    }
    // The erase routine for one block: three page address bytes.
    uint32_t eraseBlock(uint32_t block)
    {
        reg(C::kCommand, 0x60);
        // With 32 pages a block, block 1 is page 32, sent as 32, 0, 0. An erase takes no column
        // byte, unlike pageAddress.
        const uint32_t page = block * G::kPagesPerBlock;
        reg(C::kAddress, page & 0xFF), reg(C::kAddress, (page >> 8) & 0xFF), reg(C::kAddress, (page >> 16) & 0xFF);
        reg(C::kCommand, 0xD0);
        return waitReady();
    }

    std::vector<uint8_t> store;
    NandController nand;
};

// Byte i is i * 13 + seed cut to 8 bits, so seed 1 gives 1, 14, 27, and different seeds give
// different pages.
std::vector<uint8_t> pattern(uint8_t seed)
{
    std::vector<uint8_t> v(G::kPageBytes);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint8_t>(i * 13 + seed);
    return v;
}

TEST(NandController, ProgramReadAndEraseAsTheBoardRoutinesDoThem)
{
    // Page 33 lies in block 1 and page 0 in block 0, so erasing block 1 clears page 33 only. Page
    // data sits at page * 512 in the store.
    ControllerRig r;
    EXPECT_EQ(r.programPage(0, pattern(1)), C::kReady);
    EXPECT_EQ(r.programPage(33, pattern(2)), C::kReady);
    EXPECT_EQ(r.readPage(0), pattern(1));
    EXPECT_EQ(r.readPage(33), pattern(2));
    EXPECT_EQ(r.readPage(33, 16, 0x50), std::vector<uint8_t>(16, 0xFF));  // the spare bytes stayed erased
    EXPECT_EQ(r.store[33 * 512 + 1], pattern(2)[1]);

    EXPECT_EQ(r.eraseBlock(1), C::kReady);
    EXPECT_EQ(r.readPage(33), std::vector<uint8_t>(G::kPageBytes, 0xFF));
    EXPECT_EQ(r.readPage(0), pattern(1));
}

TEST(NandController, StatusShowsBusyAndTheChipsFailBit)
{
    ControllerRig r;
    // Only two address bytes come before 0xD0 and the erase still runs. Status reads 0 until
    // exactly 2,000,000 ns have passed.
    r.reg(C::kCommand, 0x60);
    r.reg(C::kAddress, 0), r.reg(C::kAddress, 0);
    r.reg(C::kCommand, 0xD0);
    EXPECT_EQ(r.reg(C::kStatus), 0u);
    r.nand.advance(1'999'999);
    EXPECT_EQ(r.reg(C::kStatus), 0u);
    r.nand.advance(1);
    EXPECT_EQ(r.reg(C::kStatus), C::kReady);

    std::string reply;
    // A program fault sets kFailed and leaves page 0x21 erased, while page 0x22 programs normally.
    ASSERT_EQ(r.nand.execCommand("programfault", "0x21", reply), 0) << reply;
    EXPECT_EQ(r.programPage(0x21, pattern(3)), C::kReady | C::kFailed);
    EXPECT_EQ(r.readPage(0x21), std::vector<uint8_t>(G::kPageBytes, 0xFF));
    EXPECT_EQ(r.programPage(0x22, pattern(3)), C::kReady);

    // Page 0x22 lies in block 1, so the failed erase keeps its data. The argument 1 0 clears the
    // fault.
    ASSERT_EQ(r.nand.execCommand("erasefault", "1", reply), 0);
    EXPECT_EQ(r.eraseBlock(1), C::kReady | C::kFailed);
    EXPECT_EQ(r.readPage(0x22), pattern(3));
    ASSERT_EQ(r.nand.execCommand("erasefault", "1 0", reply), 0);
    EXPECT_EQ(r.eraseBlock(1), C::kReady);
    EXPECT_EQ(r.readPage(0x22), std::vector<uint8_t>(G::kPageBytes, 0xFF));

    // Block 2047, the last, once marked bad reads 0x00 in spare byte 5 and fails its erase, and
    // the mark is still there afterwards.
    ASSERT_EQ(r.nand.execCommand("badblock", "2047", reply), 0);
    EXPECT_EQ(r.readPage(2047 * 32, 16, 0x50)[5], 0x00);
    EXPECT_EQ(r.eraseBlock(2047), C::kReady | C::kFailed);
    EXPECT_EQ(r.readPage(2047 * 32 + 1, 16, 0x50)[5], 0x00);
}

TEST(NandController, ReadInMovesAsManyBytesAsAsked)
{
    ControllerRig r;
    r.reg(C::kCommand, 0x90);
    r.reg(C::kAddress, 0);
    r.reg(C::kReadIn, 2);
    EXPECT_EQ(r.reg(C::kStatus), C::kReady);
    // The ID bytes come in address order, 0xEC then 0x75, so a little-endian two-byte read gives
    // 0x75EC.
    EXPECT_EQ(r.nand.read(0, 2), 0x75ECu);
    r.reg(C::kCommand, 0x70);
    r.reg(C::kReadIn, 1);
    EXPECT_EQ(r.nand.read(0, 1), 0xC0u);
    // A read-in asked for while the chip loads the page waits for it.
    r.programPage(9, pattern(4));
    r.reg(C::kCommand, 0x00);
    r.pageAddress(9);
    r.reg(C::kReadIn, 0);
    EXPECT_EQ(r.reg(C::kStatus), 0u);
    r.waitReady();
    // pattern(4) begins 0x04, 0x11, 0x1E, 0x2B, which a little-endian word read returns as
    // 0x2B1E1104.
    EXPECT_EQ(r.nand.read(0x1234, 4), 0x2B1E1104u);  // the port answers anywhere in the window
}

TEST(NandController, DataPortTakesBytesInAddressOrderOfTheTargetsByteOrder)
{
    ControllerRig r(Endian::Big);
    r.reg(C::kCommand, 0x80);
    r.pageAddress(3);
    r.reg(C::kLoad, 0);
    r.nand.write(0, 4, 0x11223344);
    r.nand.write(0, 2, 0x5566);
    r.reg(C::kWriteOut, 0x110);
    r.waitReady();
    // A big-endian port stores the most significant byte first. readPage(3, 0) sets up the page
    // without taking bytes, so the next reads start at byte 0.
    EXPECT_EQ(std::vector<uint8_t>(r.store.begin() + 3 * 512, r.store.begin() + 3 * 512 + 6),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    r.readPage(3, 0);
    EXPECT_EQ(r.nand.read(0, 2), 0x1122u);
    EXPECT_EQ(r.nand.read(0, 1), 0x33u);
    EXPECT_EQ(r.nand.read(C::kDataWindowBytes + C::kStatus + 3, 1), C::kReady);  // big-endian lane of the low byte
}

TEST(NandController, ResetLineResetsTheControllerNotTheChip)
{
    ControllerRig r;
    r.reg(0x34, 0x05142323);
    EXPECT_EQ(r.reg(0x34), 0x05142323u);
    r.reg(C::kCommand, 0x80);
    r.pageAddress(1);
    r.reg(C::kLoad, 0);
    r.nand.write(0, 1, 0x00);
    r.reg(C::kWriteOut, 0x110);
    r.nand.reset();
    // Reset clears register 0x34 but not the chip: the program started before it stays busy and
    // still writes page 1 byte 0.
    EXPECT_EQ(r.reg(0x34), 0u);
    EXPECT_EQ(r.reg(C::kStatus), 0u);  // the program goes on
    r.waitReady();
    EXPECT_EQ(r.store[512], 0x00);
}

TEST(NandController, FaultCommandsCheckTheirNumbers)
{
    ControllerRig r;
    std::string reply;
    // Block numbers stop at 2047, page numbers must be numeric, and a time scale of 0 is refused.
    // An unknown name gives kUnknownCommand instead of -1.
    EXPECT_EQ(r.nand.execCommand("erasefault", "2048", reply), -1);
    EXPECT_EQ(reply, "Block number expected (0 to 2047)");
    EXPECT_EQ(r.nand.execCommand("programfault", "x", reply), -1);
    EXPECT_EQ(reply, "Page number expected (0 to 65535)");
    EXPECT_EQ(r.nand.execCommand("stuckbits", "1 1", reply), BusDevice::kUnknownCommand);
    EXPECT_EQ(r.nand.execCommand("timescale", " 0", reply), -1);
    EXPECT_EQ(reply, "Usage: TimeScale <region> <factor> (a positive number: 10 is ten times faster)");
}

TEST(NandController, TimeScaleCommandSetsThePaceFromTheDatasheetTimes)
{
    ControllerRig r;
    std::string reply;
    // An erase lasts 2,000,000 ns divided by the factor, so 4 gives 500,000. The last case of 1
    // restores the default pace.
    for (auto [scale, eraseNs] : {std::pair{"4", 500'000u}, {"0.5", 4'000'000u}, {"1", 2'000'000u}}) {
        ASSERT_EQ(r.nand.execCommand("timescale", std::string(" ") + scale, reply), 0) << reply;
        r.reg(C::kCommand, 0x60);
        r.reg(C::kAddress, 0), r.reg(C::kAddress, 0);
        r.reg(C::kCommand, 0xD0);
        r.nand.advance(eraseNs - 1);
        EXPECT_EQ(r.reg(C::kStatus) & C::kReady, 0u) << scale;
        r.nand.advance(1);
        EXPECT_EQ(r.reg(C::kStatus) & C::kReady, C::kReady) << scale;
    }
}

TEST(NandController, BuiltFromABoardEntryOnItsStore)
{
    std::vector<uint8_t> store(G::kStoreBytes, 0xFF);
    size_t asked = 0;
    BusDeviceContext context{Endian::Little, [&](size_t bytes) {
                                 asked = bytes;
                                 return std::span<uint8_t>(store);
                             }};
    std::string error;
    // The factory asks the callback for kStoreBytes of store, and the device spans 0x11000 bytes.
    // With timeScale 16 an erase takes 2,000,000 / 16 = 125,000 ns before the status at 0x10048
    // reads ready.
    auto device = createBusDevice(nlohmann::json::parse(R"({"kind": "nand-flash", "timeScale": 16, "deviceId": 117})"),
                                  context, error);
    ASSERT_TRUE(device) << error;
    EXPECT_EQ(asked, G::kStoreBytes);
    EXPECT_EQ(device->size(), 0x11000u);
    device->write(0x10000, 4, 0x60);
    device->write(0x10004, 4, 0), device->write(0x10004, 4, 0);
    device->write(0x10000, 4, 0xD0);
    device->advance(2'000'000 / 16);
    EXPECT_EQ(device->read(0x10048, 4), C::kReady);

    const std::pair<const char*, const char*> bad[] = {
        {R"({"kind": "nand-flash", "timeScale": "fast"})", "invalid \"timeScale\" of the NAND flash"},
        {R"({"kind": "nand-flash", "manufacturerId": 256})", "invalid \"manufacturerId\" of the NAND flash"},
    };
    for (auto [json, message] : bad) {
        EXPECT_FALSE(createBusDevice(nlohmann::json::parse(json), context, error)) << json;
        EXPECT_EQ(error, message);
    }
    // An empty span from the callback means there is no store, and creation fails.
    BusDeviceContext noStore{Endian::Little, [](size_t) { return std::span<uint8_t>(); }};
    EXPECT_FALSE(createBusDevice(nlohmann::json::parse(R"({"kind": "nand-flash"})"), noStore, error));
    EXPECT_EQ(error, "no store for the NAND flash contents");
}

}  // namespace
}  // namespace ventrix::sim::devices
