#include "report/report_font.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace {

const QString TahomaFamily = QStringLiteral("Tahoma");

void LoadTahoma()
{
    static const bool loaded = [] {
        if (QFontDatabase::families().contains(TahomaFamily, Qt::CaseInsensitive))
            return true;
        const QString file = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
        return QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0;
    }();
    (void)loaded;
}

}  // namespace

QFont ReportFace(int cellHeight)
{
    LoadTahoma();
    QFont font(TahomaFamily);
    font.setStyleHint(QFont::SansSerif);
    // The height is that of the whole character cell, ascent and descent,
    // as a printer font's height is given; the pixel size is the em.
    const int height = std::max(cellHeight, 1);
    font.setPixelSize(height);
    const qreal cell = QFontMetricsF(font).height();
    if (cell > 0)
        font.setPixelSize(std::max(1, int(std::lround(height * height / cell))));
    return font;
}
