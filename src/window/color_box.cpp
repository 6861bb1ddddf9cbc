/*
 * A combo box of named colours in which every entry keeps its 0x00BBGGRR value as item data.
 * Selected reads that data back, and Select looks it up, appending a hex-named entry for a colour
 * that is not yet listed.
 */
#include "window/color_box.h"

#include <QPixmap>

namespace {

struct NamedColor {
    const char* Name;
    ColorRef Value;
};

constexpr NamedColor StandardColors[] = {
    {"Black", MakeColorRef(0, 0, 0)},         {"Maroon", MakeColorRef(128, 0, 0)},
    {"Green", MakeColorRef(0, 128, 0)},       {"Olive", MakeColorRef(128, 128, 0)},
    {"Navy", MakeColorRef(0, 0, 128)},        {"Purple", MakeColorRef(128, 0, 128)},
    {"Teal", MakeColorRef(0, 128, 128)},      {"Gray", MakeColorRef(128, 128, 128)},
    {"Silver", MakeColorRef(192, 192, 192)},  {"Red", MakeColorRef(255, 0, 0)},
    {"Lime", MakeColorRef(0, 255, 0)},        {"Yellow", MakeColorRef(255, 255, 0)},
    {"Blue", MakeColorRef(0, 0, 255)},        {"Fuchsia", MakeColorRef(255, 0, 255)},
    {"Aqua", MakeColorRef(0, 255, 255)},      {"White", MakeColorRef(255, 255, 255)},
};

QPixmap Swatch(ColorRef color)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(ToQColor(color));
    return pixmap;
}

}  // namespace

ColorBox::ColorBox(QWidget* parent) : QComboBox(parent)
{
    for (const NamedColor& c : StandardColors)
        addItem(QIcon(Swatch(c.Value)), QString::fromLatin1(c.Name), QVariant::fromValue(quint32(c.Value)));
}

ColorRef ColorBox::Selected() const
{
    // With no current item, currentData is invalid and toUInt gives 0, which is black.
    return ColorRef(currentData().toUInt());
}

void ColorBox::Select(ColorRef color)
{
    int index = findData(QVariant::fromValue(quint32(color)));
    if (index < 0) {
        // Named by its hex value in BBGGRR order: MakeColorRef(0, 255, 128) shows as "#80ff00".
        addItem(QIcon(Swatch(color)), QStringLiteral("#%1").arg(color, 6, 16, QLatin1Char('0')),
                QVariant::fromValue(quint32(color)));
        // Once added, the colour is found by later Select calls instead of being appended again.
        index = count() - 1;
    }
    setCurrentIndex(index);
}
