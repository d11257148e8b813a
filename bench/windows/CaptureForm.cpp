#include "bench/windows/CaptureForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "bench/core/BenchClock.h"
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
    const bool sendFile = purpose == tPurpose::SendFile;
    const QString channel = QString("Channel ") + letter;
    setObjectName(capture ? "FormCapture" : sendFile ? "FormSendFile" : "FormSaveList");
    setWindowTitle(capture    ? "Capture " + channel
                   : sendFile ? "Send a File from " + channel
                              : "Save List of " + channel);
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
    if (capture) {
        auto* autoName = Make<QPushButton>(this, "ButtonAutoName", "Name by date");
        autoName->setAutoDefault(false);
        autoName->setToolTip("wirelab-" + QString(letter) +
                             "-<date>_<time>.txt in the folder of the path (else the home folder)");
        connect(autoName, &QPushButton::clicked, this, &TFormChannelFile::AutoName);
        pathRow->addWidget(autoName);
    }
    column->addLayout(pathRow);
    if (sendFile) {
        auto* pauseRow = new QHBoxLayout;
        pauseRow->addWidget(new QLabel("Pause between blocks of 256 bytes:", this));
        pauseMs_ = Make<QSpinBox>(this, "SpinBoxPauseMs");
        pauseMs_->setRange(0, tFileSender::kMostPauseMs);
        pauseMs_->setSuffix(" ms");
        pauseRow->addWidget(pauseMs_);
        pauseRow->addStretch();
        column->addLayout(pauseRow);
    }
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
    auto* go = buttons->addButton(capture    ? "Start"
                                  : sendFile ? "Send"
                                             : "Save",
                                  QDialogButtonBox::AcceptRole);
    go->setObjectName("ButtonGo");
    go->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("ButtonCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &TFormChannelFile::Go);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

void TFormChannelFile::Browse() {
    const QString chosen = purpose_ == tPurpose::SendFile
                               ? QFileDialog::getOpenFileName(this, windowTitle(), path_->text())
                               : QFileDialog::getSaveFileName(this, windowTitle(), path_->text());
    if (!chosen.isEmpty()) path_->setText(chosen);
}

void TFormChannelFile::AutoName() {
    const QString typed = path_->text();
    const QString folder = typed.isEmpty() ? QDir::homePath() : QFileInfo(typed).absolutePath();
    const tCaptureMode mode = rawBytes_->isChecked() ? tCaptureMode::Raw : tCaptureMode::Text;
    const std::string name = AutoCaptureName(letter_, BenchClock().EpochMs(), mode);
    path_->setText(QDir(folder).filePath(QString::fromStdString(name)));
}

void TFormChannelFile::Go() {
    const std::unique_ptr<tChannel>& channel = Channels[letter_];
    if (!channel) return reject();
    const std::string path = path_->text().toLocal8Bit().toStdString();
    std::string failure;
    if (purpose_ == tPurpose::Capture) {
        const tCaptureMode mode = rawBytes_->isChecked() ? tCaptureMode::Raw : tCaptureMode::Text;
        failure = channel->Display().Capture().Start(path, mode, withSent_->isChecked());
    } else if (purpose_ == tPurpose::SendFile) {
        failure = channel->SendFile(path, pauseMs_->value());
    } else {
        failure = SaveTextFile(path, mainForm_.ListOf(letter_)->AllText().toUtf8().toStdString());
    }
    if (failure.empty()) return accept();
    tQtMessageSink(this).ShowError(failure);
}

}  // namespace wirelab
