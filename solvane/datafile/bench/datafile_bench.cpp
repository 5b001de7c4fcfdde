// Reads and writes a 64 MB image as Intel HEX, S-records and binary, and runs
// the same conversions with srec_cat on the same files, so the two can be
// compared on one machine. Prints the time ratios after the usual table.
//
//   solvane_datafile_bench [--benchmark_filter=...]
#include "datafile/DataFormats.h"
#include "datafile/MemArea.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kImageSize = 64u << 20;

const std::filesystem::path& folder()
{
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / "datafile-bench";
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

std::string file(const char* name) { return (folder() / name).string(); }

// One contiguous 64 MB range at address 0 of random bytes, written once in
// every format as the input of the conversions.
void prepareInputs()
{
    std::vector<uint8_t> bytes(kImageSize);
    std::mt19937 random(12345);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const uint32_t v = random();
        std::memcpy(&bytes[i], &v, 4);
    }
    auto image = MEMAREA_Create();
    MEMAREA_AddData(*image, 0, bytes);
    std::string error;
    if (HEX_Write(*image, file("in.hex"), error) != 0 || SREC_Write(*image, file("in.mot"), error) != 0
        || BIN_Write(*image, file("in.bin"), 0, kImageSize - 1, error) != 0) {
        std::fprintf(stderr, "cannot prepare the inputs: %s\n", error.c_str());
        std::exit(1);
    }
}

enum class Format { Hex, Srec, Bin };

int readFile(memarea& image, Format format, std::string& error)
{
    switch (format) {
    case Format::Hex: return HEX_Read(image, file("in.hex"), error);
    case Format::Srec: return SREC_Read(image, file("in.mot"), error);
    case Format::Bin: return BIN_Read(image, file("in.bin"), 0, error);
    }
    return -1;
}

int writeFile(memarea& image, Format format, std::string& error)
{
    switch (format) {
    case Format::Hex: return HEX_Write(image, file("out.hex"), error);
    case Format::Srec: return SREC_Write(image, file("out.mot"), error);
    case Format::Bin: return BIN_Write(image, file("out.bin"), 0, kImageSize - 1, error);
    }
    return -1;
}

void ours(benchmark::State& state, Format from, Format to)
{
    for (auto _ : state) {
        auto image = MEMAREA_Create();
        std::string error;
        if (readFile(*image, from, error) != 0 || writeFile(*image, to, error) != 0) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.SetBytesProcessed(int64_t{state.iterations()} * kImageSize);
}

void srecCat(benchmark::State& state, const std::string& arguments)
{
    const std::string command = "srec_cat " + arguments + " > /dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("srec_cat failed (Debian package srecord)");
            break;
        }
    }
    state.SetBytesProcessed(int64_t{state.iterations()} * kImageSize);
}

struct Conversion {
    const char* name;
    Format from;
    Format to;
    std::string srecCatArguments;
};

const std::vector<Conversion>& conversions()
{
    static const std::vector<Conversion> list = {
        {"hex_to_bin", Format::Hex, Format::Bin, file("in.hex") + " -Intel -o " + file("cat.bin") + " -binary"},
        {"srec_to_bin", Format::Srec, Format::Bin, file("in.mot") + " -Motorola -o " + file("cat.bin") + " -binary"},
        {"bin_to_hex", Format::Bin, Format::Hex, file("in.bin") + " -binary -o " + file("cat.hex") + " -Intel"},
        {"bin_to_srec", Format::Bin, Format::Srec, file("in.bin") + " -binary -o " + file("cat.mot") + " -Motorola"},
        {"bin_to_bin", Format::Bin, Format::Bin, file("in.bin") + " -binary -o " + file("cat.bin") + " -binary"},
    };
    return list;
}

// The console table, then one line per conversion: srec_cat time / our time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred) {
                seconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-12s %10s %10s %8s\n", "conversion", "ours ms", "srec_cat", "ratio");
        for (const Conversion& c : conversions()) {
            const auto ourTime = seconds_.find(std::string("ours/") + c.name);
            const auto catTime = seconds_.find(std::string("srec_cat/") + c.name);
            if (ourTime != seconds_.end() && catTime != seconds_.end()) {
                std::printf("%-12s %10.0f %10.0f %7.1fx\n", c.name, ourTime->second, catTime->second,
                            catTime->second / ourTime->second);
            }
        }
    }

private:
    std::map<std::string, double> seconds_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    prepareInputs();
    for (const Conversion& c : conversions()) {
        benchmark::RegisterBenchmark((std::string("ours/") + c.name).c_str(), ours, c.from, c.to)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
        benchmark::RegisterBenchmark((std::string("srec_cat/") + c.name).c_str(), srecCat, c.srecCatArguments)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(folder());
    return 0;
}
