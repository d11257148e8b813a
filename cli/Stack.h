#pragma once
// One stack driven by the command-line program, over the stack service: built
// from a parameter string, brought up (open, connect) and taken down
// (disconnect, close) step by step, and while connected fed from a send queue
// and read into a callback. Every Step() returns at once; the caller steps its
// stacks from its loop.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channels/core/ChnVirt.h"
#include "channels/stack/SimLine.h"
#include "channels/stack/Stack.h"
#include "cli/Watch.h"

namespace wirelab::cli {

class tStack final : private IStackObserver {
public:
    // Builds from text; a stack with an MBOX layer is put on line as side.
    // nullptr with error set when the string is refused.
    static std::unique_ptr<tStack> Build(const std::string& text, tSimLine* line, char side,
                                         tBuildError& error);
    ~tStack() override;
    tStack(const tStack&) = delete;
    tStack& operator=(const tStack&) = delete;

    tDataKind Kind() const { return stack_->Kind(); }
    TChnVirt* Top() const { return &stack_->Top(); }

    // Data received: a chunk of the byte stream, or one message or record.
    std::function<void(std::span<const std::uint8_t>)> onData;
    // A code a layer reported while connected: operation ("send", "receive",
    // "state") and ResultText.
    std::function<void(std::string_view operation, const std::string& text)> onError;
    // The modem lines, when the stack has connected and at every change:
    // "Modem lines: CTS on, DCD off".
    std::function<void(const std::string& text)> onLines;

    void Up();    // drive to connected
    void Down();  // drive to closed
    // One poll: advances open/connect/disconnect/close, or moves data.
    void Step();
    // The goal is reached (or, going up, has failed and the stack is closed).
    bool Settled() const { return stack_->Settled(); }
    bool Connected() const { return stack_->State() == tStackState::Connected; }
    // Why going up failed ("connect: Error in COM \"Connect Error\" — cannot
    // open …"); empty while nothing failed.
    const std::string& Failure() const { return failure_; }
    // The code of that failure; 0 while nothing failed.
    tChnResult FailureCode() const { return failureCode_; }
    // Closes at once without waiting (shut-down ran out of time).
    void ForceClose();

    // The hardware under the stack, watched while it is connected.
    tHardwareWatch& Watch() { return *watch_; }
    // Built again after lost went away: takes its watch, and the messages it
    // had not sent (the one under way too: it may not have gone whole).
    void TakeOver(tStack& lost);
    // The hardware went away while connected: what and where ("/dev/pts/3
    // gone"), said once; the stack then goes down. "" while it did not.
    const std::string& Lost() const { return lost_; }

    // Queued in order; the stack takes the next when it is ready for it. A
    // message longer than 65535 bytes is refused (false).
    bool Send(std::vector<std::uint8_t> message);
    // Messages not yet taken by the stack, the one being sent included.
    std::size_t Pending() const;
    // Messages the stack refused (each reported through onError); they are
    // not sent, and the user must hear of it in the exit status.
    std::size_t Refused() const { return refused_; }
    // The longest message every layer surely takes whatever its bytes: a
    // frame's DLE bytes doubled within PRT's LSB, the serial port's queue, the
    // simulated line's mailbox.
    std::size_t LargestMessage() const { return stack_->LongestSureSend(); }
    // Something was sent or received in the last Step().
    bool Moved() const { return moved_; }
    // Applies a parameter string to the live stack (the layers it names);
    // empty on success, else what was refused.
    std::string SetParams(const std::string& text);

private:
    explicit tStack(std::unique_ptr<tLayerStack> stack);
    // A way up that failed: the failure in words, and the stack on its way down.
    void NoteFailure();
    void Failed(tStackOp op, tChnResult code, bool refused) override;
    void Reached(tStackState state) override;
    void MoveData();
    void SendNext();
    void ReceiveAll();
    void ReportResult(std::string_view operation, tChnResult code);
    void Lose();
    void ShowLines();

    std::unique_ptr<tLayerStack> stack_;
    std::string failure_;
    tChnResult failureCode_ = 0;
    tStackOp failedOp_ = tStackOp::Open;
    // Read before connecting: a close forgets it.
    std::string device_;
    std::deque<std::vector<std::uint8_t>> queue_;
    bool sending_ = false;  // the front of the queue is with the stack
    std::size_t refused_ = 0;
    bool moved_ = false;
    std::unique_ptr<tHardwareWatch> watch_ = std::make_unique<tHardwareWatch>();
    std::string lost_;
    std::optional<std::uint8_t> linesShown_;
};

}  // namespace wirelab::cli
