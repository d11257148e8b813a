#pragma once
// The file of a channel: a continuous capture ("Capture A ...": lines as shown
// or raw bytes, with or without what is sent) or the list saved once ("Save
// List A ..."). A path that cannot be written is told in a modal message and
// the dialog stays open; nothing else stops.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace wirelab {

class TMainForm;

class TFormChannelFile : public QDialog {
public:
    enum class tPurpose { Capture, SaveList };
    TFormChannelFile(TMainForm& mainForm, char letter, tPurpose purpose);

private:
    void Browse();
    void Go();

    TMainForm& mainForm_;
    char letter_;
    tPurpose purpose_;
    QLineEdit* path_ = nullptr;
    QRadioButton* rawBytes_ = nullptr;
    QCheckBox* withSent_ = nullptr;
};

}  // namespace wirelab
