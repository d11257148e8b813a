#pragma once
// The display options of both lists: time stamps, echo of sent messages, the
// line break rule for raw data and the scroll-back limit. They are applied on
// "OK"; the lists then draw their rows anew.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace wirelab {

class TMainForm;

class TFormDisplayOptions : public QDialog {
public:
    explicit TFormDisplayOptions(TMainForm& mainForm);

private:
    void Apply();

    TMainForm& mainForm_;
    QComboBox* timeStamps_ = nullptr;
    QCheckBox* echoSent_ = nullptr;
    QCheckBox* breakOnLineFeed_ = nullptr;
    QCheckBox* breakOnGap_ = nullptr;
    QSpinBox* gapMs_ = nullptr;
    QSpinBox* scrollBack_ = nullptr;
};

}  // namespace wirelab
