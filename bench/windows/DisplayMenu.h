#pragma once
// The Display menu of the main window: the display options, the rows of
// tools and macro buttons under the lists and the macros of each channel, a
// capture per channel (its entry turns into "Stop Capture A" while it runs)
// and Save List; and beside each channel's caption a red mark while its
// capture runs.

#include <QPoint>

class QAction;
class QLabel;
class QMenuBar;
class QWidget;

namespace wirelab {

class TMainForm;

class tDisplayMenu {
public:
    // Adds the menu to the bar and the two marks to the client area.
    tDisplayMenu(TMainForm& form, QMenuBar& bar, QWidget& client);

    // Puts channel letter's mark at a place of the client area.
    void PlaceMark(char letter, QPoint place);
    // Every tick: the marks and menu entries follow the captures; only a
    // change repaints.
    void Refresh();

private:
    struct tChannelEntry {
        char letter;
        QAction* capture = nullptr;
        QLabel* mark = nullptr;
        bool shown = false;
    };

    tChannelEntry& EntryOf(char letter) { return letter == 'B' ? channels_[1] : channels_[0]; }
    void CaptureClick(tChannelEntry& entry);
    void Show(tChannelEntry& entry);

    TMainForm& form_;
    tChannelEntry channels_[2] = {{'A'}, {'B'}};
    QAction* tools_ = nullptr;
    QAction* macroButtons_ = nullptr;
};

}  // namespace wirelab
