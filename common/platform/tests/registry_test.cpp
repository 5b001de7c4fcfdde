#include "platform/Registry.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

class Registry : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

    std::string queryText(RegKey key, const char* name)
    {
        char buffer[512];
        uint32_t size = sizeof buffer, type = 0;
        if (REG_QueryValue(key, name, &type, buffer, &size) != 0 || type != REG_TYPE_SZ)
            return "<none>";
        // The stored size counts the terminating zero, so size - 1 characters form the text. For
        // example, "/new" has size 5 and gives 4 characters.
        return std::string(buffer, size - 1);
    }

    TempFolder home_;
};

TEST_F(Registry, ValuesRoundTripThroughTheStore)
{
    const RegKey key = REG_CreateKey(REG_CURRENT_USER, "Software\\Tavrin\\Solvane ARM\\Recent File List 0\\");
    ASSERT_NE(key, REG_NONE);
    // Quotes, backslashes, tabs, control bytes, brackets, an equals sign and non-ASCII bytes must
    // all survive writing to and reading from the store.
    const char odd[] = "/tmp/a \"quoted\" name\\with\tcontrol\x01 and ]brackets[ = ü";
    EXPECT_EQ(REG_SetValue(key, "File1", REG_TYPE_SZ, odd, sizeof odd), 0);
    const uint32_t number = 0xCAFE0001;
    EXPECT_EQ(REG_SetValue(key, "Count", REG_TYPE_DWORD, &number, 4), 0);
    const unsigned char blob[] = {0, 1, 0xFF, '\n'};
    EXPECT_EQ(REG_SetValue(key, "Blob", REG_TYPE_BINARY, blob, sizeof blob), 0);
    REG_CloseKey(key);

    // Another handle, other case, doubled separators: the same key and values.
    const RegKey again = REG_CreateKey(REG_CURRENT_USER, "software\\TAVRIN\\\\Solvane ARM\\recent file list 0");
    // Key paths and value names are matched without regard to case, doubled separators or a
    // trailing separator, so this handle finds the value written above.
    EXPECT_EQ(queryText(again, "file1"), odd);

    uint32_t type = 0, size = 0;
    // With a null buffer, the call only reports the size needed.
    EXPECT_EQ(REG_QueryValue(again, "Blob", &type, nullptr, &size), 0);  // size only
    EXPECT_EQ(size, sizeof blob);
    unsigned char readBlob[4];
    uint32_t tooSmall = 2;
    // A buffer that is too small makes the call fail with -1, but the needed size, 4, is still
    // written back into the size argument.
    EXPECT_EQ(REG_QueryValue(again, "Blob", &type, readBlob, &tooSmall), -1);
    EXPECT_EQ(tooSmall, sizeof blob);
    EXPECT_EQ(REG_QueryValue(again, "Blob", &type, readBlob, &size), 0);
    EXPECT_EQ(type, REG_TYPE_BINARY);
    EXPECT_EQ(std::memcmp(readBlob, blob, sizeof blob), 0);

    uint32_t readNumber = 0;
    size = 4;
    EXPECT_EQ(REG_QueryValue(again, "Count", &type, &readNumber, &size), 0);
    EXPECT_EQ(type, REG_TYPE_DWORD);
    EXPECT_EQ(readNumber, number);

    // Overwrite, delete, missing.
    EXPECT_EQ(REG_SetValue(again, "FILE1", REG_TYPE_SZ, "/new", 5), 0);
    EXPECT_EQ(queryText(again, "File1"), "/new");
    // Deleting a value that is already gone returns -1.
    EXPECT_EQ(REG_DeleteValue(again, "File1"), 0);
    EXPECT_EQ(REG_DeleteValue(again, "File1"), -1);
    EXPECT_EQ(queryText(again, "File1"), "<none>");
    REG_CloseKey(again);
    // After REG_CloseKey the handle is no longer valid, and writing through it fails.
    EXPECT_EQ(REG_SetValue(again, "x", REG_TYPE_SZ, "y", 2), -1);  // closed handle

    // Keys are separate and nest relative to their parent.
    const RegKey root = REG_CreateKey(REG_CURRENT_USER, "Software\\Tavrin\\Solvane ARM");
    // A subkey path is relative to its parent handle. list1 and list0 are distinct keys, so a
    // value in one is not seen in the other.
    const RegKey list1 = REG_CreateKey(root, "Recent File List 1\\");
    EXPECT_EQ(REG_SetValue(list1, "File1", REG_TYPE_SZ, "/p.solvane", 11), 0);
    EXPECT_EQ(queryText(list1, "File1"), "/p.solvane");
    const RegKey list0 = REG_CreateKey(root, "Recent File List 0");
    EXPECT_EQ(queryText(list0, "File1"), "<none>");
    // A newline in a key name is refused with REG_NONE.
    EXPECT_EQ(REG_CreateKey(root, "bad\nname"), REG_NONE);
    for (RegKey k : {root, list0, list1})
        REG_CloseKey(k);
}

TEST_F(Registry, DamagedLinesDoNotSpoilTheRest)
{
    home_.write("Tavrin/registry.txt", "");  // folder created by the first call below
    const RegKey key = REG_CreateKey(REG_CURRENT_USER, "K");
    ASSERT_NE(key, REG_NONE);
    // The file is replaced after the key exists, so the reads below parse this text. Lines with an
    // open quote, a bad hex type, plain garbage and a bad escape sit between good lines.
    home_.write("Tavrin/registry.txt", "[K]\n\"A\"=sz:\"ok\"\n\"B\"=sz:\"unterminated\n\"C\"=hex(3):zz\ngarbage\n\"D\"="
                                       "sz:\"\\x4\"\n\"E\"=sz:\"fine\"\n");
    // The good values on both sides of the damaged lines still read back.
    EXPECT_EQ(queryText(key, "A"), "ok");
    EXPECT_EQ(queryText(key, "E"), "fine");
    // The line whose quote is never closed yields no value.
    EXPECT_EQ(queryText(key, "B"), "<none>");
    REG_CloseKey(key);
}
