#pragma once

#include "state/color_ref.h"

#include <QComboBox>

// A drop-down list of the sixteen standard colours, each with a swatch.
class ColorBox : public QComboBox {
    Q_OBJECT
public:
    explicit ColorBox(QWidget* parent);

    ColorRef Selected() const;
    // Selects the entry of that colour; a colour not in the list is added.
    void Select(ColorRef color);
};
