#pragma once
// The controller's view elements implemented with Qt widgets. Lines, states
// and parameter texts cross between the controller and the widgets as
// Latin-1, so that every character is one byte, unchanged. The message entry
// is read and the modal messages are written as UTF-8: the controller decides
// what a character outside Latin-1 means, never a conversion on the way.

#include <QLabel>
#include <QString>
#include <QWidget>

#include <string>
#include <utility>

#include "bench/core/Views.h"

class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace wirelab {

QString FromBytes(const std::string& text);
std::string ToBytes(const QString& text);

// A widget with the name the window's code and the tests find it by.
template <class Widget, class... Args>
Widget* Make(QWidget* parent, const QString& name, Args&&... args) {
    auto* widget = new Widget(std::forward<Args>(args)..., parent);
    widget->setObjectName(name);
    return widget;
}

// The state text of a channel. A text wider than the label (in a window
// narrower than the design) is drawn in a smaller font instead of being cut.
class tStateTextLabel : public QLabel {
public:
    explicit tStateTextLabel(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class tQtStateLabel : public IStateLabel {
public:
    explicit tQtStateLabel(QLabel* label) : label_(label) {}
    void SetState(const std::string& text, tStateColor color) override;

private:
    QLabel* label_;
};

class tQtButton : public IButton {
public:
    explicit tQtButton(QPushButton* button) : button_(button) {}
    void SetCaption(const std::string& caption) override;
    void SetEnabled(bool enabled) override;

private:
    QPushButton* button_;
};

class tQtEdit : public IEdit {
public:
    explicit tQtEdit(QLineEdit* edit) : edit_(edit) {}
    std::string Text() const override;
    void SetText(const std::string& text) override;
    std::string Typed() const override;
    void SetTyped(const std::string& typed) override;
    std::optional<std::string> Refusal(std::string_view field) const override;

private:
    QLineEdit* edit_;
};

// The bar keeps the signed step itself: a Qt progress bar has none.
class tQtActivityBar : public IActivityBar {
public:
    explicit tQtActivityBar(QProgressBar* bar) : bar_(bar) {}
    int Position() const override;
    int Minimum() const override;
    int Maximum() const override;
    int Step() const override { return step_; }
    void SetPosition(int position) override;
    void SetStep(int step) override { step_ = step; }

private:
    QProgressBar* bar_;
    int step_ = 1;
};

// The widgets of one channel's two message areas (raw and LECOM). Channel A
// fills the request buttons, channel B the reply buttons; each leaves the
// other set empty.
struct tMessageWidgets {
    QLineEdit* RawText = nullptr;
    QLineEdit* Code = nullptr;
    QLineEdit* SubCode = nullptr;
    QLineEdit* Value = nullptr;
    QRadioButton* Request[2] = {};  // indexed by tLecomRequest
    QRadioButton* Reply[4] = {};    // indexed by tLecomReply
    QRadioButton* Type[6] = {};     // indexed by tLecomValueType
};

class tQtMessageEntry : public IMessageEntry {
public:
    explicit tQtMessageEntry(const tMessageWidgets& widgets) : widgets_(widgets) {}
    std::string RawText() const override;
    std::string LecomCode() const override;
    std::string LecomSubCode() const override;
    tLecomRequest LecomRequest() const override;
    tLecomReply LecomReply() const override;
    tLecomValueType LecomValueType() const override;
    std::string LecomValue() const override;

private:
    tMessageWidgets widgets_;
};

// A modal message with an OK button, shown without a nested event loop: the
// command that raised it has ended, and the ticks go on while it is open. A
// text of several lines shows its first line as the message, the rest as its
// detail.
class tQtMessageSink : public IMessageSink {
public:
    explicit tQtMessageSink(QWidget* window) : window_(window) {}
    void ShowError(const std::string& text) override;

private:
    QWidget* window_;
};

}  // namespace wirelab
