/*
 * Turns one JSON board entry into a bus device by matching its "kind" string against a fixed table
 * of kind names and builder functions. Each builder takes the entry, the shared BusDeviceContext
 * and an error string that it fills on failure. Most builders forward to the device type's own
 * create with the board's byte order. The CFI flash builder first parses the entry into a spec and
 * asks the context for backing storage sized for the whole bank. isBusDeviceKind answers from the
 * same table, so the two always agree on which kinds exist.
 */
#include "devices/BusDeviceFactory.h"

#include "devices/CfiFlashBank.h"
#include "devices/CfiFlashBoardEntry.h"
#include "devices/ColdFireIntc.h"
#include "devices/ColdFirePit.h"
#include "devices/NandBoardEntry.h"
#include "devices/Pl190Vic.h"
#include "devices/RegisterBlock.h"
#include "devices/Sp804Timer.h"

#include <nlohmann/json.hpp>

namespace ventrix::sim::devices {
namespace {

std::unique_ptr<BusDevice> createCfiFlash(const nlohmann::json& entry, const BusDeviceContext& context,
                                          std::string& error)
{
    auto spec = parseCfiFlashEntry(entry, error);
    if (!spec)
        return nullptr;
    // The store is asked for the bytes of every chip together, and the bank later splits it chip
    // after chip; an empty result is taken as no storage and fails the build.
    auto store = context.store(CfiFlashBank::storageSize(spec->chip, spec->chips));
    if (store.empty()) {
        error = "no store for the flash contents";
        return nullptr;
    }
    auto bank = CfiFlashBank::create(spec->chip, spec->chips, context.endian, store, error);
    if (bank)
        bank->setTimeScale(spec->timeScale);
    return bank;
}

// The devices built from the entry and the board's byte order alone.
template <class Device>
std::unique_ptr<BusDevice> create(const nlohmann::json& entry, const BusDeviceContext& context, std::string& error)
{
    return Device::create(entry, context.endian, error);
}

using Builder = std::unique_ptr<BusDevice> (*)(const nlohmann::json&, const BusDeviceContext&, std::string&);

struct Kind {
    const char* name;
    Builder build;
};

constexpr Kind kKinds[] = {
    {"cfi-flash", &createCfiFlash},         {"registers", &create<RegisterBlock>},
    {"nand-flash", &createNandController},  {"pl190-vic", &create<Pl190Vic>},
    {"sp804-timer", &create<Sp804Timer>},   {"coldfire-intc", &create<ColdFireIntc>},
    {"coldfire-pit", &create<ColdFirePit>},
};

}  // namespace

bool isBusDeviceKind(const std::string& kind)
{
    for (const auto& k : kKinds)
        if (kind == k.name)
            return true;
    return false;
}

std::unique_ptr<BusDevice> createBusDevice(const nlohmann::json& entry, const BusDeviceContext& context,
                                           std::string& error)
{
    // A non-object entry gets an empty kind, which matches no table name and so ends in the
    // unknown kind error below.
    const std::string kind = entry.is_object() ? entry.value("kind", "") : "";
    for (const auto& k : kKinds)
        if (kind == k.name)
            return k.build(entry, context, error);
    error = "unknown device kind \"" + kind + "\"";
    return nullptr;
}

}  // namespace ventrix::sim::devices
