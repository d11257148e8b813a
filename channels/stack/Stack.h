// The stack service: the one way the programs (the bench, wirelab-cli, the
// soak, the benchmarks, the fuzz harnesses, tests) build a stack of layers
// from a parameter text, drive it through open, connect, disconnect and close,
// move data through it, tell what it is, and put its errors into words.
//
// A stack is driven in polled steps (Drive, then Step on every tick, as the
// bench does from its timer) or with bounded waits for callers without a
// timer of their own (Up, Down, DriveAll), which poll the stacks and let an
// IStackClock pass between two polls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channels/core/ChnVirt.h"
#include "channels/stack/StackClock.h"

namespace wirelab {

class tSimLine;

// The four operations that move a stack between its states.
enum class tStackOp : std::uint8_t { Open, Connect, DisConnect, Close };
// "open", "connect", "disconnect", "close".
const char* OpWord(tStackOp op);

// Where a stack is: at rest, or awaiting the outcome of an operation.
enum class tStackState : std::uint8_t {
    Closed,         // at rest: closed
    Opening,        // ChOpen accepted, awaiting open
    Opened,         // at rest: open, reached on the way up
    Connecting,     // ChConnect accepted, awaiting connected
    Connected,      // at rest: connected, data moves
    DisConnecting,  // ChDisConnect accepted, awaiting open
    Open,           // at rest: open, reached on the way down
    Closing,        // ChClose asked, awaiting closed
};

// Where a stack is driven to.
enum class tStackGoal : std::uint8_t { Closed, Open, Connected };

// What a driver that shows the steps hears while Drive, Restart and Step run
// (the bench's state line, list and activity bar). It must not destroy the
// stack while it is being told.
class IStackObserver {
public:
    virtual ~IStackObserver() = default;
    // The operation is about to be asked of the top layer.
    virtual void Starting(tStackOp) {}
    // The top layer took it; its outcome is awaited.
    virtual void Accepted(tStackOp) {}
    // One more poll of an operation still awaited.
    virtual void Waiting(tStackOp) {}
    // The operation raised code, at once (refused) or while awaited. The stack
    // then falls back: after open it closes, after connect it disconnects and
    // stays open, after disconnect it closes, after close it closes again
    // (a refused close waits for the stack to report closed).
    virtual void Failed(tStackOp, tChnResult /*code*/, bool /*refused*/) {}
    // The state that an awaited operation leads to has come.
    virtual void Reached(tStackState) {}
};

// Why Build refused a text.
struct tBuildError {
    enum class tWhy : std::uint8_t {
        None,
        NoLayerName,   // no NAM= or TYP= names the top layer
        UnknownLayer,  // the registry knows no such name
        Refused,       // a layer refused a key (key, column, code)
        NeedsLine,     // the stack has an MBOX layer and no line was given
        LineRefused,   // the MBOX layer refused the line (code)
    };
    tWhy why = tWhy::None;
    std::string message;     // what and where, for a person
    std::string key;         // the refused key as the layers read it
    std::size_t column = 0;  // its 1-based column in the text
    tChnResult code = 0;
};

// One layer of a stack, top first.
struct tLayerRow {
    std::string type;  // type name ("PRT")
    std::string name;  // instance name: the type name unless DNA= gave one
    ClassNum classNumber = 0;
};

// What one Receive took.
struct tReceived {
    bool taken = false;  // a message or bytes were waiting
    // The message or bytes, in the stack's receive buffer until the next Receive.
    std::span<const std::uint8_t> data;
    tChnResult before = 0;  // the receive code waiting before the message
    tChnResult after = 0;   // the code of taking it (a message with one is not delivered)
};

// How a bounded wait ended.
enum class tWaitEnd : std::uint8_t {
    Reached,   // every stack is at rest at its goal
    Failed,    // an open or connect failed (Failure)
    TimedOut,  // the time given ran out
    Stopped,   // the clock was told to stop
};

class tLayerStack {
public:
    // The receive buffer of a byte stream that Build gives the stack.
    static constexpr std::size_t kByteChunk = 4096;

    // A stack whose top is a new layer of the type top names, nothing applied;
    // nullptr when the registry knows no such type or the registry is not made.
    static std::unique_ptr<tLayerStack> Create(std::string_view top);
    // A stack from a text as a user writes it: the first NAM or TYP names the
    // top layer, the text is applied, the MBOX layer of the stack is put on
    // side ('A' or 'B') of line (without a line its text must name its
    // mailboxes), and a receive buffer for what it carries is given; nullptr
    // with error set when any of it fails.
    static std::unique_ptr<tLayerStack> Build(const std::string& text, tBuildError& error,
                                              tSimLine* line = nullptr, char side = 'A');
    // Takes a stack still open or connected down at once (Release) and frees it.
    ~tLayerStack();
    tLayerStack(const tLayerStack&) = delete;
    tLayerStack& operator=(const tLayerStack&) = delete;

    // --- parameters ---------------------------------------------------------------
    // Applies text to the layers it names (creating those below by name); the
    // code, 0 when accepted. ErrorDetail names a refused item.
    tChnResult SetParams(const std::string& text);
    // Puts the stack's MBOX layer on side 'A' or 'B' of line; the code.
    tChnResult JoinLine(const tSimLine& line, char side);

    // --- what the stack is ---------------------------------------------------------
    TChnVirt& Top() const { return *top_; }
    std::vector<tLayerRow> Layers() const;
    // Whether a layer of this type name is in the stack.
    bool Has(std::string_view type) const;
    // What it carries, as the texts given through SetParams made it: the data
    // kind of its uppermost layer that has one.
    tDataKind Kind() const { return kind_; }
    // The longest message one receive delivers; 0 for a byte stream.
    std::size_t LargestMessage() const { return largestMessage_; }
    // The size of each record received; 0 for messages (and bytes) of the
    // length the stack reports.
    std::size_t RecordSize() const { return recordSize_; }
    // The device its lowest layer opens ("/dev/ttyUSB0"; COM=n is ComPortPath);
    // "" when none is named. Read it before connecting: a close forgets it.
    std::string DevicePath() const { return top_->DevicePath(); }

    // --- texts ---------------------------------------------------------------------
    // ErrorText of code as this stack renders its layers' codes.
    std::string ErrorText(tChnResult code) const;
    // What the latest error was about, in the words of the layer that raised it.
    std::string ErrorDetail() const { return top_->ChErrorDetail(); }

    // --- polled steps --------------------------------------------------------------
    // The observer of the steps; nullptr for none. It stays the caller's.
    void SetObserver(IStackObserver* observer) { observer_ = observer; }
    // Heads for goal. At rest, the first operation starts now; an operation
    // awaited goes on when it leads there, and a way down is finished before
    // the stack goes up again; a way up is left at once for a goal below it.
    void Drive(tStackGoal goal);
    // A user's command: forgets what was awaited and heads for goal from the
    // state the top layer reports now.
    void Restart(tStackGoal goal);
    // Asks op of the top layer now, whatever was awaited, and heads for goal
    // once it is done (a driver that knows the step it wants: the hardware
    // went away, disconnect).
    void Start(tStackOp op, tStackGoal goal);
    // One poll: looks at the operation awaited, and when its state has come
    // starts the next one towards the goal. True when the stack came to rest.
    bool Step();
    tStackState State() const { return state_; }
    tStackGoal Goal() const { return goal_; }
    // At rest at its goal.
    bool Settled() const;
    // An operation is awaited.
    bool Busy() const;
    // The first open or connect that failed since the stack was last driven
    // up: "connect: Error in COM \"Connect Error\""; "" while none failed.
    std::string Failure() const;
    tChnResult FailureCode() const { return failureCode_; }
    // ErrorDetail as it was when that failure came ("" when none was kept).
    const std::string& FailureDetail() const { return failureDetail_; }
    // Disconnects and closes at once without waiting (the end of a program,
    // a wait that ran out); the stack is then at rest, closed.
    void Release();

    // --- bounded waits --------------------------------------------------------------
    // Drives to connected for at most timeoutMs of clock (DriveAll).
    tWaitEnd Up(IStackClock& clock, std::int64_t timeoutMs);
    // Drives to closed for at most timeoutMs of clock; what is not closed by
    // then is released. Reached, or why it was released.
    tWaitEnd Down(IStackClock& clock, std::int64_t timeoutMs);

    // --- data -----------------------------------------------------------------------
    // Why the layers may refuse message as one send, with the limit it passes
    // ("message of 1024 bytes is longer than LSB=1000"); "" when no limit
    // explains it.
    std::string SendLimit(std::span<const std::uint8_t> message) const;
    // The longest message every layer surely takes as one send, whatever its bytes.
    std::size_t LongestSureSend() const { return top_->LongestSureSend(); }
    // Hands the message to the top layer; the send code it raised at once. The
    // bytes must stay unchanged while SendBusy.
    tChnResult Send(const void* data, std::uint16_t length);
    // A send is still under way (ChSendReady non-zero); the ask ticks the senders.
    bool SendBusy() { return top_->ChSendReady() != 0; }
    // The send code raised since it was last read; with one, the stack's send
    // side is flushed, so the next message starts clean. 0 when none.
    tChnResult TakeSendError();
    // The buffer the stack receives into, the caller's (it must outlive the
    // stack or the next call); a receive code waiting from before is dropped.
    void ReceiveInto(std::uint8_t* buffer, std::uint16_t size);
    // A message (or bytes) waits (ChReceiveReady is 0); the ask ticks the receivers.
    bool Receivable() { return top_->ChReceiveReady() == 0; }
    // Takes one message, or the bytes waiting of a byte stream (as many as the
    // buffer holds); a record is delivered whole.
    tReceived Receive();

private:
    explicit tLayerStack(std::unique_ptr<TChnVirt, ChnDeleter> top);
    // Reads what the stack carries from the descriptions of its layers.
    void LookAtLayers();
    void Begin(tStackOp op);
    void FallBack(tStackOp op, bool refused);
    void Fail(tStackOp op, tChnResult code, bool refused);
    void ForgetFailure();
    void Arrive(tStackState reached);
    bool AtRest() const;
    void Continue();

    std::unique_ptr<TChnVirt, ChnDeleter> top_;
    IStackObserver* observer_ = nullptr;
    tStackState state_ = tStackState::Closed;
    tStackGoal goal_ = tStackGoal::Closed;
    tStackOp awaited_ = tStackOp::Open;
    tStackOp failedOp_ = tStackOp::Open;
    tChnResult failureCode_ = 0;
    std::string failureDetail_;
    tDataKind kind_ = tDataKind::Bytes;
    std::size_t largestMessage_ = 0;
    std::size_t recordSize_ = 0;
    std::vector<std::uint8_t> ownBuffer_;
    std::uint8_t* buffer_ = nullptr;
    std::uint16_t bufferSize_ = 0;
};

// Drives every stack to goal, stepping them together (a slave modem must
// answer while the master dials) and letting clock pass between two rounds,
// for at most timeoutMs of it.
tWaitEnd DriveAll(std::span<tLayerStack* const> stacks, tStackGoal goal, IStackClock& clock,
                  std::int64_t timeoutMs);

// The value of key in the text layer renders of itself (ChGetParam), a word
// upper-cased; "" when the text has no such key. A quoted value is not read.
std::string RenderedValue(TChnVirt& layer, std::string_view key);

// A code in words: "Error in COM \"Connect Error\"" (the registered name of
// its class and the text top gives for it, the shared table's without a top),
// "Error in SMS $20" for a code without text, "Ok" for 0.
std::string ErrorText(TChnVirt* top, tChnResult code);

}  // namespace wirelab
