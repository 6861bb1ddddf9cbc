/*
 * A widget that shows the plot by copying three off-screen images (the y axis, the plot and the x
 * axis) at fixed offsets. It passes mouse presses on to a callback.
 */
#include "app/plot_box.h"

#include "app/acquisition_state.h"

#include <QMouseEvent>
#include <QPainter>

PlotBox::PlotBox(const OffscreenBitmaps& bitmaps, QWidget* parent) : QWidget(parent), Bitmaps_(bitmaps)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PlotBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // After "&Exit" has released the images nothing is left to copy.
    if (!Bitmaps_.YAxisBitmap.isNull())
        painter.drawImage(YAxisX, YAxisY, Bitmaps_.YAxisBitmap);
    // Each image is checked separately, so any of them may be missing without the others being
    // skipped.
    if (!Bitmaps_.PlotBitmap.isNull())
        painter.drawImage(PlotX, PlotY, Bitmaps_.PlotBitmap);
    if (!Bitmaps_.XAxisBitmap.isNull())
        painter.drawImage(XAxisX, XAxisY, Bitmaps_.XAxisBitmap);
}

void PlotBox::mousePressEvent(QMouseEvent* event)
{
    // With no callback set, presses are ignored. Positions are truncated to whole pixels.
    if (OnMouseDown)
        OnMouseDown(event->button(), int(event->position().x()), int(event->position().y()));
}
