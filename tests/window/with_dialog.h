#pragma once

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

// Runs `open`, which shows a modal Dialog, and lets `act` fill it in and
// close it from inside the dialog's own event loop.
template <typename Dialog>
void WithDialog(const std::function<void()>& open, std::function<void(Dialog&)> act)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        seen = true;
        act(*dialog);
        if (dialog->isVisible())  // never leave the test waiting on a dialog
            dialog->reject();
    });
    open();
    EXPECT_TRUE(seen);
}

// The same for a dialog that `button` shows.
template <typename Dialog>
void WithDialog(QPushButton* button, std::function<void(Dialog&)> act)
{
    WithDialog<Dialog>([button] { button->click(); }, std::move(act));
}
