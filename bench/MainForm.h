#pragma once
// The main window of the bench: both test channels side by side, the layer
// selectors, the parameter notebook, the message areas and the main loop.

#include <QMainWindow>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bench/ChannelOptions.h"
#include "bench/LayerChoice.h"
#include "ports/Ports.h"

class QApplication;
class QComboBox;
class QGroupBox;
class QLabel;
class QTabWidget;
class QTimer;

namespace wirelab {

// The application's title, its 11 px default font and the look of its windows.
void SetUpBenchApplication(QApplication& app);

// "Chn -> ChnPrt -> SimCom" and the like, for the status bar.
std::string ChnHierarchyStr(std::uint8_t value);
// Kilobytes with three significant digits and three decimals ("412.000");
// 1000 KB and more in scientific notation ("1.23E+03"); at most 20 characters.
std::string MemoryStatusText(std::size_t bytes);
// Bytes currently allocated from the program's heap.
std::size_t HeapBytesInUse();

class TMainForm : public QMainWindow {
public:
    TMainForm();
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // Finishes both channels, moves the parameter texts to the new choice and
    // adapts the message areas and the notebook; nothing when unchanged.
    void SetChnHierarchy(std::uint8_t value);
    // The layer selectors show the choice without running their handlers.
    void ShowSelectorItems(const tLayerChoice& choice);
    // One tick of the main loop: the port watcher, channel A, channel B, the
    // memory status.
    void MakeChannels();

    // Where serial devices are listed and watched (tests point it at a fake tree).
    void SetPortRoots(const tPortRoots& roots);
    // A channel's additional options, shown by its widgets and used by its
    // controller; letter 'A' or 'B'.
    void SetChannelOptions(char letter, const tChannelOptions& options);
    tChannelOptions ChannelOptions(char letter) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct tChannelSide;

    void FormCreate();
    void FormClose();
    void FormResize();
    void BuildToolBar(QWidget* client);
    void BuildLayerSelectors(QWidget* client);
    void BuildCommonButtons(QWidget* client);
    void BuildNotebook(QWidget* client);
    void BuildMenus();
    void BuildStatusBar();
    void BuildTimers();
    void BuildChannelWidgets(QWidget* client, tChannelSide& side);
    void BuildRawArea(QWidget* client, tChannelSide& side);
    void BuildLecomArea(QWidget* client, tChannelSide& side);
    void LayOutUnderList(tChannelSide& side);
    void CreateController(tChannelSide& side);
    tChannelSide& Side(char letter) const;
    void OptionsChanged(tChannelSide& side);
    void ShowHardwareRows();
    void PortsChanged();
    void SendFromEdit(const QWidget* focus);
    void ShowHierarchyInStatus();
    void ShowMessageAreas(tProtocolLayer protocol);
    void MoveNotebookOffUnusedPages();
    void LayerSelectorChange(int field, int item);
    void ChannelInitClick(tChannelSide& side);
    void StartStopRecClick(tChannelSide& side);
    void ButtonChnABInitClick();
    void ButtonChnABDoneClick();
    void MenuItChooseChnClick();
    void MenuDebChnHierClick();
    void MenuAboutClick();
    void MenuInitBothChnClick();
    void OpenDialog(QWidget* dialog);

    std::unique_ptr<tChannelSide> sideA_;
    std::unique_ptr<tChannelSide> sideB_;
    QComboBox* selectors_[4] = {};  // Chn, Prt, Mid, HW
    QGroupBox* groupBoxCharSet_ = nullptr;
    QTabWidget* notebook_ = nullptr;
    QLabel* statusMemory_ = nullptr;
    QLabel* statusHierarchy_ = nullptr;
    QTimer* timer1_ = nullptr;
    QTimer* stopwatchTimer_ = nullptr;
    tPortRoots portRoots_;
    std::unique_ptr<tPortWatcher> portWatcher_;
};

}  // namespace wirelab
