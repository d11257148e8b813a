#include "benchmarks/Ratios.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <utility>

namespace wirelab::bench {

const std::vector<tRatio>& Ratios() {
    using M = tMeasure;
    static const std::vector<tRatio> rows = {
        {"payload 256 B, simulated line", "PrtPayload/256", "PlainFramer/256", M::Throughput,
         AtLeast(1.0)},
        {"payload 4000 B, simulated line", "PrtPayload/4000", "PlainFramer/4000", M::Throughput,
         AtLeast(1.0)},
        {"all-DLE payload 256 B", "PrtAllDle/256", "PlainFramerAllDle/256", M::Throughput, kNone},
        {"all-DLE payload 4000 B", "PrtAllDle/4000", "PlainFramerAllDle/4000", M::Throughput,
         kNone},
        {"time per frame, 1-byte message", "PrtPayload/1", "PlainFramer/1", M::Time, AtMost(1.5)},
        {"1-byte frame against the plain one alone", "PrtPayload/1", "alone:PlainFramer/1", M::Time,
         AtMost(1.5)},
        {"plain framer here against alone, 1 B", "PlainFramer/1", "alone:PlainFramer/1", M::Time,
         kNone},
        {"plain framer here against alone, 256 B", "PlainFramer/256", "alone:PlainFramer/256",
         M::Time, kNone},
        {"payload 4000 B against memcpy", "PrtPayload/4000", "Memcpy/4000", M::Throughput, kNone},
        {"payload 256 B over a pty pair", "PrtOverPty/256/real_time", "ComRawOverPty/256/real_time",
         M::Throughput, kNone},
        {"payload 4000 B over a pty pair", "PrtOverPty/4000/real_time",
         "ComRawOverPty/4000/real_time", M::Throughput, AtLeast(0.8)},
        {"CRC-16 4000 B against hardware CRC32C", "Crc16Block/4000", "Crc32cHardware/4000",
         M::Throughput, AtLeast(0.8)},
        {"CRC-16 64 KiB against hardware CRC32C", "Crc16Block/65536", "Crc32cHardware/65536",
         M::Throughput, kNone},
        {"CRC-16 4000 B against its table kernel", "Crc16Block/4000", "Crc16BlockTable/4000",
         M::Throughput, kNone},
        {"CRC-16 table kernel against byte-wise", "Crc16BlockTable/65536", "Crc16Bytewise/65536",
         M::Throughput, kNone},
        {"payload 4000 B against the table CRC", "PrtPayload/4000", "PrtPayloadTableCrc/4000",
         M::Throughput, AtLeast(2.0)},
        {"all-DLE payload 4000 B against random", "PrtAllDle/4000", "PrtPayload/4000",
         M::Throughput, AtLeast(0.5)},
        {"idle tick per stack, 64 against 1", "IdleTick/64", "IdleTick/1", M::Items, AtLeast(0.67)},
        {"idle tick per stack, 256 against 1", "IdleTick/256", "IdleTick/1", M::Items,
         AtLeast(0.67)},
        {"idle wait per stack, 64 against 1", "IdleWait/64", "IdleWait/1", M::Items, kNone},
        {"idle wait per stack, 256 against 1", "IdleWait/256", "IdleWait/1", M::Items,
         AtLeast(0.67)},
        {"list line at 100 000 against at 100", "ListAppend/100000", "ListAppend/100", M::Time,
         AtMost(2.0)},
        {"shown list line at 100 000 against 100", "ListAppendPaint/100000", "ListAppendPaint/100",
         M::Time, AtMost(2.0)},
        {"list line at 100 000 against a widget", "ListAppend/100000",
         "QListWidgetReference/100000", M::Time, kNone},
        {"2048 B over RFC 2217 against ptys", "PrtOverRfc2217ToSer2net/2048/real_time",
         "PrtOverPtyPair/2048/real_time", M::Throughput, kNone},
        {"16 B over RFC 2217 against ptys", "PrtOverRfc2217ToSer2net/16/real_time",
         "PrtOverPtyPair/16/real_time", M::Throughput, kNone},
        {"network port at LRB=0, raw, 64 KiB", "NetRawReceive/65536", "PlainSocketReceive/65536",
         M::Throughput, AtLeast(0.8)},
        {"network port at LRB=0, RFC 2217, 64 KiB", "NetRfc2217Receive/65536",
         "PlainSocketReceive/65536", M::Throughput, AtLeast(0.8)},
        {"network port at LRB=0, raw, 4000 B", "NetRawReceive/4000", "PlainSocketReceive/4000",
         M::Throughput, kNone},
        {"network port at LRB=0, RFC 2217, 4000 B", "NetRfc2217Receive/4000",
         "PlainSocketReceive/4000", M::Throughput, kNone},
    };
    return rows;
}

tRatioReporter::tRatioReporter(std::unique_ptr<benchmark::BenchmarkReporter> display,
                               std::ostream& table)
    : display_(std::move(display)), table_(table) {}

bool tRatioReporter::ReportContext(const Context& context) {
    return display_->ReportContext(context);
}

void tRatioReporter::ReportRuns(const std::vector<Run>& runs) {
    display_->ReportRuns(runs);
    for (const Run& run : runs) Keep(run);
}

void tRatioReporter::Finalize() {
    display_->Finalize();
    PrintTable();
}

void tRatioReporter::Keep(const Run& run) {
    if (run.error_occurred) return;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.run_type == Run::RT_Aggregate && !median) return;
    tFigure figure;
    const auto counter = [&](const char* name) {
        const auto found = run.counters.find(name);
        return found != run.counters.end() ? found->second.value : 0.0;
    };
    figure.bytesPerSecond = counter("bytes_per_second");
    figure.itemsPerSecond = counter("items_per_second");
    // Figures that ran against the clock compare by the clock.
    const bool realTime = run.run_name.time_type == "real_time";
    const double time = realTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
    figure.time = time / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
    figure.median = median;
    Keep(run.run_name.str(), figure);
}

namespace {

// Google Benchmark's names of its time units.
double NanosecondsPer(const std::string& unit) {
    if (unit == "us") return 1e3;
    if (unit == "ms") return 1e6;
    if (unit == "s") return 1e9;
    return 1;
}

}  // namespace

// The median where runs were repeated, otherwise the one run.
void tRatioReporter::Keep(const std::string& name, const tFigure& figure) {
    tFigure& kept = figures_[name];
    if (kept.median && !figure.median) return;
    kept = figure;
}

bool tRatioReporter::LoadFigures(const std::string& path, const std::string& prefix) {
    std::ifstream file(path);
    const nlohmann::json output = nlohmann::json::parse(file, nullptr, false);
    if (output.is_discarded() || !output.contains("benchmarks")) return false;
    for (const nlohmann::json& run : output["benchmarks"]) {
        if (run.value("error_occurred", false)) continue;
        const std::string type = run.value("run_type", "iteration");
        const bool median = type == "aggregate" && run.value("aggregate_name", "") == "median";
        if (type == "aggregate" && !median) continue;
        tFigure figure;
        figure.bytesPerSecond = run.value("bytes_per_second", 0.0);
        figure.itemsPerSecond = run.value("items_per_second", 0.0);
        figure.time = run.value("cpu_time", 0.0) * NanosecondsPer(run.value("time_unit", "ns"));
        figure.median = median;
        Keep(prefix + run.value("run_name", run.value("name", "")), figure);
    }
    return true;
}

bool tTarget::Met(double ratio) const {
    switch (sense) {
        case tSense::None:
            return true;
        case tSense::AtLeast:
            return ratio >= bound;
        case tSense::AtMost:
            return ratio <= bound;
    }
    return true;
}

std::string tTarget::Text() const {
    if (sense == tSense::None) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%s %.3g", sense == tSense::AtLeast ? ">=" : "<=", bound);
    return text;
}

std::string tTarget::Verdict(double ratio) const {
    if (sense == tSense::None) return {};
    if (Met(ratio)) return "met";
    // How far the figure is from the bound, as a share of the bound.
    char text[40];
    std::snprintf(text, sizeof text, "MISSED by %.0f%%", std::abs(ratio - bound) / bound * 100);
    return text;
}

double tRatioReporter::Measured(const tFigure& figure, tMeasure measure) {
    switch (measure) {
        case tMeasure::Throughput:
            return figure.bytesPerSecond;
        case tMeasure::Items:
            return figure.itemsPerSecond;
        case tMeasure::Time:
            return figure.time;
    }
    return 0;
}

// Rows whose two runs both ran, with their ratios and verdicts; none when a
// filter left them out.
void tRatioReporter::PrintTable() const {
    std::string rows;
    int targets = 0;
    int met = 0;
    char line[240];
    for (const tRatio& row : Ratios()) {
        const auto figure = figures_.find(row.figure);
        const auto reference = figures_.find(row.reference);
        if (figure == figures_.end() || reference == figures_.end()) continue;
        const double a = Measured(figure->second, row.measure);
        const double b = Measured(reference->second, row.measure);
        if (b <= 0) continue;
        const double ratio = a / b;
        std::snprintf(line, sizeof line, "%-40s %-28s %-28s %7.3gx  %-7s %s", row.what, row.figure,
                      row.reference, ratio, row.target.Text().c_str(),
                      row.target.Verdict(ratio).c_str());
        std::string text = line;
        text.erase(text.find_last_not_of(' ') + 1);
        rows += text + '\n';
        if (row.target.sense == tTarget::tSense::None) continue;
        ++targets;
        if (row.target.Met(ratio)) ++met;
    }
    if (rows.empty()) return;
    std::snprintf(line, sizeof line, "%-40s %-28s %-28s %8s  %-7s %s\n", "what", "figure",
                  "reference", "ratio", "target", "verdict");
    table_ << "\nRatios (figure / reference; the median where runs are repeated):\n"
           << line << rows << met << " of " << targets << " targets met\n";
}

}  // namespace wirelab::bench
