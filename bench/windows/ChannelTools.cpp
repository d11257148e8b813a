#include "bench/windows/ChannelTools.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "bench/core/Controller.h"
#include "bench/windows/LineList.h"
#include "bench/windows/QtViews.h"
#include "channels/serial/LineKeys.h"

namespace wirelab {

namespace {

QString NameFor(const char* name, char letter) {
    return QString::fromLatin1(name) + QChar::fromLatin1(letter);
}

QPushButton* SmallButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* button = Make<QPushButton>(parent, name, caption);
    button->setAutoDefault(false);
    return button;
}

constexpr int kDefaultBreakMs = 250;
constexpr int kMacroColumns = 6;

}  // namespace

QKeySequence MacroKey(char letter, std::size_t index) {
    const auto key = static_cast<Qt::Key>(Qt::Key_F1 + static_cast<int>(index));
    const Qt::KeyboardModifiers modifiers =
        letter == 'A' ? Qt::ShiftModifier : Qt::ShiftModifier | Qt::ControlModifier;
    return QKeySequence(QKeyCombination(modifiers, key));
}

// --- tools ---------------------------------------------------------------------------

tChannelToolsRow::tChannelToolsRow(QWidget* parent, char letter, tChannelGetter channel,
                                   tLineListView& list)
    : QWidget(parent), channel_(std::move(channel)), list_(list) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    pause_ = SmallButton(this, NameFor("ButtonPause", letter), "Pause");
    pause_->setCheckable(true);
    pause_->setToolTip("The list goes on taking what arrives, but the view stays where it is");
    connect(pause_, &QPushButton::toggled, this, [this](bool on) { list_.SetPaused(on); });
    list_.PauseEnded = [this] { pause_->setChecked(false); };
    auto* breakButton = SmallButton(this, NameFor("ButtonBreak", letter), "BREAK");
    breakButton->setToolTip("Holds the transmit line in the break condition for the time given");
    breakMs_ = Make<QSpinBox>(this, NameFor("SpinBreakMs", letter));
    breakMs_->setRange(1, kMaxBreakMs);
    breakMs_->setValue(kDefaultBreakMs);
    breakMs_->setSuffix(" ms");
    connect(breakButton, &QPushButton::clicked, this, [this] {
        if (tChannel* channel = channel_()) channel->SendBreak(breakMs_->value());
    });
    auto* sendFile = SmallButton(this, NameFor("ButtonSendFile", letter), "Send File ...");
    connect(sendFile, &QPushButton::clicked, this, [this] {
        if (SendFileClicked) SendFileClicked();
    });
    fileBar_ = Make<QProgressBar>(this, NameFor("ProgressBarFile", letter));
    fileBar_->setRange(0, 1000);
    fileBar_->setMaximumHeight(14);
    fileBar_->hide();
    cancelFile_ = SmallButton(this, NameFor("ButtonCancelFile", letter), "Cancel");
    cancelFile_->hide();
    connect(cancelFile_, &QPushButton::clicked, this, [this] {
        if (tChannel* channel = channel_()) channel->CancelFile();
    });
    for (QWidget* widget : {static_cast<QWidget*>(pause_), static_cast<QWidget*>(breakButton),
                            static_cast<QWidget*>(breakMs_), static_cast<QWidget*>(sendFile),
                            static_cast<QWidget*>(fileBar_), static_cast<QWidget*>(cancelFile_)})
        buttons->addWidget(widget);
    buttons->addStretch();
    column->addLayout(buttons);

    auto* countRow = new QHBoxLayout;
    counters_ = Make<QLabel>(this, NameFor("LabelCounters", letter));
    counters_->setToolTip("Since the last Init or Reset; line errors as the port reported them");
    countRow->addWidget(counters_, 1);
    auto* reset = SmallButton(this, NameFor("ButtonResetCounters", letter), "Reset");
    connect(reset, &QPushButton::clicked, this, [this] {
        if (tChannel* channel = channel_()) channel->ResetCounters();
        Refresh();
    });
    countRow->addWidget(reset);
    column->addLayout(countRow);
    Refresh();
}

void tChannelToolsRow::Refresh() {
    const tChannel* channel = channel_();
    if (pause_->isChecked() != list_.Paused()) pause_->setChecked(list_.Paused());
    const tChannelCounters counters = channel != nullptr ? channel->Counters() : tChannelCounters{};
    const std::string text =
        CountersText(counters, channel != nullptr && channel->CountsMessages());
    if (text != countersShown_) {
        countersShown_ = text;
        counters_->setText(FromBytes(text));
    }
    const bool sending = channel != nullptr && channel->FileSend().Running();
    fileBar_->setVisible(sending);
    cancelFile_->setVisible(sending);
    if (!sending) return;
    const tFileSender& file = channel->FileSend();
    fileBar_->setValue(
        static_cast<int>(file.SentBytes() * 1000 / std::max<std::uint64_t>(1, file.TotalBytes())));
    fileBar_->setToolTip(QString::fromLocal8Bit(file.Path().c_str()));
}

// --- macros ----------------------------------------------------------------------------

tMacroBar::tMacroBar(QWidget* parent, char letter, tChannelGetter channel)
    : QWidget(parent), channel_(std::move(channel)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        QPushButton* button =
            SmallButton(this, NameFor("ButtonMacro", letter) + QString::number(i + 1), "");
        button->setCheckable(true);
        button->setFocusPolicy(Qt::TabFocus);
        connect(button, &QPushButton::clicked, this, [this, i] {
            if (tChannel* channel = channel_()) channel->SendMacro(i);
            Refresh();
        });
        button->setProperty("key", MacroKey(letter, i).toString(QKeySequence::NativeText));
        grid->addWidget(button, static_cast<int>(i) / kMacroColumns,
                        static_cast<int>(i) % kMacroColumns);
        buttons_[i] = button;
    }
}

void tMacroBar::Show(const tMacros& macros) {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        QPushButton* button = buttons_[i];
        button->setText(QString::fromStdString(macros[i].Name));
        button->setEnabled(!macros[i].Text.empty());
        button->setToolTip(button->property("key").toString() + ": " +
                           (macros[i].Text.empty()
                                ? QString("sends nothing yet; right-click to edit")
                                : QString::fromStdString(macros[i].Text)));
    }
}

void tMacroBar::Refresh() {
    const tChannel* channel = channel_();
    const std::optional<std::size_t> repeating =
        channel != nullptr ? channel->RepeatingMacro() : std::nullopt;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const bool on = repeating == i;
        if (buttons_[i]->isChecked() != on) buttons_[i]->setChecked(on);
    }
}

void tMacroBar::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (EditClicked) EditClicked();
}

}  // namespace wirelab
