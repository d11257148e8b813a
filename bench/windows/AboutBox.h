#pragma once
// The About box: the program's picture, name, purpose and version.

#include <QDialog>

namespace wirelab {

class TAboutBox : public QDialog {
public:
    explicit TAboutBox(QWidget* mainForm);

protected:
    void showEvent(QShowEvent* event) override;
};

// The program's picture: two connectors joined by a line, drawn at any size.
QPixmap ProgramPicture(int size);

}  // namespace wirelab
