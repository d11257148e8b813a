#include "bench/windows/PortChooser.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>

#include <vector>

#include "bench/core/DeviceParam.h"
#include "bench/core/EntryText.h"
#include "bench/windows/QtViews.h"

namespace wirelab {

namespace {

constexpr const char* kTypeOwnPath = "Type a path of your own ...";
constexpr const char* kDevKey = "DEV='";

}  // namespace

tPortChooser::tPortChooser(QLineEdit* edit, char letter, IMessageSink* messages)
    : QObject(edit), edit_(edit), letter_(letter), messages_(messages) {
    const QString suffix(QChar::fromLatin1(letter));
    button_ = edit_->addAction(edit_->style()->standardIcon(QStyle::SP_ArrowDown),
                               QLineEdit::TrailingPosition);
    button_->setObjectName("PortChooser" + suffix);
    button_->setToolTip("Serial devices present: choose one for DEV='…'");
    menu_ = new QMenu(edit_);
    menu_->setObjectName("PortMenu" + suffix);
    connect(menu_, &QMenu::aboutToShow, this, &tPortChooser::Fill);
    connect(button_, &QAction::triggered, this, [this] {
        menu_->popup(edit_->mapToGlobal(edit_->rect().bottomRight()) -
                     QPoint(menu_->sizeHint().width(), 0));
    });
}

void tPortChooser::SetAvailable(bool available) {
    button_->setVisible(available);
    if (!available) menu_->hide();
}

void tPortChooser::PortsChanged() {
    if (menu_->isVisible()) Fill();
}

void tPortChooser::Fill() {
    menu_->clear();
    const std::vector<tPortInfo> ports = ListPorts(roots_);
    for (const tPortInfo& port : ports) {
        QAction* item = menu_->addAction(QString::fromStdString(PortLabel(port)));
        connect(item, &QAction::triggered, this, [this, path = port.path] { Choose(path); });
    }
    if (ports.empty()) menu_->addAction("(no serial devices found)")->setEnabled(false);
    menu_->addSeparator();
    connect(menu_->addAction(kTypeOwnPath), &QAction::triggered, this, &tPortChooser::TypeOwnPath);
}

// A device that went away after the list was read is written all the same:
// connecting to it then fails as any missing device does.
void tPortChooser::Choose(const std::string& path) {
    std::string text;
    if (const std::optional<std::string> error = WithDevice(ToBytes(edit_->text()), path, text)) {
        if (messages_ != nullptr)
            messages_->ShowError(
                Refusal("Device not written", std::string("HW layer ") + letter_ + ": " + *error));
        return;
    }
    edit_->setText(FromBytes(text));
}

// The path inside DEV='…' is selected for typing over it; without one,
// DEV='/dev/' is written with the cursor after "/dev/".
void tPortChooser::TypeOwnPath() {
    std::string text = ToBytes(edit_->text());
    const bool fresh = text.find(kDevKey) == std::string::npos;
    if (fresh) {
        std::string written;
        if (WithDevice(text, "/dev/", written)) return;
        text = std::move(written);
        edit_->setText(FromBytes(text));
    }
    const std::size_t value = text.find(kDevKey) + std::char_traits<char>::length(kDevKey);
    std::size_t close = text.find('\'', value);
    if (close == std::string::npos) close = text.size();
    edit_->setFocus();
    if (fresh)
        edit_->setCursorPosition(static_cast<int>(close));
    else
        edit_->setSelection(static_cast<int>(value), static_cast<int>(close - value));
}

}  // namespace wirelab
