#include "bench/windows/DisplayOptionsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "bench/core/DisplayOptions.h"
#include "bench/windows/MainForm.h"
#include "bench/windows/QtViews.h"

namespace wirelab {

namespace {

// The time stamp forms, in the order of tTimeStamps.
constexpr const char* kTimeStampItems[] = {"None", "Time of day (12:34:56.789)",
                                           "Milliseconds since the previous line",
                                           "Date and time (2024-05-17T12:34:56.789+02:00)"};

}  // namespace

TFormDisplayOptions::TFormDisplayOptions(TMainForm& mainForm)
    : QDialog(&mainForm, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      mainForm_(mainForm) {
    setObjectName("FormDisplayOptions");
    setWindowTitle("Display Options");
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    timeStamps_ = Make<QComboBox>(this, "ComboBoxTimeStamps");
    for (const char* item : kTimeStampItems) timeStamps_->addItem(item);
    timeStamps_->setCurrentIndex(static_cast<int>(TimeStamps()));
    form->addRow("Time stamps:", timeStamps_);
    echoSent_ =
        Make<QCheckBox>(this, "CheckBoxEchoSent", "Show sent messages in the sender's list");
    echoSent_->setChecked(EchoSent());
    form->addRow(echoSent_);
    column->addLayout(form);

    auto* breaks = Make<QGroupBox>(this, "GroupBoxLineBreak", "Raw data: a new line");
    auto* rules = new QVBoxLayout(breaks);
    breakOnLineFeed_ = Make<QCheckBox>(breaks, "CheckBoxBreakOnLineFeed", "after each LF");
    breakOnLineFeed_->setChecked(BreakOnLineFeed());
    rules->addWidget(breakOnLineFeed_);
    auto* gapRow = new QHBoxLayout;
    breakOnGap_ = Make<QCheckBox>(breaks, "CheckBoxBreakOnGap", "after a pause of");
    breakOnGap_->setChecked(BreakGapMs() > 0);
    gapMs_ = Make<QSpinBox>(breaks, "SpinBoxGapMs");
    gapMs_->setRange(1, kMostBreakGapMs);
    gapMs_->setSuffix(" ms");
    gapMs_->setValue(BreakGapMs() > 0 ? BreakGapMs() : 100);
    gapMs_->setEnabled(breakOnGap_->isChecked());
    connect(breakOnGap_, &QCheckBox::toggled, gapMs_, &QSpinBox::setEnabled);
    gapRow->addWidget(breakOnGap_);
    gapRow->addWidget(gapMs_);
    gapRow->addStretch();
    rules->addLayout(gapRow);
    rules->addWidget(new QLabel("With neither, each read of up to 100 bytes is a line.", breaks));
    column->addWidget(breaks);

    auto* limits = new QFormLayout;
    scrollBack_ = Make<QSpinBox>(this, "SpinBoxScrollBack");
    scrollBack_->setRange(1, kMostScrollBack);
    scrollBack_->setValue(mainForm.ScrollBack());
    limits->addRow("Lines kept per list:", scrollBack_);
    column->addLayout(limits);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ButtonOk");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("ButtonCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

void TFormDisplayOptions::Apply() {
    SetTimeStamps(static_cast<tTimeStamps>(timeStamps_->currentIndex()));
    SetEchoSent(echoSent_->isChecked());
    SetBreakOnLineFeed(breakOnLineFeed_->isChecked());
    SetBreakGapMs(breakOnGap_->isChecked() ? gapMs_->value() : 0);
    mainForm_.SetScrollBack(scrollBack_->value());
    mainForm_.RedrawLists();
}

}  // namespace wirelab
