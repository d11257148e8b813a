#pragma once
// The macros of one channel in a table: name, text, whether the text is hex
// bytes, and the repeat interval (0: sent once). OK checks every text as the
// send would and takes them all; a refused one is named and the dialog stays.

#include <QDialog>

#include <functional>

#include "bench/core/Macros.h"

class QTableWidget;

namespace wirelab {

class TFormMacros : public QDialog {
public:
    // apply takes the macros on OK.
    TFormMacros(QWidget* parent, char letter, const tMacros& macros,
                std::function<void(const tMacros&)> apply);

private:
    void Ok();
    tMacros Read() const;

    char letter_;
    QTableWidget* table_ = nullptr;
    std::function<void(const tMacros&)> apply_;
};

}  // namespace wirelab
