#include "bench/core/LineFormat.h"

#include <cstdio>
#include <ctime>
#include <span>

#include "bench/core/MessageText.h"

namespace wirelab {

namespace {

constexpr std::size_t kDumpBytes = 16;

std::span<const std::uint8_t> BytesOf(const tListRow& row) {
    return {reinterpret_cast<const std::uint8_t*>(row.bytes.data()), row.bytes.size()};
}

std::string DatedStamp(std::int64_t epochMs) {
    const std::time_t seconds = static_cast<std::time_t>(epochMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    const long offset = local.tm_gmtoff / 60;
    const long hours = (offset < 0 ? -offset : offset) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "[%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld] ",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, static_cast<int>(epochMs % 1000),
                  offset < 0 ? '-' : '+', hours, (offset < 0 ? -offset : offset) % 60);
    return text;
}

// Items of one byte each, packed into lines of at most kLineLength characters.
template <class Emit>
void PackItems(std::span<const std::uint8_t> bytes, tDataFormat format, Emit&& emit) {
    std::string line;
    for (const std::uint8_t byte : bytes) {
        const std::string item = ByteItem(byte, format);
        if (!line.empty() && line.size() + item.size() > kLineLength) {
            emit(line);
            line.clear();
        }
        line += item;
    }
    emit(line);
}

// "0010  41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  |ABCDEFGHIJKLMNOP|",
// the last line padded so that the text stands in its column.
std::string DumpLine(std::span<const std::uint8_t> bytes, std::size_t offset, bool wideOffset) {
    char text[16];
    std::snprintf(text, sizeof text, wideOffset ? "%08zX " : "%04zX ", offset);
    std::string line = text;
    std::string shown;
    for (std::size_t i = 0; i < kDumpBytes; ++i) {
        if (i % 8 == 0) line += ' ';
        if (i < bytes.size()) {
            std::snprintf(text, sizeof text, "%02X ", static_cast<unsigned>(bytes[i]));
            line += text;
            shown += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
        } else {
            line += "   ";
        }
    }
    return line + " |" + shown + "|";
}

template <class Emit>
void DataLines(const tListRow& row, std::uint8_t format, Emit&& emit) {
    const std::span<const std::uint8_t> bytes = BytesOf(row);
    if (!row.raw) {
        std::size_t at = 0;
        do {
            emit(row.bytes.substr(at, kLineLength));
            at += kLineLength;
        } while (at < row.bytes.size());
        return;
    }
    if (format != kHexDumpFormat) return PackItems(bytes, DataFormatOf(format), emit);
    const bool wide = bytes.size() > 0x10000;
    std::size_t offset = 0;
    do {
        emit(DumpLine(bytes.subspan(offset, std::min(kDumpBytes, bytes.size() - offset)), offset,
                      wide));
        offset += kDumpBytes;
    } while (offset < bytes.size());
}

}  // namespace

std::string TimeStampText(const tListRow& row, tTimeStamps stamps) {
    char text[32];
    switch (stamps) {
        case tTimeStamps::Off:
            return {};
        case tTimeStamps::TimeOfDay: {
            const std::int64_t ms = row.timeOfDayMs;
            std::snprintf(text, sizeof text, "[%02d:%02d:%02d.%03d] ",
                          static_cast<int>(ms / 3600000 % 24), static_cast<int>(ms / 60000 % 60),
                          static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
            return text;
        }
        case tTimeStamps::SincePrevious:
            std::snprintf(text, sizeof text, "[+%lld ms] ",
                          static_cast<long long>(row.sincePreviousMs));
            return text;
        case tTimeStamps::Dated:
            return DatedStamp(row.epochMs);
    }
    return {};
}

std::vector<std::string> RowLines(const tListRow& row, std::uint8_t format, tTimeStamps stamps) {
    std::string head = TimeStampText(row, stamps);
    if (row.kind == tRowKind::Sent) head += "TX ";
    // The hex dump's offsets tell its lines apart; other continuations are marked.
    const std::string goesOn =
        std::string(head.size(), ' ') +
        (row.raw && format == kHexDumpFormat ? std::string() : std::string(1, kContinuationMark));
    std::vector<std::string> lines;
    DataLines(row, format, [&](const std::string& data) {
        lines.push_back((lines.empty() ? head : goesOn) + data);
    });
    return lines;
}

std::size_t RowLineCount(const tListRow& row, std::uint8_t format) {
    std::size_t count = 0;
    DataLines(row, format, [&count](const std::string&) { ++count; });
    return count;
}

std::string RowText(const tListRow& row, std::uint8_t format, tTimeStamps stamps) {
    std::string text;
    for (const std::string& line : RowLines(row, format, stamps)) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

}  // namespace wirelab
