/*
 * Checks the address prompt against a scripted host. With image limits, both fields are bounded by
 * and start at the limits, and the answers are copied back. Without an image and end, one field
 * starts at the caller's value with full 32-bit bounds. A start above the end, or a cancel,
 * returns nonzero and leaves the caller's values alone.
 */
#include "frame/ValueDialog.h"
#include "uihost/ScriptedHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AddressDialog, ImageLimitsBindAndStartTheFields)
{
    ScriptedHost host;
    std::vector<ValueField> seen;
    host.answerValueDialog([&seen](std::span<ValueField> fields) {
        seen.assign(fields.begin(), fields.end());
        // Both answers lie inside 0x1000 to 0x2FFF, so they are copied back to start and end.
        fields[0].value = 0x1100;
        fields[1].value = 0x1FFF;
        return 0;
    });
    uint32_t start = 5;
    uint32_t end = 6;
    EXPECT_EQ(ADDRESS_Dialog(AddressLimits{0x1000, 0x2FFF}, " Enter address range", start, &end), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].name, "&Start address");
    EXPECT_EQ(seen[1].name, "&End address");
    for (const ValueField& field : seen) {
        EXPECT_EQ(field.radix, 16);
        EXPECT_EQ(field.minimum, 0x1000);
        EXPECT_EQ(field.maximum, 0x2FFF);
    }
    // The caller's 5 and 6 are ignored, because the image limits seed the fields.
    EXPECT_EQ(seen[0].value, 0x1000);
    EXPECT_EQ(seen[1].value, 0x2FFF);
    EXPECT_EQ(start, 0x1100u);
    EXPECT_EQ(end, 0x1FFFu);
    // The title is passed on as the request caption, leading space included.
    EXPECT_EQ(host.requests().at(0).caption, " Enter address range");
}

TEST(AddressDialog, WithoutImageStartsWithCallerValues)
{
    ScriptedHost host;
    std::vector<ValueField> seen;
    host.answerValueDialog([&seen](std::span<ValueField> fields) {
        seen.assign(fields.begin(), fields.end());
        return 0;
    });
    uint32_t start = 0x8000;
    // A null end shows only the start field.
    EXPECT_EQ(ADDRESS_Dialog(std::nullopt, "Start", start, nullptr), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].value, 0x8000);
    EXPECT_EQ(seen[0].minimum, 0);
    EXPECT_EQ(seen[0].maximum, 0xFFFFFFFF);
    EXPECT_EQ(start, 0x8000u);
}

TEST(AddressDialog, StartAboveEndOrCancelLeavesCallerValues)
{
    ScriptedHost host;
    // The first dialog answers with start 0x2000 above end 0x1000; the second is cancelled.
    host.answerValueDialog(std::vector<int64_t>{0x2000, 0x1000});
    host.cancelValueDialog();
    uint32_t start = 1;
    uint32_t end = 2;
    EXPECT_NE(ADDRESS_Dialog(std::nullopt, "Range", start, &end), 0);
    EXPECT_NE(ADDRESS_Dialog(std::nullopt, "Range", start, &end), 0);
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 2u);
}

}  // namespace
