#pragma once
// The file of a channel: a continuous capture ("Capture A ...": lines as shown
// or raw bytes, with or without what is sent, under a name of its own or one
// made of the channel, the date and the time), the list saved once ("Save
// List A ..."), or a file sent through the channel ("Send File ...", with a
// pause between its blocks). A path that cannot be used is told in a modal
// message and the dialog stays open; nothing else stops.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace wirelab {

class TMainForm;

class TFormChannelFile : public QDialog {
public:
    enum class tPurpose { Capture, SaveList, SendFile };
    TFormChannelFile(TMainForm& mainForm, char letter, tPurpose purpose);

private:
    void Browse();
    void AutoName();
    void Go();

    TMainForm& mainForm_;
    char letter_;
    tPurpose purpose_;
    QLineEdit* path_ = nullptr;
    QRadioButton* rawBytes_ = nullptr;
    QCheckBox* withSent_ = nullptr;
    QSpinBox* pauseMs_ = nullptr;
};

}  // namespace wirelab
