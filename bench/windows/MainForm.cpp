#include "bench/windows/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <stdexcept>

#include "bench/core/Controller.h"
#include "bench/core/DisplayOptions.h"
#include "bench/windows/AboutBox.h"
#include "bench/windows/CaptureForm.h"
#include "bench/windows/ChannelRows.h"
#include "bench/windows/ChannelTools.h"
#include "bench/windows/ChooseChannelForm.h"
#include "bench/windows/DisplayMenu.h"
#include "bench/windows/HierarchyForm.h"
#include "bench/windows/LineList.h"
#include "bench/windows/LineSettingsForm.h"
#include "bench/windows/MacroForm.h"
#include "bench/windows/PortChooser.h"
#include "bench/windows/QtViews.h"
#include "bench/windows/SettingsFile.h"
#include "channels/core/Timer.h"

namespace wirelab {

void SetUpBenchApplication(QApplication& app) {
    QApplication::setApplicationName("Test Wirelab");
    QApplication::setApplicationDisplayName("Test Wirelab");
    QFont font = QApplication::font();
    font.setPixelSize(11);
    app.setFont(font);
}

std::string ChnHierarchyStr(std::uint8_t value) {
    const tLayerChoice choice = tLayerChoice::Decode(value);
    std::string text;
    if (choice.chn) text += "Chn -> ";
    switch (choice.protocol) {
        case tProtocolLayer::None:
            break;
        case tProtocolLayer::Prt:
            text += "ChnPrt -> ";
            break;
        case tProtocolLayer::Lecom:
            text += "ChnLecom -> ";
            break;
        default:
            text += "unknown protocol -> ";
            break;
    }
    switch (choice.middle) {
        case tMiddleLayer::None:
            break;
        case tMiddleLayer::Mod2:
            text += "ChnMod -> ";
            break;
        default:
            text += "unknown";
            break;
    }
    const char* hardware = HardwareName(choice.hardware);
    text += hardware != nullptr ? hardware : "unknown";
    return text;
}

std::string MemoryStatusText(std::size_t bytes) {
    char text[64];
    const double kilobytes = static_cast<double>(bytes) / 1024.0;
    // Rounding to three significant digits first decides which form applies:
    // 999.6 KB rounds to 1000 and is written in scientific notation.
    std::snprintf(text, sizeof text, "%.2e", kilobytes);
    const double rounded = std::strtod(text, nullptr);
    if (rounded < 1000.0)
        std::snprintf(text, sizeof text, "%.3f", rounded);
    else
        std::snprintf(text, sizeof text, "%.2E", rounded);
    std::string result(text);
    result.resize(std::min<std::size_t>(result.size(), 20));
    std::replace(result.begin(), result.end(), ',', '.');
    return result;
}

std::size_t ResidentMemoryBytes() {
    // Pages: whole program, resident, ...; a read of a few bytes, no heap walk.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long long total = 0, resident = 0;
    const bool read = std::fscanf(statm, "%llu %llu", &total, &resident) == 2;
    std::fclose(statm);
    return read ? static_cast<std::size_t>(resident) * static_cast<std::size_t>(getpagesize()) : 0;
}

namespace {

// Design geometry of the client area (below the menu bar), 800 pixels wide.
constexpr int kDesignWidth = 800;
constexpr int kDesignHeight = 575;
constexpr int kToolBarHeight = 28;
constexpr QRect kChannelTypeRect{5, 32, 125, 300};
constexpr QRect kPictureInitRect{136, 38, 40, 40};
constexpr QRect kPictureDoneRect{180, 38, 40, 40};
constexpr QRect kCharSetRect{136, 84, 84, 106};
constexpr int kCommandLeft = 226;
constexpr int kCommandWidth = 116;
constexpr int kCommandHeight = 24;
constexpr QPoint kParametersLabel{350, 31};
constexpr QRect kNotebookRect{350, 46, 445, 88};
constexpr int kMessageLeft = 226;
constexpr int kRawAreaHeight = 76;
constexpr int kEntryRowTop = 46;
constexpr int kListCaptionTop = 338;
constexpr int kListTop = 354;
constexpr int kUnderListHeight = 27;
constexpr int kUnderListButtonWidth = 84;
constexpr int kActivityBarHeight = 4;
constexpr int kEditTop[2] = {5, 31};  // A above B on every notebook page

// Where the widgets of one channel sit; B is below A or right of it.
struct tSideDesign {
    int InitTop;
    int SendTop;
    int MessageTop;
    int ListLeft;
};
constexpr tSideDesign kSideDesign[2] = {{36, 88, 140, 5}, {62, 114, 234, 410}};

// A layer selector: its name, its items, and how its item sets its field of
// the layer choice (item i is the field's value i).
struct tSelector {
    const char* Name;
    void (*Set)(tLayerChoice& choice, int item);
    const char* Items[3];
};
constexpr tSelector kSelectors[4] = {
    {"ComboBoxChn", [](tLayerChoice& c, int item) { c.chn = item == 1; }, {"-", "Chn", nullptr}},
    {"ComboBoxPrt",
     [](tLayerChoice& c, int item) { c.protocol = static_cast<tProtocolLayer>(item); },
     {"No Protocol", "ChnPrt", "ChnLecom"}},
    {"ComboBoxMid",
     [](tLayerChoice& c, int item) { c.middle = static_cast<tMiddleLayer>(item); },
     {"-", "ChnMod", nullptr}},
    {"ComboBoxHW",
     [](tLayerChoice& c, int item) { c.hardware = static_cast<tHardwareLayer>(item); },
     {HardwareName(tHardwareLayer::Com), HardwareName(tHardwareLayer::MBox),
      HardwareName(tHardwareLayer::Net)}},
};

enum tPage { kPageChn, kPagePrt, kPageMid, kPageHW };
constexpr const char* kEditNames[4] = {"EditParamChn_%", "EditParamPrt_%", "EditParamMid_%",
                                       "EditParamHW_%"};
constexpr const char* kTypeNames[6] = {"Real", "Byte", "Word", "Long", "String", "OktStr"};

// The widget name of one channel: the '%' of the pattern becomes the letter.
QString NameFor(const char* pattern, char letter) {
    QString name = QString::fromLatin1(pattern);
    name.replace('%', QChar::fromLatin1(letter));
    return name;
}

void SetPixelFont(QWidget* widget, int pixels) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

// Codes and subcodes are typed in upper case ("$FF").
class tUpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

struct tOption {
    QString Name;
    const char* Caption;
};

// Option buttons in rows of `columns`; the first one is selected.
template <std::size_t N>
void AddRadioGrid(QGroupBox* group, const tOption (&options)[N], int columns,
                  QRadioButton* (&buttons)[N]) {
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    for (std::size_t i = 0; i < N; ++i) {
        buttons[i] =
            Make<QRadioButton>(group, options[i].Name, QString::fromLatin1(options[i].Caption));
        grid->addWidget(buttons[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    }
    buttons[0]->setChecked(true);
}

}  // namespace

struct TMainForm::tChannelSide {
    explicit tChannelSide(char letter) : Letter(letter) {}

    char Letter;
    QLabel* Caption = nullptr;
    tLineListView* List = nullptr;
    QLabel* State = nullptr;
    QPushButton* Init = nullptr;
    QPushButton* Send = nullptr;
    QPushButton* Clear = nullptr;
    QPushButton* StartStop = nullptr;
    QProgressBar* Bar = nullptr;
    QLineEdit* Edits[4] = {};
    QGroupBox* RawArea = nullptr;
    QGroupBox* LecomArea = nullptr;
    tMessageWidgets Message;
    tEntryOptionsRow* EntryRow = nullptr;
    tLineSignalsRow* LineRow = nullptr;
    tPortChooser* Ports = nullptr;
    // Fires when the channel's repeated send falls due, to the millisecond.
    QTimer* RepeatTimer = nullptr;
    tChannelToolsRow* Tools = nullptr;
    tMacroBar* Macros = nullptr;
    QAction* LineSettings = nullptr;  // in the HW edit

    std::unique_ptr<tQtStateLabel> StateView;
    std::unique_ptr<tQtLineList> ListView;
    std::unique_ptr<tQtButton> InitView;
    std::unique_ptr<tQtButton> SendView;
    std::unique_ptr<tQtEdit> EditViews[4];
    std::unique_ptr<tQtActivityBar> BarView;
    std::unique_ptr<tQtMessageEntry> EntryView;
    std::unique_ptr<tQtMessageSink> SinkView;

    const tSideDesign& Design() const { return kSideDesign[Letter == 'A' ? 0 : 1]; }
    std::unique_ptr<tChannel>& Controller() const { return Channels[Letter]; }
};

TMainForm::TMainForm()
    : sideA_(std::make_unique<tChannelSide>('A')),
      sideB_(std::make_unique<tChannelSide>('B')),
      portWatcher_(std::make_unique<tPortWatcher>(portRoots_)) {
    setObjectName("MainForm");
    setWindowTitle("Test Wirelab");
    auto* client = new QWidget(this);
    setCentralWidget(client);
    BuildToolBar(client);
    BuildLayerSelectors(client);
    BuildCommonButtons(client);
    BuildNotebook(client);
    for (tChannelSide* side : {sideA_.get(), sideB_.get()}) BuildChannelWidgets(client, *side);
    // The master's and the slave's areas line up on both edges.
    const int lecomWidth = std::max(sideA_->LecomArea->width(), sideB_->LecomArea->width());
    for (tChannelSide* side : {sideA_.get(), sideB_.get()}) {
        side->LecomArea->resize(lecomWidth, side->LecomArea->height());
    }
    BuildMenus();
    BuildStatusBar();
    FormCreate();
    BuildTimers();
    PlaceAtDefault();
}

void TMainForm::PlaceAtDefault() {
    setWindowState(Qt::WindowNoState);
    resize(kDesignWidth, kDesignHeight);
    FormResize();
    if (QScreen* desktop = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(desktop->availableGeometry().center());
        move(frame.topLeft());
    }
}

TMainForm::~TMainForm() {
    FormClose();
}

void TMainForm::FormCreate() {
    ChnHierarchy = 0;
    CreateController(*sideA_);
    CreateController(*sideB_);
    DataFormat = 1;
    ShowHierarchyInStatus();
    ShowHardwareRows();
}

void TMainForm::FormClose() {
    Channels['A'].reset();
    Channels['B'].reset();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Written once, while the controllers still hold the texts; nobody reads a
    // message box of a window that closes.
    if (sideA_->Controller()) {
        if (const std::optional<std::string> failure = SaveSettings())
            std::cerr << "Test Wirelab: " << *failure << '\n';
    }
    FormClose();
    event->accept();
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    ShowSettingsMessage();
}

void TMainForm::CreateController(tChannelSide& side) {
    side.StateView = std::make_unique<tQtStateLabel>(side.State);
    side.ListView = std::make_unique<tQtLineList>(side.List);
    side.InitView = std::make_unique<tQtButton>(side.Init);
    side.SendView = std::make_unique<tQtButton>(side.Send);
    for (int i = 0; i < 4; ++i) side.EditViews[i] = std::make_unique<tQtEdit>(side.Edits[i]);
    side.BarView = std::make_unique<tQtActivityBar>(side.Bar);
    side.EntryView = std::make_unique<tQtMessageEntry>(side.Message);
    tChannelViews views;
    views.StateLabel = side.StateView.get();
    views.ListBox = side.ListView.get();
    views.InitButton = side.InitView.get();
    views.SendButton = side.SendView.get();
    views.EditChn = side.EditViews[kPageChn].get();
    views.EditPrt = side.EditViews[kPagePrt].get();
    views.EditMid = side.EditViews[kPageMid].get();
    views.EditHW = side.EditViews[kPageHW].get();
    views.ProgressBar = side.BarView.get();
    views.MessageEntry = side.EntryView.get();
    views.Messages = side.SinkView.get();
    side.Controller() = std::make_unique<tChannel>(side.Letter, views);
    side.Controller()->SetLineSignalsView(side.LineRow);
    side.Controller()->SetPortRoots(portRoots_);
    side.Controller()->SetOptions(ChannelOptions(side.Letter));
}

TMainForm::tChannelSide& TMainForm::Side(char letter) const {
    if (letter != 'A' && letter != 'B') throw std::out_of_range("channel letter must be A or B");
    return letter == 'A' ? *sideA_ : *sideB_;
}

void TMainForm::SetChannelOptions(char letter, const tChannelOptions& options) {
    tChannelSide& side = Side(letter);
    side.EntryRow->Show(options);
    side.LineRow->Show(options);
    OptionsChanged(side);
}

tChannelOptions TMainForm::ChannelOptions(char letter) const {
    const tChannelSide& side = Side(letter);
    tChannelOptions options;
    side.EntryRow->Read(options);
    side.LineRow->Read(options);
    return options;
}

void TMainForm::OptionsChanged(tChannelSide& side) {
    if (side.Controller()) side.Controller()->SetOptions(ChannelOptions(side.Letter));
}

void TMainForm::SetPortRoots(const tPortRoots& roots) {
    portRoots_ = roots;
    portWatcher_ = std::make_unique<tPortWatcher>(roots);
    for (tChannelSide* side : {sideA_.get(), sideB_.get()}) {
        side->Ports->SetRoots(roots);
        if (side->Controller()) side->Controller()->SetPortRoots(roots);
    }
}

void TMainForm::PortsChanged() {
    for (tChannelSide* side : {sideA_.get(), sideB_.get()}) {
        side->Ports->PortsChanged();
        if (side->Controller()) side->Controller()->HardwareMayHaveChanged();
    }
}

// The port list belongs to the serial port; the row of modem lines and the
// reconnect option to the network port too.
void TMainForm::ShowHardwareRows() {
    const tHardwareLayer hardware = tLayerChoice::Decode(ChnHierarchy).hardware;
    const bool com = hardware == tHardwareLayer::Com;
    for (tChannelSide* side : {sideA_.get(), sideB_.get()}) {
        side->LineRow->setVisible(com || hardware == tHardwareLayer::Net);
        side->Ports->SetAvailable(com);
        side->LineSettings->setVisible(com || hardware == tHardwareLayer::Net);
    }
}

void TMainForm::BuildToolBar(QWidget* client) {
    auto* panel = Make<QFrame>(client, "Panel1");
    panel->setGeometry(0, 0, kDesignWidth, kToolBarHeight);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(2);
    struct tSpeedButton {
        const char* Name;
        const char* Caption;
        std::function<void()> Handler;
    };
    const tSpeedButton buttons[] = {
        {"SpeedButtonChooseChannel", "Chn type", [this] { MenuItChooseChnClick(); }},
        {"SpeedButtonInitA", "Init A", [this] { ChannelInitClick(*sideA_); }},
        {"SpeedButtonInitB", "Init B", [this] { ChannelInitClick(*sideB_); }},
        {"SpeedButtonInitAB", "Init A&&B", [this] { ButtonChnABInitClick(); }},
    };
    for (const tSpeedButton& b : buttons) {
        auto* button = Make<QToolButton>(panel, b.Name);
        button->setText(b.Caption);
        button->setAutoRaise(true);
        // Speed buttons never take the focus, so Enter never lands on one.
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(button);
        connect(button, &QToolButton::clicked, this, b.Handler);
    }
    row->addStretch();
}

void TMainForm::BuildLayerSelectors(QWidget* client) {
    auto* group = Make<QGroupBox>(client, "GroupBoxChnType", "Channel Type");
    group->setGeometry(kChannelTypeRect);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(8, 6, 8, 8);
    for (int field = 0; field < 4; ++field) {
        if (field > 0) {
            auto* joint = new QLabel("|", group);
            joint->setAlignment(Qt::AlignCenter);
            column->addWidget(joint, 1);
        }
        auto* combo = Make<QComboBox>(group, kSelectors[field].Name);
        for (const char* item : kSelectors[field].Items) {
            if (item != nullptr) combo->addItem(item);
        }
        column->addWidget(combo);
        selectors_[field] = combo;
        connect(combo, &QComboBox::activated, this,
                [this, field](int item) { LayerSelectorChange(field, item); });
    }
}

void TMainForm::BuildCommonButtons(QWidget* client) {
    auto* init = Make<QPushButton>(client, "ButtonChnABInit");
    init->setGeometry(kPictureInitRect);
    init->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    init->setIconSize(QSize(24, 24));
    init->setToolTip("Init both channels (Enter)");
    init->setDefault(true);
    connect(init, &QPushButton::clicked, this, &TMainForm::ButtonChnABInitClick);
    auto* done = Make<QPushButton>(client, "ButtonChnABDone");
    done->setGeometry(kPictureDoneRect);
    done->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    done->setIconSize(QSize(24, 24));
    done->setToolTip("Finish both channels (Esc)");
    connect(done, &QPushButton::clicked, this, &TMainForm::ButtonChnABDoneClick);

    groupBoxCharSet_ = Make<QGroupBox>(client, "GroupBoxCharSet", "Data format");
    groupBoxCharSet_->setGeometry(kCharSetRect);
    auto* column = new QVBoxLayout(groupBoxCharSet_);
    column->setContentsMargins(8, 4, 8, 6);
    column->setSpacing(2);
    const char* names[kDataFormatCount] = {"RadioButtonAscii", "RadioButtonHex", "RadioButtonDec",
                                           "RadioButtonHexDump"};
    const char* captions[kDataFormatCount] = {"ASCII", "Hex", "Dec", "Dump"};
    for (int format = 0; format < kDataFormatCount; ++format) {
        auto* button = Make<QRadioButton>(groupBoxCharSet_, names[format], captions[format]);
        button->setChecked(format == 1);
        formatButtons_[format] = button;
        if (format == kHexDumpFormat)
            button->setToolTip(
                "Hex dump: offset, 16 bytes in hex and the same as text, a line each");
        column->addWidget(button);
        // Toggled, not clicked: arrow keys move the selection too.
        connect(button, &QRadioButton::toggled, this, [this, format](bool checked) {
            if (!checked) return;
            DataFormat = static_cast<std::uint8_t>(format);
            for (tChannelSide* side : {sideA_.get(), sideB_.get()})
                side->EntryRow->SetDataFormat(DataFormat);
            RedrawLists();
        });
    }
}

void TMainForm::BuildNotebook(QWidget* client) {
    auto* label = Make<QLabel>(client, "LabelParameters", "Parameters:");
    label->move(kParametersLabel);
    notebook_ = Make<QTabWidget>(client, "TabbedParamNoteBook");
    notebook_->setGeometry(kNotebookRect);
    for (const char* caption : kParamPageCaptions) notebook_->addTab(new QWidget, caption);
    notebook_->setCurrentIndex(kPageHW);
}

void TMainForm::BuildChannelWidgets(QWidget* client, tChannelSide& side) {
    const char letter = side.Letter;
    const tSideDesign& design = side.Design();
    const int row = letter == 'A' ? 0 : 1;
    for (int page = 0; page < 4; ++page) {
        side.Edits[page] =
            Make<QLineEdit>(notebook_->widget(page), NameFor(kEditNames[page], letter));
        side.Edits[page]->move(4, kEditTop[row]);
    }
    side.SinkView = std::make_unique<tQtMessageSink>(this);
    side.Ports = new tPortChooser(side.Edits[kPageHW], letter, side.SinkView.get());
    side.LineSettings = side.Edits[kPageHW]->addAction(
        style()->standardIcon(QStyle::SP_FileDialogDetailedView), QLineEdit::TrailingPosition);
    side.LineSettings->setObjectName(NameFor("ActionLineSettings%", letter));
    side.LineSettings->setToolTip("Line settings: baud rate, data bits, parity, stop bits, flow");
    connect(side.LineSettings, &QAction::triggered, this,
            [this, letter] { OpenLineSettings(letter); });
    side.Init = Make<QPushButton>(client, NameFor("ButtonChn%Init", letter),
                                  NameFor("Init Channel %", letter));
    side.Init->setGeometry(kCommandLeft, design.InitTop, kCommandWidth, kCommandHeight);
    connect(side.Init, &QPushButton::clicked, this, [this, &side] { ChannelInitClick(side); });
    side.Send = Make<QPushButton>(client, NameFor("ButtonChn%Send", letter),
                                  NameFor("Send from %", letter));
    side.Send->setGeometry(kCommandLeft, design.SendTop, kCommandWidth, kCommandHeight);
    side.Send->setEnabled(false);
    connect(side.Send, &QPushButton::clicked, this, [&side] {
        if (side.Controller()) side.Controller()->SendChn();
    });
    BuildRawArea(client, side);
    BuildLecomArea(client, side);

    side.Caption =
        Make<QLabel>(client, NameFor("LabelChannel%", letter), NameFor("Channel %", letter));
    side.Caption->move(design.ListLeft, kListCaptionTop);
    side.LineRow = new tLineSignalsRow(client, letter);
    side.LineRow->setObjectName(NameFor("LineSignals%", letter));
    side.LineRow->ControlLineToggled = [&side](tControlLine line, bool on) {
        return side.Controller() && side.Controller()->SetControlLine(line, on);
    };
    side.LineRow->Changed = [this, &side] { OptionsChanged(side); };
    side.List = Make<tLineListView>(client, NameFor("ListBoxChn%", letter));
    side.List->setGeometry(design.ListLeft, kListTop, kDesignWidth / 2 - 15, 150);
    side.State = Make<tStateTextLabel>(client, NameFor("Channel%State", letter));
    tQtStateLabel(side.State).SetState("Channel not Inited", tStateColor::Red);
    side.Bar = Make<QProgressBar>(client, NameFor("ProgressBarChn%", letter));
    side.Bar->setRange(0, 250);
    side.Bar->setValue(0);
    side.Bar->setTextVisible(false);
    side.StartStop =
        Make<QPushButton>(client, NameFor("ButtonStartStopRec%", letter), "Stop Receive");
    connect(side.StartStop, &QPushButton::clicked, this,
            [this, &side] { StartStopRecClick(side); });
    side.Clear = Make<QPushButton>(client, NameFor("ButtonChn%Clear", letter), "Clear Window");
    connect(side.Clear, &QPushButton::clicked, this, [&side] {
        if (side.Controller()) side.Controller()->Display().Clear();
    });
    BuildChannelTools(client, side);
}

void TMainForm::BuildChannelTools(QWidget* client, tChannelSide& side) {
    const char letter = side.Letter;
    const tChannelGetter controller = [&side] { return side.Controller().get(); };
    side.Tools = new tChannelToolsRow(client, letter, controller, *side.List);
    side.Tools->setObjectName(NameFor("ChannelTools%", letter));
    side.Tools->SendFileClicked = [this, letter] { OpenSendFile(letter); };
    side.Tools->hide();
    side.Macros = new tMacroBar(client, letter, controller);
    side.Macros->setObjectName(NameFor("MacroBar%", letter));
    side.Macros->EditClicked = [this, letter] { OpenMacros(letter); };
    side.Macros->Show(DefaultMacros());
    side.Macros->hide();
    // The keys send whether or not the buttons are shown.
    for (std::size_t i = 0; i < kMacroCount; ++i) {
        auto* key = new QShortcut(MacroKey(letter, i), this);
        key->setObjectName(NameFor("ShortcutMacro%", letter) + QString::number(i + 1));
        connect(key, &QShortcut::activated, this, [&side, i] {
            if (side.Controller()) side.Controller()->SendMacro(i);
        });
    }
}

void TMainForm::SetChannelTools(bool shown) {
    toolsShown_ = shown;
    for (tChannelSide* side : {sideA_.get(), sideB_.get()}) side->Tools->setVisible(shown);
    FormResize();
}

void TMainForm::SetMacroButtons(bool shown) {
    macrosShown_ = shown;
    for (tChannelSide* side : {sideA_.get(), sideB_.get()}) side->Macros->setVisible(shown);
    FormResize();
}

void TMainForm::OpenMacros(char letter) {
    tChannelSide& side = Side(letter);
    if (!side.Controller()) return;
    OpenDialog(
        new TFormMacros(this, letter, side.Controller()->Macros(), [&side](const tMacros& macros) {
            if (side.Controller()) side.Controller()->SetMacros(macros);
            side.Macros->Show(macros);
        }));
}

void TMainForm::OpenLineSettings(char letter) {
    OpenDialog(new TFormLineSettings(this, letter, *Side(letter).Edits[kPageHW]));
}

void TMainForm::OpenSendFile(char letter) {
    OpenDialog(new TFormChannelFile(*this, letter, TFormChannelFile::tPurpose::SendFile));
}

void TMainForm::BuildRawArea(QWidget* client, tChannelSide& side) {
    const char letter = side.Letter;
    side.RawArea =
        Make<QGroupBox>(client, NameFor("GrBoxComPrtSend%", letter), NameFor("Message %", letter));
    side.RawArea->setGeometry(kMessageLeft, side.Design().MessageTop, 400, kRawAreaHeight);
    auto* edit = Make<QLineEdit>(side.RawArea, NameFor("EditComPrt%Data", letter),
                                 letter == 'A' ? "123" : "abc");
    SetPixelFont(edit, 13);
    edit->move(8, 18);
    side.Message.RawText = edit;
    new tHistoryKeys(edit, [&side]() -> tSendHistory* {
        return side.Controller() ? &side.Controller()->History() : nullptr;
    });
    side.EntryRow = new tEntryOptionsRow(side.RawArea, letter, side.SinkView.get());
    side.EntryRow->setObjectName(NameFor("EntryOptions%", letter));
    side.EntryRow->move(8, kEntryRowTop);
    side.EntryRow->SetDataFormat(DataFormat);
    side.EntryRow->Changed = [this, &side] { OptionsChanged(side); };
}

void TMainForm::BuildLecomArea(QWidget* client, tChannelSide& side) {
    const char letter = side.Letter;
    const bool master = letter == 'A';
    auto* area = Make<QGroupBox>(client, NameFor("GrBoxLecomSend%", letter),
                                 master ? "Message A (Master)" : "Message B (Slave)");
    side.LecomArea = area;
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(8, 4, 8, 6);
    row->setSpacing(6);

    // Code and subcode side by side, the value under them.
    auto* edits = new QGridLayout;
    edits->setVerticalSpacing(4);
    struct tEditField {
        const char* Label;
        const char* Name;
        int Width;
        QLineEdit** Slot;
        int Row, Column, Span;
    };
    const tEditField fields[3] = {
        {"Code:", "EditLecom%Code", 48, &side.Message.Code, 0, 0, 1},
        {"SubCode:", "EditLecom%SubCode", 48, &side.Message.SubCode, 0, 2, 1},
        {"Data:", "EditLecom%Data", 0, &side.Message.Value, 1, 0, 3},
    };
    for (const tEditField& field : fields) {
        edits->addWidget(new QLabel(field.Label, area), field.Row, field.Column);
        auto* edit = Make<QLineEdit>(area, NameFor(field.Name, letter), "0");
        if (field.Width > 0) {
            edit->setFixedWidth(field.Width);
            edit->setValidator(new tUpperCaseValidator(edit));
        }
        edits->addWidget(edit, field.Row, field.Column + 1, 1, field.Span);
        *field.Slot = edit;
    }
    row->addLayout(edits);

    auto* kind =
        Make<QGroupBox>(area, NameFor("GroupBoxLecom%Kind", letter), master ? "R/W:" : "Reply:");
    if (master) {
        const tOption requests[2] = {{"RadioButtonLecomARead", "Read"},
                                     {"RadioButtonLecomAWrite", "Write"}};
        AddRadioGrid(kind, requests, 1, side.Message.Request);
    } else {
        const tOption replies[4] = {{"RadioButtonLecomBACK", "ACK"},
                                    {"RadioButtonLecomBNAK", "NAK"},
                                    {"RadioButtonLecomBData", "Data"},
                                    {"RadioButtonLecomBErrCrc", "Err"}};
        AddRadioGrid(kind, replies, 2, side.Message.Reply);
    }
    row->addWidget(kind);
    auto* types = Make<QGroupBox>(area, NameFor("GroupBoxLecom%Type", letter),
                                  master ? "Type of Parameter:" : "Type of Parameter (for Data):");
    QString names[6];
    tOption typeOptions[6];
    for (int type = 0; type < 6; ++type) {
        names[type] = NameFor("RadioButtonLecom%", letter) + kTypeNames[type];
        typeOptions[type] = {names[type], kTypeNames[type]};
    }
    AddRadioGrid(types, typeOptions, 3, side.Message.Type);
    row->addWidget(types);
    row->addStretch();

    area->move(kMessageLeft, side.Design().MessageTop);
    area->resize(area->sizeHint());
    area->hide();
    area->setEnabled(false);
}

void TMainForm::BuildMenus() {
    struct tMenuItem {
        const char* Name;
        const char* Caption;
        QKeySequence Key;
        void (TMainForm::*Handler)();
    };
    QMenu* channel = menuBar()->addMenu("&Channel");
    const tMenuItem items[] = {
        {"MenuItChooseChn", "Choose Channel ...", QKeySequence(Qt::Key_F2),
         &TMainForm::MenuItChooseChnClick},
        {"MenuInitBothChn", "Init Both Channels", QKeySequence(Qt::Key_F3),
         &TMainForm::MenuInitBothChnClick},
        {"MenuDebChnHier", "Debug Channel Hierarchy ...", QKeySequence(),
         &TMainForm::MenuDebChnHierClick},
    };
    for (const tMenuItem& item : items) {
        QAction* action = channel->addAction(item.Caption);
        action->setObjectName(item.Name);
        action->setShortcut(item.Key);
        connect(action, &QAction::triggered, this, item.Handler);
    }
    for (const char letter : {'A', 'B'}) {
        QAction* line = channel->addAction(NameFor("Line Settings % ...", letter));
        line->setObjectName(NameFor("MenuLineSettings%", letter));
        connect(line, &QAction::triggered, this, [this, letter] { OpenLineSettings(letter); });
    }
    channel->addSeparator();
    QAction* restore = channel->addAction("Restore Default Settings ...");
    restore->setObjectName("MenuRestoreDefaults");
    connect(restore, &QAction::triggered, this, &TMainForm::MenuRestoreDefaultsClick);
    QAction* exit = channel->addAction("Exit");
    exit->setObjectName("MenuExit");
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(exit, &QAction::triggered, this, &TMainForm::close);
    displayMenu_ = std::make_unique<tDisplayMenu>(*this, *menuBar(), *centralWidget());
    QMenu* help = menuBar()->addMenu("&Help");
    QAction* about = help->addAction("About ...");
    about->setObjectName("MenuAbout");
    connect(about, &QAction::triggered, this, &TMainForm::MenuAboutClick);
}

void TMainForm::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("MainStatusBar");
    bar->setSizeGripEnabled(true);
    statusMemory_ = Make<QLabel>(bar, "StatusPanelMemory", "Memory Allocated:");
    statusMemory_->setToolTip(
        "Resident memory of the bench (from /proc/self/statm), read 4 times a second");
    // 180 px, or what the longest text needs in this font.
    const int longest =
        statusMemory_->fontMetrics().horizontalAdvance("Memory Allocated: 8.88E+88 Kb");
    statusMemory_->setFixedWidth(std::max(180, longest + 8));
    statusHierarchy_ = Make<QLabel>(bar, "StatusPanelHierarchy", "Channel hierarchy:");
    statusHierarchy_->setFixedWidth(400);
    bar->addWidget(statusMemory_);
    bar->addWidget(statusHierarchy_);
}

void TMainForm::BuildTimers() {
    timer1_ = Make<QTimer>(this, "Timer1");
    timer1_->setTimerType(Qt::PreciseTimer);
    timer1_->setInterval(10);
    connect(timer1_, &QTimer::timeout, this, &TMainForm::MakeChannels);
    timer1_->start();
    stopwatchTimer_ = Make<QTimer>(this, "TimerStopwatch");
    stopwatchTimer_->setTimerType(Qt::PreciseTimer);
    stopwatchTimer_->setInterval(tTimer::kStep);
    connect(stopwatchTimer_, &QTimer::timeout, this, [] { tTimer::TickAll(); });
    stopwatchTimer_->start();
    for (tChannelSide* side : {sideA_.get(), sideB_.get()}) {
        side->RepeatTimer = Make<QTimer>(this, NameFor("TimerRepeat%", side->Letter));
        side->RepeatTimer->setTimerType(Qt::PreciseTimer);
        side->RepeatTimer->setSingleShot(true);
        connect(side->RepeatTimer, &QTimer::timeout, this, [this, side] {
            if (side->Controller()) side->Controller()->RepeatTick();
            ArmRepeat(*side);
        });
    }
}

// A repeat that is due but waits for the line is left to the 10 ms tick.
void TMainForm::ArmRepeat(tChannelSide& side) {
    const std::optional<std::int64_t> us =
        side.Controller() ? side.Controller()->UsUntilRepeat() : std::nullopt;
    if (!us || *us == 0) return side.RepeatTimer->stop();
    const int ms = static_cast<int>((*us + 999) / 1000);
    if (side.RepeatTimer->isActive() && std::abs(side.RepeatTimer->remainingTime() - ms) <= 1)
        return;
    side.RepeatTimer->start(ms);
}

// Enter and Esc act where the focus is: Enter in a raw message edit sends
// that channel's message, on a push button presses it; in other edits and on
// other buttons neither does anything. With the focus anywhere else the
// picture buttons take them, as the window's default and cancel buttons.
void TMainForm::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool escape = event->key() == Qt::Key_Escape;
    if ((!enter && !escape) || (event->modifiers() & ~Qt::KeypadModifier))
        return QMainWindow::keyPressEvent(event);
    event->accept();
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(focus) != nullptr) {
        if (enter) SendFromEdit(focus);
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(focus)) {
        if (enter && qobject_cast<QPushButton*>(button) != nullptr) button->click();
        return;
    }
    findChild<QPushButton*>(enter ? "ButtonChnABInit" : "ButtonChnABDone")->click();
}

void TMainForm::SendFromEdit(const QWidget* focus) {
    for (tChannelSide* side : {sideA_.get(), sideB_.get()}) {
        if (focus == side->Message.RawText && side->Controller()) side->Controller()->SendChn();
    }
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TMainForm::FormResize() {
    if (!sideA_->List) return;  // still being built
    const int width = this->width();
    const int height = this->height() - menuBar()->height();
    centralWidget()->findChild<QFrame*>("Panel1")->resize(width, kToolBarHeight);

    const int notebookWidth = std::max(width - notebook_->x() - 5, 225);
    notebook_->resize(notebookWidth, notebook_->height());
    const int messageWidth = std::max(width - sideA_->RawArea->x() - 5, 225);
    const int listWidth = std::max(width / 2 - 15, 350);
    const int tools = (toolsShown_ ? tChannelToolsRow::kHeight + 2 : 0) +
                      (macrosShown_ ? tMacroBar::kHeight + 2 : 0);
    const int listHeight = std::max(height - sideA_->List->y() - 49 - tools, 50);
    for (tChannelSide* side : {sideA_.get(), sideB_.get()}) {
        for (QLineEdit* edit : side->Edits) edit->resize(notebookWidth - 8, edit->height());
        side->RawArea->resize(messageWidth, side->RawArea->height());
        side->Message.RawText->resize(messageWidth - 16, side->Message.RawText->height());
        side->EntryRow->resize(messageWidth - 16, side->EntryRow->sizeHint().height());
        side->List->resize(listWidth, listHeight);
    }
    tLineListView* listA = sideA_->List;
    const int rightOfA = listA->x() + listA->width();
    const int leftOfB = std::max(width - listWidth - listA->x(), rightOfA + 5);
    sideB_->List->move(leftOfB, sideB_->List->y());
    LayOutUnderList(*sideA_);
    LayOutUnderList(*sideB_);
}

void TMainForm::LayOutUnderList(tChannelSide& side) {
    const QRect list = side.List->geometry();
    const int under = list.y() + list.height();
    const int right = list.x() + list.width();
    side.Caption->move(list.x(), side.Caption->y());
    if (displayMenu_)
        displayMenu_->PlaceMark(
            side.Letter,
            QPoint(list.x() + side.Caption->sizeHint().width() + 12, side.Caption->y()));
    side.Clear->setGeometry(right - kUnderListButtonWidth, under, kUnderListButtonWidth,
                            kCommandHeight);
    side.StartStop->setGeometry(side.Clear->x() - kUnderListButtonWidth, under,
                                kUnderListButtonWidth, kCommandHeight);
    // The bar is a thin strip above the state text, so the 20 px state text
    // keeps the whole width left of the buttons.
    const int stripWidth = side.StartStop->x() - 5 - list.x();
    side.State->setGeometry(list.x(), under, stripWidth, kUnderListHeight);
    side.Bar->setGeometry(list.x(), under + 2, stripWidth, kActivityBarHeight);
    side.Bar->raise();
    int below = under + kUnderListHeight + 2;
    if (toolsShown_) {
        side.Tools->setGeometry(list.x(), below, list.width(), tChannelToolsRow::kHeight);
        below += tChannelToolsRow::kHeight + 2;
    }
    if (macrosShown_) side.Macros->setGeometry(list.x(), below, list.width(), tMacroBar::kHeight);
    // The modem lines share the caption's row, right of it.
    const int rowLeft = list.x() + side.Caption->sizeHint().width() + 4;
    side.LineRow->setGeometry(rowLeft, kListCaptionTop - 3, right - rowLeft,
                              kListTop - kListCaptionTop + 1);
}

void TMainForm::MakeChannels() {
    if (portWatcher_->Poll()) PortsChanged();
    for (tChannelSide* side : {sideA_.get(), sideB_.get()}) {
        if (side->Controller()) side->Controller()->MakeChn();
        ArmRepeat(*side);
        if (toolsShown_) side->Tools->Refresh();
        if (macrosShown_) side->Macros->Refresh();
    }
    if (memoryTick_++ % kMemoryRefreshTicks == 0) ShowMemory();
    displayMenu_->Refresh();
}

// A person reads the figure a few times a second; the label is set only when
// its text changes, so an idle bench repaints nothing.
void TMainForm::ShowMemory() {
    const std::string text = "Memory Allocated: " + MemoryStatusText(ResidentMemoryBytes()) + " Kb";
    if (text == memoryText_) return;
    memoryText_ = text;
    statusMemory_->setText(FromBytes(text));
}

void TMainForm::RedrawLists() {
    for (tChannelSide* side : {sideA_.get(), sideB_.get()}) side->List->Redraw();
}

tLineListView* TMainForm::ListOf(char letter) const {
    return letter == 'B' ? sideB_->List : sideA_->List;
}

int TMainForm::ScrollBack() const {
    return sideA_->List->LineLimit();
}

void TMainForm::SetScrollBack(int lines) {
    for (tChannelSide* side : {sideA_.get(), sideB_.get()}) side->List->SetLineLimit(lines);
}

void TMainForm::ShowHierarchyInStatus() {
    statusHierarchy_->setText(FromBytes("Channel hierarchy: " + ChnHierarchyStr(ChnHierarchy)));
}

void TMainForm::LayerSelectorChange(int field, int item) {
    if (item < 0) return;
    tLayerChoice choice = tLayerChoice::Decode(ChnHierarchy);
    kSelectors[field].Set(choice, item);
    const std::uint8_t value = choice.Encode();
    if (value != ChnHierarchy) SetChnHierarchy(value);
}

void TMainForm::ShowSelectorItems(const tLayerChoice& choice) {
    const int items[4] = {choice.chn ? 1 : 0, static_cast<int>(choice.protocol),
                          static_cast<int>(choice.middle), static_cast<int>(choice.hardware)};
    for (int field = 0; field < 4; ++field) selectors_[field]->setCurrentIndex(items[field]);
}

void TMainForm::SetChnHierarchy(std::uint8_t value) {
    if (value == ChnHierarchy) return;
    for (char letter : {'A', 'B'}) {
        if (Channels[letter]) Channels[letter]->DoneChn();
    }
    for (char letter : {'A', 'B'}) {
        if (Channels[letter]) Channels[letter]->SaveParChn();
    }
    ChnHierarchy = value;
    for (char letter : {'A', 'B'}) {
        if (Channels[letter]) Channels[letter]->LoadParChn();
    }
    ShowHierarchyInStatus();
    ShowMessageAreas(tLayerChoice::Decode(value).protocol);
    MoveNotebookOffUnusedPages();
    ShowHardwareRows();
}

void TMainForm::ShowMessageAreas(tProtocolLayer protocol) {
    const bool raw = protocol == tProtocolLayer::None || protocol == tProtocolLayer::Prt;
    const bool lecom = protocol == tProtocolLayer::Lecom;
    groupBoxCharSet_->setVisible(raw);
    groupBoxCharSet_->setEnabled(raw);
    for (tChannelSide* side : {sideA_.get(), sideB_.get()}) {
        side->RawArea->setVisible(raw);
        side->RawArea->setEnabled(raw);
        side->LecomArea->setVisible(lecom);
        side->LecomArea->setEnabled(lecom);
    }
}

void TMainForm::MoveNotebookOffUnusedPages() {
    const tLayerChoice choice = tLayerChoice::Decode(ChnHierarchy);
    const bool used[3] = {choice.chn, choice.protocol != tProtocolLayer::None,
                          choice.middle != tMiddleLayer::None};
    for (int page = kPageChn; page < kPageHW; ++page) {
        if (!used[page] && notebook_->currentIndex() == page) notebook_->setCurrentIndex(page + 1);
    }
}

void TMainForm::ChannelInitClick(tChannelSide& side) {
    const std::unique_ptr<tChannel>& channel = side.Controller();
    if (!channel) return;
    if (channel->ChannelInStabilState())
        channel->InitChn();
    else
        channel->DoneChn();
}

void TMainForm::StartStopRecClick(tChannelSide& side) {
    const std::unique_ptr<tChannel>& channel = side.Controller();
    if (!channel) return;
    channel->SetRecvStopped(!channel->RecvStopped());
    side.StartStop->setText(channel->RecvStopped() ? "Start Receive" : "Stop Receive");
}

void TMainForm::ButtonChnABInitClick() {
    ChannelInitClick(*sideA_);
    ChannelInitClick(*sideB_);
}

void TMainForm::ButtonChnABDoneClick() {
    for (char letter : {'A', 'B'}) {
        if (Channels[letter]) Channels[letter]->DoneChn();
    }
}

void TMainForm::MenuInitBothChnClick() {
    for (char letter : {'A', 'B'}) {
        if (Channels[letter]) Channels[letter]->InitChn();
    }
}

// While a dialog is open it blocks the main window (its timers keep running);
// closing the dialog in any way unblocks the window and frees the dialog.
void TMainForm::OpenDialog(QWidget* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void TMainForm::MenuRestoreDefaultsClick() {
    auto* question = new QMessageBox(
        QMessageBox::Question, "Restore Default Settings",
        "Put the layer choice, the parameter texts, the data format, the options and the "
        "window back to how the bench starts?",
        QMessageBox::Yes | QMessageBox::Cancel, this);
    question->setObjectName("RestoreDefaultsQuestion");
    question->setInformativeText("Both channels are finished first.");
    question->button(QMessageBox::Yes)->setText("Restore Defaults");
    question->setDefaultButton(QMessageBox::Cancel);
    connect(question, &QMessageBox::buttonClicked, this, [this, question](QAbstractButton* button) {
        if (question->standardButton(button) == QMessageBox::Yes) RestoreDefaults();
    });
    OpenDialog(question);
}

void TMainForm::MenuItChooseChnClick() {
    OpenDialog(new TFormChooseChannel(*this));
}
void TMainForm::MenuDebChnHierClick() {
    OpenDialog(new TFormChannelHierarchy(this));
}
void TMainForm::MenuAboutClick() {
    OpenDialog(new TAboutBox(this));
}

// --- remembered settings ------------------------------------------------------------

void TMainForm::SetDataFormat(std::uint8_t format) {
    if (format < kDataFormatCount) formatButtons_[format]->setChecked(true);
}

tBenchSettings TMainForm::CurrentSettings() const {
    tBenchSettings settings;
    settings.LayerChoice = ChnHierarchy;
    settings.DataFormat = DataFormat;
    for (std::size_t i = 0; i < 2; ++i) {
        const char letter = i == 0 ? 'A' : 'B';
        if (Channels[letter]) settings.Texts[i] = Channels[letter]->LayerTexts();
        settings.Options[i] = ChannelOptions(letter);
    }
    settings.Display = DisplayOptions();
    settings.ScrollBack = ScrollBack();
    for (std::size_t i = 0; i < 2; ++i) {
        const char letter = i == 0 ? 'A' : 'B';
        if (Channels[letter]) settings.Macros[i] = Channels[letter]->Macros();
    }
    settings.ChannelTools = toolsShown_;
    settings.MacroButtons = macrosShown_;
    return settings;
}

// The choice first: changing it moves the edits' texts into the old choice's
// fields, which the texts given then replace.
void TMainForm::ApplySettings(const tBenchSettings& settings) {
    SetChnHierarchy(settings.LayerChoice);
    ShowSelectorItems(tLayerChoice::Decode(settings.LayerChoice));
    for (std::size_t i = 0; i < 2; ++i) {
        const char letter = i == 0 ? 'A' : 'B';
        if (Channels[letter]) Channels[letter]->SetLayerTexts(settings.Texts[i]);
        SetChannelOptions(letter, settings.Options[i]);
        if (Channels[letter]) Channels[letter]->SetMacros(settings.Macros[i]);
        Side(letter).Macros->Show(settings.Macros[i]);
    }
    SetDataFormat(settings.DataFormat);
    SetDisplayOptions(settings.Display);
    SetScrollBack(settings.ScrollBack);
    SetChannelTools(settings.ChannelTools);
    SetMacroButtons(settings.MacroButtons);
    RedrawLists();
}

void TMainForm::RememberSettingsIn(const QString& path) {
    settingsPath_ = path;
    tSettingsFile file = LoadSettingsFile(path);
    if (!file.Found) return;  // the bench starts as it always did
    if (file.Read.Refused.empty()) {
        ApplySettings(file.Read.Settings);
        if (!file.Geometry.isEmpty() && !restoreGeometry(file.Geometry))
            file.Read.Ignored.emplace_back(kGeometryKey);
    }
    settingsMessage_ = IgnoredSettingsMessage(path.toStdString(), file.Read);
    ShowSettingsMessage();
}

void TMainForm::RestoreDefaults() {
    ButtonChnABDoneClick();
    ApplySettings(tBenchSettings{});
    PlaceAtDefault();
    if (const std::optional<std::string> failure = SaveSettings())
        tQtMessageSink(this).ShowError(*failure);
}

std::optional<std::string> TMainForm::SaveSettings() {
    if (settingsPath_.isEmpty()) return std::nullopt;
    return SaveSettingsFile(settingsPath_, CurrentSettings(), saveGeometry());
}

// Shown once: at once when the window is up, else when it first shows.
void TMainForm::ShowSettingsMessage() {
    if (settingsMessage_.empty() || !isVisible()) return;
    tQtMessageSink(this).ShowError(settingsMessage_);
    settingsMessage_.clear();
}

}  // namespace wirelab
