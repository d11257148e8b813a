#pragma once
// The controller of one bench channel (tChannel) and the bench's globals.
// A controller builds its stack from the layer choice and its parameter edits,
// drives it step by step through open, connect, disconnect and close on every
// MakeChn tick, sends what the user entered and shows what arrives.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bench/core/ChannelDisplay.h"
#include "bench/core/ChannelOptions.h"
#include "bench/core/Counters.h"
#include "bench/core/FileSender.h"
#include "bench/core/HardwareLink.h"
#include "bench/core/LayerChoice.h"
#include "bench/core/LineSignals.h"
#include "bench/core/Macros.h"
#include "bench/core/RepeatSchedule.h"
#include "bench/core/SendHistory.h"
#include "bench/core/Views.h"
#include "channels/core/ChnVirt.h"
#include "channels/core/Timer.h"
#include "channels/stack/Stack.h"

namespace wirelab {

class tMailBox;

// Layer choice of both channels, the byte form of tLayerChoice
// (bench/core/LayerChoice.h). Written by the main window, never by a controller.
extern std::uint8_t ChnHierarchy;
// Display format of received raw data: 0 ASCII, 1 Hex, 2 Dec, 3 the hex dump
// (kHexDumpFormat, bench/core/LineFormat.h).
extern std::uint8_t DataFormat;

// The simulated serial line: A receives from MailBox1 and sends into MailBox2,
// B the other way round.
extern std::unique_ptr<tMailBox> MailBox1;
extern std::unique_ptr<tMailBox> MailBox2;
inline constexpr std::uint16_t kMailBoxSize = 1000;

// Creates the two mailboxes (program start) and frees them (program end).
void BenchStartUp();
void BenchShutDown();

// A pair of default texts indexed by the channel letter 'A' or 'B'.
class tLetterTable {
public:
    constexpr tLetterTable(std::string_view a, std::string_view b) : a_(a), b_(b) {}
    std::string_view operator[](char letter) const { return letter == 'B' ? b_ : a_; }

private:
    std::string_view a_;
    std::string_view b_;
};

extern const tLetterTable DefParChn;
extern const tLetterTable DefParPrt;
extern const tLetterTable DefParLecom;
extern const tLetterTable DefParMod2;
extern const tLetterTable DefParMBox;
extern const tLetterTable DefParCom;
// A serial port a server offers on this machine: A and B on two ports of it.
extern const tLetterTable DefParNet;

// The parameter text of each layer type, as a channel keeps them for every
// layer choice: the edits show those the choice selects. UTF-8 as typed; only
// Init turns them into the bytes the layers read.
struct tLayerTexts {
    std::string Chn, Prt, Lecom, Mod2, MBox, Com, Net;

    bool operator==(const tLayerTexts&) const = default;
};
// The texts of the default tables for channel letter 'A' or 'B'.
tLayerTexts DefaultLayerTexts(char letter);

// The controller's step state: 0 and odd values are at rest, 2..8 even on the way.
enum class tChannelState : std::uint8_t {
    csNotInited = 0,      // no stack
    csClosed = 1,         // stack exists and is closed
    csOpening = 2,        // ChOpen accepted, waiting for open
    csOpened = 3,         // open, reached on the way up
    csConnecting = 4,     // ChConnect accepted, waiting for connected
    csConnected = 5,      // connected; data is exchanged
    csDisConnecting = 6,  // ChDisConnect accepted, waiting for open
    csOpen = 7,           // open, reached on the way down
    csClosing = 8,        // ChClose accepted, waiting for closed
};

// Where the controller drives the stack.
enum class tChannelGoal : std::uint8_t {
    cgDone,       // close the stack and discard it
    cgClosed,     // close the stack but keep it
    cgOpen,       // stop at open (a connect failed)
    cgConnected,  // open and connect it
};

class tChannel {
public:
    // letter is 'A' or 'B' (else std::invalid_argument); the views stay the
    // caller's and each may be absent.
    tChannel(char letter, const tChannelViews& views);
    // Finishes the channel once; a stack still open or connected is closed
    // (bounded) so that its port is released.
    virtual ~tChannel();
    tChannel(const tChannel&) = delete;
    tChannel& operator=(const tChannel&) = delete;

    void InitChn();  // (re)build the stack and drive it to connected
    void DoneChn();  // drive the stack to closed and discard it
    void MakeChn();  // one tick of the step machine (every 10 ms)
    bool ChannelInStabilState() const;
    std::string ErrorStr(tChnResult code);
    std::string ChannelParamStr() const;
    void LoadParChn();  // per-layer texts -> edits, for the current ChnHierarchy
    void SaveParChn();  // edits -> per-layer texts, for the current ChnHierarchy
    // Every layer's text, those of the current choice as the edits hold them
    // (UTF-8, as typed).
    tLayerTexts LayerTexts() const;
    // Takes every layer's text and shows those of the current choice.
    void SetLayerTexts(const tLayerTexts& texts);
    void SendChn();  // send the channel's message entry
    void ReadChn();  // show what the stack received (called by MakeChn)

    // The options beyond the original bench (all off by default).
    void SetOptions(const tChannelOptions& options);
    const tChannelOptions& Options() const { return options_; }
    // The row of modem lines; may be absent.
    void SetLineSignalsView(ILineSignals* view) { lineSignals_.SetView(view); }
    // The trees where serial devices are found (tests point them at a fake one).
    void SetPortRoots(const tPortRoots& roots) { link_.SetRoots(roots); }
    // A hint that devices appeared or went (the port watcher saw a change).
    void HardwareMayHaveChanged() { link_.MayHaveChanged(); }
    // Raises or drops DTR or RTS of a connected stack's hardware; false, with a
    // line in the list, when it has no such line or the layer refused.
    bool SetControlLine(tControlLine line, bool on);
    // The raw messages sent, for the up and down keys of the message edit.
    tSendHistory& History() { return history_; }
    // A raw message goes out again every RepeatMs (Repeat option, until an error).
    bool Repeating() const { return repeat_.Running(); }
    // Sends the repeat when it is due and the line has taken the send before;
    // MakeChn asks too, a timer of the window's own asks on time.
    void RepeatTick();
    // Microseconds until the next repeat falls due, on the bench clock;
    // nullopt while nothing repeats.
    std::optional<std::int64_t> UsUntilRepeat() const;
    tLinkState LinkState() const { return link_.State(); }

    // --- the channel's tools (bench/core/ControllerTools.cpp) ---------------------
    // What was moved and the line errors seen since the user's Init or the
    // last reset; counts of messages mean something on a stack of messages only.
    const tChannelCounters& Counters() const { return counters_; }
    void ResetCounters() { counters_ = {}; }
    bool CountsMessages() const;
    // A break of ms on the line of a connected serial or network port; false,
    // with a line in the list, when there is none or the layer refused.
    bool SendBreak(int ms);
    // Sends a file as the line takes it, a block at a time, pauseMs between
    // blocks; "" when it runs, else why not.
    std::string SendFile(const std::string& path, std::int32_t pauseMs);
    // Stops a file send, with a line saying how far it came.
    void CancelFile();
    const tFileSender& FileSend() const { return file_; }
    // The named send buttons; one with a repeat starts repeating, and pressed
    // while it repeats, stops.
    void SetMacros(const tMacros& macros) { macros_ = macros; }
    const tMacros& Macros() const { return macros_; }
    void SendMacro(std::size_t index);
    // The macro that repeats; nullopt when none does.
    std::optional<std::size_t> RepeatingMacro() const;

    char Letter() const { return letter_; }
    TChnVirt* TopChn() const { return stack_ ? &stack_->Top() : nullptr; }
    tChannelState State() const { return state_; }
    tChannelGoal Goal() const { return goal_; }
    const std::string& ParamStr() const { return paramStr_; }
    bool RecvStopped() const { return recvStopped_; }
    void SetRecvStopped(bool stopped) { recvStopped_ = stopped; }
    // The channel's list rows and its capture.
    tChannelDisplay& Display() { return display_; }

    struct tSteps;  // what the channel shows of the stack's steps
    enum class tEditSlot : std::uint8_t { Chn, Prt, Mid, HW };

private:
    // The entry sent by the user, or again by the repeat (which keeps the
    // history where the user is browsing it).
    void SendEntry(bool byUser);
    void Rebuild();
    void TakeDown();
    void AtRest(tChannelState state);
    void WhileStepping();
    void CameToRest();
    void WhileConnected();
    void WhileAtRest();
    bool WatchHardware();
    void HardwareGone();
    std::string GoneText() const;
    void Reconnect(const std::string& where);
    void StopRepeat(const std::string& reason);
    // A message went out: the counters and the repeat's next time.
    void SentOut(std::uint16_t length, bool repeated);
    void CountReceived(tChnResult before, tChnResult after, std::uint16_t length);
    bool LineLayerCode(tChnResult code) const;
    bool SendMacroBytes(std::size_t index, bool repeated);
    void FileTick();
    void EndFile(const std::string& line);
    void ShowState(const std::string& text, tStateColor color);
    void AddLine(const std::string& text);
    // The line of a failed stack operation, with what the stack knows of why.
    void AddErrorLine(const char* prefix, tChnResult code);
    void ProgressReset();
    void ProgressStep();
    void Discard();
    void SetBufferSizes(std::uint16_t size);
    static std::string* SelectedText(tLayerTexts& texts, tEditSlot slot);
    static std::string UnselectedText(tEditSlot slot);
    IEdit* EditOf(tEditSlot slot) const;
    std::string EditText(tEditSlot slot) const;
    std::string EditField(tEditSlot slot) const;
    std::optional<std::string> ParamRefusal() const;
    std::optional<std::string> HardwareTextRefusal() const;
    bool ReadOnce();
    void ShowReceived(tProtocolLayer protocol, std::uint16_t length, bool shown);
    void EchoSent(tProtocolLayer protocol, std::uint16_t length);
    std::string LecomRecordText(const std::uint8_t* record, bool asMaster) const;
    bool LecomMaster() const;
    // Each fills the send buffer from the message entry; the refusal to show
    // when it cannot (nothing is to be sent then).
    std::optional<std::string> FillRawMessage(std::uint16_t& length);
    std::optional<std::string> FillLecomRequest();
    std::optional<std::string> FillLecomReply();

    char letter_;
    std::unique_ptr<tLayerStack> stack_;
    std::unique_ptr<tSteps> steps_;
    // The LECOM layer of the stack is the master (a stack without one: channel A).
    bool lecomMaster_ = true;
    tChannelGoal goal_ = tChannelGoal::cgDone;
    std::string paramStr_;
    std::unique_ptr<std::uint8_t[]> sendBuf_;
    std::uint16_t sendBufSize_ = 0;
    std::unique_ptr<std::uint8_t[]> recvBuf_;
    std::uint16_t recvBufSize_ = 0;
    bool recvStopped_ = false;
    tLayerTexts texts_;
    tChannelState state_ = tChannelState::csNotInited;
    tChannelViews views_;
    tChannelDisplay display_;
    // InitChn is running: a stack discarded now is rebuilt, the channel goes on.
    bool inInit_ = false;
    // A close failed: the rebuild it asks for runs on the next tick, so a close
    // that keeps failing cannot recurse through InitChn and DoneChn.
    bool rebuildPending_ = false;

    tChannelOptions options_;
    tHardwareLink link_;
    tLineSignals lineSignals_;
    tSendHistory history_;
    tRepeatSchedule repeat_;
    // The macro that repeats, if the repeat is one's.
    std::optional<std::size_t> repeatMacro_;
    tChannelCounters counters_;
    tFileSender file_;
    tMacros macros_ = DefaultMacros();
};

// The two controllers, indexed by 'A' and 'B'; created and destroyed by the
// main window.
struct tChannelPair {
    std::unique_ptr<tChannel> A;
    std::unique_ptr<tChannel> B;
    // Any letter other than 'A' or 'B' is refused with std::out_of_range.
    std::unique_ptr<tChannel>& operator[](char letter);
};
extern tChannelPair Channels;

}  // namespace wirelab
