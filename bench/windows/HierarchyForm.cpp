#include "bench/windows/HierarchyForm.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "bench/core/Controller.h"
#include "bench/windows/ChooseChannelForm.h"
#include "bench/windows/QtViews.h"
#include "channels/core/Chn.h"
#include "channels/lecom/ChnLecom.h"
#include "channels/mbox/ChnMBox.h"
#include "channels/modem/ChnMod2.h"
#include "channels/net/ChnNet.h"
#include "channels/prt/ChnPrt.h"
#include "channels/serial/ChnCom.h"

namespace wirelab {

int LayerKind(const TChnVirt* layer) {
    if (layer == nullptr) return 0;
    const std::type_info& type = typeid(*layer);
    if (type == typeid(tChn)) return 1;
    if (type == typeid(tChnPrt) || type == typeid(tChnLecom)) return 2;
    if (type == typeid(tChnMod2)) return 3;
    if (type == typeid(tChnCom) || type == typeid(tChnMBox) || type == typeid(tChnNet)) return 4;
    if (type == typeid(TChnVirt)) return 6;
    return 5;
}

namespace {

// The readable name of a class, without the namespace of the library.
std::string ClassName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    const std::string prefix = "wirelab::";
    if (name.rfind(prefix, 0) == 0) name.erase(0, prefix.size());
    return name;
}

// The base class as the C++ ABI records it; the first base of a class with
// several; nullptr for a class without a base.
const std::type_info* BaseOf(const std::type_info& type) {
    if (const auto* single = dynamic_cast<const abi::__si_class_type_info*>(&type)) {
        return single->__base_type;
    }
    if (const auto* multiple = dynamic_cast<const abi::__vmi_class_type_info*>(&type)) {
        if (multiple->__base_count > 0) return multiple->__base_info[0].__base_type;
    }
    return nullptr;
}

constexpr int kClientWidth = 467;
constexpr int kClientHeight = 309;
constexpr int kBoxTop = 40;
constexpr int kBoxLeft = 20;
constexpr int kBoxWidth = 106;
constexpr int kBoxGap = 4;
constexpr int kBoxHeight = 134;
constexpr int kLabelLeft = 20;
constexpr const char* kBoxNames[4] = {"GroupBoxLayerChn", "GroupBoxLayerPrt", "GroupBoxLayerMid",
                                      "GroupBoxLayerHW"};
constexpr const char* kBoxCaptions[4] = {"Chn Layer", "Prt Layer", "Middle Layer", "HW Layer"};

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    label->adjustSize();
    return label;
}

}  // namespace

std::vector<std::string> ClassChain(const TChnVirt& layer) {
    std::vector<std::string> chain;
    for (const std::type_info* type = &typeid(layer); type != nullptr; type = BaseOf(*type)) {
        chain.push_back(ClassName(*type));
    }
    chain.push_back(kRootClassName);
    return chain;
}

TFormChannelHierarchy::TFormChannelHierarchy(QWidget* mainForm)
    : QDialog(mainForm, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("FormChannelHierarchy");
    setWindowTitle("Hierarchy of the Initialized Channel ");
    setFixedSize(kClientWidth, kClientHeight);

    labelClassHier_ = MakeLabel(this, "LabelClassHier", "Class hierarchy (inheritance)");
    labelClassHier_->move(20, 4);
    labelChnHier_ = MakeLabel(this, "LabelChnHier", "Communication channel hierarchy");
    // Its right end is where the second piece of the arrow through it starts.
    labelChnHier_->move(320 - labelChnHier_->width(), 20);
    for (int box = 0; box < 4; ++box) {
        boxes_[box] = new QGroupBox(kBoxCaptions[box], this);
        boxes_[box]->setObjectName(kBoxNames[box]);
        QFont font = boxes_[box]->font();
        font.setPixelSize(13);
        boxes_[box]->setFont(font);
        boxes_[box]->setGeometry(kBoxLeft + box * (kBoxWidth + kBoxGap), kBoxTop, kBoxWidth,
                                 kBoxHeight);
    }
    label2_ = MakeLabel(this, "Label2", "-->                        -->                        -->",
                        true);
    label2_->move(kBoxLeft + kBoxWidth + kBoxGap / 2 - 9, kBoxTop + kBoxHeight + 2);
    auto* label1 = MakeLabel(this, "Label1", "Hierarchy of the Communication Channel:");
    label1->move(20, 200);
    labelChannel_ = MakeLabel(this, "LabelChannel", "Application -> ChnCom", true);
    labelChannel_->setAlignment(Qt::AlignCenter);
    labelChannel_->setGeometry(0, 218, kClientWidth, labelChannel_->height());
    labelChnNotInited_ = MakeLabel(this, "LabelChnNotInited", "Channel not initialized", true);
    QFont red = labelChnNotInited_->font();
    red.setPixelSize(16);
    labelChnNotInited_->setFont(red);
    QPalette palette = labelChnNotInited_->palette();
    palette.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
    labelChnNotInited_->setPalette(palette);
    labelChnNotInited_->setAlignment(Qt::AlignCenter);
    labelChnNotInited_->setGeometry(0, 100, kClientWidth, 24);
    labelChnNotInited_->hide();

    auto* ok = new QPushButton("&Ok", this);
    ok->setObjectName("ButtonOk");
    ok->setDefault(true);
    ok->setGeometry((kClientWidth - 80) / 2, 262, 80, 25);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    FormCreate();
}

void TFormChannelHierarchy::FormCreate() {
    ShowStackCaption();
    const TChnVirt* layer = Channels['A'] ? Channels['A']->TopChn() : nullptr;
    for (;;) {
        const int kind = LayerKind(layer);
        if (kind == 0) return ShowNotInited("Channel not initialized");
        if (kind == 5) return ShowNotInited("Unknown type of Channel");
        if (kind == 6) return ShowNotInited("Channel is only ChnVirt");
        ShowChain(kind - 1, *layer);
        if (kind == 4 || layer->Next() == nullptr) break;
        layer = layer->Next();
    }
    for (int box = 0; box < 4; ++box) {
        if (layerLabels_[box][1] == nullptr) AddLayerLabel(box, 1, "Not used", 60, kLabelLeft);
    }
}

void TFormChannelHierarchy::ShowStackCaption() {
    labelChannel_->setText(FromBytes(ChoiceCaption(tLayerChoice::Decode(ChnHierarchy))));
}

void TFormChannelHierarchy::ShowChain(int box, const TChnVirt& layer) {
    std::vector<std::string> chain = ClassChain(layer);
    // Five slots: a longer chain keeps its nearest classes and its root, and
    // marks the classes left out.
    if (chain.size() > kSlots) {
        chain.erase(chain.begin() + kSlots - 2, chain.end() - 1);
        chain.insert(chain.end() - 1, "...");
    }
    // A second layer in the same position replaces the first one's chain.
    for (QLabel*& label : layerLabels_[box]) {
        delete label;
        label = nullptr;
    }
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const int slot = static_cast<int>(i) + 1;
        AddLayerLabel(box, slot, chain[i], 130 - 20 * slot, kLabelLeft);
    }
}

void TFormChannelHierarchy::ShowNotInited(const char* text) {
    for (QGroupBox* box : boxes_) box->hide();
    labelChnHier_->hide();
    labelClassHier_->hide();
    label2_->hide();
    labelChnNotInited_->setText(text);
    labelChnNotInited_->show();
}

void TFormChannelHierarchy::AddLayerLabel(int box, int slot, const std::string& text, int top,
                                          int left) {
    auto* label = new QLabel(FromBytes(text), boxes_[box]);
    label->setObjectName(QStringLiteral("LayerLabel%1").arg(slot));
    label->setGeometry(left, top, kBoxWidth - left - 4, 18);
    label->show();
    layerLabels_[box][slot] = label;
}

void TFormChannelHierarchy::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (!labelChnNotInited_->isHidden()) return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int t = labelClassHier_->y();
    const int t2 = labelChnHier_->y();
    const int w = width();
    painter.drawLine(12, t + 6, 12, 170);
    painter.drawLine(12, t + 6, labelClassHier_->x() - 2, t + 6);
    painter.drawLine(8, 158, 12, 169);
    painter.drawLine(16, 158, 12, 169);
    painter.drawLine(35, t2 + 6, labelChnHier_->x() - 2, t2 + 6);
    painter.drawLine(322, t2 + 6, w - 35, t2 + 6);
    painter.drawLine(w - 45, t2 + 2, w - 34, t2 + 6);
    painter.drawLine(w - 45, t2 + 10, w - 34, t2 + 6);
}

}  // namespace wirelab
