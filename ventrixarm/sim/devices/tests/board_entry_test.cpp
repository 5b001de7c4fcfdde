/*
 * Checks how `parseCfiFlashEntry` turns a board's JSON flash entry into a chip count, a chip
 * configuration and a time scale. The first test checks that given keys override the named preset.
 * The second checks that each bad key is rejected with a message naming that key.
 */
#include "devices/CfiFlashBoardEntry.h"

#include "FlashRig.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ventrix::sim::devices {
namespace {

TEST(FlashBoardEntry, ReadsChipCountWidthScaleAndIds)
{
    std::string error;
    // The device ID and time scale arrive as strings; the manufacturer ID is absent, so the
    // preset's value 0x01 must remain.
    auto spec = parseCfiFlashEntry(
        nlohmann::json::parse(R"({"chip": "amd-x16-buffered-16mb", "chips": 2, "width": 8, "timeScale": "1000",
                                "deviceId": "0x2249"})"),
        error);
    ASSERT_TRUE(spec) << error;
    EXPECT_EQ(spec->chips, 2u);
    EXPECT_EQ(spec->chip.width, 8u);
    // A width of 8 on this x16 part puts it in byte mode.
    EXPECT_TRUE(spec->chip.byteMode());
    EXPECT_EQ(spec->chip.deviceId, 0x2249);
    EXPECT_EQ(spec->chip.manufacturerId, 0x01);
    EXPECT_EQ(spec->timeScale, 1000);

    // The time scale can also be a plain JSON number, fractions included.
    spec = parseCfiFlashEntry(nlohmann::json::parse(R"({"chip": "amd-x8-512kb", "timeScale": 0.25})"), error);
    ASSERT_TRUE(spec) << error;
    EXPECT_EQ(spec->chip.width, 8u);
    EXPECT_EQ(spec->timeScale, 0.25);

    spec = parseCfiFlashEntry(nlohmann::json::parse(R"({"chip": "intel-x16-bottom-4mb", "cfi": false})"), error);
    ASSERT_TRUE(spec) << error;
    // "cfi": false empties the query table, so the chip treats a query as an invalid command.
    EXPECT_TRUE(spec->chip.cfi.empty());
}

TEST(FlashBoardEntry, RejectsBadEntriesByKey)
{
    // Width errors append the configuration check's reason after a colon. Both 0 and 3 chips are
    // rejected, and a device ID that does not fit in 16 bits is rejected.
    const std::pair<const char*, const char*> cases[] = {
        {R"({})", "the flash needs a \"chip\" name"},
        {R"({"chip": "no-such-part"})",
         "unknown flash chip \"no-such-part\" (known: amd-x8-512kb, amd-x16-bottom-256kb, amd-x16-bottom-2mb, "
         "amd-x16-top-2mb, amd-x16-top-4mb, amd-x16-buffered-16mb, intel-x16-buffered-16mb, intel-x16-bottom-4mb)"},
        {R"({"chip": "amd-x16-bottom-2mb", "chips": 3})", "invalid \"chips\" of the flash"},
        {R"({"chip": "amd-x16-bottom-2mb", "chips": 0})", "invalid \"chips\" of the flash"},
        {R"({"chip": "amd-x16-bottom-2mb", "deviceId": "0x12345"})", "invalid \"deviceId\" of the flash"},
        {R"({"chip": "amd-x16-bottom-2mb", "timeScale": "fast"})", "invalid \"timeScale\" of the flash"},
        {R"({"chip": "amd-x16-bottom-2mb", "timeScale": 0})", "invalid \"timeScale\" of the flash"},
        {R"({"chip": "amd-x16-bottom-2mb", "timeScale": "-2"})", "invalid \"timeScale\" of the flash"},
        {R"({"chip": "amd-x8-512kb", "width": 16})",
         "invalid \"width\" of the flash: the flash part has no 16-bit mode"},
        {R"({"chip": "intel-x16-buffered-16mb", "width": 8})",
         "invalid \"width\" of the flash: Intel command set flash must be wired 16 bits wide"},
        {R"({"chip": "amd-x16-bottom-2mb", "width": 12})",
         "invalid \"width\" of the flash: flash width must be 8 or 16 bits"},
        {R"({"chip": "amd-x16-bottom-2mb", "manufacturerId": -1})", "invalid \"manufacturerId\" of the flash"},
        {R"({"chip": "amd-x16-bottom-2mb", "cfi": 0})", "invalid \"cfi\" of the flash"},
    };
    for (auto [json, message] : cases) {
        std::string error;
        // Each case gets a fresh error string and must both fail and set the exact message.
        EXPECT_FALSE(parseCfiFlashEntry(nlohmann::json::parse(json), error)) << json;
        EXPECT_EQ(error, message) << json;
    }
}

}  // namespace
}  // namespace ventrix::sim::devices
