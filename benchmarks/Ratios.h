// Every run of the benchmark binary ends with a table of ratios: each figure
// of the layers beside the reference that measures the same work the plain
// way (a plain framer, memcpy, a byte-wise CRC, the hardware CRC32C), so a
// reading does not depend on how fast or how busy the machine is. Figures of
// the plain framer built alone (wirelab_plain_benchmarks) are named
// "alone:<benchmark>".
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace wirelab::bench {

// How a figure compares with its reference.
enum class tMeasure {
    Throughput,  // bytes per second: above 1 the figure is faster
    Items,       // items (a stack, a message) per second: above 1 the figure is faster
    Time,        // time per iteration: above 1 the figure is slower
};

// What a ratio must be; kNone when it is only shown.
struct tTarget {
    enum class tSense { None, AtLeast, AtMost };
    tSense sense = tSense::None;
    double bound = 0;

    bool Met(double ratio) const;
    // ">= 0.8", "<= 1.5", "" without a target.
    std::string Text() const;
    // "met", or by how much the ratio falls short ("missed by 23%").
    std::string Verdict(double ratio) const;
};
inline constexpr tTarget kNone{};
constexpr tTarget AtLeast(double bound) {
    return {tTarget::tSense::AtLeast, bound};
}
constexpr tTarget AtMost(double bound) {
    return {tTarget::tSense::AtMost, bound};
}

struct tRatio {
    const char* what;
    const char* figure;     // benchmark name, as Google Benchmark prints it
    const char* reference;  // the same
    tMeasure measure;
    tTarget target;
};

// The rows of the table.
const std::vector<tRatio>& Ratios();

// Shows every run through the display reporter it is given, keeps the figures
// (the median where runs are repeated) and prints the table at the end.
class tRatioReporter : public benchmark::BenchmarkReporter {
public:
    tRatioReporter(std::unique_ptr<benchmark::BenchmarkReporter> display, std::ostream& table);

    // Figures of another binary's run (Google Benchmark's JSON output), kept as
    // "<prefix><name>"; false when the file cannot be read.
    bool LoadFigures(const std::string& path, const std::string& prefix);

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    struct tFigure {
        double bytesPerSecond = 0;
        double itemsPerSecond = 0;
        double time = 0;  // per iteration, in the run's time unit converted to ns
        bool median = false;
    };

    void Keep(const Run& run);
    void Keep(const std::string& name, const tFigure& figure);
    void PrintTable() const;
    static double Measured(const tFigure& figure, tMeasure measure);

    std::unique_ptr<benchmark::BenchmarkReporter> display_;
    std::ostream& table_;
    std::map<std::string, tFigure> figures_;
};

}  // namespace wirelab::bench
