// The recent-file lists: list 0 holds data files, list 1 projects. Each
// keeps up to six full paths, most recent first, in the per-user store under
// "<root>Recent File List <n>\" as values "File1" (most recent) to "File6".
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr int RECENT_DATA_FILES = 0;
inline constexpr int RECENT_PROJECTS = 1;
inline constexpr int RECENT_LIST_COUNT = 2;

// One item of a list's popup menu.
struct RecentMenuItem {
    int id;            // firstId + position; the "Empty" item carries firstId
    std::string text;  // "&%d %s", or "Empty"
    bool enabled;
    bool operator==(const RecentMenuItem&) const = default;
};

// Reads the list from the store (creating its key).
void RECENT_Load(int list, std::string_view registryRoot, int maxEntries, int firstId, unsigned flags = 0);
// Puts path on top (an equal path, compared without case, moves up), then
// writes the whole list back. Before a load the list lives in memory only.
void RECENT_Add(int list, std::string_view path);
// The index-th entry, or empty.
std::string RECENT_Get(int list, int index);
int RECENT_Count(int list);

// The items of the list's popup menu.
std::vector<RecentMenuItem> RECENT_MenuItems(int list);
