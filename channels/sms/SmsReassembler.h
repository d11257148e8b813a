// Joins the parts of concatenated short messages as they arrive, in any order
// and with duplicates, into whole messages; a set that never completes comes
// out after a time-out with what arrived, marked incomplete. Time runs on the
// layers' stopwatch (tTimer::TickAll).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "channels/sms/SmsLongMsg.h"

namespace wirelab {

class tSmsReassembler {
public:
    static constexpr std::int32_t kDefaultTimeOut = 5 * 60 * 1000;  // ms without a new part
    // Sets kept at a time; a new one beyond drops the oldest set finished, or
    // without one makes the oldest still collecting come out as it is.
    static constexpr std::size_t kMaxSets = 32;

    explicit tSmsReassembler(std::int32_t timeOut = kDefaultTimeOut);
    ~tSmsReassembler();
    tSmsReassembler(const tSmsReassembler&) = delete;
    tSmsReassembler& operator=(const tSmsReassembler&) = delete;

    // Takes one decoded part. A message without concatenation header (or with
    // numbers that make no sense), or the part that completes its set, makes a
    // message ready at once. Parts belong
    // to one set by type, address, reference and total. A part that is there
    // already is dropped, also within the time-out after its set completed; a
    // part with the sequence number of one there but other contents shows the
    // reference reused: the set so far comes out as it is and a new set begins.
    void Add(const tSmsPart& part);

    // The next message ready, in the order they became ready; a set that got
    // no part for the time-out is ready then, incomplete. False when none is.
    bool Take(tSmsLongMsg& msg);

    // Every set still waiting for parts becomes ready as it is, and completed
    // sets are forgotten: for the end of a listing, when no more parts can come.
    void Flush();

    // Sets waiting for parts.
    std::size_t Waiting() const;

    // A new time-out, for the sets waiting now too.
    void SetTimeOut(std::int32_t timeOut) { timeOut_ = timeOut; }

private:
    struct tSet;

    std::size_t Find(const tSmsPart& part) const;  // the set's index, or sets_.size()
    void Finish(std::size_t index);
    std::size_t Evictable() const;
    void Expire();

    std::int32_t timeOut_;
    std::vector<std::unique_ptr<tSet>> sets_;  // oldest first
    std::deque<tSmsLongMsg> ready_;
};

}  // namespace wirelab
