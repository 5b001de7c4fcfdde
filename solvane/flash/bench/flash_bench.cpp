// Throughput of the flash layer on a simulated board at the datasheet's
// pace: 1 MB programmed into an x16 AMD flash (Am29LV160DB) through RAMCode
// and word by word over the probe, read back over the probe and checked by
// CRC through RAMCode, beside a plain 1 MB write to RAM. Rates are in
// bytes/s (KB/s = bytes_per_second / 1024).
#include "datafile/MemArea.h"
#include "flash/Dispatch.h"
#include "flash/FlashTarget.h"
#include "flash/RamCode.h"
#include "probe/VentrixArmBinding.h"
#include "target/RunCode.h"
#include "target/Target.h"
#include "ventrixarm/PrivateSimulator.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFlash = 0x21000000;  // amd16 on the test board
constexpr uint32_t kMegabyte = 0x100000;
constexpr uint32_t kSdram = 0x50000000;

class NullReport final : public FlashReport {
public:
    void out(std::string_view) override {}
    void error(std::string_view text) override
    {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        failed = true;
    }
    bool hasError() override { return failed; }
    bool cancelled() override { return false; }
    bool failed = false;
};

struct Board {
    Board() : sim(std::string(FLASH_TEST_BOARDS) + "/CFI_ARM926.json", 50000012)
    {
        PROBE_SetLibraryPath((ventrix::testing::PrivateSimulator::programDir() / "libVentrixARM.so").c_str());
        TARGET_UseApi(nullptr);
        TARGET_SetErrorSink(
            [](std::string_view text) { std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data()); });
        const VentrixArm& arm = TARGET_Api();
        arm.SelectUSB(0);
        arm.Open();
        arm.Halt();
        target.api = &arm;
        target.report = &report;
        target.configCode = 111600;
        target.base = kFlash;
        target.useRAM = true;
        target.ramAddr = 0x00300000;
        target.ramSize = 0x20000;
        target.timeouts = {20000, 20000, 20000, 20000};
        uint32_t offset = 0;
        for (uint32_t size : {0x4000u, 0x2000u, 0x2000u, 0x8000u}) {
            target.sectors.push_back({kFlash + offset, size});
            offset += size;
        }
        for (; offset < 0x200000; offset += 0x10000) {
            target.sectors.push_back({kFlash + offset, 0x10000});
        }
        std::mt19937 random(1);
        data.resize(kMegabyte);
        for (uint8_t& b : data) {
            b = static_cast<uint8_t>(random());
        }
        image = MEMAREA_Create();
        MEMAREA_AddData(*image, kFlash, data);
    }
    ~Board()
    {
        TARGET_Api().Close();
        TARGET_SetErrorSink(nullptr);
        PROBE_SetLibraryPath(nullptr);
    }

    std::string Exec(const std::string& command)
    {
        char reply[256] = "";
        TARGET_Api().ExecCommand(command.c_str(), reply, sizeof reply);
        return reply;
    }

    // Erases the sectors that hold [kFlash, kFlash + bytes) through RAMCode,
    // at a hundredth of the datasheet's erase time (not measured), and sets
    // the chip's pace for what follows: the datasheet's divided by scale.
    void Erase(uint32_t bytes, int scale)
    {
        Exec("SimFault TimeScale amd16 100");
        for (int i = 0; i < static_cast<int>(target.sectors.size()) && target.sectors[i].addr < kFlash + bytes; ++i) {
            FLASH_EraseSector(target, i);
        }
        Exec("SimFault TimeScale amd16 " + std::to_string(scale));
    }

    ventrix::testing::PrivateSimulator sim;
    NullReport report;
    FlashTarget target;
    std::vector<uint8_t> data;
    MemAreaPtr image;
};

Board& board()
{
    static Board b;
    return b;
}

void Check(benchmark::State& state, int result)
{
    if (result != 0 || board().report.failed) {
        state.SkipWithError("the flash layer reported an error");
    }
}

// Args: bytes programmed, the chip's busy times divided by this (1: the
// datasheet's), 1 for fast programming through RAMCode or 0 for slow.
void BM_Program(benchmark::State& state)
{
    Board& b = board();
    const auto bytes = static_cast<uint32_t>(state.range(0));
    MemAreaPtr part = MEMAREA_Create();
    MEMAREA_AddData(*part, kFlash, std::span(b.data).first(bytes));
    for (auto _ : state) {
        state.PauseTiming();
        b.target.useRAM = true;
        b.Erase(bytes, static_cast<int>(state.range(1)));
        RAMCODE_Release();
        b.target.useRAM = state.range(2) != 0;
        state.ResumeTiming();
        Check(state, FLASH_Program(b.target, *part));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

void BM_ReadBack(benchmark::State& state)
{
    board();
    std::vector<uint8_t> read(kMegabyte);
    for (auto _ : state) {
        Check(state, TARGET_Api().ReadMem(kFlash, kMegabyte, read.data()) < 0 ? -1 : 0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMegabyte);
}

void BM_CrcThroughRamCode(benchmark::State& state)
{
    Board& b = board();
    b.target.useRAM = true;
    for (auto _ : state) {
        uint32_t crc = 0;
        Check(state, RAMCODE_Crc(b.target, kFlash, kMegabyte, crc));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMegabyte);
}

void BM_WriteMemToRam(benchmark::State& state)
{
    Board& b = board();
    for (auto _ : state) {
        Check(state, TARGET_Api().WriteMem(kSdram, kMegabyte, b.data.data()) < 0 ? -1 : 0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMegabyte);
}

// Rates in wall-clock time: the work is the simulator's, not this process's.
BENCHMARK(BM_Program)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Args({kMegabyte, 1, 1})
    ->Args({kMegabyte, 100, 1})
    ->Args({0x10000, 1, 0});
BENCHMARK(BM_ReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CrcThroughRamCode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteMemToRam)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
