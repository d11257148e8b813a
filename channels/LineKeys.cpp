#include "channels/LineKeys.h"

#include <algorithm>
#include <array>

namespace wirelab {

namespace {

struct tLineErrorText {
    std::uint32_t bit;
    const char* text;
};

constexpr std::array kLineErrorTexts{
    tLineErrorText{kLineOverrun, "OverRun "},
    tLineErrorText{kLineParity, "Parity Error "},
    tLineErrorText{kLineFraming, "Framing Error"},
    tLineErrorText{kLineBreak, "Break Interrupt "},
};

struct tModemLine {
    std::uint16_t number;
    std::uint8_t bit;
};

constexpr std::array kModemLines{
    tModemLine{bpCTS, kModemCTS},
    tModemLine{bpDSR, kModemDSR},
    tModemLine{bpRI, kModemRI},
    tModemLine{bpDCD, kModemDCD},
};

const tModemLine* FindModemLine(std::uint16_t number) {
    const auto found =
        std::find_if(kModemLines.begin(), kModemLines.end(),
                     [number](const tModemLine& line) { return line.number == number; });
    return found == kModemLines.end() ? nullptr : &*found;
}

}  // namespace

bool ReadOnOff(tCmd& cmd, bool& on) {
    const std::string word = cmd.NextUpWord();
    if (word != "ON" && word != "OFF") return false;
    on = word == "ON";
    return true;
}

const char* OnOffText(bool on) {
    return on ? "ON" : "OFF";
}

bool ReadParity(tCmd& cmd, tParity& parity) {
    const std::string word = cmd.NextUpWord();
    switch (word.empty() ? '\0' : word.front()) {
        case 'N':
            parity = tParity::None;
            return true;
        case 'O':
            parity = tParity::Odd;
            return true;
        case 'E':
            parity = tParity::Even;
            return true;
        default:
            return false;
    }
}

char ParityLetter(tParity parity) {
    switch (parity) {
        case tParity::None:
            return 'N';
        case tParity::Even:
            return 'E';
        case tParity::Odd:
            break;
    }
    return 'O';
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

std::string LineErrorText(std::uint32_t bits) {
    std::string text;
    for (const tLineErrorText& entry : kLineErrorTexts)
        if ((bits & entry.bit) != 0) text += entry.text;
    return text;
}

tLineSet LineSetOf(std::uint16_t number) {
    switch (number) {
        case bpModemLines:
            return tLineSet::BothLines;
        case bpDTR:
            return tLineSet::Dtr;
        case bpRTS:
            return tLineSet::Rts;
        default:
            return tLineSet::None;
    }
}

bool IsModemQuery(std::uint16_t number) {
    return number == bpModemLines || FindModemLine(number) != nullptr;
}

std::uint32_t ModemQueryValue(std::uint16_t number, std::uint8_t bits) {
    const tModemLine* line = FindModemLine(number);
    if (line == nullptr) return bits;
    return (bits & line->bit) != 0 ? 1 : 0;
}

}  // namespace wirelab
