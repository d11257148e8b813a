#pragma once
// A drop-down of the serial devices present, opened from a button at the end
// of a channel's HW parameter edit: choosing one writes DEV='…' into the
// edit. The list is read again each time it opens and while it is open when
// the port watcher reports a change. A path of one's own (a pseudo-terminal)
// is typed into the edit as before; the last entry puts the cursor there.

#include <QObject>

#include <string>

#include "bench/core/Views.h"
#include "ports/Ports.h"

class QAction;
class QLineEdit;
class QMenu;

namespace wirelab {

class tPortChooser : public QObject {
public:
    // The button and the menu are named PortChooser<letter> and PortMenu<letter>.
    tPortChooser(QLineEdit* edit, char letter, IMessageSink* messages);

    void SetRoots(const tPortRoots& roots) { roots_ = roots; }
    // Offered only while the hardware layer is the serial port.
    void SetAvailable(bool available);
    // Devices appeared or went: an open list is read again.
    void PortsChanged();

private:
    void Fill();
    void Choose(const std::string& path);
    void TypeOwnPath();

    QLineEdit* edit_;
    char letter_;
    IMessageSink* messages_;
    QAction* button_ = nullptr;
    QMenu* menu_ = nullptr;
    tPortRoots roots_;
};

}  // namespace wirelab
