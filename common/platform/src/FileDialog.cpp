#include "platform/FileDialog.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<int> preselectedType{1};

bool isWildcard(std::string_view extension)
{
    return extension.find_first_of("*?") != std::string_view::npos;
}

// The preselected type as a 1-based index valid for types.
int typeIndexFor(const std::vector<FileType>& types)
{
    const int index = preselectedType.load();
    return index >= 1 && static_cast<size_t>(index) <= types.size() ? index : 1;
}

// A chosen path only counts when it fits whole into the caller's buffer.
bool takePath(const std::string& path, char* buffer, size_t size)
{
    if (path.size() >= size)
        return false;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

int FILEDLG_SetType(int index)
{
    return preselectedType.exchange(index > 0 ? index : 1);
}

std::string FILEDLG_TypeExtension(const FileType& type)
{
    std::string_view first(type.patterns);
    first = first.substr(0, first.find(';'));
    if (!first.empty() && first.front() == '*')
        first.remove_prefix(1);
    return isWildcard(first) ? std::string() : std::string(first);
}

std::string FILEDLG_NameForType(std::string_view name, const FileType& type)
{
    const std::string extension = FILEDLG_TypeExtension(type);
    if (extension.empty())
        return std::string(name);
    return std::string(name.substr(0, name.find('.'))) + extension;
}

bool FILEDLG_Open(char* buffer, size_t size, const char* title, const std::vector<FileType>& types,
                  WindowHandle owner, unsigned flags)
{
    FileDialogRequest request;
    request.owner = owner;
    request.title = title ? title : "";
    request.types = types;
    request.typeIndex = typeIndexFor(types);
    request.path = buffer ? buffer : "";
    request.mustExist = flags & FILEDLG_MUSTEXIST;
    return UIHOST_Get().openFileDialog(request) && takePath(request.path, buffer, size);
}

bool FILEDLG_Save(char* buffer, size_t size, const char* title, const std::vector<FileType>& types,
                  WindowHandle owner)
{
    FileDialogRequest request;
    request.owner = owner;
    request.title = title ? title : "";
    request.types = types;
    request.typeIndex = typeIndexFor(types);
    request.path = buffer ? buffer : "";
    if (!types.empty()) {
        const size_t nameStart = request.path.find_last_of('/') + 1;  // npos + 1 == 0
        request.path = request.path.substr(0, nameStart) +
                       FILEDLG_NameForType(std::string_view(request.path).substr(nameStart),
                                           types[static_cast<size_t>(request.typeIndex) - 1]);
    }
    return UIHOST_Get().saveFileDialog(request) && takePath(request.path, buffer, size);
}
