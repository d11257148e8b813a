#pragma once
// A channel's list on the screen. Its rows live in a tLineStore and are drawn
// when they are in view, each on as many lines of the same height as its data
// needs, so adding a row costs the same at 100 rows as at 100 000; the rows
// keep their bytes, so a change of the data format or of the time stamps draws
// them anew. Once rows were dropped at the limit, the first line says how many.
// Scrolled away from the end, or paused, the view stays where it is while rows
// come, and a mark says how many lines are new below; a click on it goes back
// to the end.

#include <QAbstractScrollArea>
#include <QString>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class QPushButton;

#include "bench/core/LineStore.h"
#include "bench/core/Views.h"

namespace wirelab {

class tLineListView : public QAbstractScrollArea {
public:
    explicit tLineListView(QWidget* parent);

    static constexpr int kLineHeight = 13;
    static constexpr int kFontPixels = 11;

    void Append(const tListRow& row);
    void Clear();
    // The data format or the time stamps changed: every row is drawn anew.
    void Redraw();

    // Lines shown: the lines of the rows, and the line about dropped rows when
    // there is one.
    int LineCount() const;
    QString LineText(int line) const;
    // The first line in view; a line past the end shows the end.
    int TopLine() const;
    void SetTopLine(int line);
    int LineLimit() const;
    void SetLineLimit(int limit);
    std::uint64_t Dropped() const { return store_.Dropped(); }

    // Lines chosen with the mouse or keys (extended selection), in order.
    std::vector<int> SelectedLines() const;
    void SelectAll();
    // The chosen lines as shown, one per line: what Ctrl+C copies.
    QString SelectedText() const;
    // Every line as shown, each followed by a line feed.
    QString AllText() const;

    // Whether a new row brings the end into view: not while paused, nor while
    // the user has scrolled away from the end.
    bool FollowsEnd() const;
    // Paused, rows still come into the list but the view stays.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    // Lines that came below the view since it stopped following the end.
    int NewLinesBelow() const { return newBelow_; }
    // Shows the end and follows it again (the pause ends).
    void GoToEnd();
    // Told when the pause ends by GoToEnd.
    std::function<void()> PauseEnded;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    bool HasMarker() const { return store_.Dropped() > 0; }
    // The row drawn on a line; nullptr for the line about dropped rows.
    const tListRow* RowOfLine(int line) const;
    void DropExcess();
    // A line's row serial (rows are numbered in the order they came); -1 for the marker.
    std::int64_t SerialOf(int line) const;
    int LineOfSerial(std::int64_t serial) const;
    int LineAt(int y) const;
    void Choose(int line, Qt::KeyboardModifiers modifiers);
    void MoveCurrent(int line, Qt::KeyboardModifiers modifiers);
    void SelectRange(int from, int to);
    void Widen(int textWidth);
    void UpdateScrollBars();
    bool AtEnd() const;
    void ShowNewMark();
    const std::vector<std::string>& LinesOfRow(std::size_t index) const;

    tLineStore store_;
    // Serials of the chosen rows; rows that go at the limit leave it.
    std::set<std::int64_t> selected_;
    std::int64_t anchor_ = -1;
    std::int64_t current_ = -1;
    int widest_ = 0;  // pixels of the widest line drawn so far
    int charWidth_ = 0;
    bool paused_ = false;
    int newBelow_ = 0;
    QPushButton* newMark_ = nullptr;
    // The lines of the row drawn last: a row of many lines is made once per paint.
    mutable std::int64_t cachedSerial_ = -1;
    mutable std::vector<std::string> cachedLines_;
};

// The list as the controller's view element.
class tQtLineList : public ILineList {
public:
    explicit tQtLineList(tLineListView* list) : list_(list) {}
    void AddRow(const tListRow& row) override { list_->Append(row); }
    void Clear() override { list_->Clear(); }
    int Count() const override { return list_->LineCount(); }
    int ClientHeight() const override;
    int LineHeight() const override { return tLineListView::kLineHeight; }
    void SetTopIndex(int index) override { list_->SetTopLine(index); }
    bool FollowsEnd() const override { return list_->FollowsEnd(); }

private:
    tLineListView* list_;
};

}  // namespace wirelab
