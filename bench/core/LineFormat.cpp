#include "bench/core/LineFormat.h"

#include <cstdio>

#include "bench/core/MessageText.h"

namespace wirelab {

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
    }
    return {};
}

std::string RowText(const tListRow& row, std::uint8_t format, tTimeStamps stamps) {
    std::string text = TimeStampText(row, stamps);
    if (row.kind == tRowKind::Sent) text += "TX ";
    if (row.raw) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(row.bytes.data());
        return text + RawDataLine(data, row.bytes.size(), format);
    }
    return text + row.bytes.substr(0, kLineLength);
}

}  // namespace wirelab
