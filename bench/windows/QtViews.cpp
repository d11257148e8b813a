#include "bench/windows/QtViews.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "bench/core/EntryText.h"

namespace wirelab {

QString FromBytes(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToBytes(const QString& text) {
    return text.toLatin1().toStdString();
}

namespace {

QColor ColorOf(tStateColor color) {
    switch (color) {
        case tStateColor::Red:
            return QColor(0xC0, 0x00, 0x00);
        case tStateColor::Blue:
            return QColor(0x00, 0x00, 0xC0);
        case tStateColor::Green:
            return QColor(0x00, 0x80, 0x00);
    }
    return {};
}

// Index of the checked button of a group; the first one when none is checked.
template <std::size_t N>
int CheckedIndex(QRadioButton* const (&buttons)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (buttons[i] != nullptr && buttons[i]->isChecked()) return static_cast<int>(i);
    }
    return 0;
}

std::string TextOf(const QLineEdit* edit) {
    return edit != nullptr ? edit->text().toUtf8().toStdString() : "";
}

}  // namespace

tStateTextLabel::tStateTextLabel(QWidget* parent) : QLabel(parent) {
    QFont font = this->font();
    font.setPixelSize(20);
    font.setStretch(QFont::SemiCondensed);
    setFont(font);
    setAlignment(Qt::AlignLeft | Qt::AlignBottom);
}

void tStateTextLabel::paintEvent(QPaintEvent*) {
    QFont font = this->font();
    const int needed = QFontMetrics(font).horizontalAdvance(text());
    if (needed > width() && needed > 0) {
        font.setPixelSize(std::max(8, font.pixelSize() * width() / needed));
    }
    QPainter painter(this);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), static_cast<int>(alignment()), text());
}

void tQtStateLabel::SetState(const std::string& text, tStateColor color) {
    label_->setText(FromBytes(text));
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, ColorOf(color));
    label_->setPalette(palette);
}

void tQtButton::SetCaption(const std::string& caption) {
    button_->setText(FromBytes(caption));
}
void tQtButton::SetEnabled(bool enabled) {
    button_->setEnabled(enabled);
}

std::string tQtEdit::Text() const {
    return ToBytes(edit_->text());
}
void tQtEdit::SetText(const std::string& text) {
    edit_->setText(FromBytes(text));
}
std::string tQtEdit::Typed() const {
    return edit_->text().toUtf8().toStdString();
}
void tQtEdit::SetTyped(const std::string& typed) {
    edit_->setText(QString::fromStdString(typed));
}
std::optional<std::string> tQtEdit::Refusal(std::string_view field) const {
    std::string bytes;
    return Latin1Bytes(field, edit_->text().toStdString(), bytes, tLatin1Hint::None);
}

int tQtActivityBar::Position() const {
    return bar_->value();
}
int tQtActivityBar::Minimum() const {
    return bar_->minimum();
}
int tQtActivityBar::Maximum() const {
    return bar_->maximum();
}
void tQtActivityBar::SetPosition(int position) {
    bar_->setValue(position);
}

std::string tQtMessageEntry::RawText() const {
    return TextOf(widgets_.RawText);
}
std::string tQtMessageEntry::LecomCode() const {
    return TextOf(widgets_.Code);
}
std::string tQtMessageEntry::LecomSubCode() const {
    return TextOf(widgets_.SubCode);
}
std::string tQtMessageEntry::LecomValue() const {
    return TextOf(widgets_.Value);
}

tLecomRequest tQtMessageEntry::LecomRequest() const {
    return static_cast<tLecomRequest>(CheckedIndex(widgets_.Request));
}

tLecomReply tQtMessageEntry::LecomReply() const {
    return static_cast<tLecomReply>(CheckedIndex(widgets_.Reply));
}

tLecomValueType tQtMessageEntry::LecomValueType() const {
    return static_cast<tLecomValueType>(CheckedIndex(widgets_.Type));
}

void tQtMessageSink::ShowError(const std::string& text) {
    const std::size_t lineBreak = text.find('\n');
    auto* box = new QMessageBox(QMessageBox::Warning, window_->window()->windowTitle(),
                                QString::fromStdString(text.substr(0, lineBreak)), QMessageBox::Ok,
                                window_);
    if (lineBreak != std::string::npos)
        box->setInformativeText(QString::fromStdString(text.substr(lineBreak + 1)));
    box->setObjectName("ErrorMessage");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

}  // namespace wirelab
