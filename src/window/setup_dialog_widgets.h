#pragma once

#include <QLabel>
#include <QRadioButton>
#include <QString>
#include <span>

// Building blocks the two set-up dialogs share.
namespace setup_dialog {

template <typename W>
W* Place(W* widget, const char* name, QRect geometry)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

inline void Caption(QWidget* parent, const char* text, QPoint at)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->move(at);
    label->adjustSize();
}

// A channel count offered by a radio button.
struct ChannelButton {
    int Channels = 0;
    QRadioButton* Button = nullptr;
};

// Checks the button of `channels`; without one the check stays where it is.
inline void CheckChannels(std::span<const ChannelButton> buttons, int channels)
{
    for (const ChannelButton& b : buttons)
        if (b.Channels == channels)
            b.Button->setChecked(true);
}

// The count of the checked button, 0 when none is checked.
inline int CheckedChannels(std::span<const ChannelButton> buttons)
{
    for (const ChannelButton& b : buttons)
        if (b.Button->isChecked())
            return b.Channels;
    return 0;
}

}  // namespace setup_dialog
