#include "bench/windows/MacroForm.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

#include "bench/core/ChannelOptions.h"
#include "bench/core/EntryText.h"
#include "bench/windows/ChannelTools.h"
#include "bench/windows/QtViews.h"

namespace wirelab {

namespace {

enum tColumn { kName, kText, kHex, kRepeat, kColumns };

QTableWidgetItem* TextItem(const std::string& text) {
    return new QTableWidgetItem(QString::fromStdString(text));
}

}  // namespace

TFormMacros::TFormMacros(QWidget* parent, char letter, const tMacros& macros,
                         std::function<void(const tMacros&)> apply)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      letter_(letter),
      apply_(std::move(apply)) {
    setObjectName(QString("FormMacros") + letter);
    setWindowTitle(QString("Macros of Channel ") + letter);
    auto* column = new QVBoxLayout(this);
    table_ = Make<QTableWidget>(this, "TableMacros");
    table_->setColumnCount(kColumns);
    table_->setRowCount(static_cast<int>(kMacroCount));
    table_->setHorizontalHeaderLabels({"Name", "Text (escapes, or hex bytes)", "Hex", "Repeat ms"});
    QStringList keys;
    for (std::size_t i = 0; i < kMacroCount; ++i) {
        const int row = static_cast<int>(i);
        keys << MacroKey(letter, i).toString(QKeySequence::NativeText);
        table_->setItem(row, kName, TextItem(macros[i].Name));
        table_->setItem(row, kText, TextItem(macros[i].Text));
        auto* hex = new QTableWidgetItem;
        hex->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        hex->setCheckState(macros[i].Hex ? Qt::Checked : Qt::Unchecked);
        table_->setItem(row, kHex, hex);
        table_->setItem(row, kRepeat, TextItem(std::to_string(macros[i].RepeatMs)));
    }
    table_->setVerticalHeaderLabels(keys);
    table_->horizontalHeader()->setSectionResizeMode(kText, QHeaderView::Stretch);
    table_->setMinimumWidth(560);
    column->addWidget(table_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ButtonOk");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("ButtonCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &TFormMacros::Ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

tMacros TFormMacros::Read() const {
    tMacros macros;
    for (std::size_t i = 0; i < kMacroCount; ++i) {
        const int row = static_cast<int>(i);
        macros[i].Name = table_->item(row, kName)->text().toStdString();
        macros[i].Text = table_->item(row, kText)->text().toStdString();
        macros[i].Hex = table_->item(row, kHex)->checkState() == Qt::Checked;
    }
    return macros;
}

void TFormMacros::Ok() {
    tMacros macros = Read();
    for (std::size_t i = 0; i < kMacroCount; ++i) {
        const std::string field = "Macro " + std::to_string(i + 1) + ", repeat (ms)";
        const std::string typed = table_->item(static_cast<int>(i), kRepeat)->text().toStdString();
        std::int64_t repeatMs = 0;
        std::optional<std::string> refusal;
        if (typed != "0" && !typed.empty())
            refusal = ReadIntegerField(field, typed, kRepeatMsMin, kRepeatMsMax, repeatMs);
        std::string bytes;
        if (!refusal && !macros[i].Text.empty()) refusal = MacroBytes(i, macros[i], bytes);
        if (refusal) {
            table_->setCurrentCell(static_cast<int>(i), kText);
            return tQtMessageSink(this).ShowError(refusal->find('\n') == std::string::npos
                                                      ? Refusal(kRangeCheckError, *refusal)
                                                      : *refusal);
        }
        macros[i].RepeatMs = static_cast<std::int32_t>(repeatMs);
    }
    apply_(macros);
    accept();
}

}  // namespace wirelab
