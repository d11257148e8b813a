/*
 * Runs one bench channel as a state machine over a layer stack chosen by ChnHierarchy. InitChn
 * builds the stack from the edit texts and starts to open it; after that, repeated MakeChn calls
 * check the step last started and begin the next one toward goal_, until a resting state is
 * reached. A failed step falls back toward disconnect and close, and a close can lead to a
 * rebuild. While connected, MakeChn also reads into recvBuf_, and SendChn fills sendBuf_ from the
 * message entry. Both show their data through display_, and the view elements may be null.
 */
#include "bench/Controller.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "bench/BenchClock.h"
#include "bench/MessageText.h"
#include "channels/Chn.h"
#include "channels/ChnCom.h"
#include "channels/ChnLecom.h"
#include "channels/ChnMBox.h"
#include "channels/ChnMod2.h"
#include "channels/ChnPrt.h"
#include "channels/LecomMsg.h"

namespace wirelab {

// The choice is read afresh at each use and not kept from InitChn. Sending and receiving pick the
// message format from it, so it has to stay the same while a stack is up.
std::uint8_t ChnHierarchy = 0;
std::uint8_t DataFormat = 1;
tChannelPair Channels;
std::unique_ptr<tMailBox> MailBox1;
std::unique_ptr<tMailBox> MailBox2;

const tLetterTable DefParChn{"NAM=CHN", "NAM=CHN"};
// The numbers are crossed between the two ends: NOD=1 DNO=2 for A against NOD=2 DNO=1 for B.
const tLetterTable DefParPrt{"NAM=PRT NOD=1 DNO=2 LSB=1000", "NAM=PRT NOD=2 DNO=1 LSB=1000"};
// A is the master and B the slave. SendChn relies on the same split by letter: A fills requests, B
// fills replies.
const tLetterTable DefParLecom{"NAM=LECOM NOD=1 DNO=2 SCD=ON LSB=1000 MAS=MASTER",
                               "NAM=LECOM NOD=2 DNO=1 SCD=ON LSB=1000 MAS=SLAVE"};
// The slave's modem text has two blanks after MAS=SLAVE.
const tLetterTable DefParMod2{
    "NAM=MOD2 MAS=MASTER I1S='ATZ' I2S='ATL1M3' I3S='ATS0=1' PNS='ATD' REP=1 "
    "DES=500 DIL=500 DIH=500 DHL=500 DHH=500 QD1=35000",
    "NAM=MOD2 MAS=SLAVE  I1S='ATZ' I2S='ATL1M3' I3S='ATS0=1' PNS='ATD' REP=1 "
    "DES=500 DIL=500 DIH=500 DHL=500 DHH=500 QD1=35000"};
const tLetterTable DefParMBox{"NAM=MBOX", "NAM=MBOX"};
const tLetterTable DefParCom{"NAM=COM COM=1 BD=9600 BIT=8 PAR=N STO=1 LRB=1000",
                             "NAM=COM COM=2 BD=9600 BIT=8 PAR=N STO=1 LRB=1000"};

// A box that exists is kept, so the second channel to be initialised joins the boxes the first one
// already uses.
void BenchStartUp() {
    if (!MailBox1) MailBox1 = std::make_unique<tMailBox>(kMailBoxSize);
    if (!MailBox2) MailBox2 = std::make_unique<tMailBox>(kMailBoxSize);
}

void BenchShutDown() {
    MailBox1.reset();
    MailBox2.reset();
}

// The reference is to the slot itself, so a caller can put a channel in or take it out. Lower-case
// letters throw like any other.
std::unique_ptr<tChannel>& tChannelPair::operator[](char letter) {
    if (letter == 'A') return A;
    if (letter == 'B') return B;
    throw std::out_of_range("channel letter must be A or B");
}

namespace {

// The fields of the layer choice byte.
struct tLayerChoice {
    bool chn;               // bit 7
    std::uint8_t protocol;  // bits 6..4: 0 none, 1 Prt, 2 Lecom
    std::uint8_t middle;    // bits 3..2: 0 none, 1 Mod2
    std::uint8_t hardware;  // bits 1..0: 0 Com, 1 MBox
};

// Takes the byte apart by mask and shift. For example 0xA1, binary 1010 0001, gives chn true,
// protocol 2 (Lecom), middle 0 (none) and hardware 1 (MBox).
tLayerChoice Choice() {
    return {(ChnHierarchy & 0x80) != 0, static_cast<std::uint8_t>((ChnHierarchy >> 4) & 0x07),
            static_cast<std::uint8_t>((ChnHierarchy >> 2) & 0x03),
            static_cast<std::uint8_t>(ChnHierarchy & 0x03)};
}

constexpr std::uint8_t kProtocolNone = 0;
constexpr std::uint8_t kProtocolPrt = 1;
constexpr std::uint8_t kProtocolLecom = 2;
constexpr std::uint8_t kHardwareMBox = 1;

// Also the longest text a raw or Prt send can carry, since FillRawMessage refuses what does not
// fit the send buffer.
constexpr std::uint16_t kRawBufferSize = 10000;
// One LECOM record.
constexpr std::uint16_t kLecomBufferSize = 32;
constexpr std::size_t kRawBytesPerRead = 100;
// A tick reads what waits for this long per channel, so the bench keeps up
// with the line and both channels and the window still get their turn.
constexpr std::int64_t kReadBudgetUs = 2000;
// Ends the reads of a tick even on a clock that stands still.
constexpr int kMostReadsPerTick = 1000;
constexpr std::uint16_t kLongestShownMessage = 254;
constexpr std::size_t kMessageLength = 40;
constexpr std::size_t kErrorNameLength = 19;
constexpr std::size_t kErrorTextLength = 62;

// The values of ChState that this code tests for. DoneChn does nothing on a value outside these
// three.
constexpr std::uint16_t kClosed = 0;
constexpr std::uint16_t kOpened = 1;
constexpr std::uint16_t kConnected = 2;

// The first rule that matches names the top layer.
std::unique_ptr<TChnVirt, ChnDeleter> CreateTopLayer(const tLayerChoice& choice) {
    TChnVirt* top = nullptr;
    // Lower choices count only when nothing above them is chosen: 0x91 names Chn, Prt and MBox and
    // gives a tChn, while 0x01 gives a tChnMBox. Hardware 2 or 3 with nothing above it ends in the
    // last branch, so the result is never null.
    if (choice.chn)
        top = new tChn();
    else if (choice.protocol == kProtocolPrt)
        top = new tChnPrt();
    else if (choice.protocol == kProtocolLecom)
        top = new tChnLecom();
    else if (choice.middle == 1)
        top = new tChnMod2();
    else if (choice.hardware == 0)
        top = new tChnCom();
    else if (choice.hardware == kHardwareMBox)
        top = new tChnMBox();
    else
        top = new tChn();
    return std::unique_ptr<TChnVirt, ChnDeleter>(top);
}

std::string Cut(std::string text, std::size_t length) {
    if (text.size() > length) text.resize(length);
    return text;
}

// An entry of empty texts and first choices, for a controller given none.
class tEmptyEntry : public IMessageEntry {
public:
    std::string RawText() const override { return {}; }
    std::string LecomCode() const override { return {}; }
    std::string LecomSubCode() const override { return {}; }
    tLecomRequest LecomRequest() const override { return tLecomRequest::Read; }
    tLecomReply LecomReply() const override { return tLecomReply::ACK; }
    tLecomValueType LecomValueType() const override { return tLecomValueType::Real; }
    std::string LecomValue() const override { return {}; }
};

const IMessageEntry& EntryOr(const IMessageEntry* entry) {
    // The static object lives until the program ends, so a reference to it can be returned.
    static const tEmptyEntry empty;
    return entry != nullptr ? *entry : empty;
}

}  // namespace

// --- creation and end ---------------------------------------------------------

namespace {

// Throwing from the initialiser list means no channel exists with another letter, so the rest of
// the class can take "not A" to mean B.
char CheckedLetter(char letter) {
    if (letter != 'A' && letter != 'B')
        throw std::invalid_argument("channel letter must be A or B");
    return letter;
}

}  // namespace

// Copies the letter's default texts into the per-layer texts and shows the chosen ones in the
// edits. No stack exists until InitChn runs.
tChannel::tChannel(char letter, const tChannelViews& views)
    : letter_(CheckedLetter(letter)),
      parMBox_(DefParMBox[letter]),
      parCom_(DefParCom[letter]),
      parPrt_(DefParPrt[letter]),
      parLecom_(DefParLecom[letter]),
      parMod2_(DefParMod2[letter]),
      parChn_(DefParChn[letter]),
      views_(views),
      display_(views.ListBox) {
    LoadParChn();
}

tChannel::~tChannel() {
    // DoneChn can only start the first step down, and no more ticks follow here. ReleaseStack does
    // the rest without waiting; if DoneChn found the stack closed, it is already gone and
    // ReleaseStack returns at once.
    DoneChn();
    ReleaseStack();
}

// A stack still open or connected at the end would keep its port: take it down
// at once, without the views (the window may be going away).
void tChannel::ReleaseStack() {
    if (!topChn_) return;
    if (topChn_->ChState() == kConnected) {
        topChn_->ChDisConnect();
        topChn_->ChResult();
    }
    // The state is read again because the disconnect may have changed it. Anything but closed gets
    // a close, including a stack whose disconnect has not finished.
    if (topChn_->ChState() != kClosed) {
        topChn_->ChClose();
        topChn_->ChResult();
    }
    topChn_.reset();
}

// --- the view elements ----------------------------------------------------------

void tChannel::ShowState(const std::string& text, tStateColor color) {
    if (views_.StateLabel != nullptr) views_.StateLabel->SetState(text, color);
}

void tChannel::AddLine(const std::string& text) {
    display_.Note(text);
}

void tChannel::AddErrorLine(const char* prefix, tChnResult code) {
    const std::string detail = topChn_ ? topChn_->ChErrorDetail() : std::string();
    AddLine(prefix + ErrorStr(code) + (detail.empty() ? "" : ": " + detail));
}

void tChannel::ProgressReset() {
    IActivityBar* bar = views_.ProgressBar;
    if (bar == nullptr) return;
    bar->SetPosition(0);
    // ProgressStep leaves the step negative while the bar runs backwards, so a reset has to turn
    // it forward again.
    bar->SetStep(std::abs(bar->Step()));
}

// Lets the bar swing between its ends. With a range of 0 to 10 and a step of 5 it goes 5, 10,
// turns the step to -5, then goes 5, 0 and turns it back to 5.
void tChannel::ProgressStep() {
    IActivityBar* bar = views_.ProgressBar;
    if (bar == nullptr) return;
    const int position = bar->Position() + bar->Step();
    bar->SetPosition(position);
    if (position >= bar->Maximum())
        bar->SetStep(-bar->Step());
    else if (position <= bar->Minimum())
        bar->SetStep(std::abs(bar->Step()));
}

namespace {

void SetCaption(IButton* button, const char* text, char letter) {
    if (button != nullptr) button->SetCaption(text + std::string(1, letter));
}

void SetEnabled(IButton* button, bool enabled) {
    if (button != nullptr) button->SetEnabled(enabled);
}

}  // namespace

// --- state queries and texts ----------------------------------------------------

bool tChannel::ChannelInStabilState() const {
    // True when no started operation is waiting for its outcome. The switch has no default, so a
    // compiler can warn when a state is added; the return after it covers values outside the
    // enumeration.
    switch (state_) {
        case tChannelState::csNotInited:
        case tChannelState::csClosed:
        case tChannelState::csOpened:
        case tChannelState::csConnected:
        case tChannelState::csOpen:
            return true;
        case tChannelState::csOpening:
        case tChannelState::csConnecting:
        case tChannelState::csDisConnecting:
        case tChannelState::csClosing:
            return false;
    }
    return false;
}

// The high byte of a code names the layer class and the low byte the error within it. For 0x1205
// the class is looked up as 0x1200 and the message as 05; when there is no message the text ends
// in $05. Without a stack the base class supplies the message.
std::string tChannel::ErrorStr(tChnResult code) {
    if (code == 0) return "Ok";
    const std::string message =
        Cut(topChn_ ? topChn_->ChResultStr(code)
                    : TChnVirt::BaseResultText(static_cast<std::uint8_t>(code & 0xFF)),
            kMessageLength);
    const std::string name =
        Cut(ChnCollection != nullptr ? ChnCollection->NameOfClassNum(code & 0xFF00) : std::string(),
            kErrorNameLength);
    if (!message.empty()) return Cut("Error in " + name + " \"" + message + "\"", kErrorTextLength);
    // The mask limits the number to two digits, which fit here together with the terminating zero.
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(code & 0xFF));
    return "Error in " + name + " $" + hex;
}

// --- parameter texts ----------------------------------------------------------------

IEdit* tChannel::EditOf(tEditSlot slot) const {
    switch (slot) {
        case tEditSlot::Chn:
            return views_.EditChn;
        case tEditSlot::Prt:
            return views_.EditPrt;
        case tEditSlot::Mid:
            return views_.EditMid;
        case tEditSlot::HW:
            return views_.EditHW;
    }
    return nullptr;
}

// A missing edit reads as an empty one, so ChannelParamStr leaves both out in the same way.
std::string tChannel::EditText(tEditSlot slot) const {
    const IEdit* edit = EditOf(slot);
    return edit != nullptr ? edit->Text() : std::string();
}

// The per-layer text that the current layer choice puts into an edit; nullptr
// when the choice names no layer there.
std::string* tChannel::SelectedText(tEditSlot slot) {
    // The pointer goes to the member itself, so SaveParChn can write through it. For the choice
    // 0x20, Prt gives parLecom_, HW gives parCom_, and Chn and Mid give nullptr.
    const tLayerChoice choice = Choice();
    switch (slot) {
        case tEditSlot::Chn:
            return choice.chn ? &parChn_ : nullptr;
        case tEditSlot::Prt:
            if (choice.protocol == kProtocolPrt) return &parPrt_;
            return choice.protocol == kProtocolLecom ? &parLecom_ : nullptr;
        case tEditSlot::Mid:
            return choice.middle == 1 ? &parMod2_ : nullptr;
        case tEditSlot::HW:
            if (choice.hardware == 0) return &parCom_;
            return choice.hardware == kHardwareMBox ? &parMBox_ : nullptr;
    }
    return nullptr;
}

// What an edit shows when the choice names no layer for it.
std::string tChannel::UnselectedText(tEditSlot slot) {
    // Value 0 means "no layer" for protocol and middle, so their edits stay blank. For hardware 0
    // is Com, so this function is reached there only with 2 or 3.
    const tLayerChoice choice = Choice();
    switch (slot) {
        case tEditSlot::Chn:
            return "";
        case tEditSlot::Prt:
            return choice.protocol == kProtocolNone ? "" : "Unknown Prt layer";
        case tEditSlot::Mid:
            return choice.middle == 0 ? "" : "Unknown Mid layer";
        case tEditSlot::HW:
            return "Unknown HW layer";
    }
    return "";
}

namespace {
// Runs from the top layer to the hardware. ChannelParamStr joins the texts in this order.
constexpr tChannel::tEditSlot kEditSlots[] = {tChannel::tEditSlot::Chn, tChannel::tEditSlot::Prt,
                                              tChannel::tEditSlot::Mid, tChannel::tEditSlot::HW};
}  // namespace

void tChannel::LoadParChn() {
    for (const tEditSlot slot : kEditSlots) {
        IEdit* edit = EditOf(slot);
        if (edit == nullptr) continue;
        const std::string* text = SelectedText(slot);
        edit->SetText(text != nullptr ? *text : UnselectedText(slot));
    }
}

// Save before ChnHierarchy changes and load after it. Both find the layer through the current
// choice, so a save made after the change would store the old layer's text under the new layer.
void tChannel::SaveParChn() {
    for (const tEditSlot slot : kEditSlots) {
        std::string* text = SelectedText(slot);
        if (text != nullptr && EditOf(slot) != nullptr) *text = EditText(slot);
    }
}

// The texts of the non-empty edits joined by single blanks: an empty edit adds
// no blank, not even at the end.
std::string tChannel::ChannelParamStr() const {
    // With the Chn and Mid edits empty, "NAM=PRT" and "NAM=COM" become "NAM=PRT NAM=COM".
    std::string text;
    for (const tEditSlot slot : kEditSlots) {
        const std::string part = EditText(slot);
        if (part.empty()) continue;
        if (!text.empty()) text += ' ';
        text += part;
    }
    return text;
}

// --- building and taking down -----------------------------------------------------

void tChannel::SetBufferSizes(std::uint16_t size) {
    // A buffer of another size is made anew, so the stack is never told a size
    // larger than what was allocated.
    if (size == sendBufSize_ && size == recvBufSize_) return;
    // Only drops the buffers. InitChn allocates wherever it finds a null pointer, using the size
    // set here.
    sendBuf_.reset();
    recvBuf_.reset();
    sendBufSize_ = recvBufSize_ = size;
}

void tChannel::InitChn() {
    // While this is set, Discard leaves out display_.Finished, because the old stack is being
    // replaced and not ended. The former value is put back afterwards.
    const bool wasInInit = std::exchange(inInit_, true);
    DoneChn();
    inInit_ = wasInInit;
    // Has to follow DoneChn, which sets cgDone. If the old stack is still coming down, the return
    // below only postpones the build: with this goal WhileClosing calls InitChn again once the
    // stack is closed.
    goal_ = tChannelGoal::cgConnected;
    if (state_ != tChannelState::csNotInited) return;
    SetCaption(views_.InitButton, "Done Channel ", letter_);
    ProgressReset();

    const tLayerChoice choice = Choice();
    topChn_ = CreateTopLayer(choice);
    ShowState("Channel is Closed", tStateColor::Blue);
    paramStr_ = ChannelParamStr();
    topChn_->ChSetParam(paramStr_);
    const tChnResult result = topChn_->ChResult();
    if (result != 0) AddErrorLine("ChSetParam ", result);
    std::string ignored;
    topChn_->ChGetParam("", ignored);
    // A refused parameter text leaves a stack that was built but not opened, with state_ still
    // csNotInited. MakeChn then does nothing, and a later DoneChn or InitChn discards the stack
    // when it reports closed.
    if (result != 0) return;

    if (choice.protocol == kProtocolNone || choice.protocol == kProtocolPrt)
        SetBufferSizes(kRawBufferSize);
    if (choice.protocol == kProtocolLecom) SetBufferSizes(kLecomBufferSize);

    if (choice.hardware == kHardwareMBox) {
        BenchStartUp();
        // The boxes are crossed: A receives from MailBox1 and sends into MailBox2, and B does the
        // reverse, so what one channel sends the other receives.
        const tMailBox& receive = letter_ == 'A' ? *MailBox1 : *MailBox2;
        const tMailBox& send = letter_ == 'A' ? *MailBox2 : *MailBox1;
        topChn_->ChSetParam("NAM=MBOX RMB=" + std::to_string(receive.Handle()) +
                            " SMB=" + std::to_string(send.Handle()));
        const tChnResult boxes = topChn_->ChResult();
        if (boxes != 0) AddErrorLine("ChSetParam ", boxes);
    }

    // Zeroed, so a reply sent before any Data reply carries code 0, subcode 0.
    if (!recvBuf_) recvBuf_ = std::make_unique<std::uint8_t[]>(recvBufSize_);
    if (!sendBuf_) sendBuf_ = std::make_unique<std::uint8_t[]>(sendBufSize_);
    // The stack works on the controller's own buffer. After ChReceive the message is read from
    // recvBuf_, not from a returned pointer.
    topChn_->ChReceiveBuffer(recvBuf_.get(), recvBufSize_);
    topChn_->ChReceiveResult();

    ProgressStep();
    goal_ = tChannelGoal::cgConnected;
    OpenChn();
}

// DoneChn calls this for a stack that reports closed. Setting state_ back to csNotInited is what
// allows InitChn to go on and build a new one.
void tChannel::Discard() {
    recvBuf_.reset();
    sendBuf_.reset();
    topChn_.reset();
    rebuildPending_ = false;
    goal_ = tChannelGoal::cgDone;
    state_ = tChannelState::csNotInited;
    ShowState("Channel not Inited", tStateColor::Red);
    ProgressReset();
    SetCaption(views_.InitButton, "Init Channel ", letter_);
    if (!inInit_) display_.Finished();
}

// Takes only the first step down; later MakeChn calls do the rest. A connected stack goes through
// disconnect and close, then WhileClosing sees cgDone and calls this again, and this time the
// closed stack is discarded.
void tChannel::DoneChn() {
    display_.Flush();
    SetEnabled(views_.SendButton, false);
    goal_ = tChannelGoal::cgDone;
    ProgressReset();
    if (!topChn_) return;
    switch (topChn_->ChState()) {
        case kConnected:
            DisConnectChn();
            break;
        case kOpened:
            CloseChn();
            break;
        case kClosed:
            Discard();
            break;
        default:
            break;
    }
}

// --- the four steps --------------------------------------------------------------------

struct tChannel::tStep {
    // One row describes one stack operation. StartStep uses it to start the operation and
    // WaitFailed while waiting for it, so an error at either point shows the same prefix and sets
    // the same goal.
    const char* stateText;
    void (TChnVirt::*operation)();
    tChannelState waiting;
    const char* errorPrefix;
    tChannelGoal goalOnError;
};

namespace {

using tStep = tChannel::tStep;
constexpr tStep kOpenStep{"Openning Channel", &TChnVirt::ChOpen, tChannelState::csOpening,
                          "ChOpen ", tChannelGoal::cgClosed};
// A failed connect aims at cgOpen: the recovery disconnects and then rests in csOpen with the
// stack still open. The other three steps aim at cgClosed when they fail.
constexpr tStep kConnectStep{"Connecting Channel", &TChnVirt::ChConnect,
                             tChannelState::csConnecting, "ChConnect ", tChannelGoal::cgOpen};
constexpr tStep kDisConnectStep{"DisConnecting Channel", &TChnVirt::ChDisConnect,
                                tChannelState::csDisConnecting, "ChDisConnect ",
                                tChannelGoal::cgClosed};
constexpr tStep kCloseStep{"Closing Channel", &TChnVirt::ChClose, tChannelState::csClosing,
                           "ChClose ", tChannelGoal::cgClosed};

}  // namespace

// Starts one stack operation. True: the controller now waits for its outcome.
// False: the error line is shown and the goal set; the caller recovers.
bool tChannel::StartStep(const tStep& step) {
    // A new step replaces a rebuild that was still waiting. CloseChn therefore sets the flag only
    // after its own StartStep has failed.
    rebuildPending_ = false;
    SetCaption(views_.InitButton, "Done Channel ", letter_);
    ShowState(step.stateText, tStateColor::Blue);
    (topChn_.get()->*step.operation)();
    const tChnResult result = topChn_->ChResult();
    // Zero means the step was accepted, not that it is finished. The end shows later in ChState,
    // which the While methods check.
    if (result == 0) {
        ProgressStep();
        state_ = step.waiting;
        return true;
    }
    AddErrorLine(step.errorPrefix, result);
    goal_ = step.goalOnError;
    return false;
}

// A step that cannot start is recovered at once by the next one down: open falls to close, connect
// to disconnect, disconnect to close. Close has nothing below it, so the chain ends within one
// call.
void tChannel::OpenChn() {
    if (!StartStep(kOpenStep)) CloseChn();
}

void tChannel::ConnectChn() {
    if (!StartStep(kConnectStep)) DisConnectChn();
}

void tChannel::DisConnectChn() {
    if (!StartStep(kDisConnectStep)) CloseChn();
}

void tChannel::CloseChn() {
    if (StartStep(kCloseStep)) return;
    // The rebuild a failed close asks for waits for the next tick.
    state_ = tChannelState::csClosing;
    // Calling InitChn directly could recurse, since it calls DoneChn, which may call CloseChn
    // again. Through the flag there is one attempt per tick.
    rebuildPending_ = true;
}

// --- the step machine ----------------------------------------------------------------------

// Shows the error line of a failed wait and sets the goal; false when there was none.
bool tChannel::WaitFailed(const tStep& step) {
    const tChnResult result = topChn_->ChResult();
    if (result == 0) return false;
    AddErrorLine(step.errorPrefix, result);
    goal_ = step.goalOnError;
    return true;
}

// Ends a wait. MakeChn starts nothing more from the state set here, though in csConnected it goes
// on reading.
void tChannel::AtRest(tChannelState state) {
    state_ = state;
    SetCaption(views_.InitButton, "Init Channel ", letter_);
}

// One tick of the channel. The display gets its tick in every state, even without a stack. The
// waiting states use topChn_ without a check: they are entered only with a stack present, and
// Discard resets state_ when it drops the stack.
void tChannel::MakeChn() {
    display_.Tick();
    switch (state_) {
        case tChannelState::csNotInited:
        case tChannelState::csClosed:
        case tChannelState::csOpened:
        case tChannelState::csOpen:
            return;
        case tChannelState::csOpening:
            return WhileOpening();
        case tChannelState::csConnecting:
            return WhileConnecting();
        case tChannelState::csConnected:
            return WhileConnected();
        case tChannelState::csDisConnecting:
            return WhileDisConnecting();
        case tChannelState::csClosing:
            return WhileClosing();
    }
}

void tChannel::WhileOpening() {
    ProgressStep();
    if (WaitFailed(kOpenStep)) return CloseChn();
    if (topChn_->ChState() != kOpened) return;
    ShowState("Channel is Opened", tStateColor::Blue);
    // Connecting starts in the same tick, so a normal init passes from csOpening to csConnecting
    // without resting in csOpened.
    if (goal_ == tChannelGoal::cgConnected) return ConnectChn();
    AtRest(tChannelState::csOpened);
}

void tChannel::WhileConnecting() {
    ProgressStep();
    if (WaitFailed(kConnectStep)) return DisConnectChn();
    if (topChn_->ChState() != kConnected) return;
    ShowState("Channel is Connected", tStateColor::Green);
    display_.Clear();
    // Sending is allowed from here until DoneChn runs or WhileDisConnecting sees the stack
    // disconnected.
    SetEnabled(views_.SendButton, true);
    ProgressReset();
    AtRest(tChannelState::csConnected);
}

void tChannel::WhileConnected() {
    if (!topChn_ || topChn_->ChState() != kConnected) return;
    ReadChn();
    if (topChn_->ChSendReady() != 0) ProgressStep();
    const tChnResult result = topChn_->ChSendResult();
    if (result == 0) return;
    AddLine("ChSend " + ErrorStr(result));
    // Takes the failed send out of the stack. The result after the flush is fetched but not shown,
    // so this tick adds one line for the failure.
    topChn_->ChSendFlush();
    topChn_->ChSendResult();
}

void tChannel::WhileDisConnecting() {
    ProgressStep();
    if (WaitFailed(kDisConnectStep)) return CloseChn();
    if (topChn_->ChState() != kOpened) return;
    ShowState("Channel is Open", tStateColor::Blue);
    SetEnabled(views_.SendButton, false);
    // csOpen is reached on the way down from a connection, csOpened on the way up. Any other goal
    // goes on to close.
    if (goal_ == tChannelGoal::cgOpen) return AtRest(tChannelState::csOpen);
    CloseChn();
}

void tChannel::WhileClosing() {
    ProgressStep();
    // Comes before WaitFailed because the close never started and its error line is already shown,
    // so there is no outcome to wait for.
    if (rebuildPending_) {
        rebuildPending_ = false;
        return InitChn();
    }
    if (WaitFailed(kCloseStep)) return CloseChn();
    if (topChn_->ChState() != kClosed) return;
    ShowState("Channel is Closed", tStateColor::Blue);
    // With cgDone, DoneChn now finds a closed stack and discards it. The last two goals discard it
    // too, but build a new one from the current edit texts instead of reopening the old one.
    switch (goal_) {
        case tChannelGoal::cgDone:
            return DoneChn();
        case tChannelGoal::cgClosed:
            return AtRest(tChannelState::csClosed);
        case tChannelGoal::cgOpen:
        case tChannelGoal::cgConnected:
            return InitChn();
    }
}

// --- sending -----------------------------------------------------------------------------

namespace {

constexpr const char* kRangeCheckError = "Range check error";

// The value types the entry offers, as the record numbers them.
constexpr std::uint8_t ValTypeOf(tLecomValueType type) {
    // The enumerators have to match the lv numbers, because ValueText reads this byte back as
    // lvReal, lvByte and so on.
    return static_cast<std::uint8_t>(type);
}

// The one-character control replies of a slave.
char ControlCharacter(tLecomReply reply) {
    switch (reply) {
        case tLecomReply::ACK:
            return static_cast<char>(lecom::ACK);
        case tLecomReply::NAK:
            return static_cast<char>(lecom::NAK);
        case tLecomReply::ErrCrc:
            return '?';
        case tLecomReply::Data:
            break;
    }
    return 0;
}

// Reads an integer entry field into a range; false when it lies outside.
template <class Field>
bool ReadInRange(const std::string& text, std::int64_t maximum, Field& field) {
    const std::int32_t value = EntryInteger(text);
    // The test is made before the narrowing cast: 256 for a SubCode is refused instead of becoming
    // 0. A refused value leaves the field unchanged.
    if (value < 0 || value > maximum) return false;
    field = static_cast<Field>(value);
    return true;
}

// Code, subcode and the typed value of a request or a Data reply.
bool FillCodes(const IMessageEntry& entry, tLecomMsg& msg) {
    // Code may already be written when SubCode is refused, which is why the callers fill a copy of
    // the record.
    return ReadInRange(entry.LecomCode(), 65535, msg.Code) &&
           ReadInRange(entry.LecomSubCode(), 255, msg.SubCode);
}

bool FillValue(const IMessageEntry& entry, tLecomMsg& msg) {
    const std::string text = entry.LecomValue();
    msg.ValType = ValTypeOf(entry.LecomValueType());
    switch (entry.LecomValueType()) {
        case tLecomValueType::Real:
            msg.RealVal = EntryReal(text);
            return true;
        case tLecomValueType::Byte:
            return ReadInRange(text, 255, msg.ByteVal);
        case tLecomValueType::Word:
            return ReadInRange(text, 65535, msg.WordVal);
        case tLecomValueType::Long:
        // Shares LongVal with Long; the type byte alone tells the two apart.
        case tLecomValueType::OktStr:
            msg.LongVal = EntryInteger(text);
            return true;
        case tLecomValueType::String:
            msg.StrVal.Assign(text);
            return true;
    }
    return true;
}

}  // namespace

// Refusals made before the stack is asked go to the message sink; an error from the stack itself
// becomes a line in the display. Only a send the stack accepted is echoed.
void tChannel::SendChn() {
    IMessageSink* messages = views_.Messages;
    const auto refuse = [messages](const std::string& text) {
        if (messages != nullptr) messages->ShowError(text);
    };
    const std::string letter(1, letter_);
    if (!topChn_) return refuse("Can't send, Channel " + letter + " is nil");
    if (topChn_->ChState() != kConnected)
        return refuse("Can't send, Channel " + letter + " is not Connect");

    const std::uint8_t protocol = Choice().protocol;
    // Set only by FillRawMessage. It stays 0 for a LECOM record, whose echo does not use it.
    std::uint16_t length = 0;
    bool filled = false;
    if (protocol == kProtocolNone || protocol == kProtocolPrt)
        filled = FillRawMessage(length);
    else if (protocol == kProtocolLecom)
        filled = letter_ == 'A' ? FillLecomRequest() : FillLecomReply();
    else
        return refuse("Can't send, Unknown Channel " + letter);
    if (!filled) return refuse(kRangeCheckError);

    topChn_->ChSend(sendBuf_.get(), length);
    const tChnResult result = topChn_->ChSendResult();
    if (result != 0) return AddLine("Send " + ErrorStr(result));
    EchoSent(protocol, length);
}

bool tChannel::FillRawMessage(std::uint16_t& length) {
    const std::string text = EntryOr(views_.MessageEntry).RawText();
    // Guards the copy and the cast below: the buffer size is 16 bits wide, so a text that fits
    // loses nothing in the cast. An empty text passes and is sent with length 0.
    if (text.size() > sendBufSize_) return false;
    if (!text.empty()) std::memcpy(sendBuf_.get(), text.data(), text.size());
    length = static_cast<std::uint16_t>(text.size());
    return true;
}

// The record is built in a copy and written back only when the whole entry was
// in range, so a refused send leaves the last record as it was.
bool tChannel::FillLecomRequest() {
    const IMessageEntry& entry = EntryOr(views_.MessageEntry);
    tLecomMsg msg;
    // Starting from the last record keeps the fields this entry does not set. The buffer has to
    // hold at least sizeof(tLecomMsg) bytes, so kLecomBufferSize must not fall below that.
    std::memcpy(&msg, sendBuf_.get(), sizeof msg);
    if (!FillCodes(entry, msg)) return false;
    msg.Kind = entry.LecomRequest() == tLecomRequest::Read ? lkRead : lkWrite;
    // A read request needs no value, so the value entry is not checked for it and the record keeps
    // its old value fields.
    if (msg.Kind == lkWrite && !FillValue(entry, msg)) return false;
    std::memcpy(sendBuf_.get(), &msg, sizeof msg);
    return true;
}

bool tChannel::FillLecomReply() {
    const IMessageEntry& entry = EntryOr(views_.MessageEntry);
    tLecomMsg msg;
    std::memcpy(&msg, sendBuf_.get(), sizeof msg);
    const tLecomReply reply = entry.LecomReply();
    if (reply == tLecomReply::Data) {
        if (!FillCodes(entry, msg)) return false;
        // Kind separates the two sorts of reply: lkWrite carries data, lkRead with a one-character
        // string is a control reply. MasterLine and ControlReplyText depend on this.
        msg.Kind = lkWrite;
        if (!FillValue(entry, msg)) return false;
    } else {
        // Code and subcode stay those of the last Data reply from this buffer.
        msg.Kind = lkRead;
        msg.ValType = lvString;
        msg.StrVal.Assign(std::string(1, ControlCharacter(reply)));
    }
    std::memcpy(sendBuf_.get(), &msg, sizeof msg);
    return true;
}

// --- receiving -----------------------------------------------------------------------------

// As many reads as wait, within the tick's time budget.
void tChannel::ReadChn() {
    if (!topChn_ || !recvBuf_) return;
    IBenchClock& clock = BenchClock();
    const std::int64_t end = clock.MonotonicUs() + kReadBudgetUs;
    for (int read = 0; read < kMostReadsPerTick && ReadOnce(); ++read) {
        // The time is checked after a read, so a tick gets at least one read in even if that read
        // alone uses up the budget.
        if (clock.MonotonicUs() >= end) break;
    }
}

// One message of a protocol stack or at most 100 bytes of raw data, with the
// receive results before and after; false when nothing waited.
bool tChannel::ReadOnce() {
    // Zero means that something waits; the loop over single characters below tests it the same
    // way.
    if (topChn_->ChReceiveReady() != 0) return false;
    const tChnResult before = topChn_->ChReceiveResult();
    if (before != 0 && !recvStopped_) AddLine("Receive " + ErrorStr(before));

    const std::uint8_t protocol = Choice().protocol;
    std::uint16_t length = 0;
    if (protocol == kProtocolPrt || protocol == kProtocolLecom) {
        topChn_->ChReceive(length);
        // A message of 300 bytes adds this line, even while the display is stopped, and is then
        // cut to its first 254 bytes.
        if (length > kLongestShownMessage) {
            AddLine("Received too long Msg with length " + std::to_string(length));
            length = kLongestShownMessage;
        }
    } else {
        // Raw data has no message borders, so bytes are gathered until none waits or the limit is
        // reached; the rest is left for the next read.
        const std::size_t most = std::min<std::size_t>(kRawBytesPerRead, recvBufSize_);
        while (length < most && topChn_->ChReceiveReady() == 0)
            recvBuf_[length++] = topChn_->ChReceiveChar();
    }

    const tChnResult after = topChn_->ChReceiveResult();
    const bool shown = !recvStopped_;
    if (shown && after != 0) AddLine("Receive " + ErrorStr(after));
    ShowReceived(protocol, length, shown);
    return true;
}

// While the display is stopped, the data reaches only a raw capture.
void tChannel::ShowReceived(std::uint8_t protocol, std::uint16_t length, bool shown) {
    const std::uint8_t* data = recvBuf_.get();
    // Keeps the display from reading past the end of recvBuf_, whatever length the stack reported.
    length = std::min(length, recvBufSize_);
    if (protocol == kProtocolLecom)
        display_.ReceivedText(LecomRecordText(data, LecomMaster()), shown);
    else if (protocol == kProtocolPrt)
        display_.ReceivedMessage(data, length, shown);
    else
        display_.Received(data, length, shown);
}

// A record sent is shown as the far end shows it: a master's request as a
// slave reads it, a slave's reply as a master reads it.
void tChannel::EchoSent(std::uint8_t protocol, std::uint16_t length) {
    // The role is turned round for the echo: an ACK sent by a slave goes through MasterLine and
    // appears as "Reply: ACK".
    if (protocol == kProtocolLecom)
        display_.SentText(LecomRecordText(sendBuf_.get(), !LecomMaster()));
    else
        display_.Sent(sendBuf_.get(), length);
}

namespace {

// An unknown type gives an empty text, so the line then ends after the subcode.
std::string ValueText(const tLecomMsg& msg) {
    switch (msg.ValType) {
        case lvReal:
            return "  Real " + RealText(msg.RealVal);
        case lvByte:
            return "  Byte " + std::to_string(msg.ByteVal);
        case lvWord:
            return "  Word " + std::to_string(msg.WordVal);
        case lvLong:
            return "  Long " + std::to_string(msg.LongVal);
        case lvString:
            return "  String '" + std::string(msg.StrVal.View()) + "'";
        case lvOktStr:
            return "  OktString ";
        default:
            return "";
    }
}

std::string CodeText(const char* head, const tLecomMsg& msg) {
    return head + std::to_string(msg.Code) + "  SubCode:" + std::to_string(msg.SubCode);
}

// The text of a control reply, or nullptr when the record is none.
const char* ControlReplyText(const tLecomMsg& msg) {
    // The length test also makes sure that Text[0] holds a character of the reply. EOT is
    // recognised below, but ControlCharacter does not produce it.
    if (msg.Kind != lkRead || msg.ValType != lvString || msg.StrVal.Len != 1) return nullptr;
    switch (static_cast<std::uint8_t>(msg.StrVal.Text[0])) {
        case lecom::ACK:
            return "Reply: ACK";
        case lecom::NAK:
            return "Reply: NAK";
        case '?':
            return "Reply: Err Crc";
        case lecom::EOT:
            return "Reply: Unknown Code";
        default:
            return nullptr;
    }
}

std::string MasterLine(const tLecomMsg& msg) {
    // Control replies are lkRead records, so they are picked out first; any other lkRead record is
    // no valid reply for a master. A data reply reads, for example, "Reply  Code:12  SubCode:3
    // Word 500".
    if (const char* control = ControlReplyText(msg)) return control;
    if (msg.Kind == lkWrite) return CodeText("Reply  Code:", msg) + ValueText(msg);
    return "Received Wrong Message";
}

std::string SlaveLine(const tLecomMsg& msg) {
    if (msg.Kind == lkRead) return CodeText("Read   Code:", msg);
    if (msg.Kind == lkWrite) return CodeText("Write   Code:", msg) + ValueText(msg);
    return "";
}

}  // namespace

std::string tChannel::LecomRecordText(const std::uint8_t* record, bool asMaster) const {
    tLecomMsg msg;
    std::memcpy(&msg, record, sizeof msg);
    return asMaster ? MasterLine(msg) : SlaveLine(msg);
}

// The LECOM layer's own role; a stack whose layer at that place is not a LECOM
// layer (renamed in the parameter texts) is shown by the channel's role.
bool tChannel::LecomMaster() const {
    // With a tChn on top the LECOM layer is the one below it, otherwise it is the top itself. If
    // there is no layer below, the cast of the null pointer gives null and the letter decides.
    TChnVirt* layer = Choice().chn ? topChn_->Next() : topChn_.get();
    if (const auto* lecomLayer = dynamic_cast<const tChnLecom*>(layer)) return lecomLayer->Master();
    return letter_ == 'A';
}

}  // namespace wirelab
