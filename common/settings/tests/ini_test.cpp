/*
 * Tests the INI settings engine through its C functions against a real Test.ini in a temporary
 * folder. It covers reading numbers and quoted texts, reporting each read error once, rewriting
 * lines on set, mixed line breaks, open and save failures, the default file name and use from
 * several threads. The fixture points the engine at the file before each test and at nullptr after
 * it. Error texts are checked through ReportCapture, which hands each report out only once.
 */
#include "settings/Ini.h"

#include "ReportCapture.h"
#include "platform/Path.h"
#include "platform/testing/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Ini : public ::testing::Test {
protected:
    // The file does not exist yet here; StartsEmptyAndCreatesTheFile relies on that, and useFile
    // is what gives it contents.
    void SetUp() override { INI_UseFile(path_.c_str()); }
    void TearDown() override { INI_UseFile(nullptr); }

    // Starts over with the given file contents.
    void useFile(std::string_view contents)
    {
        folder_.write("Test.ini", contents);
        // Pointing the engine at the same path again makes it load the new contents (see
        // EachReadErrorIsReportedOnce).
        INI_UseFile(path_.c_str());
    }
    std::string fileText() const { return folder_.read("Test.ini"); }

    TempFolder folder_;
    // path_ is built from folder_, which works only because folder_ is declared, and so
    // constructed, first.
    std::string path_ = folder_.file("Test.ini");
    ReportCapture reports_;
};

TEST_F(Ini, ReadsNumbers)
{
    useFile("[GENERAL]\r\n"
            "LogLevel=5\r\n"
            "  Timeout = 250\r\n"
            "Letters = abc\r\n"
            "Negative = -3\r\n"
            "Plus = +7\r\n"
            "Huge = 99999999999\r\n"
            "NoEquals 5\r\n"
            "LogLevelX = 9\r\n"
            "[OTHER]\r\n"
            "Other = 1\r\n");
    struct Case {
        const char* key;
        int result, value;
        const char* error;
    };
    // Result 0 means read and 1 means failed, and a failed read leaves value at -1. Huge
    // (99999999999) is clamped to 0x7FFFFFFF, while Negative fails because the minimum is 0.
    // Missing keys, keys in another section and keys that differ only in case fail without an
    // error report.
    const Case cases[] = {
        {"LogLevel", 0, 5, nullptr},
        {"Timeout", 0, 250, nullptr},
        {"Letters", 1, -1, "Expecting a number"},
        {"Negative", 1, -1, "Expected a value >= 0"},
        {"Plus", 0, 7, nullptr},
        {"Huge", 0, 0x7FFFFFFF, nullptr},
        {"NoEquals", 1, -1, "Expected '=', got '5'"},
        {"Missing", 1, -1, nullptr},
        {"Other", 1, -1, nullptr},     // in another section
        {"loglevel", 1, -1, nullptr},  // keys compare with case
    };
    for (const Case& c : cases) {
        int value = -1;
        // Streaming c.key names the failing case in the test output.
        EXPECT_EQ(INI_GetInt("GENERAL", c.key, &value), c.result) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
        // errors() empties the list, so each case is checked against only its own report.
        if (c.error)
            EXPECT_THAT(reports_.errors(), ElementsAre(c.error)) << c.key;
        else
            EXPECT_THAT(reports_.errors(), IsEmpty()) << c.key;
    }
    int value = 0;
    EXPECT_EQ(INI_GetInt("OTHER", "Other", &value), 0);
    EXPECT_EQ(value, 1);

    // Settings whose negative values mean something read them as they stand.
    EXPECT_EQ(INI_GetSignedInt("GENERAL", "Negative", &value), 0);
    EXPECT_EQ(value, -3);
    EXPECT_EQ(INI_GetSignedInt("GENERAL", "Huge", &value), 0);
    EXPECT_EQ(value, 0x7FFFFFFF);
    EXPECT_THAT(reports_.errors(), IsEmpty());
}

TEST_F(Ini, EachReadErrorIsReportedOnce)
{
    useFile("[LOG]\r\nLogLevel = abc\r\nName = bare\r\n");
    int value = 0;
    char text[16];
    for (int i = 0; i < 3; ++i) {
        // Over three rounds, INI_GetInt and INI_GetSignedInt on the same bad key give one error
        // between them, and Name gives one more. So nine failing calls give two reports.
        EXPECT_EQ(INI_GetInt("LOG", "LogLevel", &value), 1);
        EXPECT_EQ(INI_GetSignedInt("LOG", "LogLevel", &value), 1);
        EXPECT_EQ(INI_GetString("LOG", "Name", text, sizeof text), -1);
    }
    EXPECT_THAT(reports_.errors(), ElementsAre("Expecting a number", "Expected '\"', got 'b'"));

    // Loading the file anew forgets which errors were already reported, so the same bad key is
    // reported again.
    INI_UseFile(path_.c_str());  // loaded anew
    EXPECT_EQ(INI_GetInt("LOG", "LogLevel", &value), 1);
    EXPECT_THAT(reports_.errors(), ElementsAre("Expecting a number"));
}

TEST_F(Ini, ReadsStrings)
{
    useFile("[S]\r\nName=\"Hello World\"\r\nSpaced = \"x\"\r\nBare = abc\r\nOpen = \"abc\r\nLong=\"abcdefgh\"\r\n");
    char buffer[8] = "junk";
    // An 8-byte buffer holds at most 7 characters plus the terminator. "Hello World" has 11, so
    // the read fails and the buffer is left as an empty text.
    EXPECT_EQ(INI_GetString("S", "Name", buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "");
    EXPECT_THAT(reports_.errors(), ElementsAre("Text longer than 7 characters"));

    char big[64];
    EXPECT_EQ(INI_GetString("S", "Name", big, sizeof big), 0);
    EXPECT_STREQ(big, "Hello World");
    EXPECT_EQ(INI_GetString("S", "Spaced", big, sizeof big), 0);
    EXPECT_STREQ(big, "x");
    EXPECT_EQ(INI_GetString("S", "Bare", big, sizeof big), -1);
    EXPECT_EQ(INI_GetString("S", "Open", big, sizeof big), -1);
    // A missing key fails without an error, unlike Bare and Open, whose texts are malformed.
    EXPECT_EQ(INI_GetString("S", "Missing", big, sizeof big), -1);
    EXPECT_THAT(reports_.errors(), ElementsAre("Expected '\"', got 'a'", "Expected '\"' at the end of the text"));
}

TEST_F(Ini, SettingMovesKeyToTopOfItsSection)
{
    useFile("[A]\r\nKeep=1\r\n[B]\r\nFirst = 1\r\nName=\"old\"\r\nLast = 3\r\n");
    EXPECT_EQ(INI_SetString("B", "Name", "one"), 0);
    EXPECT_EQ(INI_SetString("B", "Name", "two"), 0);
    EXPECT_EQ(INI_SetInt("A", "Count", 42), 0);
    EXPECT_EQ(INI_SetInt("NEW", "X", -1), 0);
    // A set removes the key's old line and writes it directly under its section header. A new
    // section is added at the end of the file, and the other lines keep their text.
    EXPECT_EQ(fileText(), "[A]\r\nCount = 42\r\nKeep=1\r\n"
                          "[B]\r\nName=\"two\"\r\nFirst = 1\r\nLast = 3\r\n"
                          "[NEW]\r\nX = -1\r\n");
    EXPECT_THAT(reports_.errors(), IsEmpty());
}

TEST_F(Ini, AcceptsAnyLineBreaks)
{
    // \n, \r and \r\n all end a line. The last line has none.
    useFile("[A]\nOne = 1\r[B]\n\nTwo = 2\r\n\r\n[C]\rThree = 3");  // last line unterminated
    int one = 0, two = 0, three = 0;
    EXPECT_EQ(INI_GetInt("A", "One", &one), 0);
    EXPECT_EQ(INI_GetInt("B", "Two", &two), 0);
    EXPECT_EQ(INI_GetInt("C", "Three", &three), 0);
    EXPECT_EQ(one + two + three, 6);

    EXPECT_EQ(INI_SetInt("C", "Four", 4), 0);
    EXPECT_EQ(INI_SetInt("D", "Five", 5), 0);
    // Existing lines keep their own breaks, and written lines end in \r\n. The unterminated last
    // line gains \r\n once a line follows it.
    EXPECT_EQ(fileText(), "[A]\nOne = 1\r[B]\n\nTwo = 2\r\n\r\n[C]\rFour = 4\r\nThree = 3\r\n[D]\r\nFive = 5\r\n");
}

TEST_F(Ini, StartsEmptyAndCreatesTheFile)
{
    int value = 7;
    // With no file, the read fails, leaves value as it was and reports nothing.
    EXPECT_EQ(INI_GetInt("GENERAL", "LogLevel", &value), 1);
    EXPECT_EQ(value, 7);
    EXPECT_THAT(reports_.errors(), IsEmpty());  // a missing file is no error
    EXPECT_EQ(INI_SetInt("GENERAL", "LogLevel", 3), 0);
    // The lookup added the section header, the set its key.
    EXPECT_EQ(fileText(), "[GENERAL]\r\nLogLevel = 3\r\n");
}

TEST_F(Ini, RefusesTextsTheFileCannotCarry)
{
    useFile("[S]\r\nName=\"keep\"\r\n");
    // A text holding a double quote or a line break cannot be written between quotes. Each is
    // refused with one error, and the file stays as it was.
    EXPECT_EQ(INI_SetString("S", "Name", "say \"hi\""), -1);
    EXPECT_EQ(INI_SetString("S", "Name", "two\nlines"), -1);
    EXPECT_EQ(reports_.errors().size(), 2u);
    EXPECT_EQ(fileText(), "[S]\r\nName=\"keep\"\r\n");
}

TEST_F(Ini, LargeFilesKeepEveryKey)
{
    std::string big = "[BIG]\r\n";
    // 3000 keys make more than 30000 bytes, so the file is rewritten and reloaded in full, and
    // Key2999, the last line, must survive.
    for (int i = 0; i < 3000; ++i)
        big += "Key" + std::to_string(i) + " = " + std::to_string(i) + "\r\n";
    ASSERT_GT(big.size(), 30000u);
    useFile(big);
    EXPECT_EQ(INI_SetInt("BIG", "Extra", 1), 0);
    INI_UseFile(path_.c_str());  // reload from disk
    int value = 0;
    EXPECT_EQ(INI_GetInt("BIG", "Key2999", &value), 0);
    EXPECT_EQ(value, 2999);
    EXPECT_EQ(INI_GetInt("BIG", "Extra", &value), 0);
    EXPECT_EQ(value, 1);
}

TEST_F(Ini, SaveFailureKeepsFileAndMemory)
{
    useFile("[A]\r\nX = 1\r\n");
    ::chmod(path_.c_str(), 0444);
    // The save fails on the read-only file, yet the new value stays in memory (read back as 2),
    // and the file on disk is unchanged.
    EXPECT_EQ(INI_SetInt("A", "X", 2), -1);
    EXPECT_THAT(reports_.errors(), ElementsAre("Could not save file [" + path_ + "]\nFile has read only attribute!"));
    EXPECT_EQ(fileText(), "[A]\r\nX = 1\r\n");
    int value = 0;
    EXPECT_EQ(INI_GetInt("A", "X", &value), 0);
    EXPECT_EQ(value, 2);
    // Test.ini is the only entry in the folder.
    EXPECT_EQ(folder_.entryCount(), 1u);  // no temporary file left behind
}

TEST_F(Ini, ReadFailuresAreReported)
{
    const std::string folderPath = folder_.path() + "dir.ini";
    ::mkdir(folderPath.c_str(), 0755);
    // A folder named dir.ini cannot be opened as a file. The read fails with 1 and an "Access is
    // denied!" report.
    INI_UseFile(folderPath.c_str());
    int value = 0;
    EXPECT_EQ(INI_GetInt("A", "X", &value), 1);
    EXPECT_THAT(reports_.errors(), ElementsAre("Could not open file [" + folderPath + "]\nAccess is denied!"));

    const std::string noFolder = folder_.path() + "none/x.ini";
    INI_UseFile(noFolder.c_str());
    // A path inside a missing folder only fails when saving, with "Path not found!".
    EXPECT_EQ(INI_SetInt("A", "X", 1), -1);
    EXPECT_THAT(reports_.errors(), ElementsAre("Could not save file [" + noFolder + "]\nPath not found!"));
}

TEST_F(Ini, DefaultFileIsNamedAfterTheProgram)
{
    PATH_SetProgramFolder(folder_.path().c_str());
    // With a program folder set, nullptr selects <program base name>.ini in that folder.
    INI_UseFile(nullptr);
    EXPECT_EQ(INI_SetInt("GENERAL", "LogLevel", 2), 0);
    PATH_SetProgramFolder(nullptr);
    char program[4096], name[256];
    PATH_ProgramFile(program, sizeof program);
    PATH_BaseName(program, name, sizeof name);
    EXPECT_EQ(folder_.read(std::string(name) + ".ini"), "[GENERAL]\r\nLogLevel = 2\r\n");
}

TEST_F(Ini, ThreadsShareTheFileSafely)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            const std::string section = "T" + std::to_string(t);
            for (int i = 0; i < 50; ++i) {
                // Each thread writes its own section T0..T3 and, for each key Kk, ends with i =
                // 45+k, the last i below 50 with i % 5 == k. Meanwhile every thread reads T0/K0.
                INI_SetInt(section.c_str(), ("K" + std::to_string(i % 5)).c_str(), i);
                int value = 0;
                INI_GetInt("T0", "K0", &value);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Reloading from disk checks that the saved file, not just memory, holds every thread's last
    // values.
    INI_UseFile(path_.c_str());
    for (int t = 0; t < 4; ++t) {
        for (int k = 0; k < 5; ++k) {
            int value = -1;
            EXPECT_EQ(INI_GetInt(("T" + std::to_string(t)).c_str(), ("K" + std::to_string(k)).c_str(), &value), 0);
            EXPECT_EQ(value, 45 + k);
        }
    }
    EXPECT_THAT(reports_.errors(), IsEmpty());
}
