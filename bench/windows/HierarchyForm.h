#pragma once
// The hierarchy view: how channel A's stack is actually built, one box per
// layer position with the class of the layer found there and its base classes.

#include <QDialog>

#include <array>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;

namespace wirelab {

class TChnVirt;

// By the exact class of the layer object: 0 no object, 1 tChn, 2 tChnPrt or
// tChnLecom, 3 tChnMod2, 4 tChnCom, tChnMBox or tChnNet, 5 any other class,
// 6 TChnVirt.
int LayerKind(const TChnVirt* layer);

// C++ classes have no common base class. The chain is read from the layer's
// run-time type information up to its first class without a base (TChnVirt),
// and ends with this name for the root of the class tree.
inline constexpr const char* kRootClassName = "(root)";

// The layer's class, its base class and so on, ending with kRootClassName.
std::vector<std::string> ClassChain(const TChnVirt& layer);

class TFormChannelHierarchy : public QDialog {
public:
    // Takes the snapshot of channel A's stack and of the layer choice.
    explicit TFormChannelHierarchy(QWidget* mainForm);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kSlots = 5;
    using tLabelSlots = std::array<QLabel*, kSlots + 1>;  // slots 1..5

    void FormCreate();
    void ShowStackCaption();
    void ShowChain(int box, const TChnVirt& layer);
    void ShowNotInited(const char* text);
    void AddLayerLabel(int box, int slot, const std::string& text, int top, int left);

    QLabel* labelClassHier_ = nullptr;
    QLabel* labelChnHier_ = nullptr;
    QLabel* label2_ = nullptr;
    QLabel* labelChannel_ = nullptr;
    QLabel* labelChnNotInited_ = nullptr;
    std::array<QGroupBox*, 4> boxes_ = {};         // Chn, Prt, Middle, HW
    std::array<tLabelSlots, 4> layerLabels_ = {};  // LabelsChn ... LabelsHW
};

}  // namespace wirelab
