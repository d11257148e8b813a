#pragma once
// The channel chooser: edits a copy of the layer choice, shows the stack it
// asks for while the user clicks, and applies it only on "Accept".

#include <QDialog>

#include <cstdint>
#include <string>

#include "bench/core/LayerChoice.h"

class QCheckBox;
class QLabel;
class QRadioButton;

namespace wirelab {

class TMainForm;

class TFormChooseChannel : public QDialog {
public:
    explicit TFormChooseChannel(TMainForm& mainForm);

    std::uint8_t NewHierarchy() const { return newHierarchy_; }

private:
    void FormCreate();
    // Applies change to the choice being edited.
    template <class Change>
    void ChangeChoice(Change change);
    // The choice that the check box and the option buttons show.
    tLayerChoice ShownChoice() const;
    void ShowChoice();
    void AcceptChoice();
    void ButtonOkClick();

    TMainForm& mainForm_;
    std::uint8_t newHierarchy_ = 0;
    QCheckBox* checkBoxChn_ = nullptr;
    QRadioButton* protocol_[3] = {};  // No Protocol, ChnPrt, ChnLecom
    QRadioButton* middle_[2] = {};    // No Middle layer, Modem
    QRadioButton* hardware_[3] = {};  // UART, simulated, network
    QLabel* labelChannel_ = nullptr;
};

// "Application -> Chn -> ChnPrt -> SimCom" and the like: the stack a choice
// asks for, as the chooser and the hierarchy view show it (at most 60
// characters). Field values that name no layer show as "Unknown Prt -> " and
// "Unknown HW"; a middle value that names no layer adds nothing.
std::string ChoiceCaption(const tLayerChoice& choice);

}  // namespace wirelab
