// Converts data files with our readers and writers and with srec_cat on the
// same inputs, so the two can be compared on one machine:
//   - a contiguous 64 MB image in every format;
//   - a fragmented image: 400,000 S-records of 16 bytes with 16-byte gaps
//     between them, in shuffled order, converted to Intel HEX (also by the
//     SolvaneARM program, headless, when it is built beside the benchmark).
// Every conversion runs in a child process of its own, so that its peak
// memory can be read as well. After the usual table one line per conversion
// gives both times and peaks and the ratios.
//
//   solvane_datafile_bench [--benchmark_filter=...]
#include "datafile/DataFormats.h"
#include "datafile/MemArea.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kImageSize = 64u << 20;

constexpr uint32_t kFragments = 400000;
constexpr uint32_t kFragmentBytes = 16;
constexpr uint32_t kFragmentStride = 32;
constexpr uint32_t kFragmentBase = 0x10000000;

const fs::path& folder()
{
    static const fs::path path = [] {
        auto p = fs::temp_directory_path() / ("datafile-bench-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return path;
}

std::string file(const char* name)
{
    return (folder() / name).string();
}

// One contiguous 64 MB range at address 0 of random bytes, written once in
// every format as the input of the conversions.
void prepareContiguousInputs()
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

// The fragmented image as S3 records in shuffled order, one a line (LF).
void prepareFragmentedInput()
{
    std::mt19937 random(54321);
    std::vector<uint32_t> order(kFragments);
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), random);
    std::string text;
    text.reserve(size_t{kFragments} * 47);
    static constexpr char kFigures[] = "0123456789ABCDEF";
    for (const uint32_t index : order) {
        std::array<uint8_t, 1 + 4 + kFragmentBytes> record;
        record[0] = static_cast<uint8_t>(record.size());  // address, data and checksum
        const uint32_t addr = kFragmentBase + index * kFragmentStride;
        for (int i = 0; i < 4; ++i) {
            record[1 + i] = static_cast<uint8_t>(addr >> (24 - 8 * i));
        }
        std::mt19937 bytes(index);
        std::generate(record.begin() + 5, record.end(), [&] { return static_cast<uint8_t>(bytes()); });
        const uint8_t sum = std::accumulate(record.begin(), record.end(), uint8_t{0},
                                            [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + b); });
        text += "S3";
        for (const uint8_t b : record) {
            text += kFigures[b >> 4];
            text += kFigures[b & 0xF];
        }
        text += kFigures[static_cast<uint8_t>(~sum) >> 4];
        text += kFigures[static_cast<uint8_t>(~sum) & 0xF];
        text += '\n';
    }
    text += "S70500000000FA\n";
    std::ofstream(file("frag.mot"), std::ios::binary) << text;
}

// A copy of the SolvaneARM program folder beside the inputs, so that its
// settings and project files stay out of the build; false without the program.
bool prepareProgram()
{
    const fs::path built = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
    if (!fs::exists(built / "SolvaneARM")) {
        return false;
    }
    const fs::path copy = folder() / "program";
    fs::create_directories(copy / "ETC");
    fs::copy_file(built / "SolvaneARM", copy / "SolvaneARM");
    for (const fs::directory_entry& entry : fs::directory_iterator(built)) {
        if (entry.path().extension() == ".so") {
            fs::copy_file(entry.path(), copy / entry.path().filename());
        }
    }
    fs::copy(built / "ETC" / "Solvane", copy / "ETC" / "Solvane", fs::copy_options::recursive);
    fs::create_directories(folder() / "config");
    fs::permissions(folder() / "config", fs::perms::owner_all);
    return true;
}

// Runs a program with its output to /dev/null, in folder when given, and
// returns its peak resident memory in kilobytes, or -1 when it failed. The
// child is forked and replaced, so its peak is its own (not the
// benchmark's, as it would be after a spawn that shares our memory).
long runProgram(const std::vector<std::string>& arguments, const std::string& folder = {})
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (folder.empty() || ::chdir(folder.c_str()) == 0) {
            ::execvp(argv[0], argv.data());
        }
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss;
}

enum class Format { Hex, Srec, Bin };

int readFile(memarea& image, const std::string& path, Format format, std::string& error)
{
    switch (format) {
    case Format::Hex: return HEX_Read(image, path, error);
    case Format::Srec: return SREC_Read(image, path, error);
    case Format::Bin: return BIN_Read(image, path, 0, error);
    }
    return -1;
}

int writeFile(memarea& image, const std::string& path, Format format, std::string& error)
{
    switch (format) {
    case Format::Hex: return HEX_Write(image, path, error);
    case Format::Srec: return SREC_Write(image, path, error);
    case Format::Bin: return BIN_Write(image, path, 0, kImageSize - 1, error);
    }
    return -1;
}

struct Conversion {
    const char* name;
    std::string input;
    Format from;
    std::string output;
    Format to;
    uint64_t bytes;                    // data bytes converted
    std::vector<std::string> srecCat;  // the same conversion by srec_cat
};

const std::vector<Conversion>& conversions()
{
    auto catRun = [](const char* in, const char* inFormat, const char* out, const char* outFormat) {
        return std::vector<std::string>{"srec_cat", file(in), inFormat, "-o", file(out), outFormat};
    };
    static const std::vector<Conversion> list = {
        {"hex_to_bin", file("in.hex"), Format::Hex, file("out.bin"), Format::Bin, kImageSize,
         catRun("in.hex", "-Intel", "cat.bin", "-binary")},
        {"srec_to_bin", file("in.mot"), Format::Srec, file("out.bin"), Format::Bin, kImageSize,
         catRun("in.mot", "-Motorola", "cat.bin", "-binary")},
        {"bin_to_hex", file("in.bin"), Format::Bin, file("out.hex"), Format::Hex, kImageSize,
         catRun("in.bin", "-binary", "cat.hex", "-Intel")},
        {"bin_to_srec", file("in.bin"), Format::Bin, file("out.mot"), Format::Srec, kImageSize,
         catRun("in.bin", "-binary", "cat.mot", "-Motorola")},
        {"bin_to_bin", file("in.bin"), Format::Bin, file("out.bin"), Format::Bin, kImageSize,
         catRun("in.bin", "-binary", "cat.bin", "-binary")},
        {"frag_srec_to_hex", file("frag.mot"), Format::Srec, file("frag.hex"), Format::Hex,
         uint64_t{kFragments} * kFragmentBytes, catRun("frag.mot", "-Motorola", "cat.hex", "-Intel")},
    };
    return list;
}

// Times the runs and keeps the largest peak as the counter "peak_KB".
void measure(benchmark::State& state, uint64_t bytes, const std::function<long()>& run, const char* failure)
{
    long peak = 0;
    for (auto _ : state) {
        const long kb = run();
        if (kb < 0) {
            state.SkipWithError(failure);
            break;
        }
        peak = std::max(peak, kb);
    }
    state.counters["peak_KB"] = static_cast<double>(peak);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Our conversion runs in a fresh process as well: this benchmark started
// again with kConvertOption, the formats and the files.
constexpr const char* kConvertOption = "--convert";
constexpr std::array<const char*, 3> kFormatNames = {"hex", "srec", "bin"};

int convert(char** argv)
{
    auto format = [](const char* name) {
        return static_cast<Format>(std::find_if(kFormatNames.begin(), kFormatNames.end(),
                                                [&](const char* n) { return std::strcmp(n, name) == 0; })
                                   - kFormatNames.begin());
    };
    auto image = MEMAREA_Create();
    std::string error;
    if (readFile(*image, argv[3], format(argv[2]), error) != 0
        || writeFile(*image, argv[5], format(argv[4]), error) != 0) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

void ours(benchmark::State& state, const Conversion& c)
{
    const std::vector<std::string> arguments = {fs::read_symlink("/proc/self/exe").string(), kConvertOption,
                                                kFormatNames[static_cast<size_t>(c.from)],   c.input,
                                                kFormatNames[static_cast<size_t>(c.to)],     c.output};
    measure(
        state, c.bytes, [&] { return runProgram(arguments); }, "conversion failed");
}

void srecCat(benchmark::State& state, const Conversion& c)
{
    measure(
        state, c.bytes, [&] { return runProgram(c.srecCat); }, "srec_cat failed (Debian package srecord)");
}

// The whole program as a user runs it: start, open, save as, exit.
void program(benchmark::State& state, const Conversion& c)
{
    const std::string work = (folder() / "program").string();
    const std::string config = (folder() / "config").string();
    measure(
        state, c.bytes,
        [&] {
            fs::remove(folder() / "program" / "SolvaneARM.ini");
            fs::remove(folder() / "program" / "Default.solvane");
            return runProgram({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen",
                               "XDG_RUNTIME_DIR=" + config, "XDG_CONFIG_HOME=" + config, work + "/SolvaneARM",
                               "-open" + c.input, "-saveas" + work + "/frag.hex", "-exit"},
                              work);
        },
        "SolvaneARM failed");
}

// The console table, then per conversion: times, peaks and the ratios
// srec_cat / ours (higher is better for us).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred) {
                results_[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.counters.at("peak_KB").value};
            }
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-26s %9s %9s %7s %9s %9s %7s\n", "conversion", "ours ms", "cat ms", "speed", "ours MB",
                    "cat MB", "memory");
        for (const Conversion& c : conversions()) {
            const auto cat = results_.find(std::string("srec_cat/") + c.name);
            for (const char* who : {"ours/", "SolvaneARM/"}) {
                const auto us = results_.find(who + std::string(c.name));
                if (us == results_.end() || cat == results_.end()) {
                    continue;
                }
                const Result& a = us->second;
                const Result& b = cat->second;
                std::printf("%-26s %9.0f %9.0f %6.1fx %9.1f %9.1f %6.2fx\n", us->first.c_str(), a.ms, b.ms, b.ms / a.ms,
                            a.peakKB / 1024, b.peakKB / 1024, a.peakKB / b.peakKB);
            }
        }
        std::printf("speed: srec_cat time / ours (higher is better); memory: our peak / srec_cat's "
                    "(lower is better)\n");
    }

private:
    struct Result {
        double ms;
        double peakKB;
    };
    std::map<std::string, Result> results_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], kConvertOption) == 0) {
        return convert(argv);
    }
    benchmark::Initialize(&argc, argv);
    prepareContiguousInputs();
    prepareFragmentedInput();
    const bool haveProgram = prepareProgram();
    for (const Conversion& c : conversions()) {
        benchmark::RegisterBenchmark((std::string("ours/") + c.name).c_str(), ours, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark((std::string("srec_cat/") + c.name).c_str(), srecCat, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(2);
    }
    if (haveProgram) {
        benchmark::RegisterBenchmark("SolvaneARM/frag_srec_to_hex", program, conversions().back())
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fs::remove_all(folder());
    return 0;
}
