// The benchmark binary: Google Benchmark's own options, and the table of
// ratios after the runs (benchmarks/Ratios.h). With --benchmark_format=json
// the JSON goes to stdout as usual and the table to stderr.
// --plain_alone=FILE gives the table the figures of the plain framer built
// alone, from the JSON output of wirelab_plain_benchmarks (scripts/bench).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "benchmarks/Ratios.h"

namespace {

// The display format asked for; "console" when none was.
std::string_view FormatAsked(int argc, char** argv) {
    constexpr std::string_view kOption = "--benchmark_format=";
    std::string_view format = "console";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, kOption.size()) == kOption) format = arg.substr(kOption.size());
    }
    return format;
}

// The value of --plain_alone, taken out of the arguments Google Benchmark reads.
std::string TakePlainAlone(int& argc, char** argv) {
    constexpr std::string_view kOption = "--plain_alone=";
    std::string path;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, kOption.size()) == kOption)
            path = arg.substr(kOption.size());
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string plainAlone = TakePlainAlone(argc, argv);
    const std::string_view format = FormatAsked(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::unique_ptr<benchmark::BenchmarkReporter> display;
    if (format == "json") {
        display = std::make_unique<benchmark::JSONReporter>();
    } else if (format == "console") {
        display = std::make_unique<benchmark::ConsoleReporter>(
            isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_Color
                                       : benchmark::ConsoleReporter::OO_None);
    }
    if (display == nullptr) {
        benchmark::RunSpecifiedBenchmarks();  // another format: no table
    } else {
        std::ostream& table = format == "json" ? std::cerr : std::cout;
        wirelab::bench::tRatioReporter reporter(std::move(display), table);
        if (!plainAlone.empty() && !reporter.LoadFigures(plainAlone, "alone:"))
            table << "The figures of the plain framer alone are not in " << plainAlone << '\n';
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    return 0;
}
