#include "bench/ChooseChannelForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "bench/Controller.h"
#include "bench/MainForm.h"
#include "bench/QtViews.h"

namespace wirelab {

std::string ChoiceCaption(bool chn, int protocol, int middle, int hardware) {
    std::string text = chn ? "Application -> Chn -> " : "Application -> ";
    if (protocol == 1)
        text += "ChnPrt -> ";
    else if (protocol == 2)
        text += "ChnLecom -> ";
    else if (protocol != 0)
        text += "Unknown Prt -> ";
    if (middle == 1) text += "ChnMod2 -> ";
    if (hardware == 0)
        text += "ChnCom";
    else if (hardware == 1)
        text += "SimCom";
    else
        text += "Unknown HW";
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
constexpr tOption kHardwares[2] = {{"RadioButtonChnCom", "UART in \"ChnCom\""},
                                   {"RadioButtonSimCom", "Simulat. in \"ChnMBox\""}};

template <std::size_t N>
int CheckedOption(QRadioButton* const (&buttons)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (buttons[i]->isChecked()) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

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
    connect(checkBoxChn_, &QCheckBox::clicked, this,
            [this](bool ticked) { ChangeField(0x80, ticked ? 0x80 : 0x00); });
    const struct {
        QRadioButton* Button;
        std::uint8_t Mask;
        std::uint8_t Value;
    } handlers[] = {
        {protocol_[0], 0x70, 0x00}, {protocol_[1], 0x70, 0x10}, {protocol_[2], 0x70, 0x20},
        {middle_[0], 0x0C, 0x00},   {middle_[1], 0x0C, 0x04},   {hardware_[0], 0x03, 0x00},
        {hardware_[1], 0x03, 0x01},
    };
    // Toggled, not clicked: arrow keys move the selection too.
    for (const auto& handler : handlers) {
        connect(handler.Button, &QRadioButton::toggled, this, [this, handler](bool checked) {
            if (checked) ChangeField(handler.Mask, handler.Value);
        });
    }
    FormCreate();
}

void TFormChooseChannel::FormCreate() {
    newHierarchy_ = ChnHierarchy;
    checkBoxChn_->setChecked((newHierarchy_ & 0x80) != 0);
    const int protocol = (newHierarchy_ >> 4) & 0x07;
    protocol_[protocol == 1 || protocol == 2 ? protocol : 0]->setChecked(true);
    middle_[((newHierarchy_ >> 2) & 0x03) == 1 ? 1 : 0]->setChecked(true);
    hardware_[(newHierarchy_ & 0x03) == 1 ? 1 : 0]->setChecked(true);
    ShowChoice();
}

void TFormChooseChannel::ChangeField(std::uint8_t mask, std::uint8_t value) {
    newHierarchy_ = static_cast<std::uint8_t>((newHierarchy_ & ~mask) | value);
    ShowChoice();
}

void TFormChooseChannel::ShowChoice() {
    labelChannel_->setText(
        FromBytes(ChoiceCaption(checkBoxChn_->isChecked(), CheckedOption(protocol_),
                                CheckedOption(middle_), CheckedOption(hardware_))));
}

void TFormChooseChannel::AcceptChoice() {
    mainForm_.SetChnHierarchy(newHierarchy_);
    mainForm_.ShowSelectorItems(checkBoxChn_->isChecked() ? 1 : 0, CheckedOption(protocol_),
                                CheckedOption(middle_), CheckedOption(hardware_));
}

void TFormChooseChannel::ButtonOkClick() {
    AcceptChoice();
    accept();
}

}  // namespace wirelab
