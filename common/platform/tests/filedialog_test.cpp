#include "platform/FileDialog.h"
#include "uihost/ScriptedHost.h"

#include <gtest/gtest.h>

#include <cstdio>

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
        {"", 1, ""},                    // no name to give an extension
    };
    for (const Case& c : cases)
        EXPECT_EQ(FILEDLG_NameForType(c.name, dataTypes[static_cast<size_t>(c.type)]), c.want) << c.name;
}

TEST(FileDialog, SaveOffersThePreselectedTypesExtension)
{
    ScriptedHost host;
    char path[64] = "/data/app.v1.txt";
    EXPECT_EQ(FILEDLG_SetType(2), 1);
    host.answerSaveFile("/data/chosen.bin", 2);
    EXPECT_TRUE(FILEDLG_Save(path, sizeof path, "Save data file", dataTypes, nullptr));
    EXPECT_STREQ(path, "/data/chosen.bin");
    ASSERT_EQ(host.requests().size(), 1u);
    EXPECT_EQ(host.requests()[0].text, "/data/app.bin");
    EXPECT_EQ(host.requests()[0].typeIndex, 2);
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

TEST(FileDialog, SaveKeepsTheNamesOwnTypeAndCompletesBareNames)
{
    ScriptedHost host;
    struct Case {
        const char* offered;
        const char* typed;  // as the dialog returns it
        int chosenType;     // 0: the type the dialog started with
        const char* proposed;
        int proposedType;
        const char* saved;
    };
    const Case cases[] = {
        // A name of a listed type keeps name and type, whatever was preselected.
        {"/d/a.hex", "/d/a.hex", 0, "/d/a.hex", 1, "/d/a.hex"},
        {"/d/A.BIN", "/d/A.BIN", 0, "/d/A.BIN", 2, "/d/A.BIN"},
        {"/d/a.mot", "/d/a.mot", 0, "/d/a.mot", 1, "/d/a.mot"},  // second pattern is not the type's extension
        // A name without an extension gets the chosen type's.
        {"/d/a.hex", "/d/noext", 2, "/d/a.hex", 1, "/d/noext.bin"},
        {"", "/d/noext", 0, "", 2, "/d/noext.bin"},
        {"/d/a.hex", "/d/b.v1", 2, "/d/a.hex", 1, "/d/b.v1"},  // has one: kept
        {"/d.x/a.hex", "/d.x/noext", 1, "/d.x/a.hex", 1, "/d.x/noext.hex"},
        {"/d/a.hex", "/d/noext", 3, "/d/a.hex", 1, "/d/noext"},  // wildcard type adds nothing
    };
    for (const Case& c : cases) {
        host.clearRecord();
        FILEDLG_SetType(2);
        char path[64] = {};
        std::snprintf(path, sizeof path, "%s", c.offered);
        host.answerSaveFile(c.typed, c.chosenType);
        ASSERT_TRUE(FILEDLG_Save(path, sizeof path, "Save data file as", dataTypes, nullptr)) << c.offered;
        ASSERT_EQ(host.requests().size(), 1u);
        EXPECT_EQ(host.requests()[0].text, c.proposed) << c.offered;
        EXPECT_EQ(host.requests()[0].typeIndex, c.proposedType) << c.offered;
        EXPECT_STREQ(path, c.saved) << c.offered << " -> " << c.typed;
    }
    FILEDLG_SetType(1);
}
