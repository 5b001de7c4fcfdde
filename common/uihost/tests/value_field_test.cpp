/*
 * Tests the helpers behind the numeric entry dialog. They format a value in its field's base,
 * filter each typed character, parse text with saturation, and check a set of texts against each
 * field's limits before storing them. Fields come from two helpers, hex in base 16 and decimal in
 * base 10, each with a minimum, maximum and label. The check stores nothing until every field is
 * in range, and the confirm step turns a failed check into a warning message box.
 */
#include "uihost/ScriptedHost.h"
#include "uihost/ValueField.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

ValueField hexField(int64_t minimum = 0, int64_t maximum = 0xFFFFFFFF, const char* name = "&Addr (hex)")
{
    // Field order is base, minimum, maximum, label and initial value; the default maximum
    // 0xFFFFFFFF is the largest 32-bit value.
    return {16, minimum, maximum, name, 0};
}

ValueField decimalField(int64_t minimum, int64_t maximum, const char* name = "&Readings")
{
    return {10, minimum, maximum, name, 0};
}

TEST(ValueDialog, FieldText)
{
    struct Case {
        ValueField field;
        int64_t value;
        const char* text;
    };
    // Hex is printed in upper case, and negatives get a leading minus with the magnitude in the
    // field's base, so -255 gives "-FF" and INT64_MIN gives "-8000000000000000".
    const Case cases[] = {
        {hexField(), 0x1abc, "1ABC"},      {hexField(), 0, "0"},
        {hexField(-16), -255, "-FF"},      {hexField(INT64_MIN), INT64_MIN, "-8000000000000000"},
        {decimalField(-10, 10), -7, "-7"}, {decimalField(1, 10), 3, "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VALUE_FormatField(c.field, c.value), c.text);
}

TEST(ValueDialog, TypedCharacterFilter)
{
    // The ScriptedHost records beeps, so the refused characters can be counted afterwards.
    ScriptedHost host;
    struct Case {
        ValueField field;
        const char* text;
        size_t caret;
        char typed;
        bool accepted;
    };
    // A minus is accepted only when the field's minimum is negative, the caret is at 0 and the
    // text does not already start with one; backspace passes even into an empty hex field.
    const Case cases[] = {
        {hexField(), "", 0, 'a', true},
        {hexField(), "", 0, 'F', true},
        {hexField(), "1", 1, '9', true},
        {hexField(), "0", 1, 'x', false},  // 0x5 cannot be typed
        {hexField(), "", 0, 'g', false},
        {hexField(), "", 0, '\b', true},  // control characters pass
        {decimalField(1, 10), "", 0, '-', false},
        {decimalField(1, 10), "", 0, 'a', false},
        {decimalField(-10, 10), "", 0, '-', true},
        {decimalField(-10, 10), "5", 1, '-', false},   // not at the start
        {decimalField(-10, 10), "-5", 0, '-', false},  // already negative
        {hexField(-1), "", 0, '-', true},
    };
    size_t refused = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(VALUE_AcceptChar(c.field, c.text, c.caret, c.typed), c.accepted)
            << "'" << c.typed << "' into \"" << c.text << "\"";
        refused += !c.accepted;
    }
    const auto beeps = host.beeps();
    // Beeps are recorded as pairs, and the first refusal must produce exactly (440, 100).
    ASSERT_EQ(beeps.size(), refused) << "each refused character beeps once";
    EXPECT_EQ(beeps[0], std::make_pair(440, 100));
}

TEST(ValueDialog, Conversion)
{
    struct Case {
        ValueField field;
        const char* text;
        int64_t value;
    };
    // Parsing saturates instead of wrapping, and empty text parses as 0. 0x8000000000000000 is one
    // past INT64_MAX, so it clamps to INT64_MAX, while its negative is exactly INT64_MIN.
    const Case cases[] = {
        {hexField(), "1f", 0x1F},
        {hexField(), "-1F", -0x1F},
        {hexField(), "", 0},
        {hexField(), "FFFFFFFFFFFFFFFFFFFF", INT64_MAX},  // saturates, fails any sane maximum
        {decimalField(0, 10), "-99999999999999999999", INT64_MIN},
        {decimalField(0, 10), "42", 42},
        {hexField(), "8000000000000000", INT64_MAX},
        {hexField(), "-8000000000000000", INT64_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VALUE_ParseField(c.field, c.text), c.value) << c.text;
}

TEST(ValueDialog, OkChecksLimitsAndStoresValues)
{
    ValueField fields[] = {hexField(0, 0xFFFFFFFF, "&Addr (hex)"), hexField(0x400, 0x100000, "&Size (hex)"),
                           decimalField(1, 10, "&Readings")};
    fields[1].value = 0x40000;

    // 3FF is 1023, one below the Size minimum 0x400. The check stops at field 1 and reports the
    // minimum in hex.
    std::vector<std::string> texts{"0", "3FF", "3"};
    auto warning = VALUE_CheckFields(fields, texts);
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->field, 1);
    EXPECT_EQ(warning->caption, "Value out of range");
    EXPECT_EQ(warning->text, "\"&Size (hex)\" exceeds minimum value.\nMinimum value is: 400");
    EXPECT_EQ(fields[1].value, 0x40000) << "nothing is stored while a field is out of range";

    // Decimal 11 is one over the Readings maximum of 10, and it is the first failing field here,
    // so the warning names field 2.
    texts = {"0", "400", "11"};
    warning = VALUE_CheckFields(fields, texts);
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->field, 2);
    EXPECT_EQ(warning->text, "\"&Readings\" exceeds maximum value.\nMaximum value is: 10");

    // All three are in range, so each parsed value is written back into its field.
    texts = {"20000000", "100000", "10"};
    EXPECT_FALSE(VALUE_CheckFields(fields, texts));
    EXPECT_EQ(fields[0].value, 0x20000000);
    EXPECT_EQ(fields[1].value, 0x100000);
    EXPECT_EQ(fields[2].value, 10);
}

TEST(ValueDialog, ConfirmShowsTheWarningBox)
{
    ScriptedHost host;
    ValueField fields[] = {hexField(0, 0xFFFFFFFF, "Max. size (hex)")};
    const std::vector<std::string> tooBig{"100000000"};
    host.answerMessageBox(MSGRESULT_OK);
    // 0x100000000 is one above the 0xFFFFFFFF limit. Confirm shows a warning box and returns 0,
    // and it returns -1 once every field passes and its value is stored.
    EXPECT_EQ(VALUE_ConfirmFields(nullptr, fields, tooBig), 0);
    const auto boxes = host.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Value out of range");
    EXPECT_EQ(boxes[0].text, "\"Max. size (hex)\" exceeds maximum value.\nMaximum value is: FFFFFFFF");
    EXPECT_EQ(boxes[0].icon, MsgIcon::Warning);
    const std::vector<std::string> fine{"100000"};
    EXPECT_EQ(VALUE_ConfirmFields(nullptr, fields, fine), -1);
    EXPECT_EQ(fields[0].value, 0x100000);
}

}  // namespace
