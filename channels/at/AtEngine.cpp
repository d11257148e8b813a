#include "channels/at/AtEngine.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace wirelab {

namespace {

constexpr char kLineEnd = '\r';
constexpr char kLineFeed = '\n';

// A kind number that the layer's table does not name sends nothing and reads
// one line.
constexpr tAtKind kReadOnly{0, false, false, false, true, false};

// A byte on the line: a start bit, eight data bits, a stop bit.
constexpr std::size_t kBitsPerByte = 10;
// The slowest line rate that modems and phones are driven at.
constexpr std::size_t kSlowestBaud = 1200;

// Final result codes besides the layer's own answer texts.
constexpr std::string_view kOtherFinals[] = {"+CME ERROR", "+CMS ERROR", "NO DIALTONE",
                                             "NO ANSWER"};

}  // namespace

const char* FlowLineName(tFlowLine line) {
    switch (line) {
        case tFlowLine::CTS:
            return "CTS";
        case tFlowLine::DSR:
            return "DSR";
        case tFlowLine::None:
            break;
    }
    return "N";
}

tAtEngine::tAtEngine(tAtLine& line, tTimer& watch, tSetup setup)
    : line_(line), watch_(watch), setup_(setup), kind_(kReadOnly) {}

void tAtEngine::Start(std::string cmd, std::uint16_t kind, std::int32_t delayBefore,
                      std::int32_t delayAfter, std::int32_t timeOut, tAwait await) {
    // A command whose answer was still being read gives its final result code
    // to nobody now.
    if (ReadsToFinal() && step_ >= tAtStep::Sending && step_ < tAtStep::Done) owed_ = true;
    await_ = await;
    job_.CmdKind = kind;
    job_.DelayBefore = delayBefore;
    job_.DelayAfter = delayAfter;
    job_.TimeOut = timeOut;
    job_.Cmd = std::move(cmd);
    job_.Answer.clear();
    const auto row = std::find_if(setup_.kinds.begin(), setup_.kinds.end(),
                                  [kind](const tAtKind& k) { return k.number == kind; });
    kind_ = row == setup_.kinds.end() ? kReadOnly : *row;
    lines_.clear();
    final_ = false;
    settleLines_ = 0;
    step_ = tAtStep::Start;
    result_ = tAtResult::Ok;
    watch_.Start();
}

void tAtEngine::Step() {
    RunSteps([this] { return Advance(); });
}

void tAtEngine::Finish(tAtResult result) {
    result_ = result;
    step_ = tAtStep::Done;
}

tAtStep tAtEngine::State() {
    Step();
    return step_;
}

tAtResult tAtEngine::TakeResult() {
    return std::exchange(result_, tAtResult::Ok);
}

void tAtEngine::ForgetCommand() {
    job_.Cmd.clear();
    job_.Answer.clear();
    wire_.clear();
    incoming_.clear();
    lines_.clear();
}

bool tAtEngine::Go(tAtStep next) {
    step_ = next;
    return true;
}

bool tAtEngine::End(tAtResult result) {
    Finish(result);
    return false;
}

bool tAtEngine::EndWith(std::string line, tAtResult result) {
    job_.Answer = std::move(line);
    return End(result);
}

// One step of the job; true when the next step can run at once.
bool tAtEngine::Advance() {
    switch (step_) {
        case tAtStep::Start:
        case tAtStep::Delay:
            if (!Waited(job_.DelayBefore)) return false;
            watch_.Start();
            return Go(tAtStep::FlowControl);
        case tAtStep::FlowControl:
            return AwaitFlowLine();
        case tAtStep::Send:
            return SendCommand();
        case tAtStep::Sending:
            return AwaitSent();
        case tAtStep::DelayAfter:
            if (!Waited(job_.DelayAfter)) return false;
            watch_.Start();
            return Go(tAtStep::Answer);
        case tAtStep::Answer:
        case tAtStep::Evaluate:  // each line is judged as it arrives
            return ReadAnswer();
        case tAtStep::Done:
            return false;
    }
    return false;
}

bool tAtEngine::AwaitFlowLine() {
    if (setup_.flowLine != tFlowLine::None && !line_.LineOn(setup_.flowLine)) {
        if (watch_.Elapsed(job_.TimeOut)) Finish(tAtResult::SendTimeOut);
        return false;
    }
    return Go(tAtStep::Send);
}

// Sending ends the call: the layer below writes on its own tick.
bool tAtEngine::SendCommand() {
    if (kind_.sends && kind_.flushesReceive && !SettleOwed()) return false;
    if (!line_.SendFlush()) return End(tAtResult::SendError);
    if (!kind_.sends) return AwaitEarlierSend();
    if (kind_.flushesReceive) {
        if (!line_.ReceiveFlush()) return End(tAtResult::SendError);
        incoming_.clear();
    }
    if (kind_.appendsCr) job_.Cmd += kLineEnd;
    // A command the layer below cannot take whole is not sent cut.
    if (job_.Cmd.size() > UINT16_MAX) return End(tAtResult::SendError);
    wire_ = job_.Cmd;
    if (!line_.Send(reinterpret_cast<const std::uint8_t*>(wire_.data()),
                    static_cast<std::uint16_t>(wire_.size())))
        return End(tAtResult::SendError);
    // Nobody reads the answer of a command sent without reading it: it is owed.
    if (kind_.appendsCr && !kind_.readsAnswer) owed_ = true;
    watch_.Start();
    step_ = tAtStep::Sending;
    return false;
}

// What waits below came before this command and is dropped; while an earlier
// command's final result code is owed, the command waits for it, at most its
// own time-out from the last byte that arrived, and at most as many lines as
// an answer may have.
bool tAtEngine::SettleOwed() {
    const bool owed = owed_;
    const std::uint64_t before = received_;
    std::string line;
    tAtResult result = tAtResult::Ok;
    for (std::size_t n = 0; n <= kMaxAtLines && owed_; ++n) {
        const tLineRead read = ReadLine(line);
        if (read == tLineRead::None) break;
        if (read == tLineRead::Line && Ends(line, result)) owed_ = false;
        if (++settleLines_ > kMaxAtLines) owed_ = false;
    }
    if (received_ != before) watch_.Start();
    if (owed_ && !watch_.Elapsed(job_.TimeOut)) return false;
    owed_ = false;
    settleLines_ = 0;
    // The send begins now: what follows is timed from here.
    if (owed) watch_.Start();
    return true;
}

// Nothing to send: the job waits until an earlier send has gone out, at most
// QAT from the end of the delay before. The next call runs the whole step
// again, its send flush included.
bool tAtEngine::AwaitEarlierSend() {
    if (line_.SendDone()) return Go(tAtStep::DelayAfter);
    if (watch_.Elapsed(setup_.sendTimeOut)) Finish(tAtResult::SendTimeOut);
    return false;
}

// The layer below writes at the line rate: a long command (a PDU) is given
// the time it takes at the slowest rate devices use, and QAT beyond.
bool tAtEngine::AwaitSent() {
    if (line_.SendDone()) {
        watch_.Start();
        return Go(tAtStep::DelayAfter);
    }
    const auto carrying =
        static_cast<std::int32_t>(wire_.size() * kBitsPerByte * 1000 / kSlowestBaud);
    if (watch_.Elapsed(setup_.sendTimeOut + carrying)) Finish(tAtResult::SendTimeOut);
    return false;
}

// The next whole line, taken byte by byte as far as the bytes waiting go; at
// most twice the longest line a call, so that a stream of bare line ends
// cannot hold the caller.
tAtEngine::tLineRead tAtEngine::ReadLine(std::string& line) {
    for (std::size_t n = 0; n < 2 * kMaxAtAnswer && line_.ByteWaiting(); ++n) {
        std::uint8_t byte = 0;
        const bool clean = line_.ReceiveByte(byte);
        ++received_;
        if (!clean) return tLineRead::Error;
        const char c = AtUpper(byte);
        if (c != kLineEnd && c != kLineFeed) {
            if (incoming_.size() >= kMaxAtAnswer) {
                incoming_.clear();
                return tLineRead::TooLong;
            }
            incoming_ += c;
        } else if (!incoming_.empty()) {
            if (c == kLineFeed) {
                incoming_.clear();
                return tLineRead::LineFeedInside;
            }
            line = std::exchange(incoming_, {});
            return tLineRead::Line;
        }
    }
    return tLineRead::None;
}

bool tAtEngine::ReadAnswer() {
    if (!kind_.readsAnswer) return End(tAtResult::Ok);
    const std::uint64_t before = received_;
    std::string line;
    for (std::size_t n = 0; n <= kMaxAtLines; ++n) {
        const tLineRead read = ReadLine(line);
        if (read == tLineRead::None) break;
        if (read == tLineRead::Error) return End(tAtResult::ReceiveError);
        if (read != tLineRead::Line) {
            // The rest of the answer is still to come.
            owed_ = ReadsToFinal();
            return End(tAtResult::TooLong);
        }
        if (!TakeLine(std::move(line))) return false;
    }
    if (IsPrompt(incoming_)) {
        final_ = true;
        return EndWith(std::exchange(incoming_, {}), tAtResult::OtherLine);
    }
    // The time-out counts from the last byte.
    if (received_ != before) watch_.Start();
    if (!watch_.Elapsed(job_.TimeOut)) return false;
    return AtTimeOut();
}

// True while the job reads on.
bool tAtEngine::TakeLine(std::string line) {
    if (kind_.skipsEcho && IsEcho(line)) {
        // What came before the echo was no answer to this command.
        lines_.clear();
        return true;
    }
    tAtResult result = tAtResult::OtherLine;
    if (Ends(line, result) || IsPrompt(line)) {
        owed_ = false;
        final_ = true;
        return EndWith(std::move(line), result);
    }
    if (!ReadsToFinal()) return EndWith(std::move(line), tAtResult::OtherLine);
    if (lines_.size() >= kMaxAtLines) {
        owed_ = true;
        return End(tAtResult::TooLong);
    }
    lines_.push_back(std::move(line));
    return true;
}

// A partial line is judged as it is; lines without a final result code give
// the last of them, and the code may still come.
bool tAtEngine::AtTimeOut() {
    const bool begun = !incoming_.empty() || !lines_.empty();
    if (!incoming_.empty() && !TakeLine(std::exchange(incoming_, {}))) return false;
    if (ReadsToFinal() && begun) owed_ = true;
    if (!lines_.empty()) return EndWith(lines_.back(), tAtResult::OtherLine);
    return End(tAtResult::ReceiveTimeOut);
}

bool tAtEngine::Ends(const std::string& line, tAtResult& result) const {
    for (const tAtAnswer& answer : setup_.answers) {
        if (line.starts_with(*answer.text)) {
            result = answer.result;
            return true;
        }
    }
    const auto other = std::find_if(std::begin(kOtherFinals), std::end(kOtherFinals),
                                    [&](std::string_view text) { return line.starts_with(text); });
    if (other == std::end(kOtherFinals)) return false;
    result = tAtResult::OtherLine;
    return true;
}

// The command as the device echoes it; both are compared in upper case.
bool tAtEngine::IsEcho(const std::string& line) const {
    const std::string& cmd = job_.Cmd;  // with its CR
    if (line.size() + 1 != cmd.size() || cmd.back() != kLineEnd) return false;
    return std::equal(line.begin(), line.end(), cmd.begin(),
                      [](char a, char b) { return a == AtUpper(static_cast<std::uint8_t>(b)); });
}

// "> " or its first byte: the device waits for the text after it.
bool tAtEngine::IsPrompt(const std::string& text) const {
    return await_ == tAwait::Prompt && text.starts_with('>') &&
           text.find_first_not_of(' ', 1) == std::string::npos;
}

}  // namespace wirelab
