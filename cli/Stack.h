#pragma once
// One stack driven by the command-line program: built from a parameter
// string, brought up (open, connect) and taken down (disconnect, close) step by
// step, and while connected fed from a send queue and read into a callback.
// Every Step() returns at once; the caller steps its stacks from its loop.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channels/core/ChnVirt.h"
#include "cli/ParamString.h"

namespace wirelab {
class tMailBox;
}

namespace wirelab::cli {

// What travels through the stack, by its uppermost data layer.
enum class tStackKind : std::uint8_t {
    Bytes,    // no protocol layer: a byte stream
    Packets,  // PRT: whole messages
    Lecom,    // LECOM: one tLecomMsg record per message
    Sms,      // SMS: one tSmsMsg record per message, or with LNG=ON a tSmsTextHead and its text
};

enum class tStackState : std::uint8_t {
    Closed,         // built, not open
    Opening,        // ChOpen accepted, waiting for open
    Connecting,     // ChConnect accepted, waiting for connected
    Connected,      // data moves
    DisConnecting,  // ChDisConnect accepted, waiting for open
    Closing,        // ChClose accepted, waiting for closed
};

// The two mailboxes of the simulated line between stacks A and B.
class tSimLine {
public:
    tSimLine();
    ~tSimLine();
    tSimLine(const tSimLine&) = delete;
    tSimLine& operator=(const tSimLine&) = delete;
    // "NAM=MBOX RMB=… SMB=…" for side 'A' or 'B': A receives what B sends.
    std::string Params(char side) const;

private:
    std::unique_ptr<tMailBox> toA_;
    std::unique_ptr<tMailBox> toB_;
};

class tStack {
public:
    // Why a stack could not be built; message says what and where.
    struct tBuildError {
        std::string message;
    };

    // Builds from text; a stack with an MBOX layer is put on line as side.
    // nullptr with error set when the string is refused.
    static std::unique_ptr<tStack> Build(const std::string& text, tSimLine* line, char side,
                                         tBuildError& error);
    ~tStack();
    tStack(const tStack&) = delete;
    tStack& operator=(const tStack&) = delete;

    tStackKind Kind() const { return kind_; }
    tStackState State() const { return state_; }
    TChnVirt* Top() const { return top_.get(); }

    // Data received: a chunk of the byte stream, or one message or record.
    std::function<void(std::span<const std::uint8_t>)> onData;
    // A code a layer reported while connected: operation ("send", "receive",
    // "state") and ResultText.
    std::function<void(std::string_view operation, const std::string& text)> onError;

    void Up();    // drive to connected
    void Down();  // drive to closed
    // One poll: advances open/connect/disconnect/close, or moves data.
    void Step();
    // The goal is reached (or, going up, has failed and the stack is closed).
    bool Settled() const;
    bool Connected() const { return state_ == tStackState::Connected; }
    // Why going up failed ("connect: Error in COM \"Connect Error\" — cannot
    // open …"); empty while nothing failed.
    const std::string& Failure() const { return failure_; }
    // The code of that failure; 0 while nothing failed.
    tChnResult FailureCode() const { return failureCode_; }
    // Closes at once without waiting (shut-down ran out of time).
    void ForceClose();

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
    std::size_t LargestMessage() const;
    // Why a message may have been refused, with the limit it passed ("message
    // of 1024 bytes is longer than LSB=1000"); "" when no limit explains it.
    std::string LimitPassed(std::span<const std::uint8_t> message) const;
    // Something was sent or received in the last Step().
    bool Moved() const { return moved_; }
    // Applies a parameter string to the live stack (the layers it names);
    // empty on success, else what was refused.
    std::string SetParams(const std::string& text);

private:
    tStack(tStackPtr top, tStackKind kind);
    void StepUp();
    void StepDown();
    bool Failed(const char* operation);
    void Fail(const char* operation, tChnResult code);
    void StartDisConnect();
    void StartClose();
    void MoveData();
    void SendNext();
    void ReceiveAll();
    void TakeMessage();
    void TakeBytes();
    void ReportResult(std::string_view operation, tChnResult code);

    tStackPtr top_;
    tStackKind kind_;
    bool longSms_;  // an SMS stack with LNG=ON
    tStackState state_ = tStackState::Closed;
    bool goingUp_ = false;
    std::string failure_;
    tChnResult failureCode_ = 0;
    std::vector<std::string> devices_;
    std::vector<std::uint8_t> receiveBuffer_;
    std::deque<std::vector<std::uint8_t>> queue_;
    bool sending_ = false;  // the front of the queue is with the stack
    std::size_t refused_ = 0;
    bool moved_ = false;
};

}  // namespace wirelab::cli
