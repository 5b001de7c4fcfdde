// Shared by the file wrappers: records why the calling thread's last file step failed.
#pragma once

#include "platform/File.h"

void FILE_SetLastError(FileError error);
// Maps the errno value of a failed step on path to a FileError.
FileError FILE_ErrorFromErrno(int error, const char* path, bool writing);
