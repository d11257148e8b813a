// The modem layer's use of the AT engine (its way to the serial layer is
// tImpl::tLine): the engine's operations as the layer offers them, and the
// lines the modem says when it takes a call.
#include <string>

#include "channels/modem/ChnMod2Impl.h"

namespace wirelab {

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

// What the modem said when it took the call is no data: its lines up to and
// including the CONNECT line go, and what follows that line is the caller's
// first data, which may already be waiting. Without a CONNECT line everything
// waiting is the modem's.
void tChnMod2::tImpl::DropCallAnswer() {
    std::string said;
    while (self.ChHWReceiveReady() == 0) {
        const char byte = AtUpper(self.ChHWReceiveChar());
        if (self.ChReceiveResult() != 0) return self.ChHWReceiveFlush();
        if (byte == '\n') {
            if (said.starts_with(text[mod2::COS])) return;
            said.clear();
        } else if (byte != '\r') {
            said += byte;
        }
    }
}

}  // namespace wirelab
