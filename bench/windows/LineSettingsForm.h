#pragma once
// The line settings of a channel's hardware layer as drop-downs: baud rate
// (the table, or a rate typed), data bits, parity, stop bits and flow
// control. Each choice rewrites its key in the HW edit at once, which stays
// what the layer reads; the form shows the text as it now is.

#include <QDialog>

#include <array>

#include "bench/core/LineSettings.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace wirelab {

class TFormLineSettings : public QDialog {
public:
    // edit is the channel's HW edit; it stays the window's.
    TFormLineSettings(QWidget* parent, char letter, QLineEdit& edit);

private:
    void ShowText();
    void Chosen(tLineKey key);

    QLineEdit& edit_;
    std::array<QComboBox*, kLineKeys.size()> boxes_{};
    QLabel* text_ = nullptr;
};

}  // namespace wirelab
