#pragma once
// The main window of the bench: both test channels side by side, the layer
// selectors, the parameter notebook, the message areas and the main loop.

#include <QMainWindow>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bench/core/ChannelOptions.h"
#include "bench/core/LayerChoice.h"
#include "bench/core/LineFormat.h"
#include "bench/core/Settings.h"
#include "ports/Ports.h"

class QApplication;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace wirelab {

class tDisplayMenu;
class tLineListView;

// The application's title, its 11 px default font and the look of its windows.
void SetUpBenchApplication(QApplication& app);

// "Chn -> ChnPrt -> SimCom" and the like, for the status bar.
std::string ChnHierarchyStr(std::uint8_t value);
// Kilobytes with three significant digits and three decimals ("412.000");
// 1000 KB and more in scientific notation ("1.23E+03"); at most 20 characters.
std::string MemoryStatusText(std::size_t bytes);
// Bytes of the program resident in memory, from /proc/self/statm: cheap to
// read at any heap size, unlike a walk over the heap.
std::size_t ResidentMemoryBytes();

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
    // The data format or the time stamps changed: both lists draw their rows anew.
    void RedrawLists();
    tLineListView* ListOf(char letter) const;
    // Lines each list keeps before the oldest go (both lists alike).
    int ScrollBack() const;
    void SetScrollBack(int lines);
    // Opens a dialog that blocks the window until it closes; it frees itself.
    void OpenDialog(QWidget* dialog);
    // The rows of tools and of macro buttons under both lists (off as the bench starts).
    void SetChannelTools(bool shown);
    bool ChannelToolsShown() const { return toolsShown_; }
    void SetMacroButtons(bool shown);
    bool MacroButtonsShown() const { return macrosShown_; }
    // The dialogs of a channel's tools: its macros, and a file to send.
    void OpenMacros(char letter);
    void OpenSendFile(char letter);
    // The drop-downs of a channel's line settings, which edit its HW text.
    void OpenLineSettings(char letter);

    // Where serial devices are listed and watched (tests point it at a fake tree).
    void SetPortRoots(const tPortRoots& roots);
    // A channel's additional options, shown by its widgets and used by its
    // controller; letter 'A' or 'B'.
    void SetChannelOptions(char letter, const tChannelOptions& options);
    tChannelOptions ChannelOptions(char letter) const;
    // The data format (DataFormat) as its option buttons choose it.
    void SetDataFormat(std::uint8_t format);

    // Keeps the settings in the file at path: what it holds is used now (a
    // message names what was not used; it shows with the window), and they
    // are written there when the window closes and on Restore Defaults.
    // Without this call no file is read or written.
    void RememberSettingsIn(const QString& path);
    // What the window would remember now, and the window showing settings.
    tBenchSettings CurrentSettings() const;
    void ApplySettings(const tBenchSettings& settings);
    // Finishes both channels and puts everything back as the bench starts,
    // the window's size and place too; written at once when remembering.
    void RestoreDefaults();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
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
    void ArmRepeat(tChannelSide& side);
    void BuildChannelWidgets(QWidget* client, tChannelSide& side);
    void BuildChannelTools(QWidget* client, tChannelSide& side);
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
    void ShowMemory();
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
    void MenuRestoreDefaultsClick();
    void PlaceAtDefault();
    std::optional<std::string> SaveSettings();
    void ShowSettingsMessage();

    std::unique_ptr<tChannelSide> sideA_;
    std::unique_ptr<tChannelSide> sideB_;
    std::unique_ptr<tDisplayMenu> displayMenu_;
    QComboBox* selectors_[4] = {};  // Chn, Prt, Mid, HW
    QGroupBox* groupBoxCharSet_ = nullptr;
    QRadioButton* formatButtons_[kDataFormatCount] = {};  // ASCII, Hex, Dec, hex dump
    QTabWidget* notebook_ = nullptr;
    QLabel* statusMemory_ = nullptr;
    QLabel* statusHierarchy_ = nullptr;
    QTimer* timer1_ = nullptr;
    QTimer* stopwatchTimer_ = nullptr;
    tPortRoots portRoots_;
    std::unique_ptr<tPortWatcher> portWatcher_;
    // The memory text is read every this many ticks of 10 ms: 4 times a second.
    static constexpr unsigned kMemoryRefreshTicks = 25;
    unsigned memoryTick_ = 0;
    std::string memoryText_;
    bool toolsShown_ = false;
    bool macrosShown_ = false;
    QString settingsPath_;  // empty: nothing remembered
    // A message about the settings file, for when the window first shows.
    std::string settingsMessage_;
};

}  // namespace wirelab
