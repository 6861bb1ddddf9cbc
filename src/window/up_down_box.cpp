/*
 * Stacks two arrow buttons with no margins or spacing and turns their clicks into one Clicked
 * signal. Up sends Next and down sends Previous.
 */
#include "window/up_down_box.h"

#include <QToolButton>
#include <QVBoxLayout>

UpDownBox::UpDownBox(QWidget* parent) : QWidget(parent), Up_(new QToolButton(this)), Down_(new QToolButton(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (auto [button, arrow] : {std::pair{Up_, Qt::UpArrow}, std::pair{Down_, Qt::DownArrow}}) {
        button->setArrowType(arrow);
        // Auto-repeat makes holding a button down emit Clicked again and again.
        button->setAutoRepeat(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
    }
    // The fixed object names let the buttons be found by name.
    Up_->setObjectName(QStringLiteral("UpDown1Up"));
    Down_->setObjectName(QStringLiteral("UpDown1Down"));
    connect(Up_, &QToolButton::clicked, this, [this] { emit Clicked(UpDownButton::Next); });
    connect(Down_, &QToolButton::clicked, this, [this] { emit Clicked(UpDownButton::Previous); });
}
