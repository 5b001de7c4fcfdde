/*
 * Keeps a fixed number of most-recently-used path lists in memory, one slot per list index under
 * one mutex, and mirrors each list to registry values File1 to FileN under the current user. Load
 * must run first for a list to persist. It sets the key, the entry limit and the first menu id,
 * then reads the stored paths. Before Load the key is empty, so Add only updates memory. Add puts
 * the path first, drops a case-insensitive duplicate, trims to the limit and rewrites every slot.
 * MenuItems turns a list into numbered menu entries with consecutive ids.
 */
#include "frame/RecentFiles.h"

#include "platform/Registry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

namespace {

struct RecentList {
    std::string key;  // store key of the list
    // Used until Load replaces it; Load clamps a negative limit to zero.
    int maxEntries = 6;
    int firstId = 0;
    std::vector<std::string> entries;
};

std::mutex recentMutex;
std::array<RecentList, RECENT_LIST_COUNT> lists;

bool validList(int list)
{
    return list >= 0 && list < RECENT_LIST_COUNT;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string valueName(int i)
{
    return "File" + std::to_string(i);
}

}  // namespace

void RECENT_Load(int list, std::string_view registryRoot, int maxEntries, int firstId, unsigned /*flags*/)
{
    if (!validList(list)) {
        return;
    }
    std::lock_guard hold(recentMutex);
    RecentList& l = lists[list];
    // Each list gets its own subkey, named by its index, under the given root.
    l.key = std::string(registryRoot) + "Recent File List " + std::to_string(list) + "\\";
    l.maxEntries = std::max(maxEntries, 0);
    l.firstId = firstId;
    l.entries.clear();
    const RegKey key = REG_CreateKey(REG_CURRENT_USER, l.key.c_str());
    // Slots are read from File1 upward. Missing, non-string or empty values are skipped, so later
    // entries move up.
    for (int i = 1; key != REG_NONE && i <= l.maxEntries; ++i) {
        std::array<char, 1024> value{};
        uint32_t type = 0;
        // One byte short of the zeroed buffer, so the value read always stays terminated.
        auto size = static_cast<uint32_t>(value.size() - 1);
        if (REG_QueryValue(key, valueName(i).c_str(), &type, value.data(), &size) == 0 && type == REG_TYPE_SZ
            && value[0] != '\0') {
            l.entries.emplace_back(value.data());
        }
    }
    REG_CloseKey(key);
}

void RECENT_Add(int list, std::string_view path)
{
    if (!validList(list) || path.empty()) {
        return;
    }
    std::lock_guard hold(recentMutex);
    RecentList& l = lists[list];
    std::vector<std::string> updated{std::string(path)};
    for (std::string& entry : l.entries) {
        // The rest keep their order. With limit 3 and entries A, B, C, adding "b" gives b, A, C: B
        // matches "b" and is dropped, and C still fits.
        if (static_cast<int>(updated.size()) < l.maxEntries && !sameIgnoringCase(entry, path)) {
            updated.push_back(std::move(entry));
        }
    }
    l.entries = std::move(updated);
    if (l.key.empty()) {
        return;
    }
    const RegKey key = REG_CreateKey(REG_CURRENT_USER, l.key.c_str());
    // Slots past the current count are deleted, so values from a longer list do not come back on
    // the next Load.
    for (int i = 1; key != REG_NONE && i <= l.maxEntries; ++i) {
        if (i <= static_cast<int>(l.entries.size())) {
            const std::string& entry = l.entries[static_cast<size_t>(i - 1)];
            REG_SetValue(key, valueName(i).c_str(), REG_TYPE_SZ, entry.c_str(),
                         static_cast<uint32_t>(entry.size() + 1));
        } else {
            REG_DeleteValue(key, valueName(i).c_str());
        }
    }
    REG_CloseKey(key);
}

std::string RECENT_Get(int list, int index)
{
    std::lock_guard hold(recentMutex);
    if (!validList(list) || index < 0 || index >= static_cast<int>(lists[list].entries.size())) {
        return {};
    }
    return lists[list].entries[static_cast<size_t>(index)];
}

int RECENT_Count(int list)
{
    std::lock_guard hold(recentMutex);
    return validList(list) ? static_cast<int>(lists[list].entries.size()) : 0;
}

std::vector<RecentMenuItem> RECENT_MenuItems(int list)
{
    std::lock_guard hold(recentMutex);
    if (!validList(list)) {
        return {};
    }
    const RecentList& l = lists[list];
    if (l.entries.empty()) {
        // An empty list still yields one item, "Empty", at firstId with its flag false; real
        // entries get true.
        return {{l.firstId, "Empty", false}};
    }
    std::vector<RecentMenuItem> items;
    for (size_t i = 0; i < l.entries.size(); ++i) {
        // Ids run up from firstId, and labels carry an accelerator digit, e.g. "&1 " followed by
        // the path.
        items.push_back({l.firstId + static_cast<int>(i), "&" + std::to_string(i + 1) + " " + l.entries[i], true});
    }
    return items;
}
