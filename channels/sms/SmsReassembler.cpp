#include "channels/sms/SmsReassembler.h"

#include <algorithm>

#include "channels/core/Timer.h"

namespace wirelab {

// Collecting until every part is there; then Done, kept until the time-out
// only to recognise late duplicates.
enum class tSetState : std::uint8_t { Collecting, Done };

struct tSmsReassembler::tSet {
    explicit tSet(const tSmsPart& first)
        : type(first.Type),
          address(first.Address),
          concat(first.UserData.Concat),
          parts(first.UserData.Concat.Total) {}

    bool Holds(const tSmsPart& part) const {
        const tSmsConcat& c = part.UserData.Concat;
        return part.Type == type && part.Address == address && c.Reference == concat.Reference &&
               c.WideReference == concat.WideReference && c.Total == concat.Total;
    }

    tSmsPduType type;
    tSmsAddress address;
    tSmsConcat concat;
    std::vector<std::optional<tSmsPart>> parts;  // by sequence number - 1
    std::size_t count = 0;
    tSetState state = tSetState::Collecting;
    tTimer idle;  // since the last part
};

namespace {

bool SameContents(const tSmsPart& a, const tSmsPart& b) {
    return a.DCS == b.DCS && a.UserData.Body == b.UserData.Body;
}

}  // namespace

tSmsReassembler::tSmsReassembler(std::int32_t timeOut) : timeOut_(timeOut) {}

tSmsReassembler::~tSmsReassembler() = default;

std::size_t tSmsReassembler::Find(const tSmsPart& part) const {
    std::size_t k = 0;
    while (k < sets_.size() && !sets_[k]->Holds(part)) ++k;
    return k;
}

void tSmsReassembler::Finish(std::size_t index) {
    tSet& set = *sets_[index];
    if (set.state == tSetState::Collecting) ready_.push_back(JoinSmsParts(set.parts));
    sets_.erase(sets_.begin() + static_cast<std::ptrdiff_t>(index));
}

void tSmsReassembler::Add(const tSmsPart& part) {
    const tSmsConcat& concat = part.UserData.Concat;
    // Numbers that make no sense (a part made by hand) count as no set at all.
    if (concat.Total == 0 || concat.Sequence == 0 || concat.Sequence > concat.Total) {
        const std::optional<tSmsPart> alone[] = {part};
        ready_.push_back(JoinSmsParts(alone));
        return;
    }
    std::size_t k = Find(part);
    if (k < sets_.size() && sets_[k]->parts[concat.Sequence - 1]) {
        if (SameContents(*sets_[k]->parts[concat.Sequence - 1], part)) return;
        Finish(k);
        k = sets_.size();
    }
    if (k == sets_.size()) {
        if (sets_.size() >= kMaxSets) Finish(Evictable());
        k = sets_.size();
        sets_.push_back(std::make_unique<tSet>(part));
    }
    tSet& set = *sets_[k];
    set.parts[concat.Sequence - 1] = part;
    set.idle.Start();
    if (++set.count == concat.Total) {
        ready_.push_back(JoinSmsParts(set.parts));
        set.state = tSetState::Done;
    }
}

// Room for a new set: the oldest finished set goes, kept only to spot late
// duplicates; only without one the oldest set still collecting comes out as
// it is.
std::size_t tSmsReassembler::Evictable() const {
    const auto done = std::find_if(sets_.begin(), sets_.end(),
                                   [](const auto& set) { return set->state == tSetState::Done; });
    return done == sets_.end() ? 0 : static_cast<std::size_t>(done - sets_.begin());
}

void tSmsReassembler::Expire() {
    for (std::size_t k = 0; k < sets_.size();) {
        if (sets_[k]->idle.Elapsed(timeOut_))
            Finish(k);
        else
            ++k;
    }
}

bool tSmsReassembler::Take(tSmsLongMsg& msg) {
    Expire();
    if (ready_.empty()) return false;
    msg = std::move(ready_.front());
    ready_.pop_front();
    return true;
}

void tSmsReassembler::Flush() {
    while (!sets_.empty()) Finish(0);
}

std::size_t tSmsReassembler::Waiting() const {
    return static_cast<std::size_t>(std::count_if(sets_.begin(), sets_.end(), [](const auto& set) {
        return set->state == tSetState::Collecting;
    }));
}

}  // namespace wirelab
