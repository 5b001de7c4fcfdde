// Throughput of the probe library against a private VentrixSim: bulk memory
// transfers, the round trip of one 32-bit access, and the emulated
// instruction rate of a tight Thumb loop while an EmbeddedICE range watch is
// armed, and on a Cortex-M3 while its SysTick interrupts it at 1 kHz.

#include "VentrixARM.h"
#include "arm_le.h"
#include "cm3_irq.h"
#include "cm_irq_state.h"
#include "ventrixarm/PrivateSimulator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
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

// The RAMCode run set-up: unit 1 describes the 2 KB image window, unit 0
// stops any fetch outside it. The loop inside must run at full speed.
void BM_ThumbLoopWithIceRange(benchmark::State& state)
{
    attach("ARM7TDMI.json");
    const uint32_t ram = 0x200000;
    VENTRIXARM_WriteMem(ram, sizeof k_arm_le, k_arm_le);
    const std::pair<int, uint32_t> ice[] = {{19, 0xFFFFFFFF}, {17, 0x7FF},     {16, ram},  {21, 0xF7}, {20, 0},
                                            {11, 0xFFFFFFFF}, {9, 0xFFFFFFFF}, {13, 0x77}, {12, 0x100}};
    for (auto [reg, value] : ice)
        VENTRIXARM_WriteICEReg(reg, value, 1);
    double instructions = 0, seconds = 0;
    for (auto _ : state) {
        VENTRIXARM_WriteReg(0, 0);
        VENTRIXARM_WriteReg(8, 0xF3);
        VENTRIXARM_WriteReg(9, ram + 0xC0);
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
BENCHMARK(BM_ThumbLoopWithIceRange)->Iterations(3)->Unit(benchmark::kMillisecond);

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

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    VENTRIXARM_Close();
    gSim.reset();
    return 0;
}
