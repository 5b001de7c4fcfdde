#include "platform/FileDialog.h"
#include "uihost/ScriptedHost.h"

#include <gtest/gtest.h>

namespace {

const std::vector<FileType> dataTypes = {
    {"Intel HEX files (*.hex)", "*.hex;*.mot"},
    {"Binary files (*.bin)", "*.bin"},
    {"All Files (*.*)", "*.*"},
};

}  // namespace

TEST(FileDialog, TypeExtensionRules)
{
    EXPECT_EQ(FILEDLG_TypeExtension(dataTypes[0]), ".hex");
    EXPECT_EQ(FILEDLG_TypeExtension(dataTypes[2]), "");
    struct Case {
        const char* name;
        int type;
        const char* want;
    };
    const Case cases[] = {
        {"image.hex", 1, "image.bin"},
        {"image.v2.hex", 1, "image.bin"},  // cut at the first dot
        {"image", 0, "image.hex"},
        {"*.solvane", 1, "*.bin"},
        {"image.hex", 2, "image.hex"},  // wildcard type leaves the name
    };
    for (const Case& c : cases)
        EXPECT_EQ(FILEDLG_NameForType(c.name, dataTypes[static_cast<size_t>(c.type)]), c.want) << c.name;
}

TEST(FileDialog, SaveOffersThePreselectedTypesExtension)
{
    ScriptedHost host;
    char path[64] = "/data/app.v1.hex";
    EXPECT_EQ(FILEDLG_SetType(2), 1);
    host.answerSaveFile("/data/chosen.bin", 2);
    EXPECT_TRUE(FILEDLG_Save(path, sizeof path, "Save data file", dataTypes, nullptr));
    EXPECT_STREQ(path, "/data/chosen.bin");
    ASSERT_EQ(host.requests().size(), 1u);
    EXPECT_EQ(host.requests()[0].text, "/data/app.bin");
    EXPECT_EQ(host.requests()[0].caption, "Save data file");

    host.answerSaveFile(std::nullopt);
    EXPECT_FALSE(FILEDLG_Save(path, sizeof path, "Save data file", dataTypes, nullptr));
    EXPECT_STREQ(path, "/data/chosen.bin");  // untouched after Cancel

    EXPECT_EQ(FILEDLG_SetType(0), 2);  // 0 means the first type
    host.answerOpenFile("/a/very/long/path/that/does/not/fit/into/the/small/buffer/of/the/caller.hex");
    EXPECT_FALSE(FILEDLG_Open(path, sizeof path, "Open", dataTypes, nullptr, FILEDLG_MUSTEXIST));
    host.answerOpenFile("/in.hex");
    EXPECT_TRUE(FILEDLG_Open(path, sizeof path, "Open", dataTypes, nullptr, FILEDLG_MUSTEXIST));
    EXPECT_STREQ(path, "/in.hex");
}
