/*
 * Holds one project document as a single string in a process-wide ProjectDocument guarded by one
 * mutex. New and Open bind it to a path and mark it open; every getter goes through get, which
 * finds the section and key line and hands a ValueReader to a parser, and every setter goes
 * through set, which replaces the key's line or inserts it in order and counts the change. Save
 * writes the whole string only when there are changes or the target differs from the bound path.
 * Messages are collected in PendingMessages and delivered after the lock is released.
 */
#include "settings/PrjDoc.h"

#include "FileText.h"
#include "Immortal.h"
#include "Reporting.h"
#include "TextLines.h"
#include "ValueReader.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <strings.h>

namespace {

// Largest element count of a byte array, checked by PRJDOC_SetBytes when writing and by
// readKeyLine when reading the bracketed count.
constexpr int64_t maximumCount = 0x7FFF;

struct ProjectDocument {
    std::mutex lock;
    bool open = false;
    std::string path;  // empty: not yet named
    std::string text;
    // Zero after Open or a successful Save; each set and Clear adds one, and New starts at 1 so
    // even an empty new document gets written.
    int changes = 0;
};

ProjectDocument& document()
{
    static Immortal<ProjectDocument> doc;
    return *doc;
}

bool requireOpen(const ProjectDocument& doc, PendingMessages& messages)
{
    if (!doc.open)
        messages.warnings.push_back("No project file opened.");
    return doc.open;
}

void close(ProjectDocument& doc)
{
    doc.open = false;
    doc.path.clear();
    doc.text = std::string();
    doc.changes = 0;
}

bool isHeaderOf(std::string_view text, size_t line, std::string_view section)
{
    const size_t open = skipBlanks(text, line);
    // The length check keeps text[open + 1 + section.size()] inside the text; e.g. "[Main]" at
    // position 0 needs 0 + 4 + 1 < 6.
    return open + section.size() + 1 < text.size() && text[open] == '['
           && ::strncasecmp(text.data() + open + 1, section.data(), section.size()) == 0
           && text[open + 1 + section.size()] == ']';
}

// Start of the section's content, or npos. No section name: the start of the text.
size_t findSection(std::string& text, std::string_view section)
{
    if (section.empty())
        return 0;
    for (size_t line = 0; line < text.size(); line = nextLine(text, line)) {
        if (isHeaderOf(text, line, section)) {
            // A header on the last line gets a line break, so the content position lies past it
            // and an inserted line does not join the header.
            if (endOfLine(text, line) == text.size())
                terminateLastLine(text);
            return nextLine(text, line);
        }
    }
    return std::string::npos;
}

// Position of the key in its line, or npos: the line starts (after blanks)
// with the key, then blanks and '=' or '['.
size_t findKey(std::string_view text, size_t content, std::string_view key)
{
    for (size_t line = content; line < text.size() && !isSectionHeader(text, line, true); line = nextLine(text, line)) {
        const size_t start = skipBlanks(text, line);
        if (!text.substr(start).starts_with(key))
            continue;
        const size_t next = skipBlanks(text, start + key.size());
        // Key "A" does not match "AB = 1", since 'B' follows, but matches the byte-array form "A
        // [3] = 1, 2, 3".
        if (next < text.size() && (text[next] == '=' || text[next] == '['))
            return start;
    }
    return std::string_view::npos;
}

// Does the line at start sort before key (without case, over the key's length)?
bool sortsBefore(std::string_view text, size_t start, std::string_view key)
{
    for (size_t i = 0; i < key.size(); ++i) {
        // Past the end of the text the line counts as 0, so a shorter line with the same start
        // sorts before the key.
        const int here = start + i < text.size() ? std::tolower(static_cast<unsigned char>(text[start + i])) : 0;
        const int wanted = std::tolower(static_cast<unsigned char>(key[i]));
        if (here != wanted)
            return here < wanted;
    }
    // A line equal over the key's length does not sort before it, so the new key goes in front of
    // that line.
    return false;
}

// Reads "key [count] =" up to the value; count stays -1 without brackets.
bool readKeyLine(ValueReader& reader, std::string_view key, int64_t& count)
{
    reader.skipBlanks();
    if (!reader.expectName(key))
        return false;
    reader.skipBlanks();
    if (reader.at('[')) {
        reader.expect('[');
        if (!reader.readBoundedNumber(0, maximumCount, count))
            return false;
        reader.skipBlanks();
        if (!reader.expect(']'))
            return false;
        reader.skipBlanks();
    }
    if (!reader.expect('='))
        return false;
    reader.skipBlanks();
    return true;
}

bool validNames(const char* section, const char* key)
{
    // '[' is refused in keys too, since after the key it starts a byte array's count.
    return key && *key && !std::strpbrk(key, "=[\r\n") && (!section || !std::strpbrk(section, "]\r\n"));
}

// Finds the key line and lets read take its value: read returns a result >= 0
// or -1 after setting the reader's error.
template <class Read>
int get(const char* section, const char* key, Read read)
{
    PendingMessages messages;
    std::lock_guard lock(document().lock);
    ProjectDocument& doc = document();
    if (!requireOpen(doc, messages) || !validNames(section, key))
        return -1;
    // An empty section name yields position 0, never npos, so only a named missing section ends
    // the lookup.
    const size_t content = findSection(doc.text, section ? section : "");
    const size_t at = content == std::string::npos ? content : findKey(doc.text, content, key);
    if (at == std::string::npos)
        return -1;
    ValueReader reader(doc.text, at);
    int64_t count = -1;
    // count stays -1 unless the key was written with brackets; only the byte reader uses it.
    const int result = readKeyLine(reader, key, count) ? read(reader, count) : -1;
    // A failure after the key was found is reported with the reader's text; a missing key fails
    // without a message.
    if (result < 0)
        messages.errors.push_back(reader.error());
    return result;
}

int getNumber(const char* section, const char* key, int64_t minimum, int64_t maximum, int64_t& value)
{
    return get(section, key, [&](ValueReader& reader, int64_t) {
        return reader.readBoundedNumber(minimum, maximum, value) ? 0 : -1;
    });
}

// Replaces the key's line, or inserts it in alphabetical order into its
// section (appending the section when missing).
int set(const char* section, const char* key, const std::string& value)
{
    PendingMessages messages;
    std::lock_guard lock(document().lock);
    ProjectDocument& doc = document();
    if (!requireOpen(doc, messages) || !validNames(section, key))
        return -1;
    const std::string line = std::string("  ") + key + value + "\r\n";
    std::string& text = doc.text;
    size_t content = findSection(text, section ? section : "");
    // Only a named section can be missing here, since an empty name gives position 0.
    if (content == std::string::npos) {
        terminateLastLine(text);
        text += std::string("[") + section + "]\r\n";
        content = text.size();
    }
    if (const size_t at = findKey(text, content, key); at != std::string::npos) {
        const size_t lineStart = text.find_last_of("\r\n", at) + 1;  // npos + 1 == 0
        // The whole line, leading blanks included, is replaced; only the first line of the key is
        // updated.
        text.replace(lineStart, nextLine(text, at) - lineStart, line);
    } else {
        size_t before = content;
        // Skips the lines that sort before the key; e.g. with "  Alpha" and "  Gamma" in the
        // section, "Beta" stops at "  Gamma" and is inserted before it.
        while (before < text.size() && !isSectionHeader(text, before, true)
               && sortsBefore(text, skipBlanks(text, before), key))
            before = nextLine(text, before);
        // At the end the last line may lack a break; terminating it grows the text, so the
        // position is taken again.
        if (before == text.size()) {
            terminateLastLine(text);
            before = text.size();
        }
        text.insert(before, line);
    }
    // Counted even when the new line equals the old one.
    ++doc.changes;
    return 0;
}

}  // namespace

int PRJDOC_New(const char* path)
{
    PendingMessages messages;
    std::lock_guard lock(document().lock);
    ProjectDocument& doc = document();
    // Closing first means a refused New leaves no document open.
    close(doc);
    // Refused when anything exists at path as judged by its attributes; a nullptr or "" path skips
    // the check and leaves the document unnamed until Save gets a path.
    if (path && *path && FILE_Attributes(path) != FILE_ATTR_INVALID) {
        messages.errors.push_back(std::string("File already exist:\n") + path);
        return -1;
    }
    doc.open = true;
    doc.path = path ? path : "";
    doc.changes = 1;
    return 0;
}

int PRJDOC_Open(const char* path)
{
    PendingMessages messages;
    std::lock_guard lock(document().lock);
    ProjectDocument& doc = document();
    close(doc);
    if (!path || !*path) {
        messages.errors.push_back("Unable to open project file. No filename specified.");
        return -1;
    }
    const FileError error = readFileText(path, doc.text);
    if (error != FileError::None) {
        messages.errors.push_back(std::string("Could not open project file [") + path + "]\n"
                                  + fileErrorText(error, FileTextStyle::Project, false));
        // Leaves the document closed with an empty text after a failed read.
        close(doc);
        return -1;
    }
    doc.open = true;
    doc.path = path;
    return 0;
}

void PRJDOC_Close()
{
    std::lock_guard lock(document().lock);
    close(document());
}

bool PRJDOC_IsOpen()
{
    std::lock_guard lock(document().lock);
    return document().open;
}

const char* PRJDOC_GetPath()
{
    PendingMessages messages;
    std::lock_guard lock(document().lock);
    ProjectDocument& doc = document();
    // An unnamed document also gives nullptr, without the warning.
    if (!requireOpen(doc, messages) || doc.path.empty())
        return nullptr;
    // The pointer refers to the document's own string and is used after the lock is released.
    return doc.path.c_str();
}

int PRJDOC_Clear()
{
    PendingMessages messages;
    std::lock_guard lock(document().lock);
    ProjectDocument& doc = document();
    if (!requireOpen(doc, messages))
        return -1;
    doc.text.clear();
    ++doc.changes;
    return 0;
}

int PRJDOC_Save(const char* path)
{
    PendingMessages messages;
    std::lock_guard lock(document().lock);
    ProjectDocument& doc = document();
    if (!requireOpen(doc, messages))
        return -1;
    // A "" path counts as none, so the bound path is used.
    const std::string target = path && *path ? path : doc.path;
    if (target.empty()) {
        messages.errors.push_back("Unable to save project file. No filename specified.");
        return -1;
    }
    // Unchanged text need not be written again -- unless it goes to a new file.
    if (doc.changes == 0 && target == doc.path)
        return 0;
    const FileError error = writeFileText(target.c_str(), doc.text);
    if (error != FileError::None) {
        messages.errors.push_back("Could not save project file [" + target + "]\n"
                                  + fileErrorText(error, FileTextStyle::Project, true));
        return -1;
    }
    // Only a successful write rebinds the path and resets the count; after a failure both keep
    // their values.
    doc.path = target;
    doc.changes = 0;
    return 0;
}

int PRJDOC_GetChangeCount()
{
    std::lock_guard lock(document().lock);
    return document().changes;
}

int PRJDOC_GetU32(const char* section, const char* key, uint32_t* value)
{
    int64_t number = 0;
    // E.g. "-1" reads as 0xFFFFFFFF.
    if (!value || getNumber(section, key, -(int64_t(1) << 32), (int64_t(1) << 32) - 1, number) < 0)
        return -1;
    *value = static_cast<uint32_t>(number);
    return 0;
}

int PRJDOC_GetS32(const char* section, const char* key, int32_t* value)
{
    int64_t number = 0;
    if (!value || getNumber(section, key, INT32_MIN, INT32_MAX, number) < 0)
        return -1;
    *value = static_cast<int32_t>(number);
    return 0;
}

int PRJDOC_GetString(const char* section, const char* key, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return -1;
    buffer[0] = '\0';
    std::string text;
    const int result =
        get(section, key, [&](ValueReader& reader, int64_t) { return reader.readQuoted(size - 1, text) ? 0 : -1; });
    if (result == 0)
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    return result;
}

int PRJDOC_GetBytes(const char* section, const char* key, uint8_t* buffer, size_t size)
{
    // A null buffer is allowed only with size 0, which reads no element.
    if (!buffer && size)
        return -1;
    std::string bytes;
    const int result = get(section, key, [&](ValueReader& reader, int64_t count) {
        // Stops after count elements or when the buffer is full, so a longer array is read in
        // part; without brackets count is -1 and nothing is read.
        for (int64_t i = 0; i < count && bytes.size() < size; ++i) {
            uint8_t value = 0;
            if (i > 0) {
                reader.skipBlanks();
                if (!reader.expect(','))
                    return -1;
                reader.skipBlanks();
            }
            if (!reader.readByte(value))
                return -1;
            bytes += static_cast<char>(value);
        }
        return static_cast<int>(bytes.size());
    });
    if (result > 0)
        std::memcpy(buffer, bytes.data(), bytes.size());
    return result;
}

int PRJDOC_SetInt(const char* section, const char* key, int32_t value)
{
    return set(section, key, " = " + std::to_string(value));
}

int PRJDOC_SetHex(const char* section, const char* key, uint32_t value)
{
    char hex[16];
    // Eight hex digits, e.g. 42 becomes "0x0000002A", read back by the hex branch of
    // readBoundedNumber.
    std::snprintf(hex, sizeof hex, "0x%.8X", value);
    return set(section, key, std::string(" = ") + hex);
}

int PRJDOC_SetString(const char* section, const char* key, const char* text)
{
    if (refuseUnstorableText(key, text))
        return -1;
    return set(section, key, std::string(" = \"") + (text ? text : "") + "\"");
}

int PRJDOC_SetBytes(const char* section, const char* key, const uint8_t* bytes, size_t count)
{
    // The same message covers a null bytes pointer with a nonzero count.
    if ((!bytes && count) || count > static_cast<size_t>(maximumCount)) {
        PendingMessages messages;
        messages.errors.push_back(std::string("The value of ") + (key ? key : "")
                                  + " has too many elements to be stored.");
        return -1;
    }
    // E.g. bytes {1, 2, 3} give "[3] = 1, 2, 3", making the line "  Key[3] = 1, 2, 3".
    std::string value = "[" + std::to_string(count) + "] = ";
    for (size_t i = 0; i < count; ++i)
        value += (i ? ", " : "") + std::to_string(bytes[i]);
    return set(section, key, value);
}
