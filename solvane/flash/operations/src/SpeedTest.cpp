// The probe's download and upload speed: target memory written and read
// back over the probe, timed.
#include "operations/FlashOperations.h"
#include "operations/OperationFramework.h"

#include "frame/Log.h"
#include "frame/Progress.h"
#include "platform/Text.h"
#include "platform/Time.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kPiece = 0x10000;

// Moves [address, address + size) readings times in pieces until a piece
// fails (move logged why) or Cancel; the milliseconds it took.
template <typename Move>
uint32_t Timed(uint32_t address, uint32_t size, int readings, Move move)
{
    const uint32_t start = TIME_GetMs();
    for (int r = 0; r < readings && PROGRESS_Continue(); ++r) {
        for (uint32_t at = 0; at < size && PROGRESS_Continue(); at += kPiece) {
            const uint32_t n = std::min(kPiece, size - at);
            if (!move(address + at, n)) {
                break;
            }
            PROGRESS_Advance(static_cast<int>(n));
        }
    }
    return TIME_GetMs() - start;
}

// Whether a piece moved over the probe; a failure logs "Failed to read
// memory (...)" or "Failed to write memory (...)".
bool Moved(int result, const char* what, uint32_t n, uint32_t at)
{
    if (result < 0) {
        LOG_Error(TEXT_Printf("Failed to %s memory (0x%.2X bytes @ address 0x%.8X)", what, n, at));
        return false;
    }
    return true;
}

// kB/sec of bytes moved in ms; a time below the clock's resolution counts
// as 1 ms, so that the figure is a lower bound rather than infinite.
double KilobytesPerSecond(double bytesTimesFactor, uint32_t ms)
{
    return bytesTimesFactor / std::max<uint32_t>(ms, 1);
}

void SpeedWorker(FlashTarget& t, uint32_t address, uint32_t size, int readings, OperationTexts& texts)
{
    if (!OPS_PrepareRamCode(t)) {
        return;
    }
    std::vector<uint8_t> block(kPiece);
    for (uint32_t i = 0; i < kPiece; ++i) {
        block[i] = static_cast<uint8_t>(i % 255);
    }
    PROGRESS_SetRange(0, static_cast<int>(std::min<uint64_t>(uint64_t{size} * readings * 2, INT32_MAX)));
    PROGRESS_SetMessage("Testing download speed (write memory) ...");
    const uint32_t t1 = Timed(address, size, readings, [&](uint32_t at, uint32_t n) {
        return Moved(t.api->WriteMem(at, n, block.data()), "write", n, at);
    });
    PROGRESS_SetMessage("Testing upload speed (read memory) ...");
    const uint32_t t2 = Timed(address, size, readings, [&](uint32_t at, uint32_t n) {
        return Moved(t.api->ReadMem(at, n, block.data()), "read", n, at);
    });
    const double k = static_cast<double>(size) * readings * 0.9765625;
    texts.successExtra = TEXT_Printf("Download speed: %.1f kB/sec\nUpload speed: %.1f kB/sec",
                                     KilobytesPerSecond(k, t1), KilobytesPerSecond(k, t2));
}

}  // namespace

int FLASHOP_SpeedTest(uint32_t address, uint32_t size, int readings)
{
    OperationTexts texts{"Testing speed ...",    "Could not test speed, not connected", "Testing speed ...",
                         "Failed to test speed", "Speed test canceled by user",         "Speed tested successfully"};
    LOG_BeginOp(texts.start);
    if (OPS_Connect(texts)) {
        FlashTarget t = FLASH_TargetFromProject();
        OPS_RunWorker(texts, ProgressTitle::Spaced, PercentAlign::Center,
                      [&] { SpeedWorker(t, address, size, readings, texts); });
    }
    return OPS_Finish();
}
