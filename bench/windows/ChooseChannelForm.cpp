#include "bench/windows/ChooseChannelForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "bench/core/Controller.h"
#include "bench/windows/MainForm.h"
#include "bench/windows/QtViews.h"

namespace wirelab {

std::string ChoiceCaption(const tLayerChoice& choice) {
    std::string text = choice.chn ? "Application -> Chn -> " : "Application -> ";
    if (choice.protocol == tProtocolLayer::Prt)
        text += "ChnPrt -> ";
    else if (choice.protocol == tProtocolLayer::Lecom)
        text += "ChnLecom -> ";
    else if (choice.protocol != tProtocolLayer::None)
        text += "Unknown Prt -> ";
    if (choice.middle == tMiddleLayer::Mod2) text += "ChnMod2 -> ";
    const char* hardware = HardwareName(choice.hardware);
    text += hardware != nullptr ? hardware : "Unknown HW";
    text.resize(std::min<std::size_t>(text.size(), 60));
    return text;
}

namespace {

constexpr int kClientWidth = 611;
constexpr int kClientHeight = 222;

// One option group of the chooser: its buttons, each setting one value of a field.
struct tOption {
    const char* Name;
    const char* Caption;
};

template <std::size_t N>
QGroupBox* OptionGroup(QWidget* parent, const char* name, const char* caption,
                       const tOption (&options)[N], QRadioButton* (&buttons)[N]) {
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(name);
    auto* column = new QVBoxLayout(group);
    for (std::size_t i = 0; i < N; ++i) {
        buttons[i] = new QRadioButton(options[i].Caption, group);
        buttons[i]->setObjectName(options[i].Name);
        column->addWidget(buttons[i]);
    }
    column->addStretch();
    return group;
}

constexpr tOption kProtocols[3] = {{"RadioButtonNoPrt", "No Protocol"},
                                   {"RadioButtonChnPrt", "\"ChnPrt\""},
                                   {"RadioButtonChnLecom", "Lecom in \"ChnLecom\""}};
constexpr tOption kMiddles[2] = {{"RadioButtonNoMid", "No Middle layer"},
                                 {"RadioButtonChnMod2", "Modem in \"ChnMod\""}};
constexpr tOption kHardwares[3] = {{"RadioButtonChnCom", "UART in \"ChnCom\""},
                                   {"RadioButtonSimCom", "Simulat. in \"ChnMBox\""},
                                   {"RadioButtonChnNet", "Network in \"ChnNet\""}};

template <std::size_t N>
int CheckedOption(QRadioButton* const (&buttons)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (buttons[i]->isChecked()) return static_cast<int>(i);
    }
    return -1;
}

// Option i of a group stands for the value i of its field; a value that names
// no layer shows as the group's first option.
template <std::size_t N, class Value>
QRadioButton* OptionOf(QRadioButton* const (&buttons)[N], Value value) {
    const auto index = static_cast<std::size_t>(value);
    return buttons[index < N ? index : 0];
}

}  // namespace

template <class Change>
void TFormChooseChannel::ChangeChoice(Change change) {
    tLayerChoice choice = tLayerChoice::Decode(newHierarchy_);
    change(choice);
    newHierarchy_ = choice.Encode();
    ShowChoice();
}

TFormChooseChannel::TFormChooseChannel(TMainForm& mainForm)
    : QDialog(&mainForm, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      mainForm_(mainForm) {
    setObjectName("FormChooseChannel");
    setWindowTitle("Choosing Type of Channel");

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    auto* groups = new QHBoxLayout;
    groups->setSpacing(6);
    checkBoxChn_ = new QCheckBox("Using of \"Chn\" class", this);
    checkBoxChn_->setObjectName("CheckBoxChn");
    groups->addWidget(checkBoxChn_, 0, Qt::AlignTop);
    groups->addWidget(OptionGroup(this, "GroupBoxProtocol", "Protocol", kProtocols, protocol_));
    groups->addWidget(OptionGroup(this, "GroupBoxMiddle", "Middle layer", kMiddles, middle_));
    groups->addWidget(OptionGroup(this, "GroupBox1", "HardWare COM", kHardwares, hardware_));
    column->addLayout(groups);

    column->addStretch();
    auto* label1 = new QLabel("Hierarchy of the Communication Channel:", this);
    label1->setObjectName("Label1");
    column->addWidget(label1);
    labelChannel_ = new QLabel("Application -> ChnCom", this);
    labelChannel_->setObjectName("LabelChannel");
    labelChannel_->setAlignment(Qt::AlignCenter);
    QFont bold = labelChannel_->font();
    bold.setBold(true);
    labelChannel_->setFont(bold);
    column->addWidget(labelChannel_);
    column->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton("Accept", this);
    ok->setObjectName("ButtonOk");
    ok->setDefault(true);
    auto* exit = new QPushButton("Reject", this);
    exit->setObjectName("ButtonExit");
    buttons->addWidget(ok);
    buttons->addWidget(exit);
    buttons->addStretch();
    column->addLayout(buttons);
    // The design size, widened where the captions need more room in this font.
    const QSize needed = sizeHint();
    setFixedSize(std::max(kClientWidth, needed.width()), std::max(kClientHeight, needed.height()));

    connect(ok, &QPushButton::clicked, this, &TFormChooseChannel::ButtonOkClick);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(checkBoxChn_, &QCheckBox::clicked, this, [this](bool ticked) {
        ChangeChoice([ticked](tLayerChoice& choice) { choice.chn = ticked; });
    });
    const struct {
        QRadioButton* Button;
        void (*Set)(tLayerChoice& choice);
    } handlers[] = {
        {protocol_[0], [](tLayerChoice& c) { c.protocol = tProtocolLayer::None; }},
        {protocol_[1], [](tLayerChoice& c) { c.protocol = tProtocolLayer::Prt; }},
        {protocol_[2], [](tLayerChoice& c) { c.protocol = tProtocolLayer::Lecom; }},
        {middle_[0], [](tLayerChoice& c) { c.middle = tMiddleLayer::None; }},
        {middle_[1], [](tLayerChoice& c) { c.middle = tMiddleLayer::Mod2; }},
        {hardware_[0], [](tLayerChoice& c) { c.hardware = tHardwareLayer::Com; }},
        {hardware_[1], [](tLayerChoice& c) { c.hardware = tHardwareLayer::MBox; }},
        {hardware_[2], [](tLayerChoice& c) { c.hardware = tHardwareLayer::Net; }},
    };
    // Toggled, not clicked: arrow keys move the selection too.
    for (const auto& handler : handlers) {
        connect(handler.Button, &QRadioButton::toggled, this, [this, handler](bool checked) {
            if (checked) ChangeChoice(handler.Set);
        });
    }
    FormCreate();
}

void TFormChooseChannel::FormCreate() {
    newHierarchy_ = ChnHierarchy;
    const tLayerChoice choice = tLayerChoice::Decode(newHierarchy_);
    checkBoxChn_->setChecked(choice.chn);
    OptionOf(protocol_, choice.protocol)->setChecked(true);
    OptionOf(middle_, choice.middle)->setChecked(true);
    OptionOf(hardware_, choice.hardware)->setChecked(true);
    ShowChoice();
}

tLayerChoice TFormChooseChannel::ShownChoice() const {
    return {checkBoxChn_->isChecked(), static_cast<tProtocolLayer>(CheckedOption(protocol_)),
            static_cast<tMiddleLayer>(CheckedOption(middle_)),
            static_cast<tHardwareLayer>(CheckedOption(hardware_))};
}

void TFormChooseChannel::ShowChoice() {
    labelChannel_->setText(FromBytes(ChoiceCaption(ShownChoice())));
}

void TFormChooseChannel::AcceptChoice() {
    mainForm_.SetChnHierarchy(newHierarchy_);
    mainForm_.ShowSelectorItems(ShownChoice());
}

void TFormChooseChannel::ButtonOkClick() {
    AcceptChoice();
    accept();
}

}  // namespace wirelab
