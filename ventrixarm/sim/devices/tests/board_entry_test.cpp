#include "devices/CfiFlashBoardEntry.h"

#include "FlashRig.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ventrix::sim::devices {
namespace {

TEST(FlashBoardEntry, ReadsChipCountScaleAndIds) {
  std::string error;
  auto spec = parseCfiFlashEntry(
      nlohmann::json::parse(R"({"chip": "amd-x16-buffered-16mb", "chips": 2, "timeScale": "1000", "deviceId": "0x2249"})"),
      error);
  ASSERT_TRUE(spec) << error;
  EXPECT_EQ(spec->chips, 2u);
  EXPECT_EQ(spec->chip.deviceId, 0x2249);
  EXPECT_EQ(spec->chip.manufacturerId, 0x01);
  EXPECT_EQ(spec->chip.timings.sectorErase.typicalNs, preset("amd-x16-buffered-16mb").timings.sectorErase.typicalNs / 1000);
}

TEST(FlashBoardEntry, RejectsBadEntriesByKey) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({})", "the flash needs a \"chip\" name"},
      {R"({"chip": "no-such-part"})", "unknown flash chip \"no-such-part\""},
      {R"({"chip": "amd-x16-bottom-2mb", "chips": 3})", "invalid \"chips\" of the flash"},
      {R"({"chip": "amd-x16-bottom-2mb", "chips": 0})", "invalid \"chips\" of the flash"},
      {R"({"chip": "amd-x16-bottom-2mb", "deviceId": "0x12345"})", "invalid \"deviceId\" of the flash"},
      {R"({"chip": "amd-x16-bottom-2mb", "timeScale": "fast"})", "invalid \"timeScale\" of the flash"},
      {R"({"chip": "amd-x16-bottom-2mb", "manufacturerId": -1})", "invalid \"manufacturerId\" of the flash"},
  };
  for (auto [json, message] : cases) {
    std::string error;
    EXPECT_FALSE(parseCfiFlashEntry(nlohmann::json::parse(json), error)) << json;
    EXPECT_EQ(error, message) << json;
  }
}

}  // namespace
}  // namespace ventrix::sim::devices
