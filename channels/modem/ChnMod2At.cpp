// The modem layer's use of the AT engine (its way to the serial layer is
// tImpl::tLine): the engine's operations as the layer offers them, and the
// lines the modem says when it takes a call.
#include <string>

#include "channels/modem/ChnMod2Impl.h"

namespace wirelab {

namespace {

// The modem's lines about a call come with no longer a pause between their
// bytes (ms), and no more lines than this before the CONNECT line.
constexpr std::int32_t kCallAnswerQuiet = 1000;
constexpr int kCallAnswerLines = 8;

}  // namespace

void tChnMod2::AtStart(const std::string& command, std::uint16_t kind, std::int32_t delayBefore,
                       std::int32_t delayAfter, std::int32_t timeOut) {
    impl_->at.Start(command, kind, delayBefore, delayAfter, timeOut);
    AtStep();
}

void tChnMod2::AtStep() {
    impl_->at.Step();
}

std::uint8_t tChnMod2::AtState() {
    return static_cast<std::uint8_t>(impl_->at.State());
}

std::int32_t tChnMod2::AtResult() {
    return static_cast<std::int32_t>(impl_->at.TakeResult());
}

// What the modem says about a call is no data: its lines up to and including
// the CONNECT line go, and what follows that line is the first data, which
// may already be waiting. The lines may still be on their way when carrier
// comes on: they are dropped as they come, until a second passes without a
// byte or a few lines without CONNECT have come; then everything so far was
// the modem's. True once the answer is over.
bool tChnMod2::tImpl::DropCallAnswer() {
    bool heard = false;
    for (std::size_t n = 0; n < 2 * kMaxAtAnswer && self.ChHWReceiveReady() == 0; ++n) {
        heard = true;
        const char byte = AtUpper(self.ChHWReceiveChar());
        if (self.ChReceiveResult() != 0) {
            self.ChHWReceiveFlush();
            return true;
        }
        if (byte == '\n') {
            if (callAnswer.starts_with(text[mod2::COS]) || ++callLines > kCallAnswerLines)
                return true;
            callAnswer.clear();
        } else if (byte != '\r' && callAnswer.size() < kMaxAtAnswer) {
            callAnswer += byte;
        }
    }
    if (heard) callWatch.Start();
    return callWatch.Elapsed(kCallAnswerQuiet);
}

// The CONNECT line of the dial was read up to its CR: its LF is still to come.
void tChnMod2::tImpl::DropRestOfConnectLine() {
    StartDroppingCallAnswer();
    callAnswer = text[mod2::COS];
}

void tChnMod2::tImpl::StartDroppingCallAnswer() {
    droppingCallAnswer = true;
    callAnswer.clear();
    callLines = 0;
    callWatch.Start();
}

}  // namespace wirelab
