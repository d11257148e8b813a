#include "bench/windows/LineSettingsForm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "bench/core/EntryText.h"
#include "bench/windows/QtViews.h"

namespace wirelab {

namespace {

struct tChoices {
    const char* caption;
    const char* name;
    std::vector<const char*> items;  // the key's values, as the layer reads them
};

// The items of every key but the baud rate, whose table is kBaudRates.
const tChoices kChoices[] = {
    {"Baud rate:", "ComboBoxBaud", {}},
    {"Data bits:", "ComboBoxDataBits", {"5", "6", "7", "8"}},
    {"Parity:", "ComboBoxParity", {"N", "E", "O"}},
    {"Stop bits:", "ComboBoxStopBits", {"1", "2"}},
    {"Flow control:", "ComboBoxFlow", {"OFF", "RTSCTS", "XONXOFF"}},
};

constexpr std::int64_t kMostBaud = 300000;

// A parity as written ("EVEN", "none") by its first letter, as the layer reads it.
QString Shown(tLineKey key, const std::string& value) {
    if (key == tLineKey::Parity && !value.empty()) return QString(QChar(value.front()));
    return QString::fromStdString(value);
}

}  // namespace

TFormLineSettings::TFormLineSettings(QWidget* parent, char letter, QLineEdit& edit)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), edit_(edit) {
    setObjectName(QString("FormLineSettings") + letter);
    setWindowTitle(QString("Line Settings of Channel ") + letter);
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    for (const tLineKey key : kLineKeys) {
        const tChoices& choices = kChoices[static_cast<int>(key)];
        auto* box = Make<QComboBox>(this, choices.name);
        if (key == tLineKey::Baud) {
            box->setEditable(true);
            for (const std::int32_t rate : kBaudRates) box->addItem(QString::number(rate));
            box->setToolTip("A rate of the table, or any other from 1 to 300000 typed in");
            connect(box->lineEdit(), &QLineEdit::editingFinished, this,
                    [this, key] { Chosen(key); });
        }
        for (const char* item : choices.items) box->addItem(item);
        connect(box, &QComboBox::activated, this, [this, key] { Chosen(key); });
        boxes_[static_cast<std::size_t>(key)] = box;
        form->addRow(choices.caption, box);
    }
    column->addLayout(form);
    text_ = Make<QLabel>(this, "LabelParameterText");
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName("ButtonClose");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    ShowText();
}

// The drop-downs show what the text says, and the layer's default where it says nothing.
void TFormLineSettings::ShowText() {
    const std::string text = edit_.text().toStdString();
    for (const tLineKey key : kLineKeys) {
        QComboBox* box = boxes_[static_cast<std::size_t>(key)];
        const QSignalBlocker quiet(box);
        const QString value = Shown(key, LineKeyValue(text, key).value_or(LineKeyDefault(key)));
        const int item = box->findText(value);
        if (item >= 0)
            box->setCurrentIndex(item);
        else if (box->isEditable())
            box->setEditText(value);
    }
    text_->setText(edit_.text());
}

void TFormLineSettings::Chosen(tLineKey key) {
    QComboBox* box = boxes_[static_cast<std::size_t>(key)];
    const std::string value = box->currentText().trimmed().toUpper().toStdString();
    if (key == tLineKey::Baud) {
        std::int64_t rate = 0;
        if (const auto refusal = ReadIntegerField("Baud rate", value, 1, kMostBaud, rate)) {
            ShowText();
            return tQtMessageSink(this).ShowError(Refusal(kRangeCheckError, *refusal));
        }
    }
    const std::string text = edit_.text().toStdString();
    if (LineKeyValue(text, key) == value) return;
    edit_.setText(QString::fromStdString(WithLineKey(text, key, value)));
    ShowText();
}

}  // namespace wirelab
