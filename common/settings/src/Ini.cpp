/*
 * Keeps the settings file as one string in a process-wide SettingsFile, read lazily by load and
 * then searched and edited in place by line position. Every entry point takes the one mutex, calls
 * load, finds the section with sectionContent and the key with findKey. Getters parse the value
 * with a ValueReader; setters rewrite the key's line and write the whole text back. INI_UseFile
 * discards the text and the remembered errors, so the next call loads again.
 */
#include "settings/Ini.h"

#include "FileText.h"
#include "Immortal.h"
#include "Reporting.h"
#include "TextLines.h"
#include "ValueReader.h"
#include "platform/Path.h"

#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace {

// The upper bound of every number read; larger values are clamped to it, not refused.
constexpr int64_t maximumValue = INT_MAX;

struct SettingsFile {
    std::mutex lock;
    bool loaded = false;
    std::string chosenPath;  // INI_UseFile; empty: the default path
    std::string path;
    std::string text;  // the whole file; grows as needed
    // "section]key" -> the read error last reported for that key. A setting
    // is looked up again and again (the log level for every line); its error
    // is reported once, until the key is written or the file loaded anew.
    std::map<std::string, std::string> reported;
};

SettingsFile& settingsFile()
{
    static Immortal<SettingsFile> file;
    return *file;
}

std::string defaultPath()
{
    char folder[PATH_MAX_CHARS * 4], program[PATH_MAX_CHARS * 4], name[PATH_MAX_CHARS];
    PATH_SettingsFolder(folder, sizeof folder);
    PATH_ProgramFile(program, sizeof program);
    PATH_BaseName(program, name, sizeof name);
    return std::string(folder) + name + ".ini";
}

void load(SettingsFile& file, PendingMessages& messages)
{
    if (file.loaded)
        return;
    // Set before reading, so an unreadable file is not read again on each lookup; only INI_UseFile
    // makes load read once more.
    file.loaded = true;
    file.path = file.chosenPath.empty() ? defaultPath() : file.chosenPath;
    const FileError error = readFileText(file.path.c_str(), file.text);
    // A missing file or folder is no error: the text stays empty and the first setter creates the
    // file.
    const bool noFile = error == FileError::FileNotFound || error == FileError::PathNotFound;
    if (error != FileError::None && !noFile)
        messages.errors.push_back("Could not open file [" + file.path + "]\n"
                                  + fileErrorText(error, FileTextStyle::Settings, false));
}

// Start of the section's content: the line after "[section]", whose '[' is in
// the first column. A missing section is appended. No section: the start.
size_t sectionContent(std::string& text, const char* section)
{
    if (!section || !*section)
        return 0;
    const std::string header = std::string("[") + section + "]";
    for (size_t line = 0; line < text.size(); line = nextLine(text, line)) {
        if (std::string_view(text).substr(line).starts_with(header)) {
            if (endOfLine(text, line) == text.size())
                terminateLastLine(text);
            return nextLine(text, line);
        }
    }
    // A lookup in a missing section also appends its header here; it stays in memory and reaches
    // the file with the next successful setter.
    terminateLastLine(text);
    text += header + "\r\n";
    return text.size();
}

// Position of the key name in its line, or npos. A key line starts (after
// blanks) with the key followed by a space or '='.
size_t findKey(std::string_view text, size_t content, std::string_view key)
{
    // The search stops at the next line with '[' in the first column, so a key is only found
    // inside its own section.
    for (size_t line = content; line < text.size() && !isSectionHeader(text, line, false);
         line = nextLine(text, line)) {
        const size_t start = skipBlanks(text, line);
        const std::string_view rest = text.substr(start);
        // E.g. key "Level" matches "Level = 3" and "Level=3", but not "LevelMax = 3" or a line
        // holding just "Level".
        if (rest.starts_with(key) && rest.size() > key.size() && (rest[key.size()] == ' ' || rest[key.size()] == '='))
            return start;
    }
    return std::string_view::npos;
}

std::string keyId(const char* section, const char* key)
{
    return std::string(section ? section : "") + "]" + key;
}

void reportReadError(SettingsFile& file, const char* section, const char* key, const std::string& error,
                     PendingMessages& messages)
{
    // operator[] first creates an empty entry, so a key's first error differs from it and is
    // reported; the same text again is not, a different text is.
    std::string& last = file.reported[keyId(section, key)];
    if (last != error)
        messages.errors.push_back(error);
    last = error;
}

// Names that keep a line a line; no section (nullptr) means the start of the file.
bool validNames(const char* section, const char* key)
{
    // A key with '=' or a line break, or a section with ']' or a line break, would not be found
    // again in the written line.
    return key && *key && !std::strpbrk(key, "=\r\n") && (!section || !std::strpbrk(section, "]\r\n"));
}

int setLine(const char* section, const char* key, const std::string& line)
{
    // Declared before the lock guard, so its destructor, which calls the reporters, runs after the
    // mutex is released.
    PendingMessages messages;
    std::lock_guard lock(settingsFile().lock);
    SettingsFile& file = settingsFile();
    load(file, messages);
    size_t content = sectionContent(file.text, section);
    // Every line of the key in the section is removed; they all lie after content, so content
    // stays valid while erasing.
    for (size_t at; (at = findKey(file.text, content, key)) != std::string::npos;) {
        const size_t lineStart = file.text.find_last_of("\r\n", at) + 1;  // npos + 1 == 0
        file.text.erase(lineStart, nextLine(file.text, at) - lineStart);
    }
    file.text.insert(content, line);
    // Forgets the key's reported error, so a later unreadable value is reported again.
    file.reported.erase(keyId(section, key));
    const FileError error = writeFileText(file.path.c_str(), file.text);
    if (error == FileError::None)
        return 0;
    messages.errors.push_back("Could not save file [" + file.path + "]\n"
                              + fileErrorText(error, FileTextStyle::Settings, true));
    return -1;
}

int getNumber(const char* section, const char* key, int64_t minimum, int* value)
{
    if (!validNames(section, key) || !value)
        return 1;
    PendingMessages messages;
    std::lock_guard lock(settingsFile().lock);
    SettingsFile& file = settingsFile();
    load(file, messages);
    const size_t content = sectionContent(file.text, section);
    const size_t at = findKey(file.text, content, key);
    if (at == std::string::npos)
        return 1;
    ValueReader reader(file.text, at + std::strlen(key));
    int64_t number = 0;
    reader.skipBlanks();
    // E.g. INI_GetInt on "Level = 99999999999" gives 2147483647, while "Level = -1" fails with
    // "Expected a value >= 0" and the caller keeps its default.
    const bool read =
        reader.expect('=') && (reader.skipBlanks(), reader.readClampedNumber(minimum, maximumValue, number));
    if (!read) {
        reportReadError(file, section, key, reader.error(), messages);
        return 1;
    }
    *value = static_cast<int>(number);
    return 0;
}

}  // namespace

int INI_GetInt(const char* section, const char* key, int* value)
{
    return getNumber(section, key, 0, value);
}

int INI_GetSignedInt(const char* section, const char* key, int* value)
{
    return getNumber(section, key, INT_MIN, value);
}

int INI_GetString(const char* section, const char* key, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return -1;
    buffer[0] = '\0';
    if (!validNames(section, key))
        return -1;
    PendingMessages messages;
    std::lock_guard lock(settingsFile().lock);
    SettingsFile& file = settingsFile();
    load(file, messages);
    const size_t content = sectionContent(file.text, section);
    const size_t at = findKey(file.text, content, key);
    if (at == std::string::npos)
        return -1;
    ValueReader reader(file.text, at + std::strlen(key));
    std::string text;
    reader.skipBlanks();
    // readQuoted refuses texts longer than size - 1, leaving room for the terminator that memcpy
    // copies.
    const bool read = reader.expect('=') && (reader.skipBlanks(), reader.readQuoted(size - 1, text));
    if (!read) {
        reportReadError(file, section, key, reader.error(), messages);
        return -1;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

int INI_SetInt(const char* section, const char* key, int value)
{
    if (!validNames(section, key))
        return -1;
    return setLine(section, key, std::string(key) + " = " + std::to_string(value) + "\r\n");
}

int INI_SetString(const char* section, const char* key, const char* text)
{
    if (!validNames(section, key))
        return -1;
    if (refuseUnstorableText(key, text))
        return -1;
    return setLine(section, key, std::string(key) + "=\"" + (text ? text : "") + "\"\r\n");
}

void INI_UseFile(const char* path)
{
    std::lock_guard lock(settingsFile().lock);
    SettingsFile& file = settingsFile();
    file.chosenPath = path ? path : "";
    // Dropping the text also drops edits whose save failed; the next call loads the chosen file
    // from disk.
    file.loaded = false;
    file.text.clear();
    file.reported.clear();
}
