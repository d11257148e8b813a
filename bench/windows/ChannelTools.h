#pragma once
// The rows a channel shows under its list when the user asks for them (the
// Display menu): the tools (pause the view, a break on the line, send a file,
// the counters) and the named send buttons. Each row reaches its controller
// through the getter it is given and reads it again on every tick.

#include <QWidget>

#include <array>
#include <cstddef>
#include <functional>
#include <string>

#include "bench/core/Counters.h"
#include "bench/core/Macros.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace wirelab {

class tChannel;
class tLineListView;

using tChannelGetter = std::function<tChannel*()>;

class tChannelToolsRow : public QWidget {
public:
    tChannelToolsRow(QWidget* parent, char letter, tChannelGetter channel, tLineListView& list);

    // Every tick: the counters, the file being sent, the pause as the list has it.
    void Refresh();
    // Asked for the file to send (the window opens its dialog).
    std::function<void()> SendFileClicked;

    static constexpr int kHeight = 50;

private:
    tChannelGetter channel_;
    tLineListView& list_;
    QPushButton* pause_;
    QSpinBox* breakMs_;
    QProgressBar* fileBar_;
    QPushButton* cancelFile_;
    QLabel* counters_;
    std::string countersShown_;
};

// Twelve buttons in two rows; a click sends the macro, a right-click edits
// the macros. A macro that repeats shows pressed until it is pressed again.
class tMacroBar : public QWidget {
public:
    tMacroBar(QWidget* parent, char letter, tChannelGetter channel);

    // The macros' names and whether each has something to send.
    void Show(const tMacros& macros);
    // Every tick: which macro repeats.
    void Refresh();
    // Asked to edit the macros (the window opens its dialog).
    std::function<void()> EditClicked;

    static constexpr int kHeight = 46;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    tChannelGetter channel_;
    std::array<QPushButton*, kMacroCount> buttons_{};
};

// The keys that send a channel's macros, shown on its buttons: Shift+F1 to
// Shift+F12 for channel A, Ctrl+Shift+F1 to Ctrl+Shift+F12 for channel B.
QKeySequence MacroKey(char letter, std::size_t index);

}  // namespace wirelab
