// The production programmer's commands: save its configuration file, save
// its data file (from the data window's image), and download both into it.
// From the menu the save commands ask for the file name; from the command
// line they are given it.
#pragma once

#include "commands/Arguments.h"
#include "datafile/MemArea.h"

// "-savecfg<FILENAME>"
void PROD_CmdSaveConfig(const GivenArguments& given);
// "-savedat<FILENAME>"; image is the data window's, null without one.
void PROD_CmdSaveData(memarea* image, const GivenArguments& given);
// "-download": the configuration file, and only when it was accepted, the data file.
void PROD_CmdDownload(memarea* image);
