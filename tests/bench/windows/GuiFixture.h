// The main window over a fresh registry and fresh mailboxes, driven by clicks
// and keys. Its timers are stopped: time advances only through Tick().
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <ostream>

#include "bench/core/Controller.h"
#include "bench/core/DisplayOptions.h"
#include "bench/windows/LineList.h"
#include "bench/windows/MainForm.h"
#include "channels/core/Timer.h"
#include "channels/stack/ChnStartUp.h"
#include "tests/support/PollUntil.h"

// Failures show texts as text, not as arrays of UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace wirelab::test {

struct GuiFixture : ::testing::Test {
    void SetUp() override {
        SetDefaultDisplayOptions();
        ChnStartUp();
        BenchStartUp();
        form = std::make_unique<TMainForm>();
        for (QTimer* timer : form->findChildren<QTimer*>()) timer->stop();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override {
        form.reset();
        BenchShutDown();
        ChnShutDown();
        SetDefaultDisplayOptions();
    }

    template <class Widget = QWidget>
    Widget* Find(const char* name) const {
        auto* widget = form->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Ten main-loop ticks for each stopwatch step, as the 10 ms and 55 ms timers run.
    void Tick(int ticks = 1) {
        for (int i = 0; i < ticks; ++i) {
            form->MakeChannels();
            if (++tickCount_ % 5 == 0) tTimer::TickAll();
        }
    }

    // Ticks until done() holds; false if it did not within the limit.
    bool TickUntil(const std::function<bool()>& done, int limit = 500) {
        return PollUntil(
            done, [this] { Tick(); }, tBound::Steps(limit));
    }

    // A click in the middle of a button, or at the indicator of an option button.
    void Click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        const bool option = button->inherits("QRadioButton") || button->inherits("QCheckBox");
        QTest::mouseClick(button, Qt::LeftButton, {},
                          option ? QPoint(8, button->height() / 2) : button->rect().center());
    }
    void Click(const char* name) { Click(Find<QAbstractButton>(name)); }

    // Selects an item of a layer selector with the arrow keys, as a user can.
    void Choose(const char* selector, const char* item) {
        auto* combo = Find<QComboBox>(selector);
        const int target = combo->findText(item);
        ASSERT_GE(target, 0) << item;
        while (combo->currentIndex() < target) QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > target) QTest::keyClick(combo, Qt::Key_Up);
    }

    // Replaces the text of an edit as a user does: select all, type.
    void TypeInto(const char* edit, const QString& text) {
        auto* field = Find<QLineEdit>(edit);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }

    // The dialog a menu entry opens.
    template <class Dialog = QDialog>
    Dialog* OpenFromMenu(const char* action, const char* dialog) {
        Find<QAction>(action)->trigger();
        return Find<Dialog>(dialog);
    }

    // Changes the display options through their dialog and its OK button.
    void SetOptions(const std::function<void(QDialog&)>& change) {
        QDialog* options = OpenFromMenu("MenuDisplayOptions", "FormDisplayOptions");
        ASSERT_NE(options, nullptr);
        change(*options);
        Click(options->findChild<QAbstractButton*>("ButtonOk"));
        FreeClosedWindows();
    }

    // Moves a drop-down to an item with the arrow keys.
    void ChooseItem(QComboBox* combo, int item) {
        combo->setFocus();
        while (combo->currentIndex() < item) QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > item) QTest::keyClick(combo, Qt::Key_Up);
    }

    QString StateText(char letter) const {
        return Find<QLabel>(letter == 'A' ? "ChannelAState" : "ChannelBState")->text();
    }
    bool BothAre(const char* state) {
        return TickUntil([&] { return StateText('A') == state && StateText('B') == state; });
    }
    // Chooses the simulated line with the given protocol, inits both channels
    // and waits for them to connect.
    bool ConnectOverSimCom(const char* protocol) {
        Choose("ComboBoxHW", "SimCom");
        Choose("ComboBoxPrt", protocol);
        Click("ButtonChnABInit");
        return BothAre("Channel is Connected");
    }

    tLineListView* List(char letter) const {
        return Find<tLineListView>(letter == 'A' ? "ListBoxChnA" : "ListBoxChnB");
    }
    QStringList Lines(char letter) const {
        tLineListView* list = List(letter);
        QStringList lines;
        for (int i = 0; i < list->LineCount(); ++i) lines << list->LineText(i);
        return lines;
    }

    // The modal message now open, or nullptr.
    QMessageBox* OpenMessage() const { return form->findChild<QMessageBox*>("ErrorMessage"); }

    // Closed windows are freed by the event loop; this lets it do so now.
    static void FreeClosedWindows() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<TMainForm> form;

private:
    int tickCount_ = 0;
};

}  // namespace wirelab::test
