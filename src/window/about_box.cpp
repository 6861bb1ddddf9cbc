#include "window/about_box.h"

#include "drawing/canvas.h"

#include <QLabel>
#include <algorithm>
#include <cmath>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace {

// A small picture of a gamma spectrum: a falling continuum with two peaks.
QPixmap SpectrumPicture()
{
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::black);
    QPainter p(&pixmap);
    p.setPen(QColor(0, 255, 0));
    for (int x = 2; x < 38; ++x) {
        const double peak1 = 22.0 * std::exp(-0.5 * std::pow((x - 14) / 1.6, 2));
        const double peak2 = 12.0 * std::exp(-0.5 * std::pow((x - 28) / 2.0, 2));
        // Each column is a decaying continuum plus two Gaussian peaks at x = 14 and x = 28; at x =
        // 14 that is about 5.5 + 22 + 0, so 27 pixels.
        const int h = int(26.0 * std::exp(-x / 9.0) + peak1 + peak2);
        // The cap of 34 keeps every column between y = 37 and y = 3, inside the border drawn
        // below.
        p.drawLine(x, 37, x, 37 - std::min(h, 34));
    }
    p.setPen(QColor(128, 0, 0));
    p.drawRect(0, 0, 39, 39);
    return pixmap;
}

}  // namespace

TMcaAbout::TMcaAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("McaAbout"));
    setWindowTitle(QStringLiteral("McaAbout"));
    // The children use absolute geometry inside these 270×134 pixels, so the size is fixed rather
    // than laid out.
    setFixedSize(270, 134);
    setFont(UiFont());

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("ProgramIcon"));
    picture->setPixmap(SpectrumPicture());
    picture->setGeometry(10, 10, 40, 40);

    auto* name = new QLabel(QStringLiteral("Tolvane.EXE"), this);
    name->setObjectName(QStringLiteral("ProductName"));
    QFont bold = UiFont();
    bold.setBold(true);
    name->setFont(bold);
    name->setGeometry(62, 10, 200, 16);

    auto* version = new QLabel(QStringLiteral("Version: 1.2  2013/7/1"), this);
    version->setObjectName(QStringLiteral("Version"));
    version->setGeometry(62, 28, 200, 16);

    auto* update = new QLabel(QStringLiteral("UpDate and DownLoad:"), this);
    update->setGeometry(10, 56, 250, 16);
    auto* web = new QLabel(QStringLiteral("www.korvalenti.example/tolvane"), this);
    web->setObjectName(QStringLiteral("WebPage"));
    web->setGeometry(20, 72, 240, 16);

    auto* notice = new QLabel(QStringLiteral("Copyright (C) Korvalenti Co., Ltd."), this);
    notice->setObjectName(QStringLiteral("Copyright"));
    notice->setGeometry(10, 92, 180, 16);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setGeometry(196, 100, 64, 24);
    // As the default button, OK is also triggered by Enter.
    ok->setDefault(true);
    // accept closes the dialog with the Accepted result.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
