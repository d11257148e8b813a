#include "bench/windows/ChannelRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <string>

#include "bench/core/EntryText.h"
#include "bench/core/MessageText.h"
#include "bench/core/SendHistory.h"
#include "channels/serial/SerialPort.h"

namespace wirelab {

namespace {

// The widget name of one channel: the caption's name followed by the letter.
QString NameFor(const char* name, char letter) {
    return QString::fromLatin1(name) + QChar::fromLatin1(letter);
}

template <class Widget, class... Args>
Widget* MakeIn(QWidget* parent, QHBoxLayout* row, const QString& name, Args&&... args) {
    auto* widget = new Widget(std::forward<Args>(args)..., parent);
    widget->setObjectName(name);
    row->addWidget(widget);
    return widget;
}

QHBoxLayout* TightRow(QWidget* widget) {
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    return row;
}

void SetChecked(QCheckBox* box, bool checked) {
    const QSignalBlocker quiet(box);
    box->setChecked(checked);
}

constexpr const char* kEndings[] = {"None", "CR", "LF", "CR LF"};  // as tLineEnding

}  // namespace

// --- entry options ---------------------------------------------------------------

tEntryOptionsRow::tEntryOptionsRow(QWidget* parent, char letter, IMessageSink* messages)
    : QWidget(parent), letter_(letter), messages_(messages) {
    QHBoxLayout* row = TightRow(this);
    escapes_ = MakeIn<QCheckBox>(this, row, NameFor("CheckEscapes", letter), "Escapes");
    escapes_->setToolTip("\\r \\n \\t \\\\ \\\" and \\xNN in the message stand for their byte");
    hexEntry_ = MakeIn<QCheckBox>(this, row, NameFor("CheckHexEntry", letter), "Hex entry");
    hexEntry_->setToolTip("With data format Hex: the message is typed as bytes, 10 01 02 FF");
    row->addWidget(new QLabel("End:", this));
    ending_ = MakeIn<QComboBox>(this, row, NameFor("ComboLineEnd", letter));
    for (const char* ending : kEndings) ending_->addItem(ending);
    ending_->setToolTip("Appended to every message sent");
    repeat_ = MakeIn<QCheckBox>(this, row, NameFor("CheckRepeat", letter), "Repeat every");
    repeat_->setToolTip("A message sent goes out again after the interval, until an error");
    repeatMs_ = MakeIn<QLineEdit>(this, row, NameFor("EditRepeatMs", letter),
                                  QString::number(repeatMsValue_));
    repeatMs_->setFixedWidth(56);
    repeatMs_->setToolTip(QString("%1 to %2 ms, kept to the millisecond; a send waits for the "
                                  "line to take the one before")
                              .arg(kRepeatMsMin)
                              .arg(kRepeatMsMax));
    row->addWidget(new QLabel("ms", this));
    row->addStretch();

    for (QCheckBox* box : {escapes_, hexEntry_, repeat_}) {
        connect(box, &QCheckBox::toggled, this, [this] {
            ShowModes();
            if (Changed) Changed();
        });
    }
    connect(ending_, &QComboBox::currentIndexChanged, this, [this] {
        if (Changed) Changed();
    });
    connect(repeatMs_, &QLineEdit::editingFinished, this, &tEntryOptionsRow::RepeatMsEdited);
    ShowModes();
}

void tEntryOptionsRow::Read(tChannelOptions& options) const {
    options.Escapes = escapes_->isChecked();
    options.HexEntry = hexEntry_->isChecked();
    options.Ending = static_cast<tLineEnding>(ending_->currentIndex());
    options.Repeat = repeat_->isChecked();
    options.RepeatMs = repeatMsValue_;
}

void tEntryOptionsRow::Show(const tChannelOptions& options) {
    SetChecked(escapes_, options.Escapes);
    SetChecked(hexEntry_, options.HexEntry);
    {
        const QSignalBlocker quiet(ending_);
        ending_->setCurrentIndex(static_cast<int>(options.Ending));
    }
    SetChecked(repeat_, options.Repeat);
    repeatMsValue_ = std::clamp(options.RepeatMs, kRepeatMsMin, kRepeatMsMax);
    repeatMs_->setText(QString::number(repeatMsValue_));
    ShowModes();
}

void tEntryOptionsRow::SetDataFormat(std::uint8_t format) {
    dataFormat_ = format;
    ShowModes();
}

void tEntryOptionsRow::ShowModes() {
    const bool hexFormat = HexFormat(dataFormat_);
    hexEntry_->setEnabled(hexFormat);
    escapes_->setEnabled(!(hexFormat && hexEntry_->isChecked()));
}

// A refused interval is put back before the message shows, so the focus the
// message takes cannot report the same text again.
void tEntryOptionsRow::RepeatMsEdited() {
    const std::string typed = repeatMs_->text().toStdString();
    std::int64_t value = 0;
    const std::string field = std::string("Repeat every (ms) ") + letter_;
    if (const std::optional<std::string> detail =
            ReadIntegerField(field, typed, kRepeatMsMin, kRepeatMsMax, value)) {
        repeatMs_->setText(QString::number(repeatMsValue_));
        if (messages_ != nullptr) messages_->ShowError(Refusal(kRangeCheckError, *detail));
        return;
    }
    if (value == repeatMsValue_) return;
    repeatMsValue_ = static_cast<std::int32_t>(value);
    if (Changed) Changed();
}

// --- modem lines -------------------------------------------------------------------

tLineLamp::tLineLamp(QWidget* parent, const QString& name, const QString& caption)
    : QLabel(caption, parent) {
    setObjectName(name);
    setAlignment(Qt::AlignCenter);
    setMinimumWidth(fontMetrics().horizontalAdvance(caption) + 4);
    Show(false, false);
}

void tLineLamp::Show(bool live, bool on) {
    if (live == live_ && on == on_) return;
    live_ = live;
    on_ = on;
    setProperty("on", on);
    if (!live)
        setStyleSheet("color: #909090; background: transparent; border: 1px solid #C0C0C0;");
    else if (on)
        setStyleSheet("color: white; background: #20A020; border: 1px solid #108010;");
    else
        setStyleSheet("color: black; background: #E0E0E0; border: 1px solid #A0A0A0;");
}

// The row shares the list caption's line, so it is drawn a size smaller.
tLineSignalsRow::tLineSignalsRow(QWidget* parent, char letter) : QWidget(parent) {
    QFont small = font();
    small.setPixelSize(10);
    setFont(small);
    QHBoxLayout* row = TightRow(this);
    row->setSpacing(2);
    row->addStretch();
    for (int i = 0; i < 4; ++i) {
        lamps_[i] = new tLineLamp(this, NameFor("Lamp", letter).insert(4, kModemLineNames[i].name),
                                  kModemLineNames[i].name);
        row->addWidget(lamps_[i]);
    }
    row->addSpacing(3);
    dtr_ = MakeIn<QCheckBox>(this, row, NameFor("CheckDTR", letter), "DTR");
    rts_ = MakeIn<QCheckBox>(this, row, NameFor("CheckRTS", letter), "RTS");
    row->addSpacing(3);
    logLines_ = MakeIn<QCheckBox>(this, row, NameFor("CheckLogLines", letter), "Log");
    logLines_->setToolTip("Each change of CTS, DSR, RI or DCD adds a line to the list");
    reconnect_ = MakeIn<QCheckBox>(this, row, NameFor("CheckReconnect", letter), "Reconnect");
    reconnect_->setToolTip(
        "When the device goes away, the channel is built again as soon as "
        "it is back (a serial device found by its by-id name, else by its path; "
        "a port on the network tried once a second)");
    connect(dtr_, &QCheckBox::toggled, this,
            [this](bool on) { Toggled(dtr_, tControlLine::Dtr, on); });
    connect(rts_, &QCheckBox::toggled, this,
            [this](bool on) { Toggled(rts_, tControlLine::Rts, on); });
    for (QCheckBox* box : {logLines_, reconnect_}) {
        connect(box, &QCheckBox::toggled, this, [this] {
            if (Changed) Changed();
        });
    }
    SetLive(false);
}

void tLineSignalsRow::SetLive(bool live) {
    live_ = live;
    if (!live) lines_ = 0;
    for (int i = 0; i < 4; ++i) lamps_[i]->Show(live, (lines_ & kModemLineNames[i].bit) != 0);
    dtr_->setEnabled(live);
    rts_->setEnabled(live);
}

void tLineSignalsRow::ShowModemLines(std::uint8_t lines) {
    lines_ = lines;
    for (int i = 0; i < 4; ++i) lamps_[i]->Show(live_, (lines & kModemLineNames[i].bit) != 0);
}

void tLineSignalsRow::ShowControlLines(bool dtr, bool rts) {
    SetChecked(dtr_, dtr);
    SetChecked(rts_, rts);
}

void tLineSignalsRow::Toggled(QCheckBox* box, tControlLine line, bool on) {
    if (ControlLineToggled && ControlLineToggled(line, on)) return;
    SetChecked(box, !on);
}

void tLineSignalsRow::Read(tChannelOptions& options) const {
    options.LogModemLines = logLines_->isChecked();
    options.Reconnect = reconnect_->isChecked();
}

void tLineSignalsRow::Show(const tChannelOptions& options) {
    SetChecked(logLines_, options.LogModemLines);
    SetChecked(reconnect_, options.Reconnect);
}

// --- history keys --------------------------------------------------------------------

tHistoryKeys::tHistoryKeys(QLineEdit* edit, std::function<tSendHistory*()> history)
    : QObject(edit), edit_(edit), history_(std::move(history)) {
    edit_->installEventFilter(this);
}

bool tHistoryKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_ || event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    tSendHistory* history = history_();
    if (history == nullptr) return false;
    const std::optional<std::string> text =
        key == Qt::Key_Up ? history->Older(edit_->text().toStdString()) : history->Newer();
    if (text) edit_->setText(QString::fromStdString(*text));
    return true;
}

}  // namespace wirelab
