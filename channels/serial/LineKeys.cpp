#include "channels/serial/LineKeys.h"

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

constexpr std::int32_t kMaxBaud = 300000;

const char* OnOffText(bool on) {
    return on ? "ON" : "OFF";
}

// Reads a word whose first letter is N, O or E; false leaves parity as it was.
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

// N, E, or O for anything else.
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

struct tFlowName {
    tFlowControl flow;
    const char* text;
};

constexpr std::array kFlowNames{
    tFlowName{tFlowControl::None, "OFF"},
    tFlowName{tFlowControl::RtsCts, "RTSCTS"},
    tFlowName{tFlowControl::XonXoff, "XONXOFF"},
};

bool ReadFlowControl(tCmd& cmd, tFlowControl& flow) {
    const std::string word = cmd.NextUpWord();
    const auto found = std::find_if(kFlowNames.begin(), kFlowNames.end(),
                                    [&word](const tFlowName& name) { return word == name.text; });
    if (found == kFlowNames.end()) return false;
    flow = found->flow;
    return true;
}

enum LineKey { kBd = 1, kBit, kPar, kSto, kDtr, kRts, kFlo };

}  // namespace

std::optional<bool> tLineKeys::Read(const std::string& key, tCmd& cmd) {
    switch (KeyIndex(key, kKeys)) {
        case kBd:
            return ReadInt(cmd, 1, kMaxBaud, line.baud);
        case kBit:
            return ReadInt(cmd, 5, 8, line.dataBits);
        case kPar:
            return ReadParity(cmd, line.parity);
        case kSto:
            return ReadInt(cmd, 1, 2, line.stopBits);
        case kDtr:
            return ReadOnOff(cmd, dtrKeyOn);
        case kRts:
            return ReadOnOff(cmd, rtsKeyOn);
        case kFlo:
            return ReadFlowControl(cmd, line.flow);
        default:
            return std::nullopt;
    }
}

std::string tLineKeys::FramingText() const {
    return " BD=" + IntText(static_cast<std::int32_t>(line.baud)) +
           " BIT=" + IntText(line.dataBits) + " PAR=" + ParityLetter(line.parity) +
           " STO=" + IntText(line.stopBits);
}

// FLO is shown only when set, so a text without it reads as it always did.
std::string tLineKeys::LinesText() const {
    std::string text = std::string(" DTR=") + OnOffText(dtrKeyOn) + " RTS=" + OnOffText(rtsKeyOn);
    if (line.flow != tFlowControl::None) text += std::string(" FLO=") + FlowControlText(line.flow);
    return text;
}

bool tLineKeys::RtsRaisedAtConnect() const {
    return line.flow == tFlowControl::RtsCts || !rtsKeyOn;
}

const char* FlowControlText(tFlowControl flow) {
    for (const tFlowName& name : kFlowNames)
        if (name.flow == flow) return name.text;
    return "OFF";
}

bool BreakDurationValid(std::intptr_t ms) {
    return ms >= 1 && ms <= kMaxBreakMs;
}

std::string LineErrorText(std::uint32_t bits) {
    std::string text;
    for (const tLineErrorText& entry : kLineErrorTexts) {
        if ((bits & entry.bit) == 0) continue;
        // "Framing Error" ends without the blank the other texts end with.
        if (!text.empty() && text.back() != ' ') text += ' ';
        text += entry.text;
    }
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
