#include "bench/windows/LineList.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <utility>

#include "bench/core/Controller.h"
#include "bench/windows/QtViews.h"

namespace wirelab {

namespace {

constexpr int kTextMargin = 2;

// Sent rows are drawn in this colour, so they stand apart from what came.
const QColor kSentColor(0x00, 0x00, 0xA0);
const QColor kMarkerColor(0x80, 0x80, 0x80);

}  // namespace

tLineListView::tLineListView(QWidget* parent) : QAbstractScrollArea(parent) {
    // Hex columns line up, and a line's width is its length: no text layout.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(kFontPixels);
    setFont(fixed);
    charWidth_ = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // The lists are reached with Tab too: a keyboard user reads and copies them.
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(10);
    store_.SetLayout([](const tListRow& row) { return RowLineCount(row, DataFormat); });
    newMark_ = new QPushButton(this);
    newMark_->setObjectName("ButtonNewLines");
    newMark_->setFocusPolicy(Qt::NoFocus);
    newMark_->setToolTip("Back to the newest line");
    newMark_->hide();
    connect(newMark_, &QPushButton::clicked, this, &tLineListView::GoToEnd);
    UpdateScrollBars();
}

void tLineListView::Append(const tListRow& row) {
    const bool following = FollowsEnd();
    const int before = LineCount();
    store_.Append(row);
    if (!following) newBelow_ += LineCount() - before;
    DropExcess();
    ShowNewMark();
}

// Rows that go at the limit take their lines with them; a view that stays
// where it is moves up by as many lines, so that it shows the same rows.
void tLineListView::DropExcess() {
    const int before = LineCount();
    const int top = TopLine();
    const bool following = FollowsEnd();
    if (store_.DropExcess() == 0) {
        UpdateScrollBars();
        viewport()->update();
        return;
    }
    // Rows that went at the limit leave the selection.
    selected_.erase(selected_.begin(),
                    selected_.lower_bound(static_cast<std::int64_t>(store_.Dropped())));
    cachedSerial_ = -1;
    UpdateScrollBars();
    if (!following) SetTopLine(std::max(0, top - (before - LineCount())));
    viewport()->update();
}

void tLineListView::Clear() {
    store_.Clear();
    selected_.clear();
    anchor_ = current_ = -1;
    widest_ = 0;
    newBelow_ = 0;
    cachedSerial_ = -1;
    UpdateScrollBars();
    ShowNewMark();
    viewport()->update();
}

void tLineListView::Redraw() {
    const bool atEnd = AtEnd();
    widest_ = 0;
    cachedSerial_ = -1;
    store_.Relayout();
    UpdateScrollBars();
    if (atEnd) SetTopLine(verticalScrollBar()->maximum());
    viewport()->update();
}

int tLineListView::LineCount() const {
    return static_cast<int>(store_.Lines()) + (HasMarker() ? 1 : 0);
}

const std::vector<std::string>& tLineListView::LinesOfRow(std::size_t index) const {
    const std::int64_t serial = static_cast<std::int64_t>(store_.Dropped() + index);
    if (serial != cachedSerial_) {
        cachedLines_ = RowLines(store_.At(index), DataFormat, TimeStamps());
        cachedSerial_ = serial;
    }
    return cachedLines_;
}

QString tLineListView::LineText(int line) const {
    if (line < 0 || line >= LineCount()) return {};
    if (RowOfLine(line) == nullptr)
        return QString("[%1 older lines dropped]").arg(static_cast<qulonglong>(store_.Dropped()));
    const tLineStore::tPlace place =
        store_.PlaceOf(static_cast<std::size_t>(line - (HasMarker() ? 1 : 0)));
    const std::vector<std::string>& lines = LinesOfRow(place.row);
    return place.part < lines.size() ? FromBytes(lines[place.part]) : QString();
}

const tListRow* tLineListView::RowOfLine(int line) const {
    const int index = line - (HasMarker() ? 1 : 0);
    if (index < 0 || index >= static_cast<int>(store_.Lines())) return nullptr;
    return &store_.At(store_.PlaceOf(static_cast<std::size_t>(index)).row);
}

int tLineListView::TopLine() const {
    return verticalScrollBar()->value();
}

void tLineListView::SetTopLine(int line) {
    verticalScrollBar()->setValue(std::min(line, verticalScrollBar()->maximum()));
}

int tLineListView::LineLimit() const {
    return static_cast<int>(store_.Limit());
}

void tLineListView::SetLineLimit(int limit) {
    store_.SetLimit(static_cast<std::size_t>(std::max(limit, 1)));
    DropExcess();
}

std::int64_t tLineListView::SerialOf(int line) const {
    if (line < 0 || line >= LineCount()) return -1;
    const int index = line - (HasMarker() ? 1 : 0);
    if (index < 0) return -1;
    return static_cast<std::int64_t>(store_.Dropped()) +
           static_cast<std::int64_t>(store_.PlaceOf(static_cast<std::size_t>(index)).row);
}

// The first line of the row with that serial.
int tLineListView::LineOfSerial(std::int64_t serial) const {
    const std::int64_t index = serial - static_cast<std::int64_t>(store_.Dropped());
    if (serial < 0 || index < 0 || index >= static_cast<std::int64_t>(store_.Size())) return -1;
    return static_cast<int>(store_.FirstLineOf(static_cast<std::size_t>(index))) +
           (HasMarker() ? 1 : 0);
}

int tLineListView::LineAt(int y) const {
    const int line = TopLine() + y / kLineHeight;
    return line < LineCount() ? line : LineCount() - 1;
}

// Every line of each row chosen.
std::vector<int> tLineListView::SelectedLines() const {
    std::vector<int> lines;
    for (const std::int64_t serial : selected_) {
        const int first = LineOfSerial(serial);
        const auto index =
            static_cast<std::size_t>(serial - static_cast<std::int64_t>(store_.Dropped()));
        for (std::size_t part = 0; first >= 0 && part < store_.LinesOf(index); ++part)
            lines.push_back(first + static_cast<int>(part));
    }
    return lines;
}

void tLineListView::SelectAll() {
    SelectRange(0, LineCount() - 1);
    viewport()->update();
}

void tLineListView::SelectRange(int from, int to) {
    if (from > to) std::swap(from, to);
    for (int line = from; line <= to; ++line) {
        const std::int64_t serial = SerialOf(line);
        if (serial >= 0) selected_.insert(serial);
    }
}

QString tLineListView::SelectedText() const {
    QStringList lines;
    for (const int line : SelectedLines()) lines << LineText(line);
    return lines.join('\n');
}

QString tLineListView::AllText() const {
    QString text;
    for (int line = 0; line < LineCount(); ++line) text += LineText(line) + '\n';
    return text;
}

// A click chooses a line, Ctrl adds or removes one, Shift takes the lines
// from the last one chosen; the line about dropped rows is never chosen.
void tLineListView::Choose(int line, Qt::KeyboardModifiers modifiers) {
    const std::int64_t serial = SerialOf(line);
    if (serial < 0) return;
    if (modifiers & Qt::ShiftModifier) {
        if (!(modifiers & Qt::ControlModifier)) selected_.clear();
        const int anchorLine = LineOfSerial(anchor_);
        SelectRange(anchorLine >= 0 ? anchorLine : line, line);
    } else if (modifiers & Qt::ControlModifier) {
        if (selected_.erase(serial) == 0) selected_.insert(serial);
        anchor_ = serial;
    } else {
        selected_ = {serial};
        anchor_ = serial;
    }
    current_ = serial;
    viewport()->update();
}

void tLineListView::MoveCurrent(int line, Qt::KeyboardModifiers modifiers) {
    line = std::clamp(line, HasMarker() ? 1 : 0, LineCount() - 1);
    if (line < 0) return;
    Choose(line, modifiers & Qt::ShiftModifier);
    const int visible = std::max(1, viewport()->height() / kLineHeight);
    if (line < TopLine()) SetTopLine(line);
    if (line >= TopLine() + visible) SetTopLine(line - visible + 1);
}

void tLineListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    Choose(LineAt(event->position().toPoint().y()), event->modifiers());
}

void tLineListView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return QAbstractScrollArea::mouseMoveEvent(event);
    Choose(LineAt(event->position().toPoint().y()), Qt::ShiftModifier);
}

void tLineListView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(SelectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) return SelectAll();
    const int page = std::max(1, viewport()->height() / kLineHeight);
    const int current = LineOfSerial(current_);
    const int from = current >= 0 ? current : TopLine();
    // The line after the current row's last: a row may show on several.
    int next = from + 1;
    while (current >= 0 && SerialOf(next) == current_) ++next;
    switch (event->key()) {
        case Qt::Key_Up:
            return MoveCurrent(from - 1, event->modifiers());
        case Qt::Key_Down:
            return MoveCurrent(next, event->modifiers());
        case Qt::Key_PageUp:
            return MoveCurrent(from - page, event->modifiers());
        case Qt::Key_PageDown:
            return MoveCurrent(from + page, event->modifiers());
        case Qt::Key_Home:
            return MoveCurrent(0, event->modifiers());
        case Qt::Key_End:
            return MoveCurrent(LineCount() - 1, event->modifiers());
        default:
            return QAbstractScrollArea::keyPressEvent(event);
    }
}

void tLineListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    ShowNewMark();
}

// Scrolled back to the end by hand, the view follows it again.
void tLineListView::scrollContentsBy(int, int) {
    if (newBelow_ > 0 && FollowsEnd()) {
        newBelow_ = 0;
        ShowNewMark();
    }
    viewport()->update();
}

bool tLineListView::AtEnd() const {
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

bool tLineListView::FollowsEnd() const {
    return !paused_ && AtEnd();
}

void tLineListView::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (!paused_) GoToEnd();
}

void tLineListView::GoToEnd() {
    const bool wasPaused = std::exchange(paused_, false);
    newBelow_ = 0;
    SetTopLine(verticalScrollBar()->maximum());
    ShowNewMark();
    if (wasPaused && PauseEnded) PauseEnded();
}

// "12 new lines", at the bottom right of the rows, while there are any.
void tLineListView::ShowNewMark() {
    newMark_->setVisible(newBelow_ > 0);
    if (newBelow_ == 0) return;
    newMark_->setText(
        QString::fromUtf8("%1 new line%2 \u25BC").arg(newBelow_).arg(newBelow_ == 1 ? "" : "s"));
    newMark_->adjustSize();
    const QRect area = viewport()->geometry();
    newMark_->move(area.right() - newMark_->width() - 4, area.bottom() - newMark_->height() - 2);
    newMark_->raise();
}

void tLineListView::Widen(int textWidth) {
    const int width = textWidth + 2 * kTextMargin;
    if (width <= widest_) return;
    widest_ = width;
    UpdateScrollBars();
}

void tLineListView::UpdateScrollBars() {
    const int visible = viewport()->height() / kLineHeight;
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, std::max(0, LineCount() - visible));
    vertical->setPageStep(std::max(1, visible));
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, widest_ - viewport()->width()));
    horizontal->setPageStep(std::max(1, viewport()->width()));
}

// Only the lines in view are drawn, each as one run of text in the fixed font;
// the widest of them widens the scroll range.
void tLineListView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const int left = kTextMargin - horizontalScrollBar()->value();
    const QFontMetrics metrics = fontMetrics();
    const int baseline = (kLineHeight + metrics.ascent() - metrics.descent()) / 2;
    for (int line = TopLine(), y = 0; line < LineCount() && y < viewport()->height();
         ++line, y += kLineHeight) {
        const QString text = LineText(line);
        const tListRow* row = RowOfLine(line);
        QColor pen = colours.color(QPalette::Text);
        if (row == nullptr) {
            pen = kMarkerColor;
        } else if (selected_.count(SerialOf(line)) != 0) {
            painter.fillRect(QRect(0, y, viewport()->width(), kLineHeight),
                             colours.color(QPalette::Highlight));
            pen = colours.color(QPalette::HighlightedText);
        } else if (row->kind == tRowKind::Sent) {
            pen = kSentColor;
        }
        painter.setPen(pen);
        painter.drawText(QPoint(left, y + baseline), text);
        Widen(static_cast<int>(text.size()) * charWidth_);
    }
}

int tQtLineList::ClientHeight() const {
    return list_->viewport()->height();
}

}  // namespace wirelab
