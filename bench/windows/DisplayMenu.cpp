#include "bench/windows/DisplayMenu.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include "bench/core/Capture.h"
#include "bench/core/Controller.h"
#include "bench/windows/CaptureForm.h"
#include "bench/windows/DisplayOptionsForm.h"
#include "bench/windows/MainForm.h"
#include "bench/windows/QtViews.h"

namespace wirelab {

namespace {

QString ForChannel(const char* text, char letter) {
    return QString::fromLatin1(text).arg(QChar::fromLatin1(letter));
}

tCapture* CaptureOf(char letter) {
    const std::unique_ptr<tChannel>& channel = Channels[letter];
    return channel ? &channel->Display().Capture() : nullptr;
}

}  // namespace

tDisplayMenu::tDisplayMenu(TMainForm& form, QMenuBar& bar, QWidget& client) : form_(form) {
    QMenu* display = bar.addMenu("&Display");
    QAction* options = display->addAction("Display Options ...");
    options->setObjectName("MenuDisplayOptions");
    QObject::connect(options, &QAction::triggered, &form,
                     [this] { form_.OpenDialog(new TFormDisplayOptions(form_)); });
    display->addSeparator();
    tools_ = display->addAction("Channel Tools");
    tools_->setObjectName("MenuChannelTools");
    tools_->setCheckable(true);
    tools_->setToolTip("Pause, BREAK, Send File and the counters under each list");
    QObject::connect(tools_, &QAction::toggled, &form,
                     [this](bool on) { form_.SetChannelTools(on); });
    macroButtons_ = display->addAction("Macro Buttons");
    macroButtons_->setObjectName("MenuMacroButtons");
    macroButtons_->setCheckable(true);
    QObject::connect(macroButtons_, &QAction::toggled, &form,
                     [this](bool on) { form_.SetMacroButtons(on); });
    for (const char letter : {'A', 'B'}) {
        QAction* macros = display->addAction(ForChannel("Macros %1 ...", letter));
        macros->setObjectName(ForChannel("MenuMacros%1", letter));
        QObject::connect(macros, &QAction::triggered, &form,
                         [this, letter] { form_.OpenMacros(letter); });
    }
    display->addSeparator();
    for (tChannelEntry& entry : channels_) {
        entry.capture = display->addAction(ForChannel("Capture %1 ...", entry.letter));
        entry.capture->setObjectName(ForChannel("MenuCapture%1", entry.letter));
        QObject::connect(entry.capture, &QAction::triggered, &form,
                         [this, &entry] { CaptureClick(entry); });
        entry.mark = Make<QLabel>(&client, ForChannel("LabelCapture%1", entry.letter));
        QPalette palette = entry.mark->palette();
        palette.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
        entry.mark->setPalette(palette);
        entry.mark->hide();
    }
    for (const tChannelEntry& entry : channels_) {
        QAction* save = display->addAction(ForChannel("Save List %1 ...", entry.letter));
        save->setObjectName(ForChannel("MenuSaveList%1", entry.letter));
        const char letter = entry.letter;
        QObject::connect(save, &QAction::triggered, &form, [this, letter] {
            form_.OpenDialog(
                new TFormChannelFile(form_, letter, TFormChannelFile::tPurpose::SaveList));
        });
    }
}

void tDisplayMenu::PlaceMark(char letter, QPoint place) {
    EntryOf(letter).mark->move(place);
}

void tDisplayMenu::Refresh() {
    for (tChannelEntry& entry : channels_) Show(entry);
    // Settings applied (or restored) set the rows without the menu.
    if (tools_->isChecked() != form_.ChannelToolsShown())
        tools_->setChecked(form_.ChannelToolsShown());
    if (macroButtons_->isChecked() != form_.MacroButtonsShown())
        macroButtons_->setChecked(form_.MacroButtonsShown());
}

// Starts a capture through its dialog, or stops the one that runs.
void tDisplayMenu::CaptureClick(tChannelEntry& entry) {
    tCapture* capture = CaptureOf(entry.letter);
    if (capture == nullptr) return;
    if (!capture->Running()) {
        form_.OpenDialog(
            new TFormChannelFile(form_, entry.letter, TFormChannelFile::tPurpose::Capture));
        return;
    }
    capture->Stop();
    Show(entry);
}

void tDisplayMenu::Show(tChannelEntry& entry) {
    const tCapture* capture = CaptureOf(entry.letter);
    const bool running = capture != nullptr && capture->Running();
    if (running == entry.shown) return;
    entry.shown = running;
    entry.capture->setText(
        ForChannel(running ? "Stop Capture %1" : "Capture %1 ...", entry.letter));
    if (running) {
        const QString path = QString::fromLocal8Bit(capture->Path().c_str());
        entry.mark->setText(QString::fromUtf8("\u25CF capture: ") + QFileInfo(path).fileName());
        entry.mark->setToolTip(
            path + (capture->Mode() == tCaptureMode::Raw ? " (raw bytes" : " (lines as shown") +
            (capture->WithSent() ? ", with what is sent)" : ")"));
        entry.mark->adjustSize();
    }
    entry.mark->setVisible(running);
}

}  // namespace wirelab
