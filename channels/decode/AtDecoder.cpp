#include "channels/decode/AtDecoder.h"

#include <array>
#include <string_view>
#include <utility>

namespace wirelab {

namespace {

constexpr std::uint8_t kCr = '\r';
constexpr std::uint8_t kLf = '\n';
constexpr std::uint8_t kCtrlZ = 0x1A;  // sends the text typed after the prompt
constexpr std::uint8_t kEsc = 0x1B;    // drops it

// A line that never ends is given out at this length, so that it cannot grow
// without bound.
constexpr std::size_t kLongestLine = 512;

constexpr std::string_view kPrompt = "> ";
constexpr std::string_view kEscape = "+++";
constexpr std::string_view kNoCarrier = "NO CARRIER";
constexpr std::string_view kOk = "OK";
constexpr std::string_view kConnect = "CONNECT";

// The final result codes of a command; the first three also begin longer ones.
constexpr std::array<std::string_view, 3> kResultsBeginning{kConnect, "+CME ERROR", "+CMS ERROR"};
constexpr std::array<std::string_view, 8> kResults{
    kOk, "ERROR", "RING", kNoCarrier, "BUSY", "NO ANSWER", "NO DIALTONE", "NO DIAL TONE"};

bool IsLineEnd(std::uint8_t byte) {
    return byte == kCr || byte == kLf;
}

// Upper case of a to z only, so that bytes above 127 read the same in every locale.
std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool IsCommand(std::string_view upper) {
    return upper.starts_with("AT") || upper.starts_with("A/");
}

bool IsResult(std::string_view upper) {
    upper = Trimmed(upper);
    for (std::string_view result : kResults) {
        if (upper == result) return true;
    }
    for (std::string_view result : kResultsBeginning) {
        if (upper.starts_with(result)) return true;
    }
    return false;
}

}  // namespace

tAtDecoder::tAtDecoder(std::shared_ptr<tAtSession> session) : session_(std::move(session)) {}

void tAtDecoder::Byte(std::uint8_t byte) {
    // A line that ended goes out with its line ends once something else comes.
    if (ended_) {
        if (IsLineEnd(byte)) return;
        EmitLine(Position() - 1);
    }
    const bool onLine = OnLine();
    if (onLine && !wasOnLine_) StartData(Position());
    wasOnLine_ = onLine;
    if (onLine)
        DataByte(byte);
    else
        CommandByte(byte);
}

void tAtDecoder::CommandByte(std::uint8_t byte) {
    const std::uint64_t here = Position();
    if (IsLineEnd(byte)) {
        // Line ends before a text go with that line.
        if (!line_.empty()) EndLine();
        return;
    }
    if (byte == kCtrlZ || byte == kEsc) {
        Emit(Given(), here, tAtItem{tAtKind::Text, std::exchange(line_, {}), {}}, textStart_);
        return;
    }
    if (line_.empty()) textStart_ = here;
    line_ += static_cast<char>(byte);
    if (line_ == kPrompt) {
        // The prompt ends no line: the text typed after it follows at once.
        Emit(Given(), here, tAtItem{tAtKind::Prompt, std::exchange(line_, {}), {}}, textStart_);
        return;
    }
    if (line_.size() >= kLongestLine) EndLine();
}

void tAtDecoder::EndLine() {
    endedTime_ = textStart_;
    ended_ = Classify(std::exchange(line_, {}));
}

tAtItem tAtDecoder::Classify(const std::string& text) {
    tAtSession& session = *session_;
    const std::string upper = Upper(text);
    tAtItem item{tAtKind::Answer, text, {}};
    if (IsCommand(upper)) {
        if (session.terminal == nullptr) session.terminal = this;
        item.kind = session.terminal == this ? tAtKind::Command : tAtKind::Echo;
        if (item.kind == tAtKind::Command) session.command = text;
        return item;
    }
    if (!IsResult(upper)) {
        if (session.command.empty()) item.kind = tAtKind::Unsolicited;
        return item;
    }
    item.kind = session.command.empty() ? tAtKind::Unsolicited : tAtKind::Result;
    item.command = std::exchange(session.command, {});
    const std::string_view code = Trimmed(upper);
    if (code.starts_with(kConnect)) {
        session.online = true;
        session.escapedBy = nullptr;
    } else if (code == kNoCarrier || (code == kOk && session.escapedBy != nullptr)) {
        session.online = false;
        session.escapedBy = nullptr;
    }
    return item;
}

void tAtDecoder::EmitLine(std::uint64_t last) {
    Emit(Given(), last, std::move(*ended_), endedTime_);
    ended_.reset();
}

void tAtDecoder::EmitData(std::uint64_t end) {
    if (end > Given()) Emit(Given(), end - 1, tAtItem{tAtKind::Data, {}, {}});
}

void tAtDecoder::StartData(std::uint64_t place) {
    inLineEnds_ = false;
    candidate_ = true;
    candidateText_.clear();
    candidateStart_ = candidateTextStart_ = place;
}

// Data, in which only a line "NO CARRIER" (or "OK" after "+++") after a line
// end is the modem's again.
void tAtDecoder::DataByte(std::uint8_t byte) {
    const std::uint64_t here = Position();
    if (IsLineEnd(byte)) {
        const std::string upper = Upper(candidateText_);
        const bool ends = upper == kNoCarrier || (upper == kOk && session_->escapedBy != nullptr);
        if (candidate_ && ends) {
            EmitData(candidateStart_);
            line_ = std::move(candidateText_);
            textStart_ = candidateTextStart_;
            EndLine();
            return;
        }
        if (!inLineEnds_) lineEndsStart_ = here;
        inLineEnds_ = true;
        candidate_ = true;
        candidateText_.clear();
        candidateStart_ = lineEndsStart_;
        return;
    }
    inLineEnds_ = false;
    if (!candidate_) return;
    if (candidateText_.empty()) candidateTextStart_ = here;
    candidateText_ += static_cast<char>(byte);
    const std::string upper = Upper(candidateText_);
    candidate_ =
        kNoCarrier.starts_with(upper) || (session_->escapedBy != nullptr && kOk.starts_with(upper));
}

// "+++" at the end of what came, with the guard time after it, is the escape.
bool tAtDecoder::Escape() {
    const std::uint64_t end = Next();
    if (end < Given() + kEscape.size()) return false;
    for (std::uint64_t place = end - kEscape.size(); place < end; ++place) {
        if (At(place) != '+') return false;
    }
    EmitData(end - kEscape.size());
    Emit(end - kEscape.size(), end - 1, tAtItem{tAtKind::Escape, std::string(kEscape), {}});
    session_->escapedBy = this;
    session_->command = std::string(kEscape);
    return true;
}

void tAtDecoder::AfterFeed() {
    if (ended_) EmitLine(Next() - 1);
    if (!OnLine() || !wasOnLine_ || Escape()) return;
    // What may still become "NO CARRIER" waits for the bytes after it.
    EmitData(candidate_ && !candidateText_.empty() ? candidateStart_ : Next());
}

void tAtDecoder::End() {
    if (ended_) EmitLine(Next() - 1);
    if (OnLine()) return EmitData(Next());
    if (line_.empty()) return;
    EndLine();
    EmitLine(Next() - 1);
}

}  // namespace wirelab
