#include "bench/core/Controller.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "bench/core/BenchClock.h"
#include "bench/core/DeviceParam.h"
#include "bench/core/EntryText.h"
#include "bench/core/LayerChoice.h"
#include "bench/core/MessageText.h"
#include "channels/lecom/LecomMsg.h"
#include "channels/mbox/ChnMBox.h"
#include "channels/stack/SimLine.h"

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
constexpr std::uint16_t kLecomBufferSize = sizeof(tLecomMsg);
constexpr std::size_t kRawBytesPerRead = 100;
// A tick reads what waits for this long per channel, so the bench keeps up
// with the line and both channels and the window still get their turn.
constexpr std::int64_t kReadBudgetUs = 2000;
// Ends the reads of a tick even on a clock that stands still.
constexpr int kMostReadsPerTick = 1000;
constexpr std::uint16_t kLongestShownMessage = 254;

// The type of the top layer: the first rule that matches names it.
const char* TopLayerType(const tLayerChoice& choice) {
    if (choice.chn) return "CHN";
    if (choice.protocol == tProtocolLayer::Prt) return "PRT";
    if (choice.protocol == tProtocolLayer::Lecom) return "LECOM";
    if (choice.middle == tMiddleLayer::Mod2) return "MOD2";
    if (choice.hardware == tHardwareLayer::Com) return "COM";
    if (choice.hardware == tHardwareLayer::MBox) return "MBOX";
    if (choice.hardware == tHardwareLayer::Net) return "NET";
    return "CHN";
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

// --- the view elements ----------------------------------------------------------

void tChannel::ShowState(const std::string& text, tStateColor color) {
    if (views_.StateLabel != nullptr) views_.StateLabel->SetState(text, color);
}

void tChannel::AddLine(const std::string& text) {
    display_.Note(text);
}

void tChannel::AddErrorLine(const char* prefix, tChnResult code) {
    const std::string detail = stack_ ? stack_->ErrorDetail() : std::string();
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

// --- the four steps --------------------------------------------------------------------

namespace {

// What the channel shows of one step, and the goal a failure of it leaves.
struct tStepRow {
    const char* stateText;
    tChannelState waiting;
    const char* errorPrefix;
    tChannelGoal goalOnError;
};

// In the order of tStackOp.
constexpr tStepRow kStepRows[] = {
    {"Openning Channel", tChannelState::csOpening, "ChOpen ", tChannelGoal::cgClosed},
    {"Connecting Channel", tChannelState::csConnecting, "ChConnect ", tChannelGoal::cgOpen},
    {"DisConnecting Channel", tChannelState::csDisConnecting, "ChDisConnect ",
     tChannelGoal::cgClosed},
    {"Closing Channel", tChannelState::csClosing, "ChClose ", tChannelGoal::cgClosed},
};

const tStepRow& RowOf(tStackOp op) {
    return kStepRows[static_cast<std::size_t>(op)];
}

}  // namespace

// The stack's steps as the channel's state line, list and activity bar show them.
struct tChannel::tSteps final : IStackObserver {
    explicit tSteps(tChannel& channel) : self(channel) {}

    void Starting(tStackOp op) override {
        self.rebuildPending_ = false;
        self.lineSignals_.Down();
        SetCaption(self.views_.InitButton, "Done Channel ", self.letter_);
        self.ShowState(RowOf(op).stateText, tStateColor::Blue);
        self.state_ = RowOf(op).waiting;
    }
    void Accepted(tStackOp) override { self.ProgressStep(); }
    void Waiting(tStackOp) override { self.ProgressStep(); }
    // A close the layers refuse asks for a rebuild, which waits for the next
    // tick, so a close that keeps failing cannot recurse through InitChn and DoneChn.
    void Failed(tStackOp op, tChnResult code, bool refused) override {
        self.AddErrorLine(RowOf(op).errorPrefix, code);
        self.goal_ = RowOf(op).goalOnError;
        if (op == tStackOp::Close && refused) self.rebuildPending_ = true;
    }
    void Reached(tStackState state) override;

    tChannel& self;
};

void tChannel::tSteps::Reached(tStackState state) {
    switch (state) {
        case tStackState::Opened:
            return self.ShowState("Channel is Opened", tStateColor::Blue);
        case tStackState::Connected: {
            self.ShowState("Channel is Connected", tStateColor::Green);
            // A stack built again on its own keeps what the list showed before.
            const bool reconnected = self.link_.Connected(self.stack_->Top());
            if (!reconnected) self.display_.Clear();
            if (reconnected && self.link_.Hardware() != nullptr)
                self.AddLine("Reconnected to " + self.link_.Hardware()->Name());
            self.lineSignals_.Connected(self.link_.Hardware());
            SetEnabled(self.views_.SendButton, true);
            return self.ProgressReset();
        }
        case tStackState::Open:
            self.ShowState("Channel is Open", tStateColor::Blue);
            return SetEnabled(self.views_.SendButton, false);
        case tStackState::Closed:
            return self.ShowState("Channel is Closed", tStateColor::Blue);
        default:
            return;
    }
}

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
      steps_(std::make_unique<tSteps>(*this)),
      texts_(DefaultLayerTexts(letter)),
      views_(views),
      display_(views.ListBox) {
    LoadParChn();
}

// A stack still open or connected at the end would keep its port: it is taken
// down at once, without the views (the window may be going away).
tChannel::~tChannel() {
    DoneChn();
    if (stack_) stack_->SetObserver(nullptr);
    stack_.reset();
}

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
    return ErrorText(TopChn(), code);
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

std::string tChannel::EditField(tEditSlot slot) const {
    return std::string(kParamPageCaptions[static_cast<int>(slot)]) + " " + letter_;
}

// A character the edits cannot give as a byte would reach the layers as '?'.
std::optional<std::string> tChannel::ParamRefusal() const {
    for (const tEditSlot slot : kEditSlots) {
        const IEdit* edit = EditOf(slot);
        if (auto refusal = edit != nullptr ? edit->Refusal(EditField(slot)) : std::nullopt)
            return refusal;
    }
    return HardwareTextRefusal();
}

// With no layer above it, the hardware layer is made by the choice; a text
// that names another type there is handed down to a new layer below it, which
// nothing ever uses, and the stack never comes up. The simulated line is
// joined by the name MBOX, which also puts an unused layer below another one.
// Below a protocol over a port the text chooses the port's layer.
std::optional<std::string> tChannel::HardwareTextRefusal() const {
    const tLayerChoice choice = Choice();
    const char* chosen = HardwareName(choice.hardware);
    const bool onTop = !choice.chn && choice.protocol == tProtocolLayer::None &&
                       choice.middle == tMiddleLayer::None;
    if ((!onTop && choice.hardware != tHardwareLayer::MBox) || chosen == nullptr ||
        ChnCollection == nullptr)
        return std::nullopt;
    const std::string named = LayerNameOf(EditText(tEditSlot::HW));
    const std::string top = onTop ? TopLayerType(choice) : "MBOX";
    const bool otherType = ChnCollection->ClassNumOfName(named) != 0 &&
                           ChnCollection->InstanceOfName(named) == nullptr;
    if (named.empty() || named == top || !otherType) return std::nullopt;
    return Refusal("Layer not chosen",
                   EditField(tEditSlot::HW) + ": the text names the layer " + named + ", but " +
                       chosen + " (" + top +
                       ") is chosen. Choose the layer in the selectors, or begin the text with "
                       "NAM=" +
                       top + ".");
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
    ResetCounters();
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
    stack_ = tLayerStack::Create(TopLayerType(choice));
    stack_->SetObserver(steps_.get());
    ShowState("Channel is Closed", tStateColor::Blue);
    paramStr_ = ChannelParamStr();
    const tChnResult result = stack_->SetParams(paramStr_);
    if (result != 0) AddErrorLine("ChSetParam ", result);
    std::string ignored;
    stack_->Top().ChGetParam("", ignored);
    if (result != 0) return;

    if (choice.protocol == tProtocolLayer::None || choice.protocol == tProtocolLayer::Prt)
        SetBufferSizes(kRawBufferSize);
    if (choice.protocol == tProtocolLayer::Lecom) SetBufferSizes(kLecomBufferSize);
    lecomMaster_ = LecomMaster();

    if (choice.hardware == tHardwareLayer::MBox) {
        BenchStartUp();
        const tMailBox& receive = letter_ == 'A' ? *MailBox1 : *MailBox2;
        const tMailBox& send = letter_ == 'A' ? *MailBox2 : *MailBox1;
        const tChnResult boxes = stack_->SetParams(MailboxParams(receive, send));
        if (boxes != 0) AddErrorLine("ChSetParam ", boxes);
    }

    // Zeroed, so a reply sent before any Data reply carries code 0, subcode 0.
    if (!recvBuf_) recvBuf_ = std::make_unique<std::uint8_t[]>(recvBufSize_);
    if (!sendBuf_) sendBuf_ = std::make_unique<std::uint8_t[]>(sendBufSize_);
    stack_->ReceiveInto(recvBuf_.get(), recvBufSize_);

    ProgressStep();
    goal_ = tChannelGoal::cgConnected;
    stack_->Start(tStackOp::Open, tStackGoal::Connected);
}

void tChannel::Discard() {
    recvBuf_.reset();
    sendBuf_.reset();
    stack_.reset();
    rebuildPending_ = false;
    goal_ = tChannelGoal::cgDone;
    state_ = tChannelState::csNotInited;
    ShowState("Channel not Inited", tStateColor::Red);
    ProgressReset();
    SetCaption(views_.InitButton, "Init Channel ", letter_);
    if (!inInit_) display_.Finished();
}

// Whatever the stack was waiting for is forgotten: it goes down from the state
// its top reports now, and one that reports closed is discarded.
void tChannel::TakeDown() {
    StopRepeat("");
    if (file_.Running()) EndFile("File send stopped: the channel was finished");
    display_.Flush();
    SetEnabled(views_.SendButton, false);
    goal_ = tChannelGoal::cgDone;
    ProgressReset();
    if (!stack_) return;
    stack_->Restart(tStackGoal::Closed);
    if (stack_->State() == tStackState::Closed) Discard();
}

// --- the step machine ----------------------------------------------------------------------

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
        case tChannelState::csConnecting:
        case tChannelState::csDisConnecting:
        case tChannelState::csClosing:
            return WhileStepping();
        case tChannelState::csConnected:
            return WhileConnected();
    }
}

void tChannel::WhileStepping() {
    if (rebuildPending_) {
        ProgressStep();
        rebuildPending_ = false;
        return Rebuild();
    }
    if (stack_->Step()) CameToRest();
}

// Closed at the end of a way down: the goal says whether the stack is kept,
// discarded, or built anew.
void tChannel::CameToRest() {
    switch (stack_->State()) {
        case tStackState::Opened:
            return AtRest(tChannelState::csOpened);
        case tStackState::Connected:
            return AtRest(tChannelState::csConnected);
        case tStackState::Open:
            return AtRest(tChannelState::csOpen);
        case tStackState::Closed:
            break;
        default:
            return;
    }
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

void tChannel::WhileConnected() {
    if (!stack_ || stack_->Top().ChState() != kStateConnected) return;
    if (!WatchHardware()) return;
    ReadChn();
    FileTick();
    if (stack_->SendBusy()) ProgressStep();
    const tChnResult result = stack_->TakeSendError();
    if (result == 0) return RepeatTick();
    AddLine("ChSend " + ErrorStr(result));
    StopRepeat("send error");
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
    if (!stack_) return refuse("Can't send, Channel " + letter + " is nil");
    if (stack_->Top().ChState() != kStateConnected)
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

    const tChnResult result = stack_->Send(sendBuf_.get(), length);
    if (result != 0) {
        AddLine("Send " + ErrorStr(result));
        return StopRepeat("send error");
    }
    EchoSent(protocol, length);
    SentOut(length, !byUser);
    if (!raw || !byUser) return;
    history_.Add(EntryOr(views_.MessageEntry).RawText());
    if (!options_.Repeat) return;
    repeatMacro_.reset();
    repeat_.Start(BenchClock().MonotonicUs(), options_.RepeatMs);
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
    if (!stack_ || !recvBuf_) return;
    IBenchClock& clock = BenchClock();
    const std::int64_t end = clock.MonotonicUs() + kReadBudgetUs;
    for (int read = 0; read < kMostReadsPerTick && ReadOnce(); ++read) {
        if (clock.MonotonicUs() >= end) break;
    }
}

// One message of a protocol stack or at most 100 bytes of raw data, with the
// receive results before and after; false when nothing waited.
bool tChannel::ReadOnce() {
    TChnVirt& top = stack_->Top();
    if (top.ChReceiveReady() != 0) return false;
    const tChnResult before = top.ChReceiveResult();
    if (before != 0 && !recvStopped_) AddLine("Receive " + ErrorStr(before));

    const tProtocolLayer protocol = Choice().protocol;
    std::uint16_t length = 0;
    if (protocol == tProtocolLayer::Prt || protocol == tProtocolLayer::Lecom) {
        top.ChReceive(length);
        if (length > kLongestShownMessage) {
            AddLine("Received too long Msg with length " + std::to_string(length));
            length = kLongestShownMessage;
        }
    } else {
        const std::size_t most = std::min<std::size_t>(kRawBytesPerRead, recvBufSize_);
        while (length < most && top.ChReceiveReady() == 0) recvBuf_[length++] = top.ChReceiveChar();
    }

    const tChnResult after = top.ChReceiveResult();
    const bool shown = !recvStopped_;
    if (shown && after != 0) AddLine("Receive " + ErrorStr(after));
    CountReceived(before, after, length);
    ShowReceived(protocol, length, shown);
    return true;
}

// While the display is stopped, the data reaches only a raw capture.
void tChannel::ShowReceived(tProtocolLayer protocol, std::uint16_t length, bool shown) {
    const std::uint8_t* data = recvBuf_.get();
    length = std::min(length, recvBufSize_);
    if (protocol == tProtocolLayer::Lecom)
        display_.ReceivedText(LecomRecordText(data, lecomMaster_), shown);
    else if (protocol == tProtocolLayer::Prt)
        display_.ReceivedMessage(data, length, shown);
    else
        display_.Received(data, length, shown);
}

// A record sent is shown as the far end shows it: a master's request as a
// slave reads it, a slave's reply as a master reads it.
void tChannel::EchoSent(tProtocolLayer protocol, std::uint16_t length) {
    if (protocol == tProtocolLayer::Lecom)
        display_.SentText(LecomRecordText(sendBuf_.get(), !lecomMaster_));
    else
        display_.Sent(sendBuf_.get(), length);
}

std::string tChannel::LecomRecordText(const std::uint8_t* record, bool asMaster) const {
    tLecomMsg msg;
    std::memcpy(&msg, record, sizeof msg);
    return asMaster ? LecomMasterLine(msg) : LecomSlaveLine(msg);
}

// The LECOM layer's own role, as it renders its MAS key; a stack whose layer at
// that place is no LECOM layer (renamed in the parameter texts) is shown by the
// channel's role.
bool tChannel::LecomMaster() const {
    TChnVirt* top = TopChn();
    TChnVirt* layer = top != nullptr && Choice().chn ? top->Next() : top;
    const tLayerInfo* info = layer != nullptr ? layer->Info() : nullptr;
    if (info == nullptr || info->data != tDataKind::Lecom) return letter_ == 'A';
    std::string text;
    layer->ChGetParam("", text);
    return ParamValue(text, "MAS") == "MASTER";
}

}  // namespace wirelab
