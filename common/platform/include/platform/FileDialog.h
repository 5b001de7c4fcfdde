// Open and save file dialogs, shown by the UI host.
//
// The extension rules of the save dialog live here so that every host behaves
// the same: a name offered with the extension of a listed type keeps it and
// preselects that type; any other name gets the preselected type's extension;
// a host calls FILEDLG_NameForType whenever the user picks another type; and a
// name chosen without an extension gets the chosen type's.
#pragma once

#include "uihost/UiHost.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// FILEDLG_Open flags.
enum : unsigned {
    FILEDLG_MUSTEXIST = 0x1000,
};

// Preselects entry index (1-based, 0 means 1) of the next dialog's type list.
// Returns the previous index.
int FILEDLG_SetType(int index);

// buffer holds the initial folder and name and receives the chosen path.
// true after OK.
bool FILEDLG_Open(char* buffer, size_t size, const char* title, const std::vector<FileType>& types, WindowHandle owner,
                  unsigned flags);
bool FILEDLG_Save(char* buffer, size_t size, const char* title, const std::vector<FileType>& types, WindowHandle owner);

// Extension of a type: its first pattern without the leading '*' (".hex");
// empty when that pattern is a wildcard ("*.*").
std::string FILEDLG_TypeExtension(const FileType& type);
// File-name box text after choosing a type: name cut at its first dot, the
// type's extension appended (name unchanged when empty or for a wildcard type).
std::string FILEDLG_NameForType(std::string_view name, const FileType& type);
