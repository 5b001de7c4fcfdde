// Throughput of the probe library against a private VentrixSim: bulk memory
// transfers, the round trip of one 32-bit access, the emulated instruction
// rate of a tight Thumb loop in RAM and in flash while an EmbeddedICE range
// watch is armed, and on a Cortex-M3 while its SysTick interrupts it at 1
// kHz; and what flash programming through a routine in target RAM meets in
// the simulator: programming 1 MB of the x16 AMD flash, reading it back over
// the probe, and a CRC over it by the core.

#include "FlashOverProbe.h"
#include "VentrixARM.h"
#include "arm_le.h"
#include "cm3_irq.h"
#include "cm_irq_state.h"
#include "flash_amd.h"
#include "ventrixarm/PrivateSimulator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

namespace {

using ventrix::testing::PrivateSimulator;

std::unique_ptr<PrivateSimulator> gSim;
std::string gBoard;

void attach(const std::string& board)
{
    if (gBoard == board)
        return;
    VENTRIXARM_Close();
    gSim = std::make_unique<PrivateSimulator>(board);
    gBoard = board;
    VENTRIXARM_Open();
    VENTRIXARM_Halt();
}

void BM_WriteMem(benchmark::State& state)
{
    attach("ARM926.json");
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state)
        benchmark::DoNotOptimize(VENTRIXARM_WriteMem(0x20000000, static_cast<uint32_t>(data.size()), data.data()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_WriteMem)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20)->UseRealTime();

void BM_ReadMem(benchmark::State& state)
{
    attach("ARM926.json");
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(VENTRIXARM_ReadMem(0x20000000, static_cast<uint32_t>(data.size()), data.data()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReadMem)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20)->UseRealTime();

// One request and its reply over the local socket; the median is reported.
void BM_ReadU32RoundTrip(benchmark::State& state)
{
    attach("ARM926.json");
    uint32_t v = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(VENTRIXARM_ReadMemU32(0x300000, 1, &v, nullptr));
}
BENCHMARK(BM_ReadU32RoundTrip)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

// The RAMCode run set-up: unit 1 describes the 2 KB window of the code,
// unit 0 stops any fetch outside it. The loop inside must run at full speed,
// from RAM (argument 0) and from flash (argument 1).
void BM_ThumbLoopWithIceRange(benchmark::State& state)
{
    attach("ARM7TDMI.json");
    const bool flash = state.range(0) != 0;
    const uint32_t code = flash ? 0x8000 : 0x200000, loop = 0xC0;  // the loop of arm_prog.S: ADDS R0, #1; B
    if (flash) {
        VENTRIXARM_ExecCommand("SimFault TimeScale flash 1000", nullptr, 0);
        ventrix::testing::programOverProbe(ventrix::testing::CommandSet::AmdX16, 0, code + loop, k_arm_le + loop, 4);
    } else {
        VENTRIXARM_WriteMem(code, sizeof k_arm_le, k_arm_le);
    }
    const std::pair<int, uint32_t> ice[] = {{19, 0xFFFFFFFF}, {17, 0x7FF},     {16, code}, {21, 0xF7}, {20, 0},
                                            {11, 0xFFFFFFFF}, {9, 0xFFFFFFFF}, {13, 0x77}, {12, 0x100}};
    for (auto [reg, value] : ice)
        VENTRIXARM_WriteICEReg(reg, value, 1);
    double instructions = 0, seconds = 0;
    for (auto _ : state) {
        VENTRIXARM_WriteReg(0, 0);
        VENTRIXARM_WriteReg(8, 0xF3);
        VENTRIXARM_WriteReg(9, code + loop);
        auto t0 = std::chrono::steady_clock::now();
        VENTRIXARM_Go();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        VENTRIXARM_Halt();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        instructions += 2.0 * VENTRIXARM_ReadReg(0);  // adds + branch per count
    }
    state.counters["MIPS"] = instructions / seconds / 1e6;
    VENTRIXARM_WriteICEReg(12, 0, 1);
}
BENCHMARK(BM_ThumbLoopWithIceRange)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// A kernel's tick, SysTick at 1 kHz of 72 MHz core cycles, interrupts a
// two-instruction loop counting in R0; its handler counts the ticks.
void BM_CortexM3LoopWithSysTick(benchmark::State& state)
{
    attach("Default.json");
    VENTRIXARM_WriteMem(0, sizeof k_cm3_irq, k_cm3_irq);
    double instructions = 0, seconds = 0, ticks = 0;
    for (auto _ : state) {
        VENTRIXARM_WriteU32(CM_IRQ_STATE_ADDR, CM_SCENARIO_SPIN);
        VENTRIXARM_SetResetType(0);
        VENTRIXARM_Reset();
        auto t0 = std::chrono::steady_clock::now();
        VENTRIXARM_Go();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        VENTRIXARM_Halt();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        instructions += 2.0 * VENTRIXARM_ReadReg(0);
        uint32_t counted = 0;
        VENTRIXARM_ReadMemU32(CM_IRQ_STATE_ADDR + offsetof(CM_IRQ_STATE, Ticks), 1, &counted, nullptr);
        ticks += counted;
    }
    state.counters["MIPS"] = instructions / seconds / 1e6;
    state.counters["ticks/s"] = ticks / seconds;
}
BENCHMARK(BM_CortexM3LoopWithSysTick)->Iterations(3)->Unit(benchmark::kMillisecond);

// Flash programming on the CSB737 board (ARM926 at 200 MHz, one S29GL128P
// x16): a routine in RAM programs 1 MB in 32 KB chunks that the probe writes
// into RAM first, polling the chip at the datasheet's busy times; argument 0
// programs word by word, 1 through the write buffer.
constexpr uint32_t kCsbFlash = 0x10000000, kCsbRam = 0x300000, kCsbBuffer = kCsbRam + 0x4000, kChunk = 0x8000;
constexpr uint32_t kMegabyte = 1 << 20;

// Runs an entry of flash_prog.S with r0-r3 up to its stop; its result (r0).
uint32_t runFlashRoutine(uint32_t entry, std::initializer_list<uint32_t> args)
{
    int r = 0;
    for (uint32_t a : args)
        VENTRIXARM_WriteReg(r++, a);
    VENTRIXARM_WriteReg(5, kCsbRam + 0x4000);  // stack below the buffer
    VENTRIXARM_WriteReg(8, 0xD3);
    VENTRIXARM_WriteReg(9, kCsbRam + entry);
    const int done = VENTRIXARM_SetBPEx(kCsbRam + entry + 8, VENTRIXARM_BP_MODE_ARM | VENTRIXARM_BP_IMP_HW);
    VENTRIXARM_Go();
    while (VENTRIXARM_IsHalted() == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    VENTRIXARM_ClrBPEx(done);
    return VENTRIXARM_ReadReg(0);
}

// The first megabyte of the flash erased over the probe at a fast pace; the
// chip at the datasheet's pace afterwards.
void eraseFirstMegabyte()
{
    VENTRIXARM_ExecCommand("SimFault TimeScale flash 10000", nullptr, 0);
    for (uint32_t sector = kCsbFlash; sector < kCsbFlash + kMegabyte; sector += 0x20000)
        runFlashRoutine(0x10, {kCsbFlash, sector});
    VENTRIXARM_ExecCommand("SimFault TimeScale flash 1", nullptr, 0);
}

void BM_RamRoutineProgramsAmdFlash(benchmark::State& state)
{
    attach("CSB737.json");
    VENTRIXARM_WriteMem(kCsbRam, sizeof k_flash_amd, k_flash_amd);
    std::vector<uint8_t> data(kChunk);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + i / 256);
    const uint32_t entry = state.range(0) ? 0x30 : 0x20;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        eraseFirstMegabyte();
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        for (uint32_t at = 0; at < kMegabyte; at += kChunk) {
            VENTRIXARM_WriteMem(kCsbBuffer, kChunk, data.data());
            if (runFlashRoutine(entry, {kCsbFlash, kCsbFlash + at, kCsbBuffer, kChunk / 2}) != 0)
                state.SkipWithError("the routine failed");
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["KB/s"] = static_cast<double>(state.iterations()) * kMegabyte / 1024 / seconds;
}
BENCHMARK(BM_RamRoutineProgramsAmdFlash)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Verifying 1 MB of flash: read back over the probe, and a CRC by the core.
void BM_ReadFlashOverProbe(benchmark::State& state)
{
    attach("CSB737.json");
    std::vector<uint8_t> data(kMegabyte);
    for (auto _ : state)
        benchmark::DoNotOptimize(VENTRIXARM_ReadMem(kCsbFlash, kMegabyte, data.data()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMegabyte);
}
BENCHMARK(BM_ReadFlashOverProbe)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CoreCrcOverFlash(benchmark::State& state)
{
    attach("CSB737.json");
    VENTRIXARM_WriteMem(kCsbRam, sizeof k_flash_amd, k_flash_amd);
    for (auto _ : state)
        benchmark::DoNotOptimize(runFlashRoutine(0x40, {kCsbFlash, kMegabyte}));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMegabyte);
}
BENCHMARK(BM_CoreCrcOverFlash)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    VENTRIXARM_Close();
    gSim.reset();
    return 0;
}
