#include "bench/core/Controller.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "bench/core/BenchClock.h"
#include "bench/core/EntryText.h"
#include "bench/core/LayerChoice.h"
#include "bench/core/MessageText.h"
#include "channels/core/Chn.h"
#include "channels/lecom/ChnLecom.h"
#include "channels/lecom/LecomMsg.h"
#include "channels/mbox/ChnMBox.h"
#include "channels/modem/ChnMod2.h"
#include "channels/net/ChnNet.h"
#include "channels/prt/ChnPrt.h"
#include "channels/serial/ChnCom.h"
#include "channels/stack/Stack.h"

namespace wirelab {

std::uint8_t ChnHierarchy = 0;
std::uint8_t DataFormat = 1;
tChannelPair Channels;
std::unique_ptr<tMailBox> MailBox1;
std::unique_ptr<tMailBox> MailBox2;

const tLetterTable DefParChn{"NAM=CHN", "NAM=CHN"};
const tLetterTable DefParPrt{"NAM=PRT NOD=1 DNO=2 LSB=1000", "NAM=PRT NOD=2 DNO=1 LSB=1000"};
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
const tLetterTable DefParNet{
    "NAM=NET HOST='127.0.0.1' PORT=2217 MODE=RFC2217 BD=9600 BIT=8 PAR=N STO=1 LRB=1000",
    "NAM=NET HOST='127.0.0.1' PORT=2218 MODE=RFC2217 BD=9600 BIT=8 PAR=N STO=1 LRB=1000"};

tLayerTexts DefaultLayerTexts(char letter) {
    return {std::string(DefParChn[letter]),   std::string(DefParPrt[letter]),
            std::string(DefParLecom[letter]), std::string(DefParMod2[letter]),
            std::string(DefParMBox[letter]),  std::string(DefParCom[letter]),
            std::string(DefParNet[letter])};
}

void BenchStartUp() {
    if (!MailBox1) MailBox1 = std::make_unique<tMailBox>(kMailBoxSize);
    if (!MailBox2) MailBox2 = std::make_unique<tMailBox>(kMailBoxSize);
}

void BenchShutDown() {
    MailBox1.reset();
    MailBox2.reset();
}

std::unique_ptr<tChannel>& tChannelPair::operator[](char letter) {
    if (letter == 'A') return A;
    if (letter == 'B') return B;
    throw std::out_of_range("channel letter must be A or B");
}

namespace {

tLayerChoice Choice() {
    return tLayerChoice::Decode(ChnHierarchy);
}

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

// The first rule that matches names the top layer.
TChnVirt* NewTopLayer(const tLayerChoice& choice) {
    if (choice.chn) return new tChn();
    if (choice.protocol == tProtocolLayer::Prt) return new tChnPrt();
    if (choice.protocol == tProtocolLayer::Lecom) return new tChnLecom();
    if (choice.middle == tMiddleLayer::Mod2) return new tChnMod2();
    if (choice.hardware == tHardwareLayer::Com) return new tChnCom();
    if (choice.hardware == tHardwareLayer::MBox) return new tChnMBox();
    if (choice.hardware == tHardwareLayer::Net) return new tChnNet();
    return new tChn();
}

std::unique_ptr<TChnVirt, ChnDeleter> CreateTopLayer(const tLayerChoice& choice) {
    return std::unique_ptr<TChnVirt, ChnDeleter>(NewTopLayer(choice));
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
    static const tEmptyEntry empty;
    return entry != nullptr ? *entry : empty;
}

}  // namespace

// --- creation and end ---------------------------------------------------------

namespace {

char CheckedLetter(char letter) {
    if (letter != 'A' && letter != 'B')
        throw std::invalid_argument("channel letter must be A or B");
    return letter;
}

}  // namespace

tChannel::tChannel(char letter, const tChannelViews& views)
    : letter_(CheckedLetter(letter)),
      texts_(DefaultLayerTexts(letter)),
      views_(views),
      display_(views.ListBox) {
    LoadParChn();
}

tChannel::~tChannel() {
    DoneChn();
    ReleaseStack();
}

// A stack still open or connected at the end would keep its port: take it down
// at once, without the views (the window may be going away).
void tChannel::ReleaseStack() {
    if (!topChn_) return;
    if (topChn_->ChState() == kStateConnected) {
        topChn_->ChDisConnect();
        topChn_->ChResult();
    }
    if (topChn_->ChState() != kStateClosed) {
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
    bar->SetStep(std::abs(bar->Step()));
}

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

std::string tChannel::ErrorStr(tChnResult code) {
    return ErrorText(topChn_.get(), code);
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

std::string tChannel::EditText(tEditSlot slot) const {
    const IEdit* edit = EditOf(slot);
    return edit != nullptr ? edit->Text() : std::string();
}

// The per-layer text that the current layer choice puts into an edit; nullptr
// when the choice names no layer there.
std::string* tChannel::SelectedText(tLayerTexts& texts, tEditSlot slot) {
    const tLayerChoice choice = Choice();
    switch (slot) {
        case tEditSlot::Chn:
            return choice.chn ? &texts.Chn : nullptr;
        case tEditSlot::Prt:
            if (choice.protocol == tProtocolLayer::Prt) return &texts.Prt;
            return choice.protocol == tProtocolLayer::Lecom ? &texts.Lecom : nullptr;
        case tEditSlot::Mid:
            return choice.middle == tMiddleLayer::Mod2 ? &texts.Mod2 : nullptr;
        case tEditSlot::HW:
            switch (choice.hardware) {
                case tHardwareLayer::Com:
                    return &texts.Com;
                case tHardwareLayer::MBox:
                    return &texts.MBox;
                case tHardwareLayer::Net:
                    return &texts.Net;
            }
            return nullptr;
    }
    return nullptr;
}

// What an edit shows when the choice names no layer for it.
std::string tChannel::UnselectedText(tEditSlot slot) {
    const tLayerChoice choice = Choice();
    switch (slot) {
        case tEditSlot::Chn:
            return "";
        case tEditSlot::Prt:
            return choice.protocol == tProtocolLayer::None ? "" : "Unknown Prt layer";
        case tEditSlot::Mid:
            return choice.middle == tMiddleLayer::None ? "" : "Unknown Mid layer";
        case tEditSlot::HW:
            return "Unknown HW layer";
    }
    return "";
}

namespace {
constexpr tChannel::tEditSlot kEditSlots[] = {tChannel::tEditSlot::Chn, tChannel::tEditSlot::Prt,
                                              tChannel::tEditSlot::Mid, tChannel::tEditSlot::HW};
}  // namespace

// A character the edits cannot give as a byte would reach the layers as '?'.
std::optional<std::string> tChannel::ParamRefusal() const {
    for (const tEditSlot slot : kEditSlots) {
        const IEdit* edit = EditOf(slot);
        const std::string field =
            std::string(kParamPageCaptions[static_cast<int>(slot)]) + " " + letter_;
        if (auto refusal = edit != nullptr ? edit->Refusal(field) : std::nullopt) return refusal;
    }
    return std::nullopt;
}

void tChannel::LoadParChn() {
    for (const tEditSlot slot : kEditSlots) {
        IEdit* edit = EditOf(slot);
        if (edit == nullptr) continue;
        const std::string* text = SelectedText(texts_, slot);
        edit->SetTyped(text != nullptr ? *text : UnselectedText(slot));
    }
}

void tChannel::SaveParChn() {
    texts_ = LayerTexts();
}

tLayerTexts tChannel::LayerTexts() const {
    tLayerTexts texts = texts_;
    for (const tEditSlot slot : kEditSlots) {
        std::string* text = SelectedText(texts, slot);
        if (text != nullptr && EditOf(slot) != nullptr) *text = EditOf(slot)->Typed();
    }
    return texts;
}

void tChannel::SetLayerTexts(const tLayerTexts& texts) {
    texts_ = texts;
    LoadParChn();
}

// The texts of the non-empty edits joined by single blanks: an empty edit adds
// no blank, not even at the end.
std::string tChannel::ChannelParamStr() const {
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
    sendBuf_.reset();
    recvBuf_.reset();
    sendBufSize_ = recvBufSize_ = size;
}

// The user's commands: whatever the channel was waiting for is forgotten.
// A refused parameter text leaves the channel as it was; the message is asked
// for here, by the user, never by a rebuild that runs on its own (reconnect).
void tChannel::InitChn() {
    if (const std::optional<std::string> refusal = ParamRefusal()) {
        if (views_.Messages != nullptr) views_.Messages->ShowError(*refusal);
        return;
    }
    link_.Forget();
    Rebuild();
}

void tChannel::DoneChn() {
    link_.Forget();
    TakeDown();
}

// A stack built again keeps its display and capture; only Done finishes them.
void tChannel::Rebuild() {
    const bool wasInInit = std::exchange(inInit_, true);
    TakeDown();
    inInit_ = wasInInit;
    goal_ = tChannelGoal::cgConnected;
    if (state_ != tChannelState::csNotInited) return;
    // A rebuild that runs on its own (a reconnect) tells it in the list.
    if (const std::optional<std::string> refusal = ParamRefusal())
        return AddLine("Not built: " + refusal->substr(refusal->find('\n') + 1));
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
    if (result != 0) return;

    if (choice.protocol == tProtocolLayer::None || choice.protocol == tProtocolLayer::Prt)
        SetBufferSizes(kRawBufferSize);
    if (choice.protocol == tProtocolLayer::Lecom) SetBufferSizes(kLecomBufferSize);

    if (choice.hardware == tHardwareLayer::MBox) {
        BenchStartUp();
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
    topChn_->ChReceiveBuffer(recvBuf_.get(), recvBufSize_);
    topChn_->ChReceiveResult();

    ProgressStep();
    goal_ = tChannelGoal::cgConnected;
    OpenChn();
}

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

void tChannel::TakeDown() {
    StopRepeat("");
    display_.Flush();
    SetEnabled(views_.SendButton, false);
    goal_ = tChannelGoal::cgDone;
    ProgressReset();
    if (!topChn_) return;
    switch (topChn_->ChState()) {
        case kStateConnected:
            DisConnectChn();
            break;
        case kStateOpen:
            CloseChn();
            break;
        case kStateClosed:
            Discard();
            break;
        default:
            break;
    }
}

// --- the four steps --------------------------------------------------------------------

struct tChannel::tStep {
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
    rebuildPending_ = false;
    lineSignals_.Down();
    SetCaption(views_.InitButton, "Done Channel ", letter_);
    ShowState(step.stateText, tStateColor::Blue);
    (topChn_.get()->*step.operation)();
    const tChnResult result = topChn_->ChResult();
    if (result == 0) {
        ProgressStep();
        state_ = step.waiting;
        return true;
    }
    AddErrorLine(step.errorPrefix, result);
    goal_ = step.goalOnError;
    return false;
}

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

void tChannel::AtRest(tChannelState state) {
    state_ = state;
    SetCaption(views_.InitButton, "Init Channel ", letter_);
    if (state == tChannelState::csConnected) return;
    link_.CameToRest();
    if (link_.State() == tLinkState::Down) ShowState(GoneText(), tStateColor::Red);
}

void tChannel::MakeChn() {
    display_.Tick();
    switch (state_) {
        case tChannelState::csNotInited:
        case tChannelState::csClosed:
        case tChannelState::csOpened:
        case tChannelState::csOpen:
            return WhileAtRest();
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
    if (topChn_->ChState() != kStateOpen) return;
    ShowState("Channel is Opened", tStateColor::Blue);
    if (goal_ == tChannelGoal::cgConnected) return ConnectChn();
    AtRest(tChannelState::csOpened);
}

void tChannel::WhileConnecting() {
    ProgressStep();
    if (WaitFailed(kConnectStep)) return DisConnectChn();
    if (topChn_->ChState() != kStateConnected) return;
    ShowState("Channel is Connected", tStateColor::Green);
    // A stack built again on its own keeps what the list showed before.
    const bool reconnected = link_.Connected(*topChn_);
    if (!reconnected) display_.Clear();
    if (reconnected && link_.Hardware() != nullptr)
        AddLine("Reconnected to " + link_.Hardware()->Name());
    lineSignals_.Connected(link_.Hardware());
    SetEnabled(views_.SendButton, true);
    ProgressReset();
    AtRest(tChannelState::csConnected);
}

void tChannel::WhileConnected() {
    if (!topChn_ || topChn_->ChState() != kStateConnected) return;
    if (!WatchHardware()) return;
    ReadChn();
    if (topChn_->ChSendReady() != 0) ProgressStep();
    const tChnResult result = topChn_->ChSendResult();
    if (result == 0) return RepeatTick();
    AddLine("ChSend " + ErrorStr(result));
    StopRepeat("send error");
    topChn_->ChSendFlush();
    topChn_->ChSendResult();
}

void tChannel::WhileDisConnecting() {
    ProgressStep();
    if (WaitFailed(kDisConnectStep)) return CloseChn();
    if (topChn_->ChState() != kStateOpen) return;
    ShowState("Channel is Open", tStateColor::Blue);
    SetEnabled(views_.SendButton, false);
    if (goal_ == tChannelGoal::cgOpen) return AtRest(tChannelState::csOpen);
    CloseChn();
}

void tChannel::WhileClosing() {
    ProgressStep();
    if (rebuildPending_) {
        rebuildPending_ = false;
        return Rebuild();
    }
    if (WaitFailed(kCloseStep)) return CloseChn();
    if (topChn_->ChState() != kStateClosed) return;
    ShowState("Channel is Closed", tStateColor::Blue);
    switch (goal_) {
        case tChannelGoal::cgDone:
            return TakeDown();
        case tChannelGoal::cgClosed:
            return AtRest(tChannelState::csClosed);
        case tChannelGoal::cgOpen:
        case tChannelGoal::cgConnected:
            return Rebuild();
    }
}

// --- sending -----------------------------------------------------------------------------

void tChannel::SendChn() {
    SendEntry(true);
}

void tChannel::SendEntry(bool byUser) {
    IMessageSink* messages = views_.Messages;
    const auto refuse = [this, messages](const std::string& text) {
        StopRepeat(text.substr(0, text.find('\n')));
        if (messages != nullptr) messages->ShowError(text);
    };
    const std::string letter(1, letter_);
    if (!topChn_) return refuse("Can't send, Channel " + letter + " is nil");
    if (topChn_->ChState() != kStateConnected)
        return refuse("Can't send, Channel " + letter + " is not Connect");

    const tProtocolLayer protocol = Choice().protocol;
    const bool raw = protocol == tProtocolLayer::None || protocol == tProtocolLayer::Prt;
    std::uint16_t length = 0;
    std::optional<std::string> refusal;
    if (raw)
        refusal = FillRawMessage(length);
    else if (protocol == tProtocolLayer::Lecom)
        refusal = letter_ == 'A' ? FillLecomRequest() : FillLecomReply();
    else
        return refuse("Can't send, Unknown Channel " + letter);
    if (refusal) return refuse(*refusal);

    topChn_->ChSend(sendBuf_.get(), length);
    const tChnResult result = topChn_->ChSendResult();
    if (result != 0) {
        AddLine("Send " + ErrorStr(result));
        return StopRepeat("send error");
    }
    EchoSent(protocol, length);
    if (!raw) return;
    if (byUser) history_.Add(EntryOr(views_.MessageEntry).RawText());
    const std::int64_t now = BenchClock().MonotonicUs();
    if (!byUser)
        repeat_.Sent(now);
    else if (options_.Repeat)
        repeat_.Start(now, options_.RepeatMs);
}

std::optional<std::string> tChannel::FillRawMessage(std::uint16_t& length) {
    const std::string field = std::string("Message ") + letter_;
    std::string bytes;
    if (auto refusal = RawMessageBytes(field, EntryOr(views_.MessageEntry).RawText(),
                                       EntryModeOf(options_, DataFormat), options_.Ending, bytes))
        return refusal;
    if (bytes.size() > sendBufSize_)
        return Refusal(kRangeCheckError, field + ": " + std::to_string(bytes.size()) +
                                             " bytes do not fit the send buffer of " +
                                             std::to_string(sendBufSize_));
    if (!bytes.empty()) std::memcpy(sendBuf_.get(), bytes.data(), bytes.size());
    length = static_cast<std::uint16_t>(bytes.size());
    return std::nullopt;
}

// The record is built in a copy and written back only when the whole entry was
// in range, so a refused send leaves the last record as it was.
std::optional<std::string> tChannel::FillLecomRequest() {
    tLecomMsg msg;
    std::memcpy(&msg, sendBuf_.get(), sizeof msg);
    if (auto refusal = LecomRequestFromEntry(EntryOr(views_.MessageEntry), msg)) return refusal;
    std::memcpy(sendBuf_.get(), &msg, sizeof msg);
    return std::nullopt;
}

std::optional<std::string> tChannel::FillLecomReply() {
    tLecomMsg msg;
    std::memcpy(&msg, sendBuf_.get(), sizeof msg);
    if (auto refusal = LecomReplyFromEntry(EntryOr(views_.MessageEntry), msg)) return refusal;
    std::memcpy(sendBuf_.get(), &msg, sizeof msg);
    return std::nullopt;
}

// --- receiving -----------------------------------------------------------------------------

// As many reads as wait, within the tick's time budget.
void tChannel::ReadChn() {
    if (!topChn_ || !recvBuf_) return;
    IBenchClock& clock = BenchClock();
    const std::int64_t end = clock.MonotonicUs() + kReadBudgetUs;
    for (int read = 0; read < kMostReadsPerTick && ReadOnce(); ++read) {
        if (clock.MonotonicUs() >= end) break;
    }
}

// One message of a protocol stack or at most 100 bytes of raw data, with the
// receive results before and after; false when nothing waited.
bool tChannel::ReadOnce() {
    if (topChn_->ChReceiveReady() != 0) return false;
    const tChnResult before = topChn_->ChReceiveResult();
    if (before != 0 && !recvStopped_) AddLine("Receive " + ErrorStr(before));

    const tProtocolLayer protocol = Choice().protocol;
    std::uint16_t length = 0;
    if (protocol == tProtocolLayer::Prt || protocol == tProtocolLayer::Lecom) {
        topChn_->ChReceive(length);
        if (length > kLongestShownMessage) {
            AddLine("Received too long Msg with length " + std::to_string(length));
            length = kLongestShownMessage;
        }
    } else {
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
void tChannel::ShowReceived(tProtocolLayer protocol, std::uint16_t length, bool shown) {
    const std::uint8_t* data = recvBuf_.get();
    length = std::min(length, recvBufSize_);
    if (protocol == tProtocolLayer::Lecom)
        display_.ReceivedText(LecomRecordText(data, LecomMaster()), shown);
    else if (protocol == tProtocolLayer::Prt)
        display_.ReceivedMessage(data, length, shown);
    else
        display_.Received(data, length, shown);
}

// A record sent is shown as the far end shows it: a master's request as a
// slave reads it, a slave's reply as a master reads it.
void tChannel::EchoSent(tProtocolLayer protocol, std::uint16_t length) {
    if (protocol == tProtocolLayer::Lecom)
        display_.SentText(LecomRecordText(sendBuf_.get(), !LecomMaster()));
    else
        display_.Sent(sendBuf_.get(), length);
}

std::string tChannel::LecomRecordText(const std::uint8_t* record, bool asMaster) const {
    tLecomMsg msg;
    std::memcpy(&msg, record, sizeof msg);
    return asMaster ? LecomMasterLine(msg) : LecomSlaveLine(msg);
}

// The LECOM layer's own role; a stack whose layer at that place is not a LECOM
// layer (renamed in the parameter texts) is shown by the channel's role.
bool tChannel::LecomMaster() const {
    TChnVirt* layer = Choice().chn ? topChn_->Next() : topChn_.get();
    if (const auto* lecomLayer = dynamic_cast<const tChnLecom*>(layer)) return lecomLayer->Master();
    return letter_ == 'A';
}

}  // namespace wirelab
