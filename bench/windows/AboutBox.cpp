#include "bench/windows/AboutBox.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace wirelab {

QPixmap ProgramPicture(int size) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 16.0;
    painter.setPen(QPen(QColor(0x30, 0x30, 0x30), unit));
    painter.setBrush(QColor(0x40, 0x70, 0xC0));
    painter.drawRoundedRect(QRectF(unit, 5 * unit, 4 * unit, 6 * unit), unit, unit);
    painter.setBrush(QColor(0x40, 0xA0, 0x50));
    painter.drawRoundedRect(QRectF(11 * unit, 5 * unit, 4 * unit, 6 * unit), unit, unit);
    painter.setPen(QPen(QColor(0xC0, 0x30, 0x30), unit, Qt::DashLine));
    painter.drawLine(QPointF(5 * unit, 8 * unit), QPointF(11 * unit, 8 * unit));
    return picture;
}

TAboutBox::TAboutBox(QWidget* mainForm)
    : QDialog(mainForm, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("AboutBox");
    setWindowTitle("About Test Wirelab");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    auto* panel = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setObjectName("ProgramIcon");
    picture->setPixmap(ProgramPicture(64));
    panel->addWidget(picture, 0, Qt::AlignTop);
    panel->addSpacing(12);
    auto* texts = new QVBoxLayout;
    auto* product = new QLabel("Test Wirelab", this);
    product->setObjectName("ProductName");
    QFont bold = product->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    product->setFont(bold);
    texts->addWidget(product);
    texts->addWidget(new QLabel("Universal program for testing serial communication", this));
    auto* version = new QLabel(QStringLiteral("Version %1").arg(WIRELAB_VERSION), this);
    version->setObjectName("Version");
    texts->addWidget(version);
    texts->addStretch();
    panel->addLayout(texts);
    column->addLayout(panel);
    column->addSpacing(12);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(ok, 0, Qt::AlignHCenter);
    setFixedSize(sizeHint());
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

}  // namespace wirelab
