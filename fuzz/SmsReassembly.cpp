// The reassembler of long messages fed the parts of many messages at once: the
// texts (any coding) split by the library's own splitter, the parts given in
// any order, repeated, left out, or given again with other contents under a
// reference in use; senders and references shared between messages; time
// moved by tTimer::TickAll past and short of the time-out; flushes between.
// A model follows each set as the reassembler documents it, and says which
// sets nothing may disturb: no time-out, flush or reused reference while they
// collect, and fewer sets collecting than the reassembler keeps. Oracles:
// - such a set, once its last part is in, comes out at once, complete and
//   exactly once, with the text that was split (when all its parts are of one
//   message); while it is kept as finished, its repeated parts bring nothing;
// - a set comes out complete only where the model completes one (for senders
//   and references that nothing disturbed);
// - a message without a header comes out at once, once, with its text;
// - what comes out is well-formed: parts missing within the set's numbers,
//   complete only without any;
// - no sanitizer finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "channels/core/Timer.h"
#include "channels/sms/SmsLongMsg.h"
#include "channels/sms/SmsReassembler.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Input.h"

namespace wirelab::fuzz {
namespace {

constexpr int kMaxOps = 2000;
// No more messages than the reassembler keeps sets: while finished sets still
// push out a set that collects, more would fail the run on that alone.
constexpr unsigned kMessages = tSmsReassembler::kMaxSets;  // GATE-EVICT
constexpr std::int32_t kTimeOuts[] = {20 * tTimer::kStep, 3 * tTimer::kStep, 200 * tTimer::kStep,
                                      tSmsReassembler::kDefaultTimeOut};
constexpr tSmsCoding kCodings[] = {tSmsCoding::Auto, tSmsCoding::Data8, tSmsCoding::Ucs2,
                                   tSmsCoding::Gsm7};
const tSmsAddress kSenders[] = {
    {kAddrInternational, "4917012345"}, {kAddrUnknown, "5550100"}, {kAddrAlphanumeric, "Bank"}};

// What makes parts one set, as the reassembler matches them.
using tKey = std::tuple<tSmsPduType, std::uint8_t, std::string, std::uint16_t, bool, std::uint8_t>;

tKey KeyOf(const tSmsPart& part) {
    const tSmsConcat& c = part.UserData.Concat;
    return {part.Type, part.Address.Type, part.Address.Text, c.Reference, c.WideReference, c.Total};
}

tKey KeyOf(const tSmsLongMsg& msg) {
    return {msg.Type,      msg.Address.Type,  msg.Address.Text,
            msg.Reference, msg.WideReference, static_cast<std::uint8_t>(msg.Parts)};
}

struct tMessage {
    std::string text;
    std::vector<tSmsPart> parts;
};

// The model's set of one key: the parts it holds and what may have disturbed it.
struct tRun {
    std::map<std::uint8_t, tSmsPart> parts;  // by sequence number
    std::int32_t lastAccepted = 0;           // ms
    int origin = 0;                          // the message of all its parts, or -1
    bool undisturbed = true;
    bool done = false;
};

// All the model knows of a key: its set, when a part last came, and whether
// the reassembler may hold another state for it than the model (an eviction
// the model does not follow) until the key has been quiet for a time-out.
struct tKeyState {
    std::optional<tRun> run;
    std::int32_t lastPart = -1'000'000'000;
    bool quietSinceDone = false;
    bool tainted = false;
};

// A set the model completed at this operation, or a header-less message given.
struct tExpected {
    tKey key;
    std::optional<std::string> text;  // when all its parts came from one message
    bool alone = false;               // a message without a header
};

class tReassemblyRun {
public:
    explicit tReassemblyRun(tInput& input) : input_(input), timeOut_(input.Pick(kTimeOuts)) {
        reassembler_ = std::make_unique<tSmsReassembler>(timeOut_);
        const unsigned count = 1 + input_.Below(kMessages);
        for (unsigned i = 0; i < count && !input_.Empty(); ++i) MakeMessage();
    }

    void Run() {
        if (messages_.empty()) return;
        for (int op = 0; op < kMaxOps && !input_.Empty(); ++op) {
            expected_.clear();
            Operate();
            Collect();
        }
    }

private:
    void MakeMessage() {
        tSmsLongMsg msg;
        msg.Type = input_.Flag() ? tSmsPduType::Submit : tSmsPduType::Deliver;
        msg.Address = input_.Pick(kSenders);
        msg.WideReference = input_.Flag();
        msg.Reference = msg.WideReference ? input_.Word() % 4 : input_.Below(4);
        msg.Coding = input_.Pick(kCodings);
        msg.TimeStamp = 7000.5;
        std::string text = input_.Line();
        const std::size_t filler = input_.Word() % 1400;
        const char fill = text.empty() ? 'x' : text.back();
        msg.Text = text + std::string(filler, fill);
        std::vector<tSmsPart> parts;
        if (!SplitSms(msg, parts).Ok() || parts.empty()) return;
        messages_.push_back({msg.Text, std::move(parts)});
    }

    void Operate() {
        switch (input_.Below(8)) {
            case 0:
            case 1:
            case 2:
            case 3: {
                const int m = static_cast<int>(input_.Below(messages_.size()));
                const tMessage& message = messages_[m];
                return Give(message.parts[input_.Below(message.parts.size())], m);
            }
            case 4:
                return Ticks(1 + input_.Below(32));
            case 5:
                return Reused();
            case 6:
                return Flush();
            default: {
                const int m = static_cast<int>(input_.Below(messages_.size()));
                for (const tSmsPart& part : messages_[m].parts) {
                    Give(part, m);
                    Collect();
                    expected_.clear();
                }
                return;
            }
        }
    }

    // A part of a message under a reference in use, with other contents.
    void Reused() {
        const int m = static_cast<int>(input_.Below(messages_.size()));
        tSmsPart part = messages_[m].parts[input_.Below(messages_[m].parts.size())];
        if (part.UserData.Body.empty()) part.UserData.Body.push_back(0);
        part.UserData.Body[input_.Below(part.UserData.Body.size())] ^= 0x01;
        Give(part, -1);
    }

    void Ticks(unsigned count) {
        for (unsigned i = 0; i < count; ++i) tTimer::TickAll();
        now_ += static_cast<std::int32_t>(count) * tTimer::kStep;
        // The next Take lets go of sets idle for the time-out, as the model does.
        for (auto& [key, state] : keys_) {
            if (state.run && now_ - state.run->lastAccepted >= timeOut_) state.run.reset();
            if (now_ - state.lastPart >= timeOut_) state.tainted = false;
        }
    }

    void Flush() {
        reassembler_->Flush();
        for (auto& [key, state] : keys_) {
            state.run.reset();
            state.tainted = false;
        }
    }

    // --- the model ----------------------------------------------------------------

    bool Alive(const tKeyState& state) const { return now_ - state.lastPart < timeOut_; }

    // Before a part comes in: if the sets that may be collecting fill the
    // reassembler, the part may evict one; if all sets that may be kept do, it
    // may evict a finished one. The model follows neither.
    void MayEvict() {
        std::size_t collecting = 0;
        std::size_t kept = 0;
        for (const auto& [key, state] : keys_) {
            if (!Alive(state)) continue;
            ++kept;
            if (!state.quietSinceDone) ++collecting;
        }
        for (auto& [key, state] : keys_) {
            if (!state.run) continue;
            const bool atRisk = state.run->done ? kept >= tSmsReassembler::kMaxSets
                                                : collecting >= tSmsReassembler::kMaxSets;
            if (atRisk) {
                state.run->undisturbed = false;
                state.tainted = true;
            }
        }
    }

    void Give(const tSmsPart& part, int origin) {
        const tSmsConcat& concat = part.UserData.Concat;
        if (concat.Total == 0) {
            reassembler_->Add(part);
            const std::optional<tSmsPart> alone[] = {part};
            expected_.push_back({KeyOf(part),
                                 origin >= 0 ? messages_[static_cast<std::size_t>(origin)].text
                                             : JoinSmsParts(alone).Text,
                                 true});
            return;
        }
        MayEvict();
        reassembler_->Add(part);
        tKeyState& state = keys_[KeyOf(part)];
        state.lastPart = now_;
        state.quietSinceDone = false;
        if (state.run && state.run->parts.count(concat.Sequence) != 0) {
            const tSmsPart& held = state.run->parts.at(concat.Sequence);
            if (held.DCS == part.DCS && held.UserData.Body == part.UserData.Body) return;
            state.run.reset();  // a reused reference: what was there comes out as it is
        }
        if (!state.run) {
            state.run = tRun{};
            state.run->origin = origin;
            state.run->undisturbed = !state.tainted;
        }
        tRun& run = *state.run;
        if (run.origin != origin) run.origin = -1;
        run.parts[concat.Sequence] = part;
        run.lastAccepted = now_;
        if (run.parts.size() != concat.Total) return;
        run.done = true;
        state.quietSinceDone = true;
        if (!run.undisturbed) return;
        std::optional<std::string> text;
        if (run.origin >= 0) text = messages_[static_cast<std::size_t>(run.origin)].text;
        expected_.push_back({KeyOf(part), text, false});
    }

    // --- what came out --------------------------------------------------------------

    void Collect() {
        std::vector<tSmsLongMsg> out;
        for (tSmsLongMsg msg; reassembler_->Take(msg);) {
            CheckFormed(msg);
            out.push_back(msg);
        }
        std::vector<bool> used(out.size(), false);
        for (const tExpected& expected : expected_) {
            const auto match = [&](std::size_t i) {
                const tSmsLongMsg& msg = out[i];
                if (used[i] || !msg.Complete()) return false;
                if (expected.alone) return msg.Parts == 1 && msg.Text == *expected.text;
                return KeyOf(msg) == expected.key && (!expected.text || msg.Text == *expected.text);
            };
            std::size_t found = out.size();
            for (std::size_t i = 0; i < out.size() && found == out.size(); ++i)
                if (match(i)) found = i;
            if (found == out.size())
                Fail(std::string(expected.alone ? "a message without a header"
                                                : "a set whose last part came in") +
                     " did not come out complete" + (expected.text ? " with its text" : ""));
            used[found] = true;
        }
        for (std::size_t i = 0; i < out.size(); ++i) {
            const tSmsLongMsg& msg = out[i];
            if (used[i] || !msg.Complete()) continue;
            if (msg.Parts == 1) Fail("a message without a header came out twice");
            const auto state = keys_.find(KeyOf(msg));
            if (state == keys_.end() || !state->second.tainted)
                Fail("a set came out complete where none was completed (" +
                     std::to_string(msg.Parts) + " parts)");
        }
    }

    static void CheckFormed(const tSmsLongMsg& msg) {
        if (msg.Parts == 0) Fail("a message of no parts");
        if (!std::is_sorted(msg.Missing.begin(), msg.Missing.end()) ||
            std::adjacent_find(msg.Missing.begin(), msg.Missing.end()) != msg.Missing.end())
            Fail("the missing parts are not listed once each in order");
        for (const std::uint8_t sequence : msg.Missing)
            if (sequence == 0 || sequence > msg.Parts) Fail("a missing part outside the set");
        if (msg.Missing.size() >= msg.Parts) Fail("a message of no part that came");
    }

    tInput& input_;
    const std::int32_t timeOut_;
    std::unique_ptr<tSmsReassembler> reassembler_;
    std::vector<tMessage> messages_;
    std::map<tKey, tKeyState> keys_;
    std::vector<tExpected> expected_;
    std::int32_t now_ = 0;  // ms
};

}  // namespace
}  // namespace wirelab::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return wirelab::fuzz::RunInput<wirelab::fuzz::tReassemblyRun>(data, size);
}
