#include "channels/stack/Stack.h"

#include <algorithm>
#include <cstdio>

#include "channels/core/Tokenizer.h"
#include "channels/stack/SimLine.h"

namespace wirelab {

std::string RenderedValue(TChnVirt& layer, std::string_view key) {
    std::string text;
    layer.ChGetParam("", text);
    layer.ChResult();
    tCmd cmd(text);
    for (std::string word = cmd.NextUpWord(); !word.empty(); word = cmd.NextUpWord()) {
        const std::string value = cmd.NextWord();
        if (word == key) return UpCase(value);
    }
    return {};
}

namespace {

// The registered name of a code's class is cut to this, the whole text to the other.
constexpr std::size_t kErrorNameLength = 19;
constexpr std::size_t kErrorTextLength = 62;

std::string Cut(std::string text, std::size_t length) {
    if (text.size() > length) text.resize(length);
    return text;
}

struct tOpRow {
    void (TChnVirt::*operation)();
    tStackState awaiting;
    std::uint16_t target;  // the state word the operation leads to
    tStackState reached;
    tStackGoal heading;  // the goal it serves
};

// In the order of tStackOp.
constexpr tOpRow kOps[] = {
    {&TChnVirt::ChOpen, tStackState::Opening, kStateOpen, tStackState::Opened, tStackGoal::Open},
    {&TChnVirt::ChConnect, tStackState::Connecting, kStateConnected, tStackState::Connected,
     tStackGoal::Connected},
    {&TChnVirt::ChDisConnect, tStackState::DisConnecting, kStateOpen, tStackState::Open,
     tStackGoal::Open},
    {&TChnVirt::ChClose, tStackState::Closing, kStateClosed, tStackState::Closed,
     tStackGoal::Closed},
};

const tOpRow& RowOf(tStackOp op) {
    return kOps[static_cast<std::size_t>(op)];
}

bool GoingUp(tStackOp op) {
    return op == tStackOp::Open || op == tStackOp::Connect;
}

}  // namespace

const char* OpWord(tStackOp op) {
    switch (op) {
        case tStackOp::Open:
            return "open";
        case tStackOp::Connect:
            return "connect";
        case tStackOp::DisConnect:
            return "disconnect";
        case tStackOp::Close:
            return "close";
    }
    return "";
}

std::string ErrorText(TChnVirt* top, tChnResult code) {
    if (code == 0) return "Ok";
    const std::string message =
        Cut(top != nullptr ? top->ChResultStr(code)
                           : TChnVirt::BaseResultText(static_cast<std::uint8_t>(code & 0xFF)),
            kResultTextLength);
    const std::string name =
        Cut(ChnCollection != nullptr ? ChnCollection->NameOfClassNum(code & 0xFF00) : std::string(),
            kErrorNameLength);
    if (!message.empty()) return Cut("Error in " + name + " \"" + message + "\"", kErrorTextLength);
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(code & 0xFF));
    return "Error in " + name + " $" + hex;
}

// --- making and taking apart ------------------------------------------------------

tLayerStack::tLayerStack(std::unique_ptr<TChnVirt, ChnDeleter> top) : top_(std::move(top)) {
    LookAtLayers();
}

std::unique_ptr<tLayerStack> tLayerStack::Create(std::string_view top) {
    if (ChnCollection == nullptr) return nullptr;
    std::unique_ptr<TChnVirt, ChnDeleter> layer(ChnCollection->CreateByName(top));
    if (!layer) return nullptr;
    return std::unique_ptr<tLayerStack>(new tLayerStack(std::move(layer)));
}

tLayerStack::~tLayerStack() {
    Release();
}

tChnResult tLayerStack::SetParams(const std::string& text) {
    top_->ChSetParam(text);
    const tChnResult code = top_->ChResult();
    LookAtLayers();
    return code;
}

tChnResult tLayerStack::JoinLine(const tSimLine& line, char side) {
    return SetParams(line.Params(side));
}

// --- what it is ---------------------------------------------------------------------

std::vector<tLayerRow> tLayerStack::Layers() const {
    std::vector<tLayerRow> rows;
    for (const TChnVirt* layer = top_.get(); layer != nullptr; layer = layer->Next())
        rows.push_back({layer->TypeName(), layer->Name(), layer->ClassNumber()});
    return rows;
}

bool tLayerStack::Has(std::string_view type) const {
    for (const TChnVirt* layer = top_.get(); layer != nullptr; layer = layer->Next())
        if (layer->TypeName() == type) return true;
    return false;
}

// The uppermost layer that carries messages of its own decides; a stack
// without one is a byte stream.
void tLayerStack::LookAtLayers() {
    kind_ = tDataKind::Bytes;
    largestMessage_ = recordSize_ = 0;
    for (TChnVirt* layer = top_.get(); layer != nullptr; layer = layer->Next()) {
        const tLayerInfo* info = layer->Info();
        if (info == nullptr || info->data == tDataKind::Bytes) continue;
        kind_ = info->data;
        largestMessage_ = info->largestMessage;
        const bool wholeLength =
            !info->wholeLengthKey.empty() && RenderedValue(*layer, info->wholeLengthKey) == "ON";
        recordSize_ = wholeLength ? 0 : info->recordSize;
        return;
    }
}

std::string tLayerStack::ErrorText(tChnResult code) const {
    return wirelab::ErrorText(top_.get(), code);
}

// --- steps ----------------------------------------------------------------------------

bool tLayerStack::AtRest() const {
    switch (state_) {
        case tStackState::Closed:
        case tStackState::Opened:
        case tStackState::Connected:
        case tStackState::Open:
            return true;
        case tStackState::Opening:
        case tStackState::Connecting:
        case tStackState::DisConnecting:
        case tStackState::Closing:
            return false;
    }
    return false;
}

bool tLayerStack::Busy() const {
    return !AtRest();
}

bool tLayerStack::Settled() const {
    switch (goal_) {
        case tStackGoal::Closed:
            return state_ == tStackState::Closed;
        case tStackGoal::Open:
            return state_ == tStackState::Opened || state_ == tStackState::Open;
        case tStackGoal::Connected:
            return state_ == tStackState::Connected;
    }
    return false;
}

std::string tLayerStack::Failure() const {
    if (failureCode_ == 0) return {};
    return std::string(OpWord(failedOp_)) + ": " + ErrorText(failureCode_);
}

void tLayerStack::Begin(tStackOp op) {
    const tOpRow& row = RowOf(op);
    if (observer_ != nullptr) observer_->Starting(op);
    state_ = row.awaiting;
    awaited_ = op;
    (top_.get()->*row.operation)();
    const tChnResult code = top_->ChResult();
    if (code != 0) return Fail(op, code, true);
    if (observer_ != nullptr) observer_->Accepted(op);
}

void tLayerStack::Fail(tStackOp op, tChnResult code, bool refused) {
    if (GoingUp(op) && failureCode_ == 0) {
        failedOp_ = op;
        failureCode_ = code;
        failureDetail_ = top_->ChErrorDetail();
    }
    if (observer_ != nullptr) observer_->Failed(op, code, refused);
    FallBack(op, refused);
}

void tLayerStack::FallBack(tStackOp op, bool refused) {
    switch (op) {
        case tStackOp::Open:
            goal_ = tStackGoal::Closed;
            return Begin(tStackOp::Close);
        case tStackOp::Connect:
            goal_ = std::min(goal_, tStackGoal::Open);
            return Begin(tStackOp::DisConnect);
        case tStackOp::DisConnect:
            goal_ = tStackGoal::Closed;
            return Begin(tStackOp::Close);
        case tStackOp::Close:
            goal_ = tStackGoal::Closed;
            // A close the layers refused is not asked again at once: the
            // stack waits for them to report closed.
            if (!refused) Begin(tStackOp::Close);
            return;
    }
}

void tLayerStack::Restart(tStackGoal goal) {
    goal_ = goal;
    if (goal != tStackGoal::Closed) ForgetFailure();
    const bool wayUp = state_ == tStackState::Closed || state_ == tStackState::Opening ||
                       state_ == tStackState::Opened;
    switch (top_->ChState()) {
        case kStateConnected:
            state_ = tStackState::Connected;
            break;
        case kStateOpen:
            state_ = wayUp ? tStackState::Opened : tStackState::Open;
            break;
        case kStateClosed:
            state_ = tStackState::Closed;
            break;
        default:
            return;  // a state word of no stable state: the next command decides
    }
    Continue();
}

void tLayerStack::Start(tStackOp op, tStackGoal goal) {
    goal_ = goal;
    if (GoingUp(op)) ForgetFailure();
    Begin(op);
}

// From a state at rest, the first operation towards the goal.
void tLayerStack::Continue() {
    switch (state_) {
        case tStackState::Closed:
            if (goal_ != tStackGoal::Closed) Begin(tStackOp::Open);
            return;
        case tStackState::Opened:
        case tStackState::Open:
            if (goal_ == tStackGoal::Closed) return Begin(tStackOp::Close);
            if (goal_ == tStackGoal::Connected) Begin(tStackOp::Connect);
            return;
        case tStackState::Connected:
            if (goal_ != tStackGoal::Connected) Begin(tStackOp::DisConnect);
            return;
        default:
            return;
    }
}

void tLayerStack::Drive(tStackGoal goal) {
    if (AtRest() || (GoingUp(awaited_) && goal < RowOf(awaited_).heading)) return Restart(goal);
    if (goal != tStackGoal::Closed) ForgetFailure();
    goal_ = goal;
}

void tLayerStack::ForgetFailure() {
    failureCode_ = 0;
    failureDetail_.clear();
}

// The awaited state has come: a way down goes on to the bottom before it goes
// up again, and an open reached on the way up rests only at an open goal.
void tLayerStack::Arrive(tStackState reached) {
    state_ = reached;
    if (observer_ != nullptr) observer_->Reached(reached);
    if (reached == tStackState::Open && goal_ == tStackGoal::Connected)
        return Begin(tStackOp::Close);
    if (reached != tStackState::Closed) Continue();
}

bool tLayerStack::Step() {
    if (AtRest()) {
        if (Settled()) return false;
        Continue();
        return AtRest();
    }
    const tOpRow& row = RowOf(awaited_);
    if (observer_ != nullptr) observer_->Waiting(awaited_);
    if (const tChnResult code = top_->ChResult(); code != 0) {
        Fail(awaited_, code, false);
        return AtRest();
    }
    const std::uint16_t state = top_->ChState();
    // A stack that drops to closed while it disconnects has arrived further down.
    if (awaited_ == tStackOp::DisConnect && state == kStateClosed)
        Arrive(tStackState::Closed);
    else if (state == row.target)
        Arrive(row.reached);
    return AtRest();
}

void tLayerStack::Release() {
    if (top_->ChState() == kStateConnected) {
        top_->ChDisConnect();
        top_->ChResult();
    }
    if (top_->ChState() != kStateClosed) {
        top_->ChClose();
        top_->ChResult();
    }
    state_ = tStackState::Closed;
    goal_ = tStackGoal::Closed;
}

// --- waits ------------------------------------------------------------------------------

tWaitEnd DriveAll(std::span<tLayerStack* const> stacks, tStackGoal goal, IStackClock& clock,
                  std::int64_t timeoutMs) {
    for (tLayerStack* stack : stacks) stack->Drive(goal);
    const std::int64_t deadline = clock.NowMs() + timeoutMs;
    for (;;) {
        const bool failed = goal != tStackGoal::Closed &&
                            std::any_of(stacks.begin(), stacks.end(), [](const tLayerStack* stack) {
                                return stack->FailureCode() != 0;
                            });
        if (failed) return tWaitEnd::Failed;
        if (std::all_of(stacks.begin(), stacks.end(),
                        [](const tLayerStack* stack) { return stack->Settled(); }))
            return tWaitEnd::Reached;
        if (clock.Stopped()) return tWaitEnd::Stopped;
        if (clock.NowMs() >= deadline) return tWaitEnd::TimedOut;
        for (tLayerStack* stack : stacks) stack->Step();
        clock.Pass();
    }
}

tWaitEnd tLayerStack::Up(IStackClock& clock, std::int64_t timeoutMs) {
    tLayerStack* self[] = {this};
    return DriveAll(self, tStackGoal::Connected, clock, timeoutMs);
}

tWaitEnd tLayerStack::Down(IStackClock& clock, std::int64_t timeoutMs) {
    tLayerStack* self[] = {this};
    const tWaitEnd end = DriveAll(self, tStackGoal::Closed, clock, timeoutMs);
    if (end != tWaitEnd::Reached) Release();
    return end;
}

// --- data -------------------------------------------------------------------------------

std::string tLayerStack::SendLimit(std::span<const std::uint8_t> message) const {
    if (message.size() > kMostOneSend)
        return MessageOfLength(message.size()) + " is longer than " + std::to_string(kMostOneSend) +
               ", the most one send takes";
    return top_->SendLimit(message);
}

tChnResult tLayerStack::Send(const void* data, std::uint16_t length) {
    top_->ChSend(data, length);
    return top_->ChSendResult();
}

tChnResult tLayerStack::TakeSendError() {
    const tChnResult code = top_->ChSendResult();
    if (code == 0) return 0;
    top_->ChSendFlush();
    top_->ChSendResult();
    return code;
}

void tLayerStack::ReceiveInto(std::uint8_t* buffer, std::uint16_t size) {
    buffer_ = buffer;
    bufferSize_ = size;
    top_->ChReceiveBuffer(buffer, size);
    top_->ChReceiveResult();
}

tReceived tLayerStack::Receive() {
    tReceived received;
    if (top_->ChReceiveReady() != 0) return received;
    received.taken = true;
    received.before = top_->ChReceiveResult();
    std::size_t count = 0;
    if (kind_ == tDataKind::Bytes) {
        while (count < bufferSize_ && top_->ChReceiveReady() == 0)
            buffer_[count++] = top_->ChReceiveChar();
        received.after = top_->ChReceiveResult();
    } else {
        std::uint16_t length = 0;
        top_->ChReceive(length);
        received.after = top_->ChReceiveResult();
        if (received.after != 0) return received;
        count = std::min<std::size_t>(recordSize_ != 0 ? recordSize_ : length, bufferSize_);
    }
    received.data = {buffer_, count};
    return received;
}

}  // namespace wirelab
