#pragma once
// The small rows of a channel's additions: the entry options under its raw
// message edit, and the modem lines with the serial options above its list.
// Each row writes its part of tChannelOptions and shows it again.

#include <QLabel>
#include <QObject>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "bench/core/ChannelOptions.h"
#include "bench/core/LineSignals.h"
#include "bench/core/Views.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace wirelab {

class tSendHistory;

// Escapes, hex entry, line ending and repeated sends of a raw message.
class tEntryOptionsRow : public QWidget {
public:
    tEntryOptionsRow(QWidget* parent, char letter, IMessageSink* messages);

    void Read(tChannelOptions& options) const;
    void Show(const tChannelOptions& options);
    // Hex entry is offered while the data format (DataFormat) is Hex, and
    // then stands in for escapes.
    void SetDataFormat(std::uint8_t format);
    // Called when the user changed an option.
    std::function<void()> Changed;

private:
    void RepeatMsEdited();
    void ShowModes();

    char letter_;
    IMessageSink* messages_;
    QCheckBox* escapes_;
    QCheckBox* hexEntry_;
    QComboBox* ending_;
    QCheckBox* repeat_;
    QLineEdit* repeatMs_;
    std::int32_t repeatMsValue_ = tChannelOptions{}.RepeatMs;
    std::uint8_t dataFormat_ = 1;
};

// A lamp for one modem line: coloured while the line is on; grey while the
// lines are not known.
class tLineLamp : public QLabel {
public:
    tLineLamp(QWidget* parent, const QString& name, const QString& caption);
    // The "on" property follows; only a change repaints.
    void Show(bool live, bool on);

private:
    bool live_ = true;
    bool on_ = true;
};

// CTS, DSR, RI, DCD lamps, DTR and RTS toggles, and the options of a channel
// on a serial port: modem line changes logged, reconnect.
class tLineSignalsRow : public QWidget, public ILineSignals {
public:
    tLineSignalsRow(QWidget* parent, char letter);

    void SetLive(bool live) override;
    void ShowModemLines(std::uint8_t lines) override;
    void ShowControlLines(bool dtr, bool rts) override;

    void Read(tChannelOptions& options) const;
    void Show(const tChannelOptions& options);
    // The user toggled DTR or RTS; false when it could not be set (the toggle
    // goes back).
    std::function<bool(tControlLine, bool)> ControlLineToggled;
    std::function<void()> Changed;

private:
    void Toggled(QCheckBox* box, tControlLine line, bool on);

    tLineLamp* lamps_[4];
    QCheckBox* dtr_;
    QCheckBox* rts_;
    QCheckBox* logLines_;
    QCheckBox* reconnect_;
    bool live_ = false;
    std::uint8_t lines_ = 0;
};

// Up and down in a message edit step through the messages sent before.
class tHistoryKeys : public QObject {
public:
    tHistoryKeys(QLineEdit* edit, std::function<tSendHistory*()> history);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
    std::function<tSendHistory*()> history_;
};

}  // namespace wirelab
