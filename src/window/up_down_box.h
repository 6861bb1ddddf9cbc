#pragma once

#include "state/scroll_code.h"

#include <QWidget>

class QToolButton;

// Two stacked arrow buttons, like a spin box without its number.
class UpDownBox : public QWidget {
    Q_OBJECT
public:
    explicit UpDownBox(QWidget* parent);
    QToolButton* UpButton() const { return Up_; }
    QToolButton* DownButton() const { return Down_; }

signals:
    void Clicked(UpDownButton button);

private:
    QToolButton* Up_;
    QToolButton* Down_;
};
