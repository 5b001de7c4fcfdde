/*
 * Emulates a per-user key/value registry on top of a text file in the user folder. Every change
 * goes through modifyStore, which takes an exclusive flock on a separate lock file, reloads the
 * whole store, applies the change and writes the file back whole, so each change starts from the
 * latest saved state. Reads load the file without that lock. Open keys are integer handles mapped
 * to key paths under registryLock, and the root handle REG_CURRENT_USER is never removed. Key
 * paths and value names match without regard to case.
 */
#include "platform/Registry.h"

#include "UserFolder.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

// The store is a text file of key sections and typed values:
//
//   [Software\Tavrin\Solvane ARM\Recent File List 0]
//   "File1"=sz:"/home/me/app.hex"
//   "Count"=dword:0000000a
//   "Blob"=hex(3):01,ff
//
// Quoted texts escape backslash, quote and control characters.

namespace {

// type may be any number; only REG_TYPE_SZ and 4-byte REG_TYPE_DWORD values have their own text
// form, and all others are written as hex bytes.
struct Value {
    std::string name;
    uint32_t type = REG_TYPE_BINARY;
    std::string data;
};

struct Key {
    std::string path;
    std::vector<Value> values;
};

using Store = std::vector<Key>;

bool sameName(std::string_view a, std::string_view b)
{
    // Sizes are compared first because strncasecmp only looks at the first size bytes.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string quote(std::string_view text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            // Control bytes become \x plus two hex digits, a tab (0x09) as \x09, so a line break
            // never splits a value line.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + '"';
}

// Reads a quoted text at the start of line (advancing it); false when malformed.
bool unquote(std::string_view& line, std::string& text)
{
    if (line.empty() || line.front() != '"')
        return false;
    text.clear();
    for (size_t i = 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            line.remove_prefix(i + 1);
            return true;
        }
        if (c != '\\') {
            text += c;
        } else if (i + 1 < line.size() && line[i + 1] == 'x' && i + 3 < line.size()) {
            text += static_cast<char>(std::stoi(std::string(line.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else if (i + 1 < line.size()) {
            text += line[++i];
        }
    }
    // The line ended before the closing quote.
    return false;
}

std::string formatValue(const Value& value)
{
    std::string line = quote(value.name) + "=";
    if (value.type == REG_TYPE_SZ)
        return line + "sz:" + quote(value.data);
    char number[16];
    if (value.type == REG_TYPE_DWORD && value.data.size() == 4) {
        uint32_t dword = 0;
        // data holds the four raw bytes in host order; value 10 prints as 0000000a.
        std::memcpy(&dword, value.data.data(), 4);
        std::snprintf(number, sizeof number, "%08x", dword);
        return line + "dword:" + number;
    }
    // Other types, and dwords that are not exactly 4 bytes, are written as hex(type): with
    // comma-separated bytes; type 3 with bytes 01 and ff gives hex(3):01,ff.
    std::snprintf(number, sizeof number, "%u", value.type);
    line += std::string("hex(") + number + "):";
    for (size_t i = 0; i < value.data.size(); ++i) {
        std::snprintf(number, sizeof number, i ? ",%02x" : "%02x", static_cast<unsigned char>(value.data[i]));
        line += number;
    }
    return line;
}

bool parseValue(std::string_view line, Value& value)
{
    if (!unquote(line, value.name) || line.empty() || line.front() != '=')
        return false;
    line.remove_prefix(1);
    if (line.starts_with("sz:")) {
        line.remove_prefix(3);
        value.type = REG_TYPE_SZ;
        return unquote(line, value.data);
    }
    if (line.starts_with("dword:")) {
        // strtoul stops at the first non-hex character and yields 0 when it reads none, so a
        // malformed dword loads as 0 instead of failing.
        const uint32_t dword = static_cast<uint32_t>(std::strtoul(std::string(line.substr(6)).c_str(), nullptr, 16));
        value.type = REG_TYPE_DWORD;
        value.data.assign(reinterpret_cast<const char*>(&dword), 4);
        return true;
    }
    unsigned type = 0;
    int used = 0;
    const std::string rest(line);
    // %n records how many characters the prefix used, so the byte list starts right after the
    // colon.
    if (std::sscanf(rest.c_str(), "hex(%u):%n", &type, &used) != 1 || used == 0)
        return false;
    value.type = type;
    value.data.clear();
    // Bytes are read as pairs every three characters, which skips the commas: "01,ff" gives 0x01
    // and 0xff. A lone trailing character is ignored.
    for (size_t i = static_cast<size_t>(used); i + 1 < rest.size(); i += 3)
        value.data += static_cast<char>(std::stoi(rest.substr(i, 2), nullptr, 16));
    return true;
}

std::string storePath()
{
    return userTavrinFolder() + "registry.txt";
}

Store loadStore()
{
    Store store;
    std::ifstream in(storePath(), std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        // A section line starts with '[', and its key path runs up to the last ']' on the line.
        const size_t close = text.find_last_of(']');
        if (text.starts_with("[") && close != std::string::npos) {
            store.push_back({text.substr(1, close - 1), {}});
            continue;
        }
        Value value;
        try {
            // Values that come before the first section have no key and are dropped, as are blank
            // lines, which fail to parse.
            if (!store.empty() && parseValue(text, value))
                store.back().values.push_back(std::move(value));
        } catch (const std::exception&) {
            // A damaged line is skipped; the rest of the store stays usable.
        }
    }
    return store;
}

int saveStore(const Store& store)
{
    std::string text;
    for (const Key& key : store) {
        text += "[" + key.path + "]\n";
        for (const Value& value : key.values)
            text += formatValue(value) + "\n";
        text += "\n";
    }
    // The whole text is handed to ATOMICFILE_Write in one call, so the file is replaced as a
    // whole.
    return ATOMICFILE_Write(storePath().c_str(), text);
}

Key* findKey(Store& store, std::string_view path)
{
    const auto it = std::find_if(store.begin(), store.end(), [&](const Key& key) { return sameName(key.path, path); });
    return it == store.end() ? nullptr : &*it;
}

// Changes the store under a file lock, so that concurrent programs never lose
// each other's changes. change returns false to leave the store as it is.
int modifyStore(const std::function<bool(Store&)>& change)
{
    const std::string lockPath = userTavrinFolder() + "registry.lock";
    // The 0666 mode is reduced by the umask. If the lock file cannot be opened, -1 is returned
    // without reading the store.
    const int lockFile = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lockFile < 0)
        return -1;
    ::flock(lockFile, LOCK_EX);
    Store store = loadStore();
    // The store is loaded only once the lock is held, so the change applies to the latest saved
    // state. When change returns false, nothing is saved and the result is -1.
    const int result = change(store) ? saveStore(store) : -1;
    ::close(lockFile);  // releases the lock
    return result;
}

// Open keys: handle -> key path ("" is the user's root).
std::mutex registryLock;
std::map<RegKey, std::string> openKeys{{REG_CURRENT_USER, ""}};
// Handles are never reused; each successful REG_CreateKey takes the next number.
RegKey nextHandle = REG_CURRENT_USER + 1;

bool keyPath(RegKey key, std::string& path)
{
    const auto it = openKeys.find(key);
    if (it == openKeys.end())
        return false;
    path = it->second;
    return true;
}

// Joins parent and name, dropping empty components ("a\\b\\" -> "a\b").
std::string joinKeyPath(std::string_view parent, std::string_view name)
{
    std::string path(parent);
    while (!name.empty()) {
        const size_t end = std::min(name.find('\\'), name.size());
        if (end > 0) {
            if (!path.empty())
                path += '\\';
            path += name.substr(0, end);
        }
        name.remove_prefix(std::min(end + 1, name.size()));
    }
    return path;
}

}  // namespace

RegKey REG_CreateKey(RegKey parent, const char* name)
{
    std::lock_guard lock(registryLock);
    std::string parentPath;
    // Line breaks are refused because key paths are written unquoted on their own section line.
    if (!name || std::strpbrk(name, "\r\n") || !keyPath(parent, parentPath))
        return REG_NONE;
    const std::string path = joinKeyPath(parentPath, name);
    // An empty path is the root itself; it gets a new handle without touching the file.
    if (!path.empty()) {
        // This first check without the file lock avoids a rewrite when the key already exists. The
        // change checks again under the lock, since another program may have added the key in
        // between.
        Store existing = loadStore();
        if (!findKey(existing, path) && modifyStore([&](Store& store) {
                                            if (!findKey(store, path))
                                                store.push_back({path, {}});
                                            return true;
                                        }) != 0)
            return REG_NONE;
    }
    // The handle is only handed out once the key exists in the file, or for the root.
    const RegKey handle = nextHandle++;
    openKeys[handle] = path;
    return handle;
}

void REG_CloseKey(RegKey key)
{
    std::lock_guard lock(registryLock);
    // The root handle stays open so it can always serve as a parent.
    if (key != REG_CURRENT_USER)
        openKeys.erase(key);
}

int REG_DeleteValue(RegKey key, const char* name)
{
    std::lock_guard lock(registryLock);
    std::string path;
    if (!name || !keyPath(key, path))
        return -1;
    return modifyStore([&](Store& store) {
        Key* found = findKey(store, path);
        if (!found)
            return false;
        const auto before = found->values.size();
        std::erase_if(found->values, [&](const Value& value) { return sameName(value.name, name); });
        // When no value matched, this returns false, so the file is not rewritten and the call
        // yields -1.
        return found->values.size() != before;
    });
}

int REG_SetValue(RegKey key, const char* name, uint32_t type, const void* data, uint32_t size)
{
    std::lock_guard lock(registryLock);
    std::string path;
    if (!name || (!data && size) || !keyPath(key, path))
        return -1;
    Value value{name, type, std::string(static_cast<const char*>(data), size)};
    // Text values are cut at the first NUL, so a terminator counted in size is not stored;
    // REG_QueryValue adds one back.
    if (type == REG_TYPE_SZ)
        value.data.resize(std::min(value.data.size(), value.data.find('\0')));
    return modifyStore([&](Store& store) {
        Key* found = findKey(store, path);
        // Setting a value under a key that vanished from the file creates the key again.
        if (!found) {
            store.push_back({path, {}});
            found = &store.back();
        }
        const auto it = std::find_if(found->values.begin(), found->values.end(),
                                     [&](const Value& existing) { return sameName(existing.name, name); });
        if (it == found->values.end())
            found->values.push_back(std::move(value));
        else
            *it = std::move(value);
        return true;
    });
}

int REG_QueryValue(RegKey key, const char* name, uint32_t* type, void* buffer, uint32_t* size)
{
    std::string path;
    {
        std::lock_guard lock(registryLock);
        if (!name || !size || !keyPath(key, path))
            return -1;
    }
    Store store = loadStore();
    const Key* found = findKey(store, path);
    if (!found)
        return -1;
    const auto it = std::find_if(found->values.begin(), found->values.end(),
                                 [&](const Value& value) { return sameName(value.name, name); });
    if (it == found->values.end())
        return -1;
    std::string data = it->data;
    if (it->type == REG_TYPE_SZ)
        data += '\0';
    if (type)
        *type = it->type;
    // On entry *size is the buffer's room, on return the size needed; text "abc" needs 4 with its
    // terminator. A null buffer only asks for the size, and a buffer that is too small returns -1
    // with *size already set.
    const uint32_t room = *size;
    *size = static_cast<uint32_t>(data.size());
    if (!buffer)
        return 0;
    if (data.size() > room)
        return -1;
    std::memcpy(buffer, data.data(), data.size());
    return 0;
}
