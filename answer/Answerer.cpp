#include "answer/Answerer.h"

#include <algorithm>
#include <cstring>

namespace wirelab {

namespace {

std::string_view ViewOf(std::span<const std::uint8_t> data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// A match of some bytes: an empty one would take nothing and never end.
std::optional<tByteMatch> MatchOf(const tAnswerRule& rule, std::string_view data, bool whole) {
    if (!rule.compiled) return std::nullopt;
    std::optional<tByteMatch> match = rule.compiled->Search(data, whole);
    if (match && match->End() == match->Begin()) return std::nullopt;
    return match;
}

bool Answers(const tAnswerRule& rule, std::uint32_t count) {
    return count >= rule.firstTime && (rule.lastTime == 0 || count <= rule.lastTime);
}

std::vector<std::uint8_t> RecordBytes(const tLecomMsg& msg) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&msg);
    return {bytes, bytes + sizeof msg};
}

}  // namespace

tAnswerer::tAnswerer(tAnswerRules rules, tAnswerMode mode)
    : rules_(std::move(rules)), mode_(mode), counts_(rules_.rules.size(), 0) {}

void tAnswerer::Received(std::span<const std::uint8_t> data, std::int64_t nowUs) {
    switch (mode_) {
        case tAnswerMode::Stream:
            if (data.empty()) return;
            held_.append(ViewOf(data));
            if (held_.size() > kMostHeld) held_.erase(0, held_.size() - kMostHeld);
            lastArrivalUs_ = nowUs;
            return TakeStream(nowUs);
        case tAnswerMode::Messages:
            return TakeMessage(data, nowUs);
        case tAnswerMode::Lecom:
            return TakeRecord(data, nowUs);
    }
}

void tAnswerer::Schedule(const tAnswer& answer, std::int64_t nowUs, std::string_view data,
                         const tByteMatch* match) {
    ++answered_;
    if (answer.pieces.empty()) return;
    std::vector<std::uint8_t> bytes;
    for (const tAnswerPiece& piece : answer.pieces) {
        std::string_view part = piece.bytes;
        if (piece.group >= 0 && match != nullptr &&
            static_cast<std::size_t>(piece.group) < match->groups.size()) {
            const tByteMatch::tSpan& span = match->groups[static_cast<std::size_t>(piece.group)];
            part = span.begin == std::string_view::npos
                       ? std::string_view()
                       : data.substr(span.begin, span.end - span.begin);
        }
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    pending_.push_back({nowUs + std::int64_t{answer.delayMs} * 1000, order_++, std::move(bytes)});
}

bool tAnswerer::Answer(std::string_view data, std::size_t end, std::int64_t nowUs, bool whole) {
    for (std::size_t i = 0; i < rules_.rules.size(); ++i) {
        const tAnswerRule& rule = rules_.rules[i];
        const std::optional<tByteMatch> match = MatchOf(rule, data, whole);
        if (!match || match->End() != end) continue;
        if (counts_[i] < kMostCount) ++counts_[i];
        if (!Answers(rule, counts_[i])) continue;
        Schedule(rule.answer, nowUs, data, &*match);
        return true;
    }
    return false;
}

// The match that ends first is the command that came first; rules that match
// up to the same byte are asked in their order.
void tAnswerer::TakeStream(std::int64_t nowUs) {
    for (;;) {
        std::size_t end = std::string::npos;
        for (const tAnswerRule& rule : rules_.rules) {
            if (const auto match = MatchOf(rule, held_, false)) end = std::min(end, match->End());
        }
        if (end == std::string::npos) return;
        Answer(held_, end, nowUs, false);
        held_.erase(0, end);
    }
}

void tAnswerer::TakeMessage(std::span<const std::uint8_t> data, std::int64_t nowUs) {
    const std::string_view message = ViewOf(data);
    if (!Answer(message, message.size(), nowUs, true)) Fallback(nowUs);
}

void tAnswerer::Fallback(std::int64_t nowUs) {
    if (rules_.fallback)
        Schedule(*rules_.fallback, nowUs, {}, nullptr);
    else
        ++unanswered_;
}

// A slave's answer to one request: the value of a code read, ACK for a value
// written (and kept), EOT for a code the table does not hold.
void tAnswerer::TakeRecord(std::span<const std::uint8_t> data, std::int64_t nowUs) {
    if (data.size() < sizeof(tLecomMsg)) return;
    tLecomMsg request;
    std::memcpy(&request, data.data(), sizeof request);
    const auto entry = std::find_if(
        rules_.table.begin(), rules_.table.end(),
        [&](const tLecomMsg& e) { return e.Code == request.Code && e.SubCode == request.SubCode; });
    tLecomMsg reply = request;
    if (request.Kind == lkWrite) {
        if (entry != rules_.table.end())
            *entry = request;
        else
            rules_.table.push_back(request);
        reply.Kind = lkRead;
        reply.ValType = lvString;
        reply.StrVal.Assign(std::string(1, static_cast<char>(lecom::ACK)));
    } else if (request.Kind == lkRead && entry != rules_.table.end()) {
        reply = *entry;
        reply.Kind = lkWrite;
    } else if (request.Kind == lkRead) {
        reply.ValType = lvString;
        reply.StrVal.Assign(std::string(1, static_cast<char>(lecom::EOT)));
    } else {
        return;
    }
    ++answered_;
    pending_.push_back({nowUs, order_++, RecordBytes(reply)});
}

std::vector<std::vector<std::uint8_t>> tAnswerer::Due(std::int64_t nowUs) {
    if (mode_ == tAnswerMode::Stream && !held_.empty() &&
        nowUs - lastArrivalUs_ >= std::int64_t{rules_.gapMs} * 1000) {
        // Bytes no rule took, after the line went quiet: a command not understood.
        held_.clear();
        Fallback(nowUs);
    }
    std::stable_sort(pending_.begin(), pending_.end(), [](const tPending& a, const tPending& b) {
        return a.dueUs != b.dueUs ? a.dueUs < b.dueUs : a.order < b.order;
    });
    std::vector<std::vector<std::uint8_t>> due;
    std::size_t taken = 0;
    while (taken < pending_.size() && pending_[taken].dueUs <= nowUs)
        due.push_back(std::move(pending_[taken++].bytes));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
    return due;
}

std::optional<std::int64_t> tAnswerer::NextUs() const {
    std::optional<std::int64_t> next;
    for (const tPending& pending : pending_)
        next = next ? std::min(*next, pending.dueUs) : pending.dueUs;
    if (mode_ == tAnswerMode::Stream && !held_.empty()) {
        const std::int64_t quiet = lastArrivalUs_ + std::int64_t{rules_.gapMs} * 1000;
        next = next ? std::min(*next, quiet) : quiet;
    }
    return next;
}

}  // namespace wirelab
