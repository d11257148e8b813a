#pragma once
// The device stand-in at work: what a channel receives goes in, the answers of
// its rules come out when they are due. Over a byte stream a rule matches
// where its pattern is found in what arrived (the bytes up to the end of the
// match are taken); over a packet layer a rule matches a whole message; over
// a LECOM slave the table answers read requests and stores what is written.
// Time is given by the caller, in microseconds of any clock that never goes back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "answer/AnswerRules.h"

namespace wirelab {

// What a stand-in is fed.
enum class tAnswerMode : std::uint8_t {
    Stream,    // bytes, as they come
    Messages,  // one message at a time (PRT)
    Lecom,     // one tLecomMsg record at a time, as a slave receives them
};

class tAnswerer {
public:
    // Bytes of a stream kept for a match; the oldest go beyond it.
    static constexpr std::size_t kMostHeld = 4096;

    tAnswerer(tAnswerRules rules, tAnswerMode mode);

    // Data received at nowUs: bytes, a message, or the bytes of a tLecomMsg.
    void Received(std::span<const std::uint8_t> data, std::int64_t nowUs);
    // The answers due by nowUs, in the order they fall due; each one message
    // (a tLecomMsg's bytes over LECOM). The quiet time of a stream ends here.
    std::vector<std::vector<std::uint8_t>> Due(std::int64_t nowUs);
    // When the next answer falls due or the quiet time of a stream ends; none
    // while nothing waits.
    std::optional<std::int64_t> NextUs() const;

    // Matches each rule has counted so far.
    std::uint32_t Matches(std::size_t rule) const { return counts_.at(rule); }
    // Answers sent, and received data no rule or default took.
    std::uint64_t Answered() const { return answered_; }
    std::uint64_t Unanswered() const { return unanswered_; }
    const tAnswerRules& Rules() const { return rules_; }
    // The LECOM table as the writes left it.
    const std::vector<tLecomMsg>& Table() const { return rules_.table; }

private:
    struct tPending {
        std::int64_t dueUs;
        std::uint64_t order;
        std::vector<std::uint8_t> bytes;
    };

    void Schedule(const tAnswer& answer, std::int64_t nowUs, std::string_view data,
                  const tByteMatch* match);
    // The rule among those matching at the same end that answers, counting each.
    bool Answer(std::string_view data, std::size_t end, std::int64_t nowUs, bool whole);
    void TakeStream(std::int64_t nowUs);
    void TakeMessage(std::span<const std::uint8_t> data, std::int64_t nowUs);
    void TakeRecord(std::span<const std::uint8_t> data, std::int64_t nowUs);
    void Fallback(std::int64_t nowUs);

    tAnswerRules rules_;
    tAnswerMode mode_;
    std::vector<std::uint32_t> counts_;
    std::vector<tPending> pending_;
    std::uint64_t order_ = 0;
    std::string held_;  // a stream's bytes not yet taken
    std::int64_t lastArrivalUs_ = 0;
    std::uint64_t answered_ = 0;
    std::uint64_t unanswered_ = 0;
};

}  // namespace wirelab
