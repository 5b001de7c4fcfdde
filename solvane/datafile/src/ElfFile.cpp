// Executables as the linker writes them: the bytes of every loadable
// segment at its physical (load) address. The segments already hold the
// target's byte order; the headers are read in the order the file states.
#include "MemAreaImpl.h"
#include "Readers.h"
#include "datafile/DataFormats.h"
#include "platform/Text.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// Growth step of readAll: the buffer is extended by this much before each read and trimmed to what
// was read.
constexpr size_t kPieceSize = 65536;
constexpr size_t kFileHeaderSize = 52;
constexpr size_t kProgramHeaderSize = 32;
constexpr uint16_t kTypeExecutable = 2;
constexpr uint16_t kMachineM68k = 4;  // ColdFire executables carry the 68000 family's number
constexpr uint16_t kMachineArm = 40;
constexpr uint32_t kSegmentLoad = 1;

// The header fields of a file, in the byte order it states.
class Fields {
public:
    Fields(const std::vector<uint8_t>& file, bool bigEndian) : file_(file), bigEndian_(bigEndian) {}
    // Assembles two bytes in the file's order: bytes 0x00 0x28 give 40 when big-endian and 10240
    // when little-endian. There is no bounds check, so callers must have checked the file size
    // first.
    uint32_t u16(size_t at) const
    {
        const uint32_t first = file_[at], second = file_[at + 1];
        return bigEndian_ ? first << 8 | second : second << 8 | first;
    }
    uint32_t u32(size_t at) const { return BYTEORDER_Load32(file_.data() + at, bigEndian_); }

private:
    const std::vector<uint8_t>& file_;
    bool bigEndian_;
};

// The whole file: headers and segments are found by offset.
int readAll(InputFile& input, std::vector<uint8_t>& file, std::string& errorText)
{
    try {
        for (;;) {
            const size_t used = file.size();
            file.resize(used + kPieceSize);
            const int64_t n = input.read(file.data() + used, kPieceSize);
            if (n < 0) {
                errorText = kReadErrorText;
                return -1;
            }
            // Trimming after each read keeps file.size() equal to the bytes read, so a 0 return
            // leaves exactly the file's contents.
            file.resize(used + static_cast<size_t>(n));
            if (n == 0) {
                return 0;
            }
        }
    } catch (const std::bad_alloc&) {
        errorText = "Could not read file. Out of memory.";
        return -3;
    }
}

}  // namespace

int readElf(memarea& image, InputFile& input, std::string& errorText, const DataProgress& progress)
{
    MemAreaLock hold(image);
    if (!hold) {
        errorText = kImageBusyText;
        return -1;
    }
    std::vector<uint8_t> file;
    if (const int result = readAll(input, file, errorText); result != 0) {
        return result;
    }
    // 16 bytes cover the identification block, whose bytes 4 and 5 give class and encoding.
    if (file.size() < 16
        || std::memcmp(file.data(),
                       "\x7F"
                       "ELF",
                       4)
               != 0) {
        errorText = "Not an ELF file.";
        return -4;
    }
    const uint8_t elfClass = file[4];
    const uint8_t encoding = file[5];
    // Class 1 is 32-bit; encoding 1 is little-endian and 2 big-endian. The full 52-byte header
    // must be present before any field is read.
    if (elfClass != 1 || (encoding != 1 && encoding != 2) || file.size() < kFileHeaderSize) {
        errorText = "Not a 32-bit ARM or ColdFire executable.";
        return -4;
    }
    const Fields f(file, encoding == 2);
    const uint32_t machine = f.u16(18);
    // Offsets 16 and 18 hold the file type and the machine; only executables for the two machines
    // are taken.
    if (f.u16(16) != kTypeExecutable || (machine != kMachineArm && machine != kMachineM68k)) {
        errorText = "Not a 32-bit ARM or ColdFire executable.";
        return -4;
    }
    // Offsets 28, 42 and 44 hold the program header table's offset, entry size and entry count.
    const uint64_t tableOffset = f.u32(28);
    const uint32_t entrySize = f.u16(42);
    const uint32_t count = f.u16(44);
    // The bound is computed in 64 bits, so a large offset or count cannot wrap past the check. An
    // entry must be at least 32 bytes so the fields read below lie inside it. With no entries the
    // image stays empty and the read succeeds.
    if (count != 0 && (entrySize < kProgramHeaderSize || tableOffset + uint64_t{entrySize} * count > file.size())) {
        errorText = "Error in ELF file: the program header table lies beyond the end of the file.";
        return -5;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const size_t header = static_cast<size_t>(tableOffset + uint64_t{entrySize} * i);
        // Within an entry, 0 is the type, 4 the file offset, 12 the physical address and 16 the
        // size in the file. Only bytes stored in the file are loaded; memory the segment reserves
        // beyond them is not.
        const uint64_t offset = f.u32(header + 4);
        const uint64_t physical = f.u32(header + 12);
        const uint64_t size = f.u32(header + 16);
        // Only loadable segments with bytes in the file are kept; other entries are skipped
        // without checks.
        if (f.u32(header) != kSegmentLoad || size == 0) {
            continue;
        }
        if (progress) {
            progress(static_cast<uint32_t>(physical), static_cast<uint32_t>(image.ranges.size()));
        }
        if (offset + size > file.size()) {
            errorText = "Error in ELF file: segment " + std::to_string(i) + " lies beyond the end of the file.";
            return -5;
        }
        // Both checks use 64-bit sums; a segment at 0xFFFFF000 of 0x2000 bytes is refused as
        // beyond the top.
        if (physical + size > memarea::kAddressSpace) {
            errorText = kBeyondTopText;
            return -5;
        }
        // Segments are added straight from the file buffer in table order. Two that share an
        // address fail the read with the overlap text, and segments added before stay in the
        // image.
        if (image.add(static_cast<uint32_t>(physical), size, memarea::Source{file.data() + offset}) != 0) {
            errorText = kAreasOverlapText;
            return -5;
        }
    }
    image.changeCount = 0;
    return 0;
}

int ELF_Read(memarea& image, const std::string& path, std::string& errorText, const DataProgress& progress)
{
    InputFile input;
    if (!input.open(path, errorText)) {
        return -1;
    }
    return readElf(image, input, errorText, progress);
}
