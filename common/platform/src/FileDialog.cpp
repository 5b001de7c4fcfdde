#include "platform/FileDialog.h"

#include "platform/Text.h"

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

// Whether one of the type's patterns is "*<extension>".
bool typeHasExtension(const FileType& type, std::string_view extension)
{
    std::string_view patterns(type.patterns);
    while (!patterns.empty()) {
        const std::string_view pattern = patterns.substr(0, patterns.find(';'));
        if (pattern.size() == extension.size() + 1 && pattern.front() == '*'
            && TEXT_EqualNoCase(pattern.substr(1), extension))
            return true;
        patterns.remove_prefix(std::min(patterns.size(), pattern.size() + 1));
    }
    return false;
}

// 1-based index of the first type that lists the extension of name, or 0.
int typeOfName(std::string_view name, const std::vector<FileType>& types)
{
    const size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return 0;
    const auto match = std::ranges::find_if(
        types, [extension = name.substr(dot)](const FileType& type) { return typeHasExtension(type, extension); });
    return match == types.end() ? 0 : static_cast<int>(match - types.begin()) + 1;
}

// Offset of the file name in a path ("/data/app.hex" -> 6).
size_t nameStart(std::string_view path)
{
    return path.find_last_of('/') + 1;  // npos + 1 == 0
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
    if (extension.empty() || name.empty())
        return std::string(name);
    return std::string(name.substr(0, name.find('.'))) + extension;
}

bool FILEDLG_Open(char* buffer, size_t size, const char* title, const std::vector<FileType>& types, WindowHandle owner,
                  unsigned flags)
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

bool FILEDLG_Save(char* buffer, size_t size, const char* title, const std::vector<FileType>& types, WindowHandle owner)
{
    FileDialogRequest request;
    request.owner = owner;
    request.title = title ? title : "";
    request.types = types;
    request.path = buffer ? buffer : "";
    const size_t offered = nameStart(request.path);
    // A name of one of the listed types keeps it; any other takes the preselected type's extension.
    if (const int own = typeOfName(std::string_view(request.path).substr(offered), types)) {
        request.typeIndex = own;
    } else {
        request.typeIndex = typeIndexFor(types);
        if (!types.empty())
            request.path = request.path.substr(0, offered)
                           + FILEDLG_NameForType(std::string_view(request.path).substr(offered),
                                                 types[static_cast<size_t>(request.typeIndex) - 1]);
    }
    if (!UIHOST_Get().saveFileDialog(request))
        return false;
    // A name typed without an extension gets the chosen type's.
    const int chosen =
        request.typeIndex >= 1 && static_cast<size_t>(request.typeIndex) <= types.size() ? request.typeIndex : 0;
    if (chosen && request.path.find('.', nameStart(request.path)) == std::string::npos)
        request.path += FILEDLG_TypeExtension(types[static_cast<size_t>(chosen) - 1]);
    return takePath(request.path, buffer, size);
}
