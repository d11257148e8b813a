#include "channels/core/Chn.h"

namespace wirelab {

namespace {

constexpr tLayerInfo kInfo{.typeName = "CHN", .type = &typeid(tChn)};

}  // namespace

tChn::tChn() {
    Describe(kInfo);
}

bool tChn::MissingNext() {
    if (next_ != nullptr) return false;
    ChSetResult(Code(kNextNotExists));
    return true;
}

bool tChn::MissingNextForSend() {
    if (next_ != nullptr) return false;
    ChSetSendResult(Code(kNextNotExists));
    return true;
}

bool tChn::MissingNextForReceive() {
    if (next_ != nullptr) return false;
    ChSetReceiveResult(Code(kNextNotExists));
    return true;
}

template <class Operation>
void tChn::StateOperation(Operation operation) {
    if (MissingNext()) return;
    (next_->*operation)();
    ChSetResult(next_->ChResult());
    // An unread error here keeps the old words until the next ChState.
    if (ResultPending()) return;
    ready_ = next_->ReadyWord();
    state_ = next_->StateWord();
}

void tChn::ChOpen() {
    StateOperation(&TChnVirt::ChOpen);
}
void tChn::ChClose() {
    StateOperation(&TChnVirt::ChClose);
}
void tChn::ChConnect() {
    StateOperation(&TChnVirt::ChConnect);
}
void tChn::ChDisConnect() {
    StateOperation(&TChnVirt::ChDisConnect);
}

std::uint16_t tChn::ChState() {
    if (!MissingNext()) {
        ready_ = next_->ChReady();
        state_ = next_->StateWord();
        ChSetResult(next_->ChResult());
    }
    ChTick();
    return state_;
}

// Reports the stable state, like ChState, not a transient value from below.
std::uint16_t tChn::ChReady() {
    return ChState();
}

void tChn::ChTick() {
    if (MissingNext()) return;
    next_->ChTick();
}

void tChn::ChDestNode(std::uint16_t node) {
    destNode_ = node;
    if (MissingNext()) return;
    next_->ChDestNode(node);
    ChSetResult(next_->ChResult());
}

void tChn::ChSend(const void* data, std::uint16_t length) {
    if (MissingNextForSend()) return;
    next_->ChSend(data, length);
    ChSetSendResult(next_->ChSendResult());
}

std::uint16_t tChn::ChSendReady() {
    ChSendTick();
    if (MissingNextForSend()) return 1;
    const std::uint16_t ready = next_->ChSendReady();
    ChSetSendResult(next_->ChSendResult());
    return ready;
}

void tChn::ChSendFlush() {
    if (MissingNextForSend()) return;
    next_->ChSendFlush();
    ChSetSendResult(next_->ChSendResult());
}

void tChn::ChReceiveBuffer(void* buffer, std::uint16_t size) {
    if (MissingNextForReceive()) return;
    next_->ChReceiveBuffer(buffer, size);
    ChSetReceiveResult(next_->ChReceiveResult());
}

// The layer below keeps its receive result until the next receive operation.
std::uint16_t tChn::ChReceiveReady() {
    if (MissingNextForReceive()) return 1;
    return next_->ChReceiveReady();
}

void tChn::ChReceive(std::uint16_t& length) {
    if (MissingNextForReceive()) {
        length = 0;
        return;
    }
    next_->ChReceive(length);
    ChSetReceiveResult(next_->ChReceiveResult());
}

std::uint8_t tChn::ChReceiveChar() {
    if (MissingNextForReceive()) return 0;
    const std::uint8_t byte = next_->ChReceiveChar();
    ChSetReceiveResult(next_->ChReceiveResult());
    return byte;
}

void tChn::ChReceiveFlush() {
    if (MissingNextForReceive()) return;
    next_->ChReceiveFlush();
    ChSetReceiveResult(next_->ChReceiveResult());
}

void tChn::ChGetNode(std::uint16_t& source, std::uint16_t& destination) {
    if (MissingNextForReceive()) return;
    next_->ChGetNode(source, destination);
    ChSetReceiveResult(next_->ChReceiveResult());
}

}  // namespace wirelab
