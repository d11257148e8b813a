#include "cli/Stack.h"

#include "bench/core/LineSignals.h"
#include "cli/Device.h"
#include "cli/ParamString.h"

namespace wirelab::cli {

namespace {

// Bounds of one Step's reading, so that one busy stack cannot hold the loop.
constexpr int kMostReceivesPerStep = 64;

// Whether code was raised by a serial layer of the stack: only then is its
// device to blame. Above it (a PIN refused, a modem's answer) the stack's own
// serial layer still holds the device, and any look at it finds it held.
bool SerialCode(TChnVirt& top, tChnResult code) {
    for (TChnVirt* layer = &top; layer != nullptr; layer = layer->Next())
        if (layer->ClassNumber() == (code & 0xFF00)) return layer->TypeName() == "COM";
    return false;
}

}  // namespace

// --- building --------------------------------------------------------------------

std::unique_ptr<tStack> tStack::Build(const std::string& text, tSimLine* line, char side,
                                      tBuildError& error) {
    std::unique_ptr<tLayerStack> stack = tLayerStack::Build(text, error, line, side);
    if (stack) return std::unique_ptr<tStack>(new tStack(std::move(stack)));
    if (error.why == tBuildError::tWhy::NeedsLine)
        error.message += ": use link, or a script with stacks A and B";
    const std::string hint = KeyHint(error.code, error.key);
    if (error.why == tBuildError::tWhy::Refused && !hint.empty()) error.message += "; " + hint;
    return nullptr;
}

tStack::tStack(std::unique_ptr<tLayerStack> stack)
    : stack_(std::move(stack)), device_(stack_->DevicePath()) {
    stack_->SetObserver(this);
}

tStack::~tStack() = default;

// --- up and down -----------------------------------------------------------------

void tStack::Up() {
    failure_.clear();
    failureCode_ = 0;
    lost_.clear();
    stack_->Drive(tStackGoal::Connected);
    NoteFailure();
}

void tStack::Down() {
    stack_->Drive(tStackGoal::Closed);
}

void tStack::Step() {
    moved_ = false;
    stack_->Step();
    NoteFailure();
    if (Connected() && stack_->Goal() == tStackGoal::Connected) MoveData();
}

void tStack::NoteFailure() {
    if (failureCode_ != 0 || stack_->FailureCode() == 0) return;
    failureCode_ = stack_->FailureCode();
    failure_ = std::string(OpWord(failedOp_)) + ": " + CodeText(Top(), failureCode_);
    const std::optional<std::string> problem =
        device_.empty() || !SerialCode(stack_->Top(), failureCode_) ? std::nullopt
                                                                    : DeviceProblem(device_);
    if (problem) {
        failure_ += " — " + *problem;
    } else if (!stack_->FailureDetail().empty()) {
        // What the layer saw, where the device tells nothing: a network port's peer.
        failure_ += " — " + stack_->FailureDetail();
    }
    stack_->Drive(tStackGoal::Closed);
}

// The way down reports what the layers refused; the way up fails (Failure).
void tStack::Failed(tStackOp op, tChnResult code, bool) {
    if (op == tStackOp::DisConnect || op == tStackOp::Close) return ReportResult(OpWord(op), code);
    failedOp_ = op;
}

void tStack::Reached(tStackState state) {
    if (state != tStackState::Connected) return;
    watch_->Connected(stack_->Top());
    linesShown_.reset();
}

void tStack::ForceClose() {
    stack_->Release();
}

void tStack::ReportResult(std::string_view operation, tChnResult code) {
    if (onError) onError(operation, CodeText(Top(), code));
}

// --- data ---------------------------------------------------------------------------

bool tStack::Send(std::vector<std::uint8_t> message) {
    if (message.size() > kMostOneSend) return false;
    queue_.push_back(std::move(message));
    return true;
}

std::size_t tStack::Pending() const {
    return queue_.size();
}

std::string tStack::SetParams(const std::string& text) {
    const tChnResult code = stack_->SetParams(text);
    device_ = stack_->DevicePath();
    return code == 0 ? std::string() : CodeText(Top(), code);
}

void tStack::TakeOver(tStack& lost) {
    watch_ = std::move(lost.watch_);
    lost.watch_ = std::make_unique<tHardwareWatch>();
    queue_ = std::move(lost.queue_);
    lost.queue_.clear();
    lost.sending_ = false;
}

// The codes the loss raised in the layers are left unsaid: the loss is told once.
void tStack::Lose() {
    lost_ = watch_->Lost();
    TChnVirt& top = stack_->Top();
    top.ChResult();
    top.ChSendResult();
    top.ChReceiveResult();
    stack_->Drive(tStackGoal::Closed);
}

void tStack::ShowLines() {
    const std::optional<std::uint8_t> lines = watch_->ModemLines();
    if (!lines || lines == linesShown_) return;
    // At first every line is told.
    const std::uint8_t before = linesShown_.value_or(*lines ^ 0xFF);
    linesShown_ = lines;
    if (onLines) onLines(ModemLinesChange(before, *lines));
}

void tStack::MoveData() {
    // The hardware is looked at before data moves, so a loss is not told as
    // the errors of each send and receive first.
    if (!watch_->Look(stack_->Top())) return Lose();
    ShowLines();
    // The state query ticks every layer, as the bench's does on each of its ticks.
    stack_->Top().ChState();
    SendNext();
    ReceiveAll();
    if (const tChnResult late = stack_->TakeSendError(); late != 0) {
        ReportResult("send", late);
        ++refused_;
    }
}

void tStack::SendNext() {
    if (sending_) {
        if (stack_->SendBusy()) return;
        sending_ = false;
        queue_.pop_front();
        moved_ = true;
    }
    if (queue_.empty() || stack_->SendBusy()) return;
    // The layers may keep a pointer to these bytes until the send is done, so
    // the message stays at the front of the queue until then.
    const std::vector<std::uint8_t>& message = queue_.front();
    moved_ = true;
    if (const tChnResult code =
            stack_->Send(message.data(), static_cast<std::uint16_t>(message.size()));
        code != 0) {
        const std::string limit = stack_->SendLimit(message);
        if (onError) onError("send", CodeText(Top(), code) + (limit.empty() ? "" : ": " + limit));
        ++refused_;
        queue_.pop_front();
        return;
    }
    sending_ = true;
}

void tStack::ReceiveAll() {
    for (int i = 0; i < kMostReceivesPerStep; ++i) {
        const tReceived got = stack_->Receive();
        if (!got.taken) return;
        moved_ = true;
        if (got.before != 0) ReportResult("receive", got.before);
        if (got.after != 0) ReportResult("receive", got.after);
        // A message is delivered even when empty, bytes only when some came.
        const bool message = Kind() != tDataKind::Bytes;
        if (onData && (message ? got.after == 0 : !got.data.empty())) onData(got.data);
    }
}

}  // namespace wirelab::cli
