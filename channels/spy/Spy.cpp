#include "channels/spy/Spy.h"

#include <chrono>
#include <utility>

namespace wirelab {

namespace {

class tSteadyMicroClock final : public tMicroClock {
public:
    std::uint64_t NowUs() override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    }
};

// What a bottom layer reports for a read that found nothing.
bool NothingWaiting(tChnResult code) {
    return (code & 0xFF) == kNotReceiveReady;
}

}  // namespace

tMicroClock& SteadyMicroClock() {
    static tSteadyMicroClock clock;
    return clock;
}

std::string ResultDescription(TChnVirt& layer, tChnResult code) {
    const std::string name = ChnCollection != nullptr ? ChnCollection->NameOfClassNum(code) : "";
    std::string text = "Error in " + name + " \"" + layer.ChResultStr(code) + "\"";
    if (const std::string detail = layer.ChErrorDetail(); !detail.empty()) text += ": " + detail;
    return text;
}

tSpy::tSpy(TChnVirt& a, TChnVirt& b, tMicroClock& clock)
    : layers_{&a, &b}, clock_(clock), block_(kBlock) {}

void tSpy::WaitFds(std::vector<tWaitFd>& fds) const {
    for (TChnVirt* layer : layers_) layer->ChWaitFds(fds);
}

std::size_t tSpy::Poll() {
    return Forward(tSide::A) + Forward(tSide::B);
}

std::size_t tSpy::Forward(tSide from) {
    TChnVirt& in = Layer(from);
    TChnVirt& out = Layer(Other(from));
    tCounts& counts = counts_[Index(from)];
    const std::uint16_t count =
        in.ChReceiveReady() == 0 ? in.ChReceiveBlock(block_.data(), kBlock) : 0;
    const tChnResult code = in.ChReceiveResult();
    if (count > 0) {
        counts.came += count;
        if (onRecord) {
            onRecord(tRecordLine{tRecordLine::tKind::Data,
                                 from,
                                 Stamp(),
                                 std::vector<std::uint8_t>(block_.begin(), block_.begin() + count),
                                 {}});
        }
        out.ChSend(block_.data(), count);
        if (const tChnResult refused = out.ChSendResult(); refused != 0) {
            counts.refused += count;
            ++counts.refusals;
            Note(Other(from),
                 "refused " + std::to_string(count) + " bytes: " + ResultDescription(out, refused));
        }
    }
    const std::size_t side = Index(from);
    if (code != 0 && !NothingWaiting(code)) {
        ++counts.receiveErrors;
        if (code != lastReceiveCode_[side]) Note(from, "receive: " + ResultDescription(in, code));
        lastReceiveCode_[side] = code;
    } else if (count > 0) {
        lastReceiveCode_[side] = 0;
    }
    return count;
}

void tSpy::Note(tSide side, std::string text) {
    if (onRecord)
        onRecord(tRecordLine{tRecordLine::tKind::Note, side, Stamp(), {}, std::move(text)});
}

std::uint64_t tSpy::Stamp() {
    const std::uint64_t now = clock_.NowUs();
    if (!start_) start_ = now;
    return now - *start_;
}

}  // namespace wirelab
