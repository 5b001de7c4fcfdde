// Saving the production files to disk and downloading them into the
// programmer's file store.
#include "production/Production.h"

#include "frame/Log.h"
#include "frame/Msg.h"
#include "frame/Progress.h"
#include "platform/AtomicFile.h"
#include "platform/Text.h"
#include "project/FileErrorText.h"
#include "target/Target.h"

#include <algorithm>

namespace {

// Shows a cancel button; once it is pressed, PROGRESS_Continue stops the piece loop in
// PROD_Download and PROGRESS_Cancelled reports the cancellation afterwards.
constexpr int kProgressFlags = PROGRESS_CANCEL_BUTTON | PROGRESS_PERCENT_CENTER;

// Supplies the local time for the "Generated" stamp in the file headers; localtime_r fills a
// caller-owned struct rather than shared static storage.
std::tm localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Written whole or not at all: a failed save leaves no file behind.
int saveFile(const char* path, std::span<const uint8_t> bytes)
{
    // Refuses an empty path here; a null path never reaches this function, because saveOrDownload
    // sends it to the download instead.
    if (!*path) {
        MSG_Error(nullptr, "Unable to save file. No filename specified.");
        return -1;
    }
    if (ATOMICFILE_Write(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) != 0) {
        MSG_Error(nullptr,
                  TEXT_Printf("Could not save file [%s]\n", path) + std::string(FileErrorText(FILE_LastError())));
        return -1;
    }
    return 0;
}

// A null path downloads the bytes into the programmer's store under the fixed file name; any other
// path, even an empty one, goes to saveFile.
int saveOrDownload(const char* path, std::string_view name, std::span<const uint8_t> bytes)
{
    return path ? saveFile(path, bytes) : PROD_Download(name, bytes);
}

}  // namespace

int PROD_SaveConfig(const char* path)
{
    std::string refusal;
    // A refusal means the programmer cannot carry out these settings; its text becomes the only
    // error box, and nothing is saved or downloaded.
    const std::optional<std::vector<uint8_t>> file = PROD_BuildConfig(localNow(), refusal);
    if (!file) {
        MSG_Error(nullptr, refusal);
        return -1;
    }
    return saveOrDownload(path, PROD_CONFIG_FILE_NAME, *file);
}

int PROD_SaveData(memarea* image, const char* path)
{
    if (!image) {
        MSG_Error(nullptr, "No data file open. Please ensure that you have opened a data file.");
        return -1;
    }
    const std::vector<uint8_t> file = PROD_BuildData(*image, BANK_Get(), localNow());
    return saveOrDownload(path, PROD_DATA_FILE_NAME, file);
}

int PROD_Download(std::string_view name, std::span<const uint8_t> bytes)
{
    // The probe calls take a C string, so the view is copied into a zero-terminated string that
    // outlives the worker.
    const std::string file(name);
    const auto size = static_cast<uint32_t>(bytes.size());
    LOG_BeginOp(TEXT_Printf("Downloading \"%s\" (%u bytes) ...", file.c_str(), size));
    // If the probe cannot be opened, the operation is finished here and no progress dialog is
    // shown.
    if (!TARGET_OpenProbe()) {
        LOG_Error("Could not download to emulator");
        LOG_Finish();
        return -1;
    }
    PROGRESS_Open(MSG_GetMainWindow(), "Solvane", "Downloading ...", kProgressFlags);
    PROGRESS_RunWorker([&] {
        const VentrixArm& arm = TARGET_Api();
        LOG_Out(TEXT_Printf("Downloading (%u bytes) ...", size));
        PROGRESS_SetRange(0, static_cast<int>(size));
        // Deleting first keeps an older, longer file from leaving a stale tail; a zero-count write
        // at offset size then comes before any data is written.
        arm.EMU_FILE_Delete(file.c_str());
        arm.EMU_FILE_Write(file.c_str(), nullptr, size, 0);
        // Cancellation is checked only before each piece, so a piece already started is always
        // finished. With pieces of 0x20000 bytes, 0x50000 bytes go out as 0x20000, 0x20000 and
        // 0x10000.
        for (uint32_t offset = 0; offset < size && PROGRESS_Continue();) {
            const uint32_t n = std::min(size - offset, PROD_DOWNLOAD_PIECE);
            arm.EMU_FILE_Write(file.c_str(), bytes.data() + offset, offset, n);
            PROGRESS_Advance(static_cast<int>(n));
            offset += n;
        }
        PROGRESS_Done();
    });
    int result = -1;
    // A logged probe error is reported ahead of a cancellation when both have happened.
    if (LOG_HasError())
        LOG_Error("Failed to download to emulator");
    else if (PROGRESS_Cancelled())
        LOG_Error("Downloading canceled by user");
    else {
        LOG_Done("File downloaded successfully");
        result = 0;
    }
    PROGRESS_Close();
    LOG_Finish();
    return result;
}
