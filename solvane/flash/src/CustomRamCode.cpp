/*
 * Reads a custom RAMCode image from an S-record, Intel HEX or binary file chosen by extension, and
 * turns the device description read from a running image into the auto-detected flash device and
 * the custom algorithm settings. CUSTOM_ReadRamCode keeps the bytes in a file-level vector, so the
 * span it returns stays valid only until the next call, which clears that vector first.
 * CUSTOM_SectorsOf expands block regions into sectors for CUSTOM_ReadDescription.
 */
#include "flash/CustomRamCode.h"

#include "datafile/DataFormats.h"
#include "datafile/MemArea.h"
#include "flash/RamCode.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "project/FlashAlgo.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

enum class FileKind { Srec, Hex, Binary };

struct Extension {
    std::string_view text;
    FileKind kind;
};
// Extensions are compared without regard to case; any extension not listed is rejected.
constexpr std::array<Extension, 5> kExtensions{{
    {".mot", FileKind::Srec},
    {".srec", FileKind::Srec},
    {".s19", FileKind::Srec},
    {".hex", FileKind::Hex},
    {".bin", FileKind::Binary},
}};

// A program unit above 64 KB is no flash's.
constexpr uint32_t kMaxUnitShift = 16;

// The image of the last file read; the runner uses it until the next read.
std::vector<uint8_t> customImage;

// A binary file is loaded at address 0. A kind outside the enum returns -1, which the caller
// treats as a failed read.
int ReadFile(FileKind kind, memarea& image, const std::string& path, std::string& errorText)
{
    switch (kind) {
    case FileKind::Srec: return SREC_Read(image, path, errorText);
    case FileKind::Hex: return HEX_Read(image, path, errorText);
    case FileKind::Binary: return BIN_Read(image, path, 0, errorText);
    }
    return -1;
}

}  // namespace

std::span<const uint8_t> CUSTOM_ReadRamCode(FlashTarget& t)
{
    // Cleared first, so a failed or skipped read leaves no earlier image for the runner.
    customImage.clear();
    // Only algorithm 0, the custom one, reads a file; every other algorithm gets an empty span.
    if (ALGO_NumberOf(t.configCode) != 0) {
        return {};
    }
    const std::string& path = t.customRamCode;
    t.report->out(TEXT_Printf("Reading custom RAMCode file [%s] ...", path.c_str()));
    if (path.empty()) {
        t.report->error("Failed to read custom RAMCode file. No filename specified.");
        return {};
    }
    char extension[PATH_MAX_CHARS] = {};
    PATH_Extension(path.c_str(), extension, sizeof extension);
    const auto* type = std::ranges::find_if(
        kExtensions, [&extension](const Extension& e) { return TEXT_EqualNoCase(e.text, extension); });
    if (type == kExtensions.end()) {
        t.report->error(TEXT_Printf("Unsupported file type (*%s)", extension));
        return {};
    }
    const MemAreaPtr image = MEMAREA_Create();
    std::string errorText;
    if (ReadFile(type->kind, *image, path, errorText) != 0 || MEMAREA_GetNumBytes(*image) == 0) {
        t.report->error(errorText.empty() ? "Failed to read custom RAMCode file" : errorText);
        return {};
    }
    const uint32_t first = MEMAREA_GetFirstAddr(*image);
    // The span includes gaps and is 64-bit, so an image from 0x0 to 0xFFFFFFFF counts 0x100000000
    // bytes instead of wrapping to 0.
    const uint64_t span = uint64_t{MEMAREA_GetLastAddr(*image)} - first + 1;
    if (span > CUSTOM_MAX_FILE_IMAGE) {
        t.report->error(TEXT_Printf("RAMCode exceeds buffer size. Maximum allowed size for custom RAMCodes is %u KB.",
                                    CUSTOM_MAX_FILE_IMAGE / 1024));
        return {};
    }
    // The image goes down inside the first RAM test block, and on ARM7/ARM9
    // cores a fetch outside its 2 KB ends a routine: a larger image cannot run.
    if (span > RAMCODE_MAX_SIZE) {
        t.report->error(TEXT_Printf("Custom RAMCode is too large (%u bytes). A RAMCode may take at most %u bytes.",
                                    static_cast<uint32_t>(span), RAMCODE_MAX_SIZE));
        return {};
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(span));
    // Gap limit and block size both equal the span, so one block runs from first to last with gaps
    // filled. For example, data at 0x0-0xF and 0x20-0x2F gives 0x30 bytes with 0x10-0x1F as 0xFF.
    const MemBlockRequest whole{first, MEMAREA_GetLastAddr(*image), static_cast<uint32_t>(span), 0xFF,
                                static_cast<uint32_t>(span)};
    uint32_t start = 0;
    MEMAREA_GetData(*image, whole, bytes, {}, start);
    const uint32_t ranges = MEMAREA_GetNumRanges(*image);
    t.report->out(TEXT_Printf("Custom RAMCode file read successfully (%u bytes, %u range%s)",
                              MEMAREA_GetNumBytes(*image), ranges, TEXT_Plural(ranges)));
    // The returned span points into customImage, not into the local vector that was moved from.
    customImage = std::move(bytes);
    return customImage;
}

// A region whose start lies below the running offset begins where the previous one ended. For
// example, {0, 4, 0x2000} then {0, 2, 0x10000} puts the second region at 0x8000. The function
// returns early with what it has once the list grows past FLASH_MAX_SECTORS or the offset leaves
// 32 bits.
std::vector<FlashSector> CUSTOM_SectorsOf(std::span<const ramcode_block_region> regions)
{
    std::vector<FlashSector> sectors;
    uint64_t offset = 0;
    for (const ramcode_block_region& region : regions) {
        offset = std::max<uint64_t>(offset, region.start);
        for (uint32_t i = 0; i < region.count; ++i, offset += region.size) {
            if (sectors.size() > FLASH_MAX_SECTORS || offset > UINT32_MAX) {
                return sectors;
            }
            sectors.push_back({static_cast<uint32_t>(offset), region.size});
        }
    }
    return sectors;
}

// Resets every earlier custom or detected state before reading. The device and algorithm settings
// are written before the region count is checked, so a description with no regions is stored with
// an empty sector list and still reports an error.
int CUSTOM_ReadDescription(FlashTarget& t)
{
    // Nothing of an earlier description or detection may stay behind.
    ALGO_ResetCustom();
    FLASHLIST_ResetAuto();
    FLASHLIST_ClearSectors(0);
    RamCodeDescription description;
    if (RAMCODE_ReadDescription(t, description) != 0) {
        return -1;
    }
    const ramcode_device_header& header = description.header;
    // A shift above 16 would mean a program unit over 64 KB, so the description is rejected.
    if (header.unit_shift > kMaxUnitShift) {
        t.report->error(TEXT_Printf("Invalid device description (program unit shift %u)", header.unit_shift));
        return -1;
    }
    t.report->out("Device description read successfully");
    // Device 0 serves as the template; only the algorithm, the erase flags and the sectors come
    // from the description.
    FlashDevice device = *FLASHLIST_Get(0);
    device.algorithm = 0;
    device.sectorErase = header.erases_sectors;
    device.chipEraseOneStep = header.erases_chip;
    device.sectors = CUSTOM_SectorsOf(description.regions);
    FLASHLIST_WriteAuto(device);
    ALGO_SetCustom({.programUnitShift = header.unit_shift,
                    .implicitErase = header.implicit_erase != 0,
                    .ramCodeErasesSectors = header.erases_sectors != 0,
                    .ramCodeErasesChip = header.erases_chip != 0,
                    .chunksCrossSectors = header.chunks_cross_sectors != 0});
    const auto count = static_cast<uint32_t>(description.regions.size());
    if (count == 0) {
        t.report->error("Could not find flash device");
        return -1;
    }
    t.report->out(TEXT_Printf("Found flash device with %u block region%s", count, TEXT_Plural(count)));
    for (const ramcode_block_region& region : description.regions) {
        char size[32] = {};
        TEXT_FormatSize(size, sizeof size, region.size);
        t.report->out(TEXT_Printf("%u sector%s with %s", region.count, TEXT_Plural(region.count), size));
    }
    return 0;
}
