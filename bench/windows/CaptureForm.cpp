#include "bench/windows/CaptureForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "bench/core/Capture.h"
#include "bench/core/Controller.h"
#include "bench/windows/LineList.h"
#include "bench/windows/MainForm.h"
#include "bench/windows/QtViews.h"

namespace wirelab {

TFormChannelFile::TFormChannelFile(TMainForm& mainForm, char letter, tPurpose purpose)
    : QDialog(&mainForm, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      mainForm_(mainForm),
      letter_(letter),
      purpose_(purpose) {
    const bool capture = purpose == tPurpose::Capture;
    const QString channel = QString("Channel ") + letter;
    setObjectName(capture ? "FormCapture" : "FormSaveList");
    setWindowTitle(capture ? "Capture " + channel : "Save List of " + channel);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel("File:", this));
    auto* pathRow = new QHBoxLayout;
    path_ = Make<QLineEdit>(this, "EditFilePath");
    path_->setMinimumWidth(320);
    pathRow->addWidget(path_);
    auto* browse = Make<QPushButton>(this, "ButtonBrowse", "Browse ...");
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &TFormChannelFile::Browse);
    pathRow->addWidget(browse);
    column->addLayout(pathRow);
    if (capture) {
        auto* lines = Make<QRadioButton>(this, "RadioButtonCaptureLines", "Lines as shown (UTF-8)");
        lines->setChecked(true);
        column->addWidget(lines);
        rawBytes_ = Make<QRadioButton>(this, "RadioButtonCaptureRaw", "Raw bytes as they came");
        column->addWidget(rawBytes_);
        withSent_ = Make<QCheckBox>(this, "CheckBoxCaptureSent", "Also what is sent");
        column->addWidget(withSent_);
    }
    auto* buttons = new QDialogButtonBox(this);
    auto* go = buttons->addButton(capture ? "Start" : "Save", QDialogButtonBox::AcceptRole);
    go->setObjectName("ButtonGo");
    go->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("ButtonCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &TFormChannelFile::Go);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

void TFormChannelFile::Browse() {
    const QString chosen = QFileDialog::getSaveFileName(this, windowTitle(), path_->text());
    if (!chosen.isEmpty()) path_->setText(chosen);
}

void TFormChannelFile::Go() {
    const std::unique_ptr<tChannel>& channel = Channels[letter_];
    if (!channel) return reject();
    const std::string path = path_->text().toLocal8Bit().toStdString();
    std::string failure;
    if (purpose_ == tPurpose::Capture) {
        const tCaptureMode mode = rawBytes_->isChecked() ? tCaptureMode::Raw : tCaptureMode::Text;
        failure = channel->Display().Capture().Start(path, mode, withSent_->isChecked());
    } else {
        failure = SaveTextFile(path, mainForm_.ListOf(letter_)->AllText().toUtf8().toStdString());
    }
    if (failure.empty()) return accept();
    tQtMessageSink(this).ShowError(failure);
}

}  // namespace wirelab
