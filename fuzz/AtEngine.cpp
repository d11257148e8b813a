// The AT engine as its callers run it: AT jobs of every kind started through
// the numbered parameters of the modem or the SMS layer (open, over the serial
// layer on a fake port) and polled to their end, against a peer whose answers
// come from the input: echo or none, information lines, a final result or
// none, line ends of any kind, paced at any rate across the timer steps;
// unsolicited lines and garbage anywhere between them; flow-control lines,
// line errors and port failures at any time; time moves by tTimer::TickAll.
// Oracles, for every job that ran alone:
// - it ends: within its waits and two answer time-outs after the line fell
//   quiet;
// - its result is one its layer can give, and has its cause: a line that
//   begins with the matched text arrived since the last flush could drop it, a
//   time-out only after the time-out has passed, a send or receive error only
//   after the port failed, an over-long answer only after an LF or a line of
//   more than kMaxAtAnswer bytes;
// - it wrote its command once, with CR where its kind adds one, and nothing
//   else.
// With WIRELAB_FUZZ_AT_WHOLE_ANSWERS=1 also: a command's answer is its own
// (a send-and-read job that ends on a matched text ends on a line its peer
// sent to its command, when the job before read its own answer to the end),
// and polling the step of an engine that runs no job reads nothing.
// No call runs on for ever (the watchdog), and no sanitizer finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "channels/at/AtCmdBuff.h"
#include "channels/core/Timer.h"
#include "channels/modem/ChnMod2.h"
#include "channels/serial/SerialPort.h"
#include "channels/sms/ChnSMS.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Input.h"
#include "tests/support/FakeSerialPort.h"

namespace wirelab::fuzz {
namespace {

constexpr const char* kDevice = "fz-at";
constexpr int kMaxOps = 300;
constexpr int kMaxSteps = 4000;  // timer steps of 55 ms per input
// The longest answer line a job takes; one byte more ends it as too long.
constexpr std::size_t kMaxAnswer = 512;
constexpr int kUnsolicited = -1;

enum class tKind : std::uint8_t { Send, Read, SendRead, SendRaw, ReadAgain };

struct tLayerKind {
    const char* type;
    std::uint16_t firstKind;
    std::uint16_t step;
    std::uint16_t result;
    bool modemTexts;  // CONNECT, BUSY and NO CARRIER besides OK and ERROR
};
constexpr tLayerKind kModem{"MOD2", kMod2AtSend, bpMod2AtStep, bpMod2AtResult, true};
constexpr tLayerKind kSms{"SMS", kSmsAtSend, bpSmsAtStep, bpSmsAtResult, false};

constexpr const char* kVariants[] = {"", " SFC=CTS", " SFC=DSR", " QAT=0", " QAT=110", " QAT=2000"};
constexpr const char* kCommands[] = {"AT",        "ATZ", "ATD5550100", "AT+CMGS=23", "AT+CPIN?",
                                     "at+cmgf=0", "+++", "AT+CMGR=1",  "ATS0=1",     "AT+CSQ"};
constexpr const char* kInfoLines[] = {"+CMGS: 7",     "+CPIN: READY", "+CSQ: 20,99", "ACME",
                                      "+CMGR: 0,,23", "OKAY",         "CONNECTED",   ""};
constexpr const char* kFinals[] = {"OK",
                                   "ERROR",
                                   "BUSY",
                                   "NO CARRIER",
                                   "CONNECT 9600",
                                   "+CME ERROR: 10",
                                   "+CMS ERROR: 500",
                                   "ok",
                                   "no carrier",
                                   "NO DIALTONE"};
constexpr const char* kUnsolicitedLines[] = {"RING", "+CMTI: \"SM\",1", "+CREG: 1", "NO CARRIER",
                                             "+CDS: 25"};
constexpr std::int32_t kDelays[] = {0, 55, 110, 300};
constexpr std::int32_t kTimeOuts[] = {500, 0, 55, 165, 2000};
constexpr std::size_t kRates[] = {1000, 1, 2, 5, 13, 64};  // bytes a timer step

// The texts each result needs at the start of a line (upper-cased).
const char* TextOf(tAtResult result) {
    switch (result) {
        case tAtResult::Ok:
            return "OK";
        case tAtResult::Connect:
            return "CONNECT";
        case tAtResult::Busy:
            return "BUSY";
        case tAtResult::Error:
            return "ERROR";
        case tAtResult::NoCarrier:
            return "NO CARRIER";
        default:
            return nullptr;
    }
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// One byte the peer sent, and whose answer it belongs to (a job's number, or
// kUnsolicited).
struct tSent {
    std::uint8_t byte;
    int answerOf;
};

// A job as the harness started it.
struct tJob {
    int number = 0;
    tKind kind = tKind::Send;
    std::string cmd;
    tAtCmdBuff buffer;
    std::int32_t startedAt = 0;   // timer step
    std::size_t firstSent = 0;    // peer bytes delivered when it started
    std::size_t writtenFrom = 0;  // bytes the layer had written when it started
    bool failures = false;        // the port failed or erred while it ran
    bool replaced = false;        // another job took its place before it ended
    bool sent = false;            // it reached the step after its send
    std::size_t sentAt = 0;       // peer bytes delivered when that was first seen
    tAtResult result = tAtResult::Ok;
};

bool Sends(tKind kind) {
    return kind == tKind::Send || kind == tKind::SendRead || kind == tKind::SendRaw;
}
// A send or receive error or a time-out: the job did not read its answer.
bool FailedOnLine(tAtResult result) {
    return result >= tAtResult::SendError && result <= tAtResult::SendTimeOut;
}
bool Flushes(tKind kind) {
    return kind == tKind::Send || kind == tKind::SendRead;
}

class tAtRun {
public:
    explicit tAtRun(tInput& input)
        : input_(input), layer_(input.Flag() ? kSms : kModem), strict_(Strict()) {
        rate_ = input_.Pick(kRates);
        echo_ = input_.Flag();
        std::string params = std::string("NAM=") + layer_.type + input_.Pick(kVariants);
        params += std::string(" | NAM=COM DEV='") + kDevice + "' BD=9600 LRB=";
        params += input_.Flag() ? "1000" : "0";
        port_.SetModemLines(kModemCTS | kModemDSR);
        port_.OnWritten([this](std::span<const std::uint8_t> block) { Heard(block); });
        top_.reset(layer_.modemTexts ? static_cast<TChnVirt*>(new tChnMod2)
                                     : static_cast<TChnVirt*>(new tChnSMS));
        Watched("ChSetParam", [&] {
            top_->ChSetParam(params);
            top_->ChResult();
            top_->ChOpen();
            top_->ChState();
            top_->ChResult();
        });
    }

    ~tAtRun() { top_.reset(); }

    void Run() {
        for (int op = 0; op < kMaxOps && !input_.Empty() && steps_ < kMaxSteps; ++op) Operate();
        // The line falls quiet once the peer has said all; the last job runs out.
        while (job_ && !Done() && steps_ < kMaxSteps) Tick();
    }

private:
    static bool Strict() {
        const char* text = std::getenv("WIRELAB_FUZZ_AT_WHOLE_ANSWERS");
        return text != nullptr && std::string(text) == "1";
    }

    void Operate() {
        switch (input_.Below(10)) {
            case 0:
            case 1:
                return Start();
            case 2:
            case 3:
                return Poll();
            case 4:
            case 5:
                return Ticks(1 + input_.Below(16));
            case 6:
                return Interject();
            case 7:
                return Failure();
            case 8:
                rate_ = input_.Pick(kRates);
                return;
            default:
                return RunToEnd();
        }
    }

    // --- the caller ---------------------------------------------------------------

    void Start() {
        auto job = std::make_unique<tJob>();
        job->number = ++jobs_;
        job->kind = static_cast<tKind>(input_.Below(5));
        job->cmd = input_.Below(4) == 0 ? input_.Line() : input_.Pick(kCommands);
        job->buffer.Cmd = job->cmd;
        job->buffer.DelayBefore = input_.Pick(kDelays);
        job->buffer.DelayAfter = input_.Pick(kDelays);
        job->buffer.TimeOut = input_.Pick(kTimeOuts);
        job->startedAt = steps_;
        job->firstSent = delivered_.size();
        job->writtenFrom = written_.size();
        job->failures = !failing_.empty();
        if (Sends(job->kind)) answer_ = Answer();
        Watched("ChSetBinParam", [&] {
            top_->ChResult();
            top_->ChSetBinParam(
                top_->ClassNumber(),
                static_cast<std::uint16_t>(layer_.firstKind + static_cast<int>(job->kind)),
                reinterpret_cast<std::intptr_t>(&job->buffer));
        });
        // Refused while the layer's own machines hold the engine; other codes come
        // from the layer below, through the job's first step.
        const tChnResult code = top_->ChResult();
        if (code == (top_->ClassNumber() | kGlobalError)) return;
        if (job_ && !Done()) job_->replaced = true;
        previous_ = std::move(job_);
        job_ = std::move(job);
        resultTaken_ = false;
        cuts_.push_back(delivered_.size());
    }

    // What the peer will answer to the next command: its information lines and
    // its final line, each with a line end the input chooses.
    std::string Answer() {
        static constexpr const char* kEnds[] = {"\r\n", "\r", "\r\n", "\n"};
        std::string answer;
        const unsigned lines = input_.Below(4);
        for (unsigned i = 0; i < lines; ++i) {
            answer += std::string("\r\n") + input_.Pick(kInfoLines);
            answer += input_.Pick(kEnds);
        }
        switch (input_.Below(8)) {
            case 0:
                return answer;  // no final line
            case 1:
                return answer + "\r\n> ";  // the prompt, without a line end
            case 2:
                return answer + input_.Line() + "\r";
            default:
                answer += std::string("\r\n") + input_.Pick(kFinals);
                return answer + input_.Pick(kEnds);
        }
    }

    void Poll() {
        if (!job_ || Done()) {
            // An engine that runs no job has nothing to read.
            const std::size_t unread = port_.Unread();
            Watched("job step", [this] { top_->ChGetBinParam(top_->ClassNumber(), layer_.step); });
            if (strict_ && port_.Unread() != unread)
                Fail("polling the step of an engine without a job read from the line");
            return;
        }
        Step();
    }

    void Step() {
        std::uint32_t step = 0;
        Watched("job step", [&] { step = top_->ChGetBinParam(top_->ClassNumber(), layer_.step); });
        top_->ChResult();
        // Seen past its send (a job done may have failed before it): its flush is done.
        if (step >= static_cast<std::uint32_t>(tAtStep::Sending) &&
            step < static_cast<std::uint32_t>(tAtStep::Done) && !job_->sent) {
            job_->sent = true;
            job_->sentAt = delivered_.size();
        }
        if (step == static_cast<std::uint32_t>(tAtStep::Done) && !resultTaken_) Finished();
    }

    bool Done() const { return resultTaken_; }

    void RunToEnd() {
        const int until = steps_ + 1 + static_cast<int>(input_.Below(64));
        while (job_ && !Done() && steps_ < until) Tick();
    }

    // One timer step: the peer goes on talking, the job is polled.
    void Tick() {
        tTimer::TickAll();
        ++steps_;
        Talk();
        if (job_ && !Done()) Step();
        if (job_ && !Done()) CheckEnds();
    }

    void Ticks(unsigned count) {
        for (unsigned i = 0; i < count && steps_ < kMaxSteps; ++i) Tick();
    }

    // --- the peer -------------------------------------------------------------

    // The layer's bytes reach the peer; each command line gets the answer prepared
    // for it, after the echo where the peer echoes.
    void Heard(std::span<const std::uint8_t> block) {
        written_.insert(written_.end(), block.begin(), block.end());
        for (const std::uint8_t byte : block) {
            if (byte != '\r') {
                heard_.push_back(static_cast<char>(byte));
                continue;
            }
            // The latest job started; its command may go out inside the start.
            if (echo_) Queue(heard_ + "\r", jobs_);
            Queue(answer_, jobs_);
            answer_.clear();
            heard_.clear();
        }
    }

    void Queue(const std::string& text, int owner) {
        for (const char c : text) queue_.push_back({static_cast<std::uint8_t>(c), owner});
        quietSince_ = steps_;
    }

    // The peer sends up to its rate each timer step.
    void Talk() {
        std::string bytes;
        for (std::size_t i = 0; i < rate_ && !queue_.empty(); ++i) {
            bytes.push_back(static_cast<char>(queue_.front().byte));
            delivered_.push_back(queue_.front());
            queue_.pop_front();
        }
        if (bytes.empty()) return;
        port_.Feed(bytes);
        quietSince_ = steps_;
    }

    // An unsolicited line or garbage, after what the peer has queued.
    void Interject() {
        if (input_.Flag()) {
            Queue(std::string("\r\n") + input_.Pick(kUnsolicitedLines) + "\r\n", kUnsolicited);
            return;
        }
        const auto bytes = input_.Take(input_.Below(32));
        Queue(std::string(bytes.begin(), bytes.end()), kUnsolicited);
    }

    void Failure() {
        switch (input_.Below(4)) {
            case 0:
                port_.SetModemLines(static_cast<std::uint8_t>(input_.Byte() & 0xF0));
                quietSince_ = steps_;
                return;
            case 1:
                port_.InjectErrors(kLineParity);
                break;
            case 2: {
                const auto op = static_cast<tFakeOp>(input_.Below(10));
                port_.Fail(op, tPortStatus::Failed);
                failing_.insert(op);
                break;
            }
            default: {
                const auto op = static_cast<tFakeOp>(input_.Below(10));
                port_.Fail(op, tPortStatus::Ok);
                failing_.erase(op);
                return;
            }
        }
        if (job_ && !Done()) job_->failures = true;
        failed_ = true;
    }

    // --- the oracles ------------------------------------------------------------

    // A job ends within its waits and two time-outs after the line fell quiet.
    void CheckEnds() {
        const tAtCmdBuff& b = job_->buffer;
        const std::int32_t bound =
            b.DelayBefore + b.DelayAfter + 2 * b.TimeOut + QatOf() + 4 * tTimer::kStep;
        const int since = std::max(job_->startedAt, quietSince_);
        if ((steps_ - since) * tTimer::kStep > bound)
            Fail("job " + std::to_string(job_->number) + " did not end " + std::to_string(bound) +
                 " ms after the line fell quiet");
    }

    std::int32_t QatOf() {
        std::string params;
        top_->ChGetParam("", params);
        top_->ChResult();
        const std::size_t at = params.find(" QAT=");
        return at == std::string::npos ? 0 : std::atoi(params.c_str() + at + 5);
    }

    void Finished() {
        resultTaken_ = true;
        const auto result = static_cast<tAtResult>(
            static_cast<std::int32_t>(top_->ChGetBinParam(top_->ClassNumber(), layer_.result)));
        top_->ChResult();
        cuts_.push_back(delivered_.size());
        // A job ended over-long stops reading inside its line, before its end.
        if (result == tAtResult::TooLong) loose_.push_back({job_->firstSent, delivered_.size()});
        job_->result = result;
        CheckCause(result);
        CheckWritten(result);
        if (strict_) CheckOwnAnswer(result);
    }

    void CheckCause(tAtResult result) {
        const tJob& job = *job_;
        const std::int32_t elapsed = (steps_ - job.startedAt) * tTimer::kStep;
        const std::string name = "job " + std::to_string(job.number) + " ended with result " +
                                 std::to_string(static_cast<int>(result));
        switch (result) {
            case tAtResult::Ok:
            case tAtResult::Connect:
            case tAtResult::Busy:
            case tAtResult::Error:
            case tAtResult::NoCarrier:
                if (!layer_.modemTexts && result != tAtResult::Ok && result != tAtResult::Error)
                    Fail(name + ", a text the SMS layer does not match");
                if (result == tAtResult::Ok && !Reads(job.kind)) return;
                if (!LineBegins(TextOf(result)))
                    Fail(name + " without a line that begins with " + TextOf(result));
                return;
            case tAtResult::OtherLine:
                if (!Reads(job.kind)) Fail(name + ", though its kind reads nothing");
                return;
            case tAtResult::TooLong:
                if (!TooLongSeen()) Fail(name + " without an LF or a line too long");
                return;
            case tAtResult::SendError:
            case tAtResult::ReceiveError:
                if (!failed_) Fail(name + " though the port never failed");
                return;
            case tAtResult::ReceiveTimeOut:
            case tAtResult::SendTimeOut:
                if (elapsed < std::min(job.buffer.TimeOut, QatOf()))
                    Fail(name + " after " + std::to_string(elapsed) + " ms only");
                return;
            default:
                Fail(name + ", which no job may give");
        }
    }

    static bool Reads(tKind kind) {
        return kind == tKind::Read || kind == tKind::SendRead || kind == tKind::ReadAgain;
    }

    // The job that last dropped what waited below: its flush, some time between
    // its start and its step after the send, may have cut a line anywhere there.
    const tJob* Flusher() const {
        if (Flushes(job_->kind) && job_->sent) return job_.get();
        if (previous_ && Flushes(previous_->kind) && previous_->sent) return previous_.get();
        return nullptr;
    }
    std::size_t WindowStart() const { return Flusher() ? Flusher()->firstSent : 0; }

    // Whether a line of the job's window may begin at byte i.
    // Besides the byte after a line end: where a flush may have cut a line, where
    // a job ended on a part of a line (at a time-out, or replaced), and the rest
    // of a line that a job ended over-long left.
    bool LineStart(std::size_t i) const {
        if (i == 0 || delivered_[i - 1].byte == '\r' || delivered_[i - 1].byte == '\n') return true;
        const tJob* flusher = Flusher();
        if (flusher != nullptr && i >= flusher->firstSent && i <= flusher->sentAt) return true;
        if (std::binary_search(cuts_.begin(), cuts_.end(), i)) return true;
        return std::any_of(loose_.begin(), loose_.end(),
                           [&](const std::pair<std::size_t, std::size_t>& range) {
                               if (i < range.first) return false;
                               for (std::size_t k = range.second; k < i; ++k)
                                   if (delivered_[k].byte == '\r' || delivered_[k].byte == '\n')
                                       return false;
                               return true;
                           });
    }

    bool LineBegins(const char* text) const {
        for (std::size_t i = WindowStart(); i < delivered_.size(); ++i)
            if (LineStart(i) && Begins(i, text)) return true;
        return false;
    }

    bool Begins(std::size_t at, const std::string& wanted) const {
        for (std::size_t k = 0; k < wanted.size(); ++k) {
            if (at + k >= delivered_.size()) return false;
            if (Upper(std::string(1, static_cast<char>(delivered_[at + k].byte)))[0] != wanted[k])
                return false;
        }
        return true;
    }

    bool TooLongSeen() const {
        std::size_t run = 0;
        for (const tSent& sent : delivered_) {
            if (sent.byte == '\n') return true;
            run = sent.byte == '\r' ? 0 : run + 1;
            if (run > kMaxAnswer) return true;
        }
        return false;
    }

    // The command went out once as its kind writes it, and nothing else.
    void CheckWritten(tAtResult result) {
        const tJob& job = *job_;
        if (job.failures || result == tAtResult::SendError || result == tAtResult::SendTimeOut)
            return;
        std::string expected;
        if (Sends(job.kind)) expected = job.cmd + (job.kind == tKind::SendRaw ? "" : "\r");
        const std::string written(written_.begin() + static_cast<std::ptrdiff_t>(job.writtenFrom),
                                  written_.end());
        if (written != expected)
            Fail("job " + std::to_string(job.number) + " wrote '" + written + "' for '" + expected +
                 "'");
    }

    // A send-and-read job that ends on a matched text ends on its own answer,
    // when the job before it read its own answer to the end (or sent nothing
    // that was answered).
    void CheckOwnAnswer(tAtResult result) {
        const tJob& job = *job_;
        if (job.kind != tKind::SendRead || TextOf(result) == nullptr || job.failures) return;
        if (previous_ && (previous_->kind != tKind::SendRead || previous_->failures ||
                          previous_->replaced || FailedOnLine(previous_->result)))
            return;
        const std::string wanted = TextOf(result);
        for (std::size_t i = WindowStart(); i < delivered_.size(); ++i)
            if (delivered_[i].answerOf == job.number && LineStart(i) && Begins(i, wanted)) return;
        Fail("job " + std::to_string(job.number) + " ended on " + wanted +
             " that its peer did not send to its command");
    }

    tInput& input_;
    const tLayerKind layer_;
    const bool strict_;
    FakeSerialPort port_{kDevice};
    std::unique_ptr<TChnVirt, ChnDeleter> top_;
    std::unique_ptr<tJob> job_;
    std::unique_ptr<tJob> previous_;
    bool resultTaken_ = true;
    int jobs_ = 0;
    int steps_ = 0;
    int quietSince_ = 0;
    bool failed_ = false;
    std::set<tFakeOp> failing_;  // operations of the port that fail now
    // the peer
    bool echo_ = true;
    std::size_t rate_ = 1000;
    std::string answer_;
    std::string heard_;
    std::deque<tSent> queue_;
    std::vector<tSent> delivered_;
    std::vector<std::size_t> cuts_;  // delivered bytes when a job started or ended
    std::vector<std::pair<std::size_t, std::size_t>> loose_;  // over-long jobs: start, end
    std::vector<std::uint8_t> written_;
};

}  // namespace
}  // namespace wirelab::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wirelab::fuzz::RefuseRealLinks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return wirelab::fuzz::RunInput<wirelab::fuzz::tAtRun>(data, size);
}
