// The SMS layer's use of the AT engine (its way to the layer below is
// tImpl::tLine): which machine owns the job, and no job without a layer below. The connect machine,
// the send machine, the message poll and a caller (through the numbered parameters) take turns with
// the one job; each takes only the answers of the jobs it started.
#include <algorithm>
#include <utility>
#include <vector>

#include "channels/sms/ChnSMSImpl.h"

namespace wirelab {

using namespace sms;

void tChnSMS::tImpl::AtStart(std::string cmd, std::uint16_t kind, std::int32_t before,
                             std::int32_t after, std::int32_t timeOut, tOwner by,
                             tAtEngine::tAwait await) {
    owner = by;
    at.Start(std::move(cmd), kind, before, after, timeOut, await);
    AtStep();
}

void tChnSMS::tImpl::Command(std::string cmd, tOwner by, std::int32_t before) {
    AtStart(std::move(cmd), kSmsAtSendRead, before, 0, Time(kQCA), by);
}

void tChnSMS::tImpl::WaitFinal(tOwner by, std::int32_t timeOut) {
    AtStart({}, kSmsAtRead, 0, 0, timeOut, by, tAtEngine::tAwait::FinalCode);
}

const std::string* tChnSMS::tImpl::InfoLine(std::string_view part) const {
    const std::vector<std::string>& lines = at.Lines();
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return Contains(l, part); });
    return line == lines.end() ? nullptr : &*line;
}

void tChnSMS::tImpl::AtStep() {
    if (Lower() == nullptr) {
        self.ChSetResult(self.Code(kNextNotExists));
        at.Finish(tAtResult::NoLower);
        return;
    }
    at.Step();
}

std::uint8_t tChnSMS::tImpl::AtState() {
    AtStep();
    return static_cast<std::uint8_t>(at.CurrentStep());
}

tAtResult tChnSMS::tImpl::AtResult() {
    return at.TakeResult();
}

// One step of the machine's job; true with its result once it is done.
bool tChnSMS::tImpl::JobDone(tOwner by, tAtResult& r) {
    if (owner != by) {
        r = tAtResult::Replaced;
        return true;
    }
    if (AtState() != static_cast<std::uint8_t>(tAtStep::Done)) return false;
    r = AtResult();
    return true;
}

}  // namespace wirelab
