#include "channels/core/ChnVirt.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include "channels/core/Tokenizer.h"

namespace wirelab {

namespace {

// A layer whose close never completes must not hang its owner's destruction.
constexpr int kCloseWaitPolls = 100;

constexpr tResultText kBaseTexts[] = {
    {kOk, "Ok"},
    {kNotReceiveReady, "Not Receive Ready"},
    {kNotSendReady, "Not Send Ready"},
    {kNotClose, "Not Close"},
    {kNotOpen, "Not Open"},
    {kNotConnect, "Not Connect"},
    {kOpenError, "Open Error"},
    {kConnectError, "Connect Error"},
    {kDisConnectError, "DisConnect Error"},
    {kCloseError, "Close Error"},
    {kNextInadmissible, "Next Channel is Inadmissible"},
    {kNextNotExists, "Next Channel Not Exists"},
    {kParamStringError, "ParamString Error"},
    {kGlobalError, "Global Error"},
};

// The base class describes itself too: a stack that is only this layer says so.
constexpr tLayerInfo kVirtInfo{.typeName = "VIRT", .type = &typeid(TChnVirt)};

}  // namespace

std::string CutName(std::string_view text) {
    return std::string(text.substr(0, kNameLength));
}

std::string ResultTextOf(std::span<const tResultText> table, std::uint8_t number) {
    const auto row = std::find_if(table.begin(), table.end(),
                                  [number](const tResultText& r) { return r.number == number; });
    if (row == table.end()) return {};
    return std::string(row->text).substr(0, kResultTextLength);
}

TChnVirt::TChnVirt() {
    Describe(kVirtInfo);
}

TChnVirt::~TChnVirt() {
    DestroyNext();
    if (ChnCollection != nullptr) ChnCollection->UnregisterInstance(this);
}

void TChnVirt::Describe(const tLayerInfo& info) {
    SetTypeName(info.typeName);
    info_ = &info;
}

void TChnVirt::SetTypeName(std::string_view type) {
    info_ = nullptr;
    typeName_ = CutName(type);
    name_ = typeName_;
    classNum_ = ChClassNum(typeName_);
}

const tLayerInfo* TChnVirt::Info() const {
    if (info_ == nullptr || info_->type == nullptr || *info_->type != typeid(*this)) return nullptr;
    return info_;
}

std::string TChnVirt::DevicePath() const {
    return next_ != nullptr ? next_->DevicePath() : std::string();
}

std::string MessageOfLength(std::size_t length) {
    return "message of " + std::to_string(length) + " bytes";
}

std::string TChnVirt::SendLimit(std::span<const std::uint8_t> message) const {
    return next_ != nullptr ? next_->SendLimit(message) : std::string();
}

std::size_t TChnVirt::LongestSureSend() const {
    return next_ != nullptr ? next_->LongestSureSend() : kMostOneSend;
}

namespace {

// Stamps of error details, rising over the whole run and every thread.
std::atomic<std::uint64_t> lastErrorDetailStamp{0};

}  // namespace

void TChnVirt::SetErrorDetail(std::string text) {
    errorDetail_ = std::move(text);
    errorDetailStamp_ = errorDetail_.empty() ? 0 : ++lastErrorDetailStamp;
}

std::string TChnVirt::ChErrorDetail() const {
    const TChnVirt* newest = nullptr;
    for (const TChnVirt* layer = this; layer != nullptr; layer = layer->next_) {
        if (layer->errorDetailStamp_ == 0) continue;
        if (newest == nullptr || layer->errorDetailStamp_ > newest->errorDetailStamp_)
            newest = layer;
    }
    return newest != nullptr ? newest->errorDetail_ : std::string();
}

void TChnVirt::SetLayerBuffer(std::size_t size) {
    layerBuffer_.assign(size, 0);
}

void TChnVirt::DestroyNext() {
    if (next_ == nullptr) return;
    TChnVirt* next = next_;
    next_ = nullptr;
    next->ChFree();
}

void TChnVirt::CloseBeforeFree() {
    if (ChState() == kStateClosed) return;
    ChClose();
    for (int poll = 0; poll < kCloseWaitPolls && ChReady() != kStateClosed; ++poll) {
    }
}

void TChnVirt::ChFree() {
    if (--users_ > 0) return;  // another stack still uses this layer
    CloseBeforeFree();
    delete this;
}

// --- registry queries -------------------------------------------------------

ClassNum TChnVirt::ChClassNum(const std::string& name) {
    return ChnCollection != nullptr ? ChnCollection->ClassNumOfName(CutName(name)) : 0;
}

std::string TChnVirt::ChClassName(ClassNum cls) {
    return ChnCollection != nullptr ? ChnCollection->NameOfClassNum(cls) : std::string();
}

ClassRef TChnVirt::ChClassRef(ClassNum cls) {
    return ChnCollection != nullptr ? ChnCollection->ClassRefOfNum(cls) : nullptr;
}

ClassRef TChnVirt::ChClassRefOfName(const std::string& name) {
    return ChnCollection != nullptr ? ChnCollection->ClassRefOfName(CutName(name)) : nullptr;
}

// --- numbered parameters ----------------------------------------------------

void TChnVirt::ChSetBinParam(std::uint16_t cls, std::uint16_t number, std::intptr_t value) {
    cls &= 0xFF00;
    if (OwnClass(cls)) {
        ChSetResult(Code(kGlobalError));
    } else if (next_ == nullptr) {
        ChSetResult(Code(kNextNotExists));
    } else {
        next_->ChSetBinParam(cls, number, value);
        ChSetResult(next_->ChResult());
    }
}

std::uint32_t TChnVirt::ChGetBinParam(std::uint16_t cls, std::uint16_t number) {
    cls &= 0xFF00;
    if (OwnClass(cls)) {
        ChSetResult(Code(kGlobalError));
        return 0;
    }
    if (next_ == nullptr) {
        ChSetResult(Code(kNextNotExists));
        return 0;
    }
    const std::uint32_t value = next_->ChGetBinParam(cls, number);
    ChSetResult(next_->ChResult());
    return value;
}

// --- state machine ----------------------------------------------------------

void TChnVirt::CopyWordsOfNext() {
    ready_ = next_->ready_;
    state_ = next_->state_;
}

void TChnVirt::ChOpen() {
    if (next_ != nullptr) {
        next_->ChOpen();
        ChSetResult(next_->ChResult());
        CopyWordsOfNext();
    } else if (ready_ == kStateClosed) {
        ready_ = state_ = kStateOpen;
    } else if (ready_ != kStateOpen) {
        ChSetResult(Code(kNotClose));
    }
}

void TChnVirt::ChClose() {
    if (next_ != nullptr) {
        next_->ChClose();
        ChSetResult(next_->ChResult());
        CopyWordsOfNext();
    } else {
        ready_ = state_ = kStateClosed;
    }
}

void TChnVirt::ChConnect() {
    if (next_ != nullptr) {
        next_->ChConnect();
        ChSetResult(next_->ChResult());
        CopyWordsOfNext();
    } else if (ready_ == kStateOpen) {
        ready_ = state_ = kStateConnected;
    } else if (ready_ != kStateConnected) {
        ChSetResult(Code(kNotOpen));
    }
}

void TChnVirt::ChDisConnect() {
    if (next_ != nullptr) {
        next_->ChDisConnect();
        ChSetResult(next_->ChResult());
        CopyWordsOfNext();
    } else if (ready_ > kStateOpen) {
        ready_ = state_ = kStateOpen;
        receiveReady_ = sendReady_ = 1;
    }
}

void TChnVirt::RefreshFromNext() {
    if (next_ == nullptr) return;
    ready_ = next_->ChReady();
    state_ = next_->state_;
    ChSetResult(next_->ChResult());
}

std::uint16_t TChnVirt::ChState() {
    RefreshFromNext();
    ChTick();
    return state_;
}

std::uint16_t TChnVirt::ChReady() {
    RefreshFromNext();
    ChTick();
    return ready_;
}

// --- data operations --------------------------------------------------------

void TChnVirt::ChDestNode(std::uint16_t node) {
    destNode_ = node;
    if (next_ == nullptr) return;
    next_->ChDestNode(node);
    ChSetResult(next_->ChResult());
}

void TChnVirt::ChSend(const void* data, std::uint16_t length) {
    if (next_ != nullptr) {
        next_->ChSend(data, length);
        ChSetSendResult(next_->ChSendResult());
    } else if (!Connected()) {
        ChSetSendResult(Code(kNotConnect));
    }
}

std::uint16_t TChnVirt::ChSendReady() {
    ChSendTick();
    if (next_ == nullptr) return Connected() ? sendReady_ : 1;
    const std::uint16_t ready = next_->ChSendReady();
    ChSetSendResult(next_->ChSendResult());
    return ready;
}

void TChnVirt::ChSendFlush() {
    if (next_ != nullptr) {
        next_->ChSendFlush();
        ChSetSendResult(next_->ChSendResult());
    } else if (!Connected()) {
        ChSetSendResult(Code(kNotConnect));
    }
}

void TChnVirt::ChReceiveBuffer(void* buffer, std::uint16_t size) {
    if (buffer != receiveBuffer_) ++receiveBufferCount_;
    receiveBuffer_ = static_cast<std::uint8_t*>(buffer);
    receiveSize_ = size;
}

std::uint16_t TChnVirt::ChReceiveReady() {
    ChReceiveTick();
    if (next_ == nullptr) return Connected() ? receiveReady_ : 1;
    const std::uint16_t ready = next_->ChReceiveReady();
    ChSetReceiveResult(next_->ChReceiveResult());
    return ready;
}

void TChnVirt::ChReceive(std::uint16_t& length) {
    if (next_ == nullptr) {
        length = 0;
        ChSetReceiveResult(Code(kNextNotExists));
        return;
    }
    next_->ChReceive(length);
    ChSetReceiveResult(next_->ChReceiveResult());
}

std::uint8_t TChnVirt::ChReceiveChar() {
    if (next_ == nullptr) {
        ChSetReceiveResult(Code(kNextNotExists));
        return 0;
    }
    const std::uint8_t byte = next_->ChReceiveChar();
    ChSetReceiveResult(next_->ChReceiveResult());
    return byte;
}

void TChnVirt::ChReceiveFlush() {
    if (next_ != nullptr) {
        next_->ChReceiveFlush();
        ChSetReceiveResult(next_->ChReceiveResult());
    } else if (!Connected()) {
        ChSetReceiveResult(Code(kNotConnect));
    }
}

// The layer's own readiness is asked first: a layer that only filters its byte
// operations (a modem in command mode) keeps its filter for blocks too.
std::uint16_t TChnVirt::ChReceiveBlock(std::uint8_t* data, std::uint16_t capacity) {
    if (next_ == nullptr) return ReceiveByBytes(data, capacity);
    if (capacity == 0 || ChReceiveReady() != 0) return 0;
    const std::uint16_t count = next_->ChReceiveBlock(data, BlockRoom(capacity));
    ChSetReceiveResult(next_->ChReceiveResult());
    return count;
}

void TChnVirt::ChWaitFds(std::vector<tWaitFd>& fds) {
    if (next_ != nullptr) next_->ChWaitFds(fds);
}

// A bottom layer without a block operation of its own: its byte operations,
// ending with the first byte that comes with a code.
std::uint16_t TChnVirt::ReceiveByBytes(std::uint8_t* data, std::uint16_t capacity) {
    capacity = BlockRoom(capacity);
    std::uint16_t count = 0;
    while (count < capacity && ChReceiveReady() == 0) {
        data[count++] = ChReceiveChar();
        if (receiveResult_ != 0) break;
    }
    return count;
}

void TChnVirt::ChGetNode(std::uint16_t& source, std::uint16_t& destination) {
    if (next_ == nullptr) {
        source = lastSource_;
        destination = lastDest_;
        return;
    }
    next_->ChGetNode(source, destination);
    ChSetReceiveResult(next_->ChReceiveResult());
}

// --- results ----------------------------------------------------------------

namespace {

tChnResult Take(tChnResult& slot) {
    const tChnResult code = slot;
    slot = 0;
    return code;
}

// The first error offered to a slot stays until it is read.
void Offer(tChnResult& slot, tChnResult code) {
    if (slot == 0) slot = code;
}

}  // namespace

tChnResult TChnVirt::ChResult() {
    return Take(result_);
}
tChnResult TChnVirt::ChReceiveResult() {
    return Take(receiveResult_);
}
tChnResult TChnVirt::ChSendResult() {
    return Take(sendResult_);
}
void TChnVirt::ChSetResult(tChnResult code) {
    Offer(result_, code);
}
void TChnVirt::ChSetReceiveResult(tChnResult code) {
    Offer(receiveResult_, code);
}
void TChnVirt::ChSetSendResult(tChnResult code) {
    Offer(sendResult_, code);
}

std::string TChnVirt::BaseResultText(std::uint8_t number) {
    return ResultTextOf(kBaseTexts, number);
}

std::string TChnVirt::ChResultStr(tChnResult code) {
    if (OwnClass(code)) return BaseResultText(static_cast<std::uint8_t>(code & 0xFF));
    if (next_ != nullptr) return next_->ChResultStr(code).substr(0, kResultTextLength);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(code));
    return std::string("Unknown Error for this Channel $") + hex;
}

// --- ticks: the base has no machines of its own ----------------------------

void TChnVirt::ChTick() {}
void TChnVirt::ChSendTick() {}
void TChnVirt::ChReceiveTick() {}

// --- stack queries ----------------------------------------------------------

TChnVirt* TChnVirt::ChGetLastChn() {
    TChnVirt* layer = this;
    while (layer->next_ != nullptr) layer = layer->next_;
    return layer;
}

ClassRef TChnVirt::ChGetLastClass() {
    const TChnVirt* last = ChGetLastChn();
    return &typeid(*last);
}

std::uint8_t TChnVirt::ChGetNumChn() {
    std::uint8_t count = 1;
    for (const TChnVirt* layer = next_; layer != nullptr; layer = layer->next_) ++count;
    return count;
}

}  // namespace wirelab
