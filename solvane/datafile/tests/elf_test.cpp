// Executables built by the cross compilers, read against the S-records that
// objcopy makes of the same files.
#include "MemAreaTestUtil.h"
#include "TempFolder.h"

#include "datafile/DataFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The image read from each executable must start exactly at this address and stay within the 64
// KiB above it.
constexpr uint32_t kFlash = 0x00100000;
constexpr uint32_t kRam = 0x20000000;

std::string elfPath(const std::string& name)
{
    return std::string(ELF_TEST_DIR) + "/loader_" + name + ".elf";
}

// Joins the bytes of all ranges in ascending order, taking range indices from 0 until
// MEMAREA_GetRange returns false; gaps between ranges leave no mark, which is why the test
// compares layoutOf as well.
std::vector<uint8_t> contentsOf(memarea& image)
{
    std::vector<uint8_t> bytes;
    uint32_t start = 0;
    uint32_t size = 0;
    for (uint32_t i = 0; MEMAREA_GetRange(image, i, start, size); ++i)
        for (uint32_t a = start; a < start + size; ++a)
            bytes.push_back(static_cast<uint8_t>(MEMAREA_ReadByte(image, a)));
    return bytes;
}

// bigEndian picks the byte order in which the test expects the value 0x12345678 to appear in the
// loaded image.
struct Program {
    const char* name;
    bool bigEndian;
};

class ElfRead : public testing::TestWithParam<Program> {};

TEST_P(ElfRead, LoadsWhatObjcopyLoadsAtThePhysicalAddresses)
{
    const Program& program = GetParam();
    auto elf = MEMAREA_Create();
    auto srec = MEMAREA_Create();
    std::string error;
    ASSERT_EQ(ELF_Read(*elf, elfPath(program.name), error), 0) << error;
    ASSERT_EQ(SREC_Read(*srec, std::string(ELF_TEST_DIR) + "/loader_" + program.name + ".mot", error), 0) << error;
    EXPECT_EQ(layoutOf(*elf), layoutOf(*srec));
    EXPECT_EQ(contentsOf(*elf), contentsOf(*srec));
    // A freshly created image reports one change (see memarea_test.cpp); after ELF_Read it must
    // report none, so a loaded file is not shown as modified.
    EXPECT_EQ(MEMAREA_GetChangeCount(*elf), 0u);

    // Everything lies in flash: the initialised data at its load address, in
    // the target's byte order, and nothing at its run address in RAM.
    EXPECT_EQ(MEMAREA_GetFirstAddr(*elf), kFlash);
    EXPECT_LT(MEMAREA_GetLastAddr(*elf), kFlash + 0x10000);
    EXPECT_FALSE(MEMAREA_Contains(*elf, kRam, 1));
    const std::vector<uint8_t> bytes = contentsOf(*elf);
    const std::vector<uint8_t> counter =
        program.bigEndian ? std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78} : std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12};
    // std::search looks for the four bytes anywhere in the joined contents, so the order of the
    // bytes is fixed but not their address.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), counter.begin(), counter.end()), bytes.end());
}

// The name generator turns each stem into the case name, e.g.
// Machines/ElfRead.LoadsWhatObjcopyLoadsAtThePhysicalAddresses/coldfire.
INSTANTIATE_TEST_SUITE_P(Machines, ElfRead,
                         testing::Values(Program{"arm_le", false}, Program{"arm_be", true}, Program{"coldfire", true}),
                         [](const auto& p) { return std::string(p.param.name); });

class ElfRefusal : public testing::Test {
protected:
    // The little-endian ARM executable with bytes replaced at offsets.
    std::string patched(std::vector<std::pair<size_t, uint8_t>> changes, size_t keep = SIZE_MAX)
    {
        // The file is read afresh on every call, so each patch starts from the unmodified
        // executable; offsets index the string directly and must lie below its size.
        std::string bytes = TempFolder::read(elfPath("arm_le"));
        for (const auto& [offset, value] : changes)
            bytes[offset] = static_cast<char>(value);
        // substr clamps its count to the length, so the default SIZE_MAX keeps the whole file.
        return folder.write("patched.elf", bytes.substr(0, keep));
    }
    int read(const std::string& path)
    {
        auto image = MEMAREA_Create();
        // Each call reads into a new image and overwrites the fixture's error, which the following
        // check then inspects.
        return ELF_Read(*image, path, error);
    }

    TempFolder folder;
    std::string error;
};

TEST_F(ElfRefusal, FilesThatAreNotThirtyTwoBitArmOrColdFireExecutables)
{
    EXPECT_EQ(read(folder.write("text.elf", "S00600004844521B\n")), -4);
    EXPECT_EQ(error, "Not an ELF file.");
    // The single-byte patches hit the ELF header: class 2 at offset 4 is 64-bit, data encoding 0
    // at offset 5 is invalid, type 1 at offset 16 is a relocatable file and machine 3 at offset 18
    // is x86; all four get the same -4 and message.
    const std::pair<const char*, std::vector<std::pair<size_t, uint8_t>>> cases[] = {
        {"64-bit", {{4, 2}}},
        {"unknown byte order", {{5, 0}}},
        {"relocatable object", {{16, 1}}},
        {"x86", {{18, 3}}},
    };
    for (const auto& [what, changes] : cases) {
        EXPECT_EQ(read(patched(changes)), -4) << what;
        EXPECT_EQ(error, "Not a 32-bit ARM or ColdFire executable.") << what;
    }
}

TEST_F(ElfRefusal, TruncatedFilesNameWhatIsMissing)
{
    // The program header table starts at byte 52 of these files.
    EXPECT_EQ(read(patched({}, 60)), -5);
    EXPECT_EQ(error, "Error in ELF file: the program header table lies beyond the end of the file.");
    // Headers complete, segment 0's bytes cut short.
    EXPECT_EQ(read(patched({}, 52 + 3 * 32 + 16)), -5);
    EXPECT_EQ(error, "Error in ELF file: segment 0 lies beyond the end of the file.");
    const std::string missing = folder.file("missing.elf");
    // A failure to open returns -1, unlike the -4 and -5 of the format errors above.
    EXPECT_EQ(read(missing), -1);
    EXPECT_EQ(error, "Could not open file [" + missing + "]\nFile not found!");
}

}  // namespace
