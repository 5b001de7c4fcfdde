// Shared by the file wrappers: records why the calling thread's last file step failed.
#pragma once

#include "platform/File.h"

void FILE_SetLastError(FileError error);
