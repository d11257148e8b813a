#include "cli/Stack.h"

#include <algorithm>
#include <charconv>

#include "channels/lecom/LecomMsg.h"
#include "channels/mbox/ChnMBox.h"
#include "channels/sms/SmsCodec.h"
#include "cli/Device.h"

namespace wirelab::cli {

namespace {

constexpr std::uint16_t kClosed = 0;
constexpr std::uint16_t kOpened = 1;
constexpr std::uint16_t kConnected = 2;

constexpr std::uint16_t kMailBoxSize = 1000;
constexpr std::size_t kByteChunk = 4096;
// Bounds of one Step's reading, so that one busy stack cannot hold the loop.
constexpr int kMostReceivesPerStep = 64;

tStackKind KindOf(TChnVirt* top) {
    for (TChnVirt* layer = top; layer != nullptr; layer = layer->Next()) {
        if (layer->TypeName() == "PRT") return tStackKind::Packets;
        if (layer->TypeName() == "LECOM") return tStackKind::Lecom;
        if (layer->TypeName() == "SMS") return tStackKind::Sms;
    }
    return tStackKind::Bytes;
}

bool HasLayer(TChnVirt* top, const std::string& type) {
    for (TChnVirt* layer = top; layer != nullptr; layer = layer->Next())
        if (layer->TypeName() == type) return true;
    return false;
}

std::size_t BufferSize(tStackKind kind) {
    switch (kind) {
        case tStackKind::Bytes:
            return kByteChunk;
        case tStackKind::Packets:
            return 65535;
        case tStackKind::Lecom:
            return 32;
        case tStackKind::Sms:
            return 65535;  // a tSmsMsg, or a message of any length with LNG=ON
    }
    return kByteChunk;
}

// An SMS layer with LNG=ON: its messages are records of a head and text, as
// long as the layer reports.
bool LongSms(TChnVirt* top) {
    for (TChnVirt* layer = top; layer != nullptr; layer = layer->Next()) {
        if (layer->TypeName() != "SMS") continue;
        std::string params;
        layer->ChGetParam("", params);
        layer->ChResult();
        return params.find(" LNG=ON") != std::string::npos;
    }
    return false;
}

// The records of LECOM and SMS stacks are delivered whole, whatever length
// the layer reports; 0: as long as reported.
std::size_t RecordSize(tStackKind kind, bool longSms) {
    if (kind == tStackKind::Lecom) return sizeof(tLecomMsg);
    if (kind == tStackKind::Sms && !longSms) return sizeof(tSmsMsg);
    return 0;
}

std::string KnownLayers() {
    std::string names;
    if (ChnCollection == nullptr) return names;
    for (std::int32_t i = 0; i < ChnCollection->Count(); ++i) {
        if (!names.empty()) names += ' ';
        names += ChnCollection->EntryAt(i)->TypeName();
    }
    return names;
}

std::string RefusalText(const std::string& text, tChnResult code) {
    const tRefusal refusal = FindRefusal(text);
    const tChnResult shown = refusal.code != 0 ? refusal.code : code;
    if (refusal.key.empty())
        return "the parameter string is refused: " + ResultText(nullptr, shown);
    return "the parameter string is refused at key " + refusal.key + " (column " +
           std::to_string(refusal.column) + "): " + ResultText(nullptr, shown) +
           (refusal.hint.empty() ? "" : "; " + refusal.hint);
}

}  // namespace

// --- the simulated line ---------------------------------------------------------

tSimLine::tSimLine()
    : toA_(std::make_unique<tMailBox>(kMailBoxSize)),
      toB_(std::make_unique<tMailBox>(kMailBoxSize)) {}

tSimLine::~tSimLine() = default;

std::string tSimLine::Params(char side) const {
    const tMailBox& receive = side == 'A' ? *toA_ : *toB_;
    const tMailBox& send = side == 'A' ? *toB_ : *toA_;
    return "NAM=MBOX RMB=" + std::to_string(receive.Handle()) +
           " SMB=" + std::to_string(send.Handle());
}

// --- building --------------------------------------------------------------------

std::unique_ptr<tStack> tStack::Build(const std::string& text, tSimLine* line, char side,
                                      tBuildError& error) {
    const std::string name = TopLayerName(text);
    if (name.empty()) {
        error.message =
            "the parameter string names no layer: begin it with NAM= and one of " + KnownLayers();
        return nullptr;
    }
    tChnResult result = 0;
    tStackPtr top = BuildStack(text, result);
    if (!top) {
        error.message = "unknown layer " + name + " (known: " + KnownLayers() + ")";
        return nullptr;
    }
    if (result != 0) {
        // Throw-away stacks find the key; the refused one must not hold a port name meanwhile.
        top.reset();
        error.message = RefusalText(text, result);
        return nullptr;
    }
    if (HasLayer(top.get(), "MBOX")) {
        if (line == nullptr) {
            error.message =
                "an MBOX layer needs the other end of the simulated line: use link, or a "
                "script with stacks A and B";
            return nullptr;
        }
        top->ChSetParam(line->Params(side));
        if (const tChnResult boxes = top->ChResult(); boxes != 0) {
            error.message = "the simulated line is refused: " + ResultText(top.get(), boxes);
            return nullptr;
        }
    }
    const tStackKind kind = KindOf(top.get());
    return std::unique_ptr<tStack>(new tStack(std::move(top), kind));
}

tStack::tStack(tStackPtr top, tStackKind kind)
    : top_(std::move(top)),
      kind_(kind),
      longSms_(LongSms(top_.get())),
      receiveBuffer_(BufferSize(kind)) {
    devices_ = StackDevices(top_.get());
    top_->ChReceiveBuffer(receiveBuffer_.data(), static_cast<std::uint16_t>(receiveBuffer_.size()));
    top_->ChReceiveResult();
}

tStack::~tStack() = default;

// --- up and down -----------------------------------------------------------------

void tStack::Up() {
    goingUp_ = true;
    failure_.clear();
    failureCode_ = 0;
}

void tStack::Down() {
    goingUp_ = false;
}

bool tStack::Settled() const {
    return goingUp_ ? state_ == tStackState::Connected : state_ == tStackState::Closed;
}

void tStack::Step() {
    moved_ = false;
    if (goingUp_)
        StepUp();
    else
        StepDown();
}

bool tStack::Failed(const char* operation) {
    const tChnResult code = top_->ChResult();
    if (code == 0) return false;
    Fail(operation, code);
    return true;
}

void tStack::Fail(const char* operation, tChnResult code) {
    failureCode_ = code;
    failure_ = std::string(operation) + ": " + ResultText(top_.get(), code);
    bool explained = false;
    for (const std::string& device : devices_) {
        if (const auto problem = DeviceProblem(device)) {
            failure_ += " — " + *problem;
            explained = true;
        }
    }
    // What the layer saw, where the devices tell nothing: a network port's peer.
    const std::string detail = top_->ChErrorDetail();
    if (!explained && !detail.empty()) failure_ += " — " + detail;
    goingUp_ = false;
    StepDown();
}

void tStack::StepUp() {
    switch (state_) {
        case tStackState::Closed:
            top_->ChOpen();
            if (Failed("open")) return;
            state_ = tStackState::Opening;
            return;
        case tStackState::Opening:
            if (Failed("open") || top_->ChState() != kOpened) return;
            top_->ChConnect();
            state_ = tStackState::Connecting;
            Failed("connect");
            return;
        case tStackState::Connecting:
            if (Failed("connect") || top_->ChState() != kConnected) return;
            state_ = tStackState::Connected;
            return;
        case tStackState::Connected:
            return MoveData();
        case tStackState::DisConnecting:
        case tStackState::Closing:
            // Up() while going down: finish the way down first.
            StepDown();
            if (state_ == tStackState::Closed) StepUp();
            return;
    }
}

void tStack::StartDisConnect() {
    top_->ChDisConnect();
    state_ = tStackState::DisConnecting;
    if (const tChnResult code = top_->ChResult(); code != 0) {
        ReportResult("disconnect", code);
        StartClose();
    }
}

void tStack::StartClose() {
    top_->ChClose();
    state_ = tStackState::Closing;
    if (const tChnResult code = top_->ChResult(); code != 0) ReportResult("close", code);
}

void tStack::StepDown() {
    switch (state_) {
        case tStackState::Closed:
            return;
        case tStackState::Opening:
            return StartClose();
        case tStackState::Connecting:
        case tStackState::Connected:
            return StartDisConnect();
        case tStackState::DisConnecting: {
            if (const tChnResult code = top_->ChResult(); code != 0)
                ReportResult("disconnect", code);
            const std::uint16_t ready = top_->ChReady();
            if (ready == kClosed)
                state_ = tStackState::Closed;
            else if (ready == kOpened)
                StartClose();
            return;
        }
        case tStackState::Closing:
            if (const tChnResult code = top_->ChResult(); code != 0) ReportResult("close", code);
            if (top_->ChReady() == kClosed) state_ = tStackState::Closed;
            return;
    }
}

void tStack::ForceClose() {
    goingUp_ = false;
    if (top_->ChReady() != kClosed) {
        top_->ChClose();
        top_->ChResult();
    }
    state_ = tStackState::Closed;
}

void tStack::ReportResult(std::string_view operation, tChnResult code) {
    if (onError) onError(operation, ResultText(top_.get(), code));
}

// --- data ---------------------------------------------------------------------------

bool tStack::Send(std::vector<std::uint8_t> message) {
    if (message.size() > 65535) return false;
    queue_.push_back(std::move(message));
    return true;
}

std::size_t tStack::Pending() const {
    return queue_.size();
}

namespace {

// A PRT frame around n bytes: DLE SOH, destination, source, two of length,
// the bytes, two of CRC, DLE ETX; every DLE between the delimiters doubled,
// and all of it within LSB - 2.
constexpr std::size_t kFrameOverhead = 10;
constexpr std::size_t kLsbReserve = 2;
constexpr std::uint8_t kDle = 0x10;
constexpr std::size_t kPortQueue = 4000;

std::size_t LayerNumber(TChnVirt* top, const char* type, const char* key) {
    for (TChnVirt* layer = top; layer != nullptr; layer = layer->Next()) {
        if (layer->TypeName() != type) continue;
        const std::string value = RenderedKeys(layer)[key];
        std::size_t number = 0;
        std::from_chars(value.data(), value.data() + value.size(), number);
        return number;
    }
    return 0;
}

std::size_t MailBoxRoom(TChnVirt* top) {
    return HasLayer(top, "MBOX") ? kMailBoxSize - 1 : 0;
}

}  // namespace

std::size_t tStack::LargestMessage() const {
    std::size_t largest = 65535;
    if (const std::size_t lsb = LayerNumber(top_.get(), "PRT", "LSB"); lsb > 0)
        // Header, bytes and CRC may all be DLE, each doubled.
        largest = lsb > kLsbReserve + 2 * kFrameOverhead
                      ? (lsb - kLsbReserve - 2 * kFrameOverhead) / 2
                      : 1;
    if (HasLayer(top_.get(), "COM")) largest = std::min(largest, kPortQueue);
    if (const std::size_t room = MailBoxRoom(top_.get()); room > 0)
        largest = std::min(largest, room);
    return largest;
}

std::string tStack::LimitPassed(std::span<const std::uint8_t> message) const {
    const std::string size = "message of " + std::to_string(message.size()) + " bytes";
    if (const std::size_t lsb = LayerNumber(top_.get(), "PRT", "LSB"); lsb > 0) {
        const auto dle = static_cast<std::size_t>(std::count(message.begin(), message.end(), kDle));
        if (message.size() + kFrameOverhead + kLsbReserve > lsb)
            return size + " is longer than LSB=" + std::to_string(lsb);
        if (message.size() + dle + kFrameOverhead + kLsbReserve > lsb)
            return size + " with " + std::to_string(dle) + " DLE bytes, doubled in its frame, is " +
                   "longer than LSB=" + std::to_string(lsb);
    }
    if (HasLayer(top_.get(), "COM") && message.size() > kPortQueue)
        return size + " is longer than the serial port's queue of " + std::to_string(kPortQueue) +
               " bytes";
    if (const std::size_t room = MailBoxRoom(top_.get()); room > 0 && message.size() > room)
        return size + " is longer than the simulated line's mailbox of " + std::to_string(room) +
               " bytes";
    return {};
}

std::string tStack::SetParams(const std::string& text) {
    top_->ChSetParam(text);
    const tChnResult code = top_->ChResult();
    longSms_ = LongSms(top_.get());
    return code == 0 ? std::string() : ResultText(top_.get(), code);
}

void tStack::MoveData() {
    // The state query ticks every layer, as the bench's does on each of its ticks.
    top_->ChState();
    SendNext();
    ReceiveAll();
    if (const tChnResult late = top_->ChSendResult(); late != 0) {
        ReportResult("send", late);
        ++refused_;
        top_->ChSendFlush();
        top_->ChSendResult();
    }
}

void tStack::SendNext() {
    if (sending_) {
        if (top_->ChSendReady() != 0) return;
        sending_ = false;
        queue_.pop_front();
        moved_ = true;
    }
    if (queue_.empty() || top_->ChSendReady() != 0) return;
    // The layers may keep a pointer to these bytes until the send is done, so
    // the message stays at the front of the queue until then.
    const std::vector<std::uint8_t>& message = queue_.front();
    top_->ChSend(message.data(), static_cast<std::uint16_t>(message.size()));
    moved_ = true;
    if (const tChnResult code = top_->ChSendResult(); code != 0) {
        const std::string limit = LimitPassed(message);
        if (onError)
            onError("send", ResultText(top_.get(), code) + (limit.empty() ? "" : ": " + limit));
        ++refused_;
        queue_.pop_front();
        return;
    }
    sending_ = true;
}

void tStack::ReceiveAll() {
    for (int i = 0; i < kMostReceivesPerStep && top_->ChReceiveReady() == 0; ++i) {
        if (const tChnResult code = top_->ChReceiveResult(); code != 0)
            ReportResult("receive", code);
        if (kind_ == tStackKind::Bytes)
            TakeBytes();
        else
            TakeMessage();
        moved_ = true;
    }
}

void tStack::TakeMessage() {
    std::uint16_t length = 0;
    top_->ChReceive(length);
    const tChnResult code = top_->ChReceiveResult();
    if (code != 0) return ReportResult("receive", code);
    const std::size_t record = RecordSize(kind_, longSms_);
    const std::size_t size =
        record != 0 ? record : std::min<std::size_t>(length, receiveBuffer_.size());
    if (onData) onData({receiveBuffer_.data(), size});
}

void tStack::TakeBytes() {
    std::size_t count = 0;
    while (count < receiveBuffer_.size() && top_->ChReceiveReady() == 0)
        receiveBuffer_[count++] = top_->ChReceiveChar();
    if (const tChnResult code = top_->ChReceiveResult(); code != 0) ReportResult("receive", code);
    if (count > 0 && onData) onData({receiveBuffer_.data(), count});
}

}  // namespace wirelab::cli
