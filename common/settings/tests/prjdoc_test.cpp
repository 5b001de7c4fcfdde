/*
 * Tests the project-document engine, which holds one shared document. It covers creating, opening,
 * saving and clearing that document, the layout it writes, reading unsigned, signed, byte-array
 * and quoted values within their ranges, the error and warning texts, and use from several
 * threads. openText writes p.solvane into the temporary folder and opens it, stopping the test if
 * that fails. TearDown closes the document, so every test starts with none open.
 */
#include "settings/PrjDoc.h"

#include "ReportCapture.h"
#include "platform/testing/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PrjDoc : public ::testing::Test {
protected:
    void TearDown() override { PRJDOC_Close(); }

    // Opens a document with the given text.
    void openText(std::string_view text) { ASSERT_EQ(PRJDOC_Open(folder_.write("p.solvane", text).c_str()), 0); }

    TempFolder folder_;
    ReportCapture reports_;
};

TEST_F(PrjDoc, WritesSortedKeysInSectionsInFirstWrittenOrder)
{
    const std::string path = folder_.file("new.solvane");
    ASSERT_EQ(PRJDOC_New(path.c_str()), 0);
    // A new document counts as one unsaved change, and a successful save resets the count to 0.
    EXPECT_EQ(PRJDOC_GetChangeCount(), 1);
    const uint8_t sectors[] = {1, 0, 255};
    PRJDOC_SetInt("GENERAL", "Beta", -5);
    PRJDOC_SetHex("GENERAL", "Alpha", 0x1F);
    PRJDOC_SetString("GENERAL", "Gamma", "text");
    PRJDOC_SetBytes("FLASH", "aSectorSel", sectors, 3);
    PRJDOC_SetInt("FLASH", "BaseAddr", 0);
    PRJDOC_SetInt("GENERAL", "alphabet", 1);  // same prefix, other case
    PRJDOC_SetInt("GENERAL", "Beta", 6);      // replaced in place
    EXPECT_EQ(PRJDOC_Save(nullptr), 0);
    EXPECT_EQ(PRJDOC_GetChangeCount(), 0);
    // Sections appear in the order first written, GENERAL before FLASH. Keys within a section are
    // sorted without regard to case: Alpha, alphabet, Beta, Gamma and aSectorSel, BaseAddr. Each
    // key is indented by two spaces. SetHex writes 0x and eight hexadecimal figures, and bytes are
    // written as Name[count] followed by the values separated by commas.
    EXPECT_EQ(folder_.read("new.solvane"), "[GENERAL]\r\n"
                                           "  Alpha = 0x0000001F\r\n"
                                           "  alphabet = 1\r\n"
                                           "  Beta = 6\r\n"
                                           "  Gamma = \"text\"\r\n"
                                           "[FLASH]\r\n"
                                           "  aSectorSel[3] = 1, 0, 255\r\n"
                                           "  BaseAddr = 0\r\n");
    EXPECT_THAT(reports_.errors(), IsEmpty());
}

TEST_F(PrjDoc, ReadsNumbersWithinTheirRanges)
{
    // Top stands before any header and is read with section "". The header " [general]" has a
    // leading blank and lowercase letters, yet is found as GENERAL and General, and a tab is
    // accepted as indent.
    openText("Top = 3\r\n"
             " [general]\r\n"
             "\tHex = 0xFFFFFFFF\r\n"
             "  Lower = 0xabcDEF\r\n"
             "  Neg = -1\r\n"
             "  MinS = -2147483648\r\n"
             "  Big = 0x100000000\r\n"
             "  TooNeg = -4294967297\r\n"
             "  Empty = \r\n"
             "  Plus =+12 trailing\r\n"
             "  Spaced   =   7\r\n"
             "[NEXT]\r\n"
             "  Hidden = 1\r\n");
    struct Case {
        const char* section;
        const char* key;
        int u32Result;
        uint32_t u32;
        int s32Result;
        int32_t s32;
    };
    // Results are 0 when read and -1 when not, and a failed read leaves 99 in place. U32 takes
    // -4294967296..4294967295 and stores values modulo 2^32, so -1 gives 0xFFFFFFFF and
    // -2147483648 gives 0x80000000. S32 takes -2147483648..2147483647, and Big (4294967296) fails
    // both. "+12 trailing" reads 12. Missing sections and keys fail without an error.
    const Case cases[] = {
        {"", "Top", 0, 3, 0, 3},
        {"GENERAL", "Hex", 0, 0xFFFFFFFF, -1, 99},
        {"General", "Lower", 0, 0xABCDEF, 0, 0xABCDEF},
        {"GENERAL", "Neg", 0, 0xFFFFFFFF, 0, -1},
        {"GENERAL", "MinS", 0, 0x80000000, 0, INT32_MIN},
        {"GENERAL", "Big", -1, 99, -1, 99},
        {"GENERAL", "TooNeg", -1, 99, -1, 99},
        {"GENERAL", "Empty", 0, 0, 0, 0},  // no figures read as 0
        {"GENERAL", "Plus", 0, 12, 0, 12},
        {"GENERAL", "Spaced", 0, 7, 0, 7},
        {"GENERAL", "Hidden", -1, 99, -1, 99},
        {"MISSING", "Top", -1, 99, -1, 99},
    };
    for (const Case& c : cases) {
        uint32_t u = 99;
        int32_t s = 99;
        EXPECT_EQ(PRJDOC_GetU32(c.section, c.key, &u), c.u32Result) << c.key;
        EXPECT_EQ(u, c.u32) << c.key;
        EXPECT_EQ(PRJDOC_GetS32(c.section, c.key, &s), c.s32Result) << c.key;
        EXPECT_EQ(s, c.s32) << c.key;
    }
    // The five range errors come in call order, U32 before S32 for each case.
    EXPECT_THAT(reports_.errors(),
                ElementsAre("Expected a value <= 2147483647",                                    // Hex via S32
                            "Expected a value <= 4294967295", "Expected a value <= 2147483647",  // Big
                            "Expected a value >= -4294967296", "Expected a value >= -2147483648"));
}

TEST_F(PrjDoc, ReadsByteArrays)
{
    openText("[FLASH]\r\n"
             "  aSectorSel[3] = 1, 0, 1\r\n"
             "  Clamped[4] = 256,-1 ,  7,-300\r\n"
             "  NoComma[3] = 1, 0 1\r\n"
             "  NoNumber[2] = 1, x\r\n"
             "  NoBracket[2 = 1, 2\r\n"
             "  TooMany[40000] = 1\r\n");
    uint8_t bytes[8] = {};
    // The result is the number of bytes stored, here 3.
    EXPECT_EQ(PRJDOC_GetBytes("FLASH", "aSectorSel", bytes, sizeof bytes), 3);
    EXPECT_THAT(std::vector<uint8_t>(bytes, bytes + 3), ElementsAre(1, 0, 1));
    EXPECT_EQ(PRJDOC_GetBytes("FLASH", "Clamped", bytes, sizeof bytes), 4);
    // 256 is clamped to 255, -1 becomes 255, and -300 becomes 212 (-300 modulo 256). Blanks around
    // the commas are skipped.
    EXPECT_THAT(std::vector<uint8_t>(bytes, bytes + 4), ElementsAre(255, 255, 7, 212));
    EXPECT_EQ(PRJDOC_GetBytes("FLASH", "aSectorSel", bytes, 2), 2);  // at most size

    uint8_t untouched[3] = {9, 9, 9};
    // Each malformed line returns -1 and writes nothing, so the buffer keeps 9, 9, 9. The faults
    // are a missing comma, a letter, a missing ']' and a count of 40000 above 32767.
    for (const char* key : {"NoComma", "NoNumber", "NoBracket", "TooMany"})
        EXPECT_EQ(PRJDOC_GetBytes("FLASH", key, untouched, sizeof untouched), -1) << key;
    EXPECT_THAT(std::vector<uint8_t>(untouched, untouched + 3), ElementsAre(9, 9, 9));
    EXPECT_THAT(reports_.errors(), ElementsAre("Expected ',', got '1'", "Expecting a number", "Expected ']', got '='",
                                               "Expected a value <= 32767"));
}

TEST_F(PrjDoc, ReadsStrings)
{
    openText("[S]\r\n  Name = \"Hello\"\r\n  Bare = Hello\r\n  Open = \"Hello\r\n  Empty = \"\"\r\n");
    char buffer[6] = "junk";
    // A 6-byte buffer fits "Hello" (5 characters), and a size of 5 allows only 4.
    EXPECT_EQ(PRJDOC_GetString("S", "Name", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "Hello");
    EXPECT_EQ(PRJDOC_GetString("S", "Empty", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(PRJDOC_GetString("S", "Name", buffer, 5), -1);
    EXPECT_EQ(PRJDOC_GetString("S", "Bare", buffer, sizeof buffer), -1);
    EXPECT_EQ(PRJDOC_GetString("S", "Open", buffer, sizeof buffer), -1);
    // After the failed reads the buffer holds an empty text.
    EXPECT_STREQ(buffer, "");
    EXPECT_THAT(reports_.errors(), ElementsAre("Text longer than 4 characters", "Expected '\"', got 'H'",
                                               "Expected '\"' at the end of the text"));

    // Like the INI engine, a text containing a double quote is refused with one error.
    EXPECT_EQ(PRJDOC_SetString("S", "Name", "a \"quote\""), -1);
    EXPECT_EQ(reports_.errors().size(), 1u);
}

TEST_F(PrjDoc, AcceptsAnyLineBreaksAndKeepsOtherLines)
{
    openText("; comment\n[A]\r  Key = 1\n\n[B]\r\n  Other = 2");
    uint32_t value = 0;
    // Sections compare without case here too, so "a" finds [A].
    EXPECT_EQ(PRJDOC_GetU32("a", "Key", &value), 0);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(PRJDOC_SetInt("B", "Zed", 3), 0);  // after an unterminated last line
    EXPECT_EQ(PRJDOC_SetInt("A", "Key", 5), 0);
    EXPECT_EQ(PRJDOC_Save(nullptr), 0);
    // The comment line and the original breaks are kept. Only the changed Key line is rewritten
    // with \r\n, and the unterminated Other line gains \r\n once Zed follows it.
    EXPECT_EQ(folder_.read("p.solvane"), "; comment\n[A]\r  Key = 5\r\n\n[B]\r\n  Other = 2\r\n  Zed = 3\r\n");
}

TEST_F(PrjDoc, NeedsAnOpenDocument)
{
    uint32_t value = 0;
    // With no document open, the calls below fail with -1, give four "No project file opened."
    // warnings between them, and create no file.
    EXPECT_FALSE(PRJDOC_IsOpen());
    EXPECT_EQ(PRJDOC_GetPath(), nullptr);
    EXPECT_EQ(PRJDOC_GetU32("A", "B", &value), -1);
    EXPECT_EQ(PRJDOC_SetInt("A", "B", 1), -1);
    EXPECT_EQ(PRJDOC_Save(folder_.file("x").c_str()), -1);
    EXPECT_THAT(reports_.warnings(), ElementsAre("No project file opened.", "No project file opened.",
                                                 "No project file opened.", "No project file opened."));
    EXPECT_EQ(folder_.entryCount(), 0u);
}

TEST_F(PrjDoc, OpenAndNewReportTheirFailures)
{
    const std::string existing = folder_.write("old.solvane", "x");
    const std::string missing = folder_.file("missing.solvane");
    const std::string noFolder = folder_.file("none/p.solvane");
    // New refuses a file that already exists. Open words the failure differently for a missing
    // file, a missing folder, a folder and nullptr, and no document stays open after any of them.
    EXPECT_EQ(PRJDOC_New(existing.c_str()), -1);
    EXPECT_EQ(PRJDOC_Open(missing.c_str()), -1);
    EXPECT_EQ(PRJDOC_Open(noFolder.c_str()), -1);
    EXPECT_EQ(PRJDOC_Open(folder_.path().c_str()), -1);
    EXPECT_EQ(PRJDOC_Open(nullptr), -1);
    EXPECT_FALSE(PRJDOC_IsOpen());
    EXPECT_THAT(reports_.errors(),
                ElementsAre("File already exist:\n" + existing,
                            "Could not open project file [" + missing + "]\nFile not found!",
                            "Could not open project file [" + noFolder + "]\nPath not found!",
                            "Could not open project file [" + folder_.path() + "]\nAccess is denied!",
                            "Unable to open project file. No filename specified."));

    // A document made without a name opens, but saving it without a path is an error, not a
    // warning.
    ASSERT_EQ(PRJDOC_New(nullptr), 0);  // unnamed
    EXPECT_EQ(PRJDOC_GetPath(), nullptr);
    EXPECT_EQ(PRJDOC_Save(nullptr), -1);
    EXPECT_THAT(reports_.errors(), ElementsAre("Unable to save project file. No filename specified."));
    EXPECT_THAT(reports_.warnings(), IsEmpty());
}

TEST_F(PrjDoc, SavesOnlyChangesAndNeverHalfAFile)
{
    openText("[A]\r\n  X = 1\r\n");
    const std::string path = folder_.file("p.solvane");
    EXPECT_STREQ(PRJDOC_GetPath(), path.c_str());

    folder_.write("p.solvane", "changed outside");
    // With no changes, the save writes nothing, so the text written from outside survives.
    EXPECT_EQ(PRJDOC_Save(nullptr), 0);  // no changes: nothing written
    EXPECT_EQ(folder_.read("p.solvane"), "changed outside");

    const std::string copy = folder_.file("copy.solvane");
    // Saving to another path writes even without changes and makes that path the document's path.
    EXPECT_EQ(PRJDOC_Save(copy.c_str()), 0);  // a new file is written even without changes
    EXPECT_EQ(folder_.read("copy.solvane"), "[A]\r\n  X = 1\r\n");
    EXPECT_STREQ(PRJDOC_GetPath(), copy.c_str());

    ::chmod(copy.c_str(), 0444);
    PRJDOC_SetInt("A", "X", 2);
    // The failed save leaves the file as it was and keeps the change unsaved. The folder holds
    // just p.solvane and copy.solvane.
    EXPECT_EQ(PRJDOC_Save(nullptr), -1);
    EXPECT_THAT(reports_.errors(),
                ElementsAre("Could not save project file [" + copy + "]\nFile has read only attribute!"));
    EXPECT_EQ(folder_.read("copy.solvane"), "[A]\r\n  X = 1\r\n");
    EXPECT_EQ(PRJDOC_GetChangeCount(), 1);  // still unsaved
    EXPECT_EQ(folder_.entryCount(), 2u);

    // Clear empties the document but keeps it open, so the next save writes only section B.
    PRJDOC_Clear();
    PRJDOC_SetInt("B", "Y", 3);
    EXPECT_EQ(PRJDOC_Save(path.c_str()), 0);
    EXPECT_EQ(folder_.read("p.solvane"), "[B]\r\n  Y = 3\r\n");
}

TEST_F(PrjDoc, ThreadsShareTheDocumentSafely)
{
    ASSERT_EQ(PRJDOC_New(folder_.file("t.solvane").c_str()), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            const std::string section = "S" + std::to_string(t);
            for (int i = 0; i < 100; ++i) {
                PRJDOC_SetInt(section.c_str(), ("K" + std::to_string(i % 10)).c_str(), i);
                uint32_t value = 0;
                // Each thread sets ten keys in its own section and reads S0/K0 between sets.
                PRJDOC_GetU32("S0", "K0", &value);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t) {
        for (int k = 0; k < 10; ++k) {
            int32_t value = -1;
            EXPECT_EQ(PRJDOC_GetS32(("S" + std::to_string(t)).c_str(), ("K" + std::to_string(k)).c_str(), &value), 0);
            // The last i with i % 10 == k below 100 is 90+k.
            EXPECT_EQ(value, 90 + k);
        }
    }
    // 4 threads × 100 sets make 400 changes, plus the 1 a new document starts with, giving 401.
    EXPECT_EQ(PRJDOC_GetChangeCount(), 401);
}
