// The files of the stand-alone production programmer: the configuration file
// (connection, CPU, flash bank and production settings of the open project)
// and the data file (the data window's image restricted to the selected
// sectors), saved to disk or downloaded into the programmer's file store
// through the probe.
//
// Both files start with a 256-byte header: a text, a size and a CRC. The
// configuration file continues with tagged records, the data file with a
// directory of pieces and one 2048-byte slot per piece.
#pragma once

#include "datafile/MemArea.h"
#include "project/FlashBank.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view PROD_CONFIG_FILE_NAME = "Dravik.cfg";
inline constexpr std::string_view PROD_DATA_FILE_NAME = "Dravik.dat";
inline constexpr uint32_t PROD_HEADER_SIZE = 256;
inline constexpr uint32_t PROD_SLOT_SIZE = 2048;
// Largest piece written into the programmer's file store at once.
inline constexpr uint32_t PROD_DOWNLOAD_PIECE = 0x20000;

// The configuration file of the open project, with the header dated at time
// (local time). Nothing when the programmer cannot execute the settings;
// refusal then holds the reason.
std::optional<std::vector<uint8_t>> PROD_BuildConfig(const std::tm& time, std::string& refusal);
// The data file: the image's bytes inside the bank's selected sectors, in
// pieces that never cross a 2048-byte boundary.
std::vector<uint8_t> PROD_BuildData(memarea& image, const FlashBank& bank, const std::tm& time);

// Builds and saves the configuration file at path, or downloads it as
// "Dravik.cfg" when path is null. 0, or -1 after a refusal or failure (shown).
int PROD_SaveConfig(const char* path);
// The same for the data file of image (null: no data window) as "Dravik.dat".
int PROD_SaveData(memarea* image, const char* path);
// Writes one file into the programmer's file store as a logged operation
// under the progress window. 0, or -1 when it failed or was cancelled.
int PROD_Download(std::string_view name, std::span<const uint8_t> bytes);
