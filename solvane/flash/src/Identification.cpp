// Flash identification: the CFI query of each bus wiring, the table parsed
// into the auto-detected device, the identification probe of the two command
// sets, and the matching of flash IDs against the device list.
#include "flash/Identification.h"

#include "flash/Dispatch.h"
#include "frame/Log.h"
#include "platform/Text.h"
#include "project/DeviceLists.h"
#include "project/FlashAlgo.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

namespace {

// Algorithm numbers of the CFI NOR flash (project/FlashAlgo.h).
constexpr uint8_t kAmd = 1;
constexpr uint8_t kIntel = 2;
constexpr uint8_t kIntelExtended = 10;
constexpr uint8_t kAmdExtended = 16;

// Bus-width codes: chips * 100 + bits of one chip.
constexpr uint32_t kOneX8 = 108;
constexpr uint32_t kOneX16 = 116;
constexpr uint32_t kTwoX16 = 216;

uint32_t BusWidthCode(uint32_t configCode)
{
    return configCode / 100 % 1000;
}

std::string SizeText(uint32_t bytes)
{
    char text[32];
    TEXT_FormatSize(text, sizeof text, bytes);
    return text;
}

struct EraseRegion {
    uint32_t count = 0;
    uint32_t size = 0;
};

// The fields of a CFI query table, by query address.
class CfiTable {
public:
    explicit CfiTable(const CfiBuffer& buffer) : buffer_(buffer) {}

    uint8_t byte(uint32_t queryAddr) const
    {
        const uint32_t i = queryAddr - kFirstAddr;
        return i < buffer_.size() ? buffer_[i] : 0;
    }
    uint16_t word(uint32_t queryAddr) const
    {
        return static_cast<uint16_t>(byte(queryAddr) | byte(queryAddr + 1) << 8);
    }

    bool hasQry() const { return byte(0x10) == 'Q' && byte(0x11) == 'R' && byte(0x12) == 'Y'; }
    uint16_t commandSet() const { return word(0x13); }
    uint16_t extendedTable() const { return word(0x15); }  // address P
    uint32_t deviceSize() const { return 1u << (byte(0x27) & 0x1F); }
    uint8_t writeBufferExponent() const { return byte(0x2A); }
    // The regions as the table lists them; only those inside the buffer.
    std::vector<EraseRegion> regions() const
    {
        const uint32_t count = std::min<uint32_t>(byte(0x2C), kMaxRegions);
        std::vector<EraseRegion> regions;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t at = 0x2D + 4 * k;
            regions.push_back({word(at) + 1u, word(at + 2) * 256u});
        }
        return regions;
    }

private:
    static constexpr uint32_t kFirstAddr = 0x10;
    static constexpr uint32_t kMaxRegions = (kFirstAddr + sizeof(CfiBuffer) - 0x2D) / 4;

    const CfiBuffer& buffer_;
};

uint8_t AlgorithmOf(const CfiTable& cfi)
{
    uint8_t algorithm = kAmd;
    switch (cfi.commandSet()) {
    case 1: algorithm = kIntelExtended; break;
    case 3: algorithm = kIntel; break;
    default: break;  // 2 and 4 are the AMD set; unknown sets are tried as AMD
    }
    if (algorithm == kAmd && cfi.writeBufferExponent() >= 5) {
        algorithm = kAmdExtended;
    }
    return algorithm;
}

// Top boot devices list their regions bottom first and say so in the primary
// extended table.
bool IsTopBoot(const CfiTable& cfi)
{
    const uint16_t p = cfi.extendedTable();
    return (p == 0x40 && cfi.byte(0x4F) == 3) || (p == 0x41 && cfi.byte(0x47) == 1);
}

// The target's configuration code for the algorithm and variant of entry 0.
void UseAutoDevice(FlashTarget& t)
{
    const std::optional<FlashDevice> device = FLASHLIST_Get(0);
    FlashConfig config = ALGO_DecodeConfig(t.configCode);
    config.algorithm = device->algorithm;
    config.variant = device->variant;
    t.configCode = ALGO_EncodeConfig(config);
}

void StoreAutoAlgorithm(uint8_t algorithm)
{
    FlashDevice device = *FLASHLIST_Get(0);
    device.algorithm = algorithm;
    FLASHLIST_WriteAuto(device);
}

// The query cycles of one bus wiring, relative to the bank base: the query
// command's address, the first query item and the width of a bus cycle.
struct QueryBus {
    uint32_t commandAddr;
    uint32_t firstItem;
    int bytes;
};

void WriteCycle(const VentrixArm& api, const QueryBus& bus, uint32_t base, uint32_t value)
{
    const uint32_t address = base + bus.commandAddr;
    switch (bus.bytes) {
    case 1: api.WriteU8(address, static_cast<uint8_t>(value)); break;
    case 2: api.WriteU16(address, static_cast<uint16_t>(value)); break;
    default: api.WriteU32(address, value); break;
    }
}

// Reads the query table; the low byte of every item is one query byte.
void ReadQuery(const VentrixArm& api, const QueryBus& bus, uint32_t base, CfiBuffer& cfi)
{
    const uint32_t first = base + bus.firstItem;
    const uint32_t n = cfi.size();
    switch (bus.bytes) {
    case 1: api.ReadMemU8(first, n, cfi.data(), nullptr); break;
    case 2: {
        std::array<uint16_t, std::tuple_size_v<CfiBuffer>> items{};
        api.ReadMemU16(first, n, items.data(), nullptr);
        std::ranges::transform(items, cfi.begin(), [](uint16_t v) { return static_cast<uint8_t>(v); });
        break;
    }
    default: {
        std::array<uint32_t, std::tuple_size_v<CfiBuffer>> items{};
        api.ReadMemU32(first, n, items.data(), nullptr);
        std::ranges::transform(items, cfi.begin(), [](uint32_t v) { return static_cast<uint8_t>(v); });
        break;
    }
    }
}

// The query as each wiring sends it; on two x16 chips the commands reach the
// chip on the low half of the bus.
std::optional<QueryBus> QueryBusOf(uint32_t busWidthCode)
{
    switch (busWidthCode) {
    case kOneX8: return QueryBus{0x55, 0x10, 1};
    case kOneX16: return QueryBus{0xAA, 0x20, 2};
    case kTwoX16: return QueryBus{0x154, 0x40, 4};
    default: return std::nullopt;
    }
}

// One chip probed with identification commands. Commands are 16-bit; on two
// x16 chips each is a 32-bit write at twice the offset whose other half
// carries 0xFFFF, so that only the probed chip sees it.
class ChipProbe {
public:
    enum class Lane { Only, Low, High };

    ChipProbe(const FlashTarget& t, Lane lane) : api_(*t.api), base_(t.base), lane_(lane) {}

    // The algorithm the chip answered to, or 0.
    uint8_t run() const
    {
        write(0, 0xFFFF);
        write(0, 0xF0F0);
        const Block a = block();
        write(0, 0x9090);
        if (answered(a)) {
            return block() == a ? kIntel : 0;
        }
        write(0xAAAA, 0xAAAA);
        write(0x5554, 0x5555);
        write(0xAAAA, 0x9090);
        if (!answered(a)) {
            return 0;
        }
        return block() == a ? kAmd : 0;
    }

private:
    using Block = std::array<uint16_t, 128>;

    // Whether the chip left read mode for the command just written; then it
    // is sent back to read mode.
    bool answered(const Block& readMode) const
    {
        const bool changed = block() != readMode;
        write(0x100, 0xFFFF);
        write(0x100, 0xF0F0);
        return changed;
    }

    void write(uint32_t offset, uint16_t command) const
    {
        switch (lane_) {
        case Lane::Only: api_.WriteU16(base_ + offset, command); break;
        case Lane::Low: api_.WriteU32(base_ + 2 * offset, 0xFFFF0000u | command); break;
        case Lane::High: api_.WriteU32(base_ + 2 * offset, static_cast<uint32_t>(command) << 16 | 0xFFFFu); break;
        }
    }

    Block block() const
    {
        Block items{};
        api_.ReadMemU16(base_, static_cast<uint32_t>(items.size()), items.data(), nullptr);
        return items;
    }

    const VentrixArm& api_;
    uint32_t base_;
    Lane lane_;
};

// The algorithm found on the bank's chips, 0 for none; nullopt for a wiring
// that cannot be probed (logged).
std::optional<uint8_t> ProbeBank(const FlashTarget& t)
{
    switch (BusWidthCode(t.configCode)) {
    case kOneX16: return ChipProbe(t, ChipProbe::Lane::Only).run();
    case kTwoX16: {
        const uint8_t low = ChipProbe(t, ChipProbe::Lane::Low).run();
        const uint8_t high = ChipProbe(t, ChipProbe::Lane::High).run();
        return low == high ? low : 0;
    }
    default:
        LOG_Error(TEXT_Printf("Detect flash memory: Unsupported flash type / bus width (%u).", t.configCode));
        return std::nullopt;
    }
}

// The list device fits entry 0: its algorithm (Intel extended serves a chip
// read as Intel) and variant; with sector comparison also its width and
// every sector.
bool Fits(const FlashDevice& candidate, const FlashDevice& detected, bool compareSectors)
{
    const bool algorithm = candidate.algorithm == detected.algorithm
                           || (candidate.algorithm == kIntelExtended && detected.algorithm == kIntel);
    if (!algorithm || candidate.variant != detected.variant) {
        return false;
    }
    return !compareSectors || (candidate.width == detected.width && candidate.sectors == detected.sectors);
}

// The bytes from sector erase to unsecure.
void BorrowCapabilities(FlashDevice& to, const FlashDevice& from)
{
    to.sectorErase = from.sectorErase;
    to.chipEraseOneStep = from.chipEraseOneStep;
    to.zerosBeforeErase = from.zerosBeforeErase;
    to.softLock = from.softLock;
    to.production1 = from.production1;
    to.unlockScope = from.unlockScope;
    to.hardLock = from.hardLock;
    to.production2 = from.production2;
    to.hardUnlock = from.hardUnlock;
    to.production3 = from.production3;
    to.autoUnlockMode = from.autoUnlockMode;
    to.secure = from.secure;
    to.unsecure = from.unsecure;
}

}  // namespace

bool FLASH_ParseCfi(const CfiBuffer& buffer)
{
    const CfiTable cfi(buffer);
    if (!cfi.hasQry()) {
        return false;
    }
    FLASHLIST_ResetAuto();
    StoreAutoAlgorithm(AlgorithmOf(cfi));
    std::vector<EraseRegion> regions = cfi.regions();
    if (IsTopBoot(cfi)) {
        std::ranges::reverse(regions);
    }
    LOG_Out("Found CFI compliant flash device");
    const auto count = static_cast<uint32_t>(regions.size());
    LOG_BeginOp(TEXT_Printf("%u block region%s", count, TEXT_Plural(count)));
    FLASHLIST_ClearSectors(0);
    uint32_t offset = 0;
    bool full = false;
    for (const EraseRegion& region : regions) {
        for (uint32_t i = 0; i < region.count && !full; ++i, offset += region.size) {
            full = FLASHLIST_AddSector(0, offset, region.size) != 0;
        }
        LOG_Out(
            TEXT_Printf("%u sector%s with %s", region.count, TEXT_Plural(region.count), SizeText(region.size).c_str()));
    }
    if (regions.empty()) {
        FLASHLIST_AddSector(0, 0, cfi.deviceSize());
    }
    LOG_EndOp("");
    return true;
}

int FLASH_ReadCfi(FlashTarget& t, CfiBuffer& cfi, bool quiet)
{
    LOG_BeginOp("Reading CFI info ...");
    cfi.fill(0);
    if (const std::optional<QueryBus> bus = QueryBusOf(BusWidthCode(t.configCode))) {
        WriteCycle(*t.api, *bus, t.base, 0x98);
        ReadQuery(*t.api, *bus, t.base, cfi);
        WriteCycle(*t.api, *bus, t.base, 0xFF);
        WriteCycle(*t.api, *bus, t.base, 0xF0);
    } else {
        LOG_Error(TEXT_Printf("Read CFI info: Unsupported flash type / bus width (%u).", t.configCode));
    }
    int result = FLASH_IDENT_FOUND;
    const char* text = "CFI info read successfully";
    if (LOG_HasError()) {
        result = FLASH_IDENT_FAILED;
        text = "Failed to read CFI info";
        LOG_Error(text);
    } else if (!FLASH_ParseCfi(cfi)) {
        result = FLASH_IDENT_NONE;
        text = "Could not find CFI compliant flash device";
        if (!quiet) {
            LOG_Error(text);
        }
    } else {
        UseAutoDevice(t);
        FLASH_MatchFlashIds(t, false);
    }
    LOG_EndOp(text);
    return result;
}

int FLASH_DetectFlash(FlashTarget& t)
{
    LOG_BeginOp("Detecting flash memory ...");
    FLASHLIST_ResetAuto();
    const std::optional<uint8_t> algorithm = ProbeBank(t);
    if (algorithm.value_or(0) != 0) {
        StoreAutoAlgorithm(*algorithm);
    }
    int result = FLASH_IDENT_FOUND;
    if (LOG_HasError() || !algorithm) {
        result = FLASH_IDENT_FAILED;
        LOG_Error("Failed to detect flash memory");
    } else if (*algorithm == 0) {
        result = FLASH_IDENT_NONE;
        LOG_Error("Could not find any flash devices");
    } else {
        UseAutoDevice(t);
        FLASH_MatchFlashIds(t, true);
    }
    LOG_EndOp("Flash memory detected successfully");
    return result;
}

void FLASH_MatchFlashIds(FlashTarget& t, bool copySectors)
{
    const FlashConfig config = ALGO_DecodeConfig(t.configCode);
    const int chips = std::max(1, static_cast<int>(config.chips));
    std::vector<uint32_t> ids(static_cast<size_t>(chips), 0);
    for (int chip = 0; chip < chips; ++chip) {
        uint32_t id = 0;
        ids[static_cast<size_t>(chip)] = FLASH_Identify(t, chip, id) == 0 ? id : 0;
        const std::string line = TEXT_Printf("Flash ID (Chip %d) = 0x%.4X", chip, ids[static_cast<size_t>(chip)]);
        if (chip == chips - 1) {
            LOG_BeginOp(line);
        } else {
            LOG_Out(line);
        }
    }
    // An unidentified chip (0) would match the devices that carry no ID.
    if (ids.front() != 0 && ids.back() != 0) {
        FlashDevice detected = *FLASHLIST_Get(0);
        const bool id8 = config.chipBits == 8;
        bool first = true;
        for (int i = FLASHLIST_FindNextById(0, ids.back(), id8); i >= 0;
             i = FLASHLIST_FindNextById(i + 1, ids.back(), id8)) {
            const FlashDevice candidate = *FLASHLIST_Get(i);
            if (!Fits(candidate, detected, !copySectors)) {
                continue;
            }
            if (copySectors) {
                detected.sectors = candidate.sectors;
            }
            LOG_Out(TEXT_Printf("Matching flash chip found: \"%s %s\"", candidate.manufacturer.c_str(),
                                candidate.name.c_str()));
            if (first) {
                BorrowCapabilities(detected, candidate);
                first = false;
            }
        }
        FLASHLIST_WriteAuto(detected);
    }
    LOG_EndOp("");
}

std::string FLASH_CfiInfoText(const CfiBuffer& buffer)
{
    const CfiTable cfi(buffer);
    std::vector<EraseRegion> regions = cfi.regions();
    // The box's own rule for top boot devices.
    if ((cfi.commandSet() & 0xFF) == 2 && cfi.byte(0x4F) == 3) {
        std::ranges::reverse(regions);
    }
    const auto count = static_cast<uint32_t>(regions.size());
    std::string text = "Found CFI compliant flash device !\r\n\r\n";
    text += TEXT_Printf("Size: %s\r\n\r\n", SizeText(cfi.deviceSize()).c_str());
    text += TEXT_Printf("%u Block region%s:\r\n", count, TEXT_Plural(count));
    for (const EraseRegion& region : regions) {
        text += TEXT_Printf("  %u Sector%s with %s\r\n", region.count, TEXT_Plural(region.count),
                            SizeText(region.size).c_str());
    }
    return text;
}
