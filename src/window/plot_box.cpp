#include "window/plot_box.h"

#include "state/acquisition_state.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

PlotBox::PlotBox(const OffscreenBitmaps& bitmaps, QWidget* parent) : QWidget(parent), Bitmaps_(bitmaps)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

std::array<PlotBox::Placed, 3> PlotBox::Images() const
{
    return {{{&Bitmaps_.YAxisBitmap, {YAxisX, YAxisY}},
             {&Bitmaps_.PlotBitmap, {PlotX, PlotY}},
             {&Bitmaps_.XAxisBitmap, {XAxisX, XAxisY}}}};
}

void PlotBox::ShowChanges()
{
    const std::array<Placed, 3> images = Images();
    for (size_t i = 0; i < images.size(); ++i) {
        const QImage& image = *images[i].Image;
        if (image.cacheKey() == PaintedKeys_[i] && image.size() == PaintedSizes_[i])
            continue;
        // Where the image was as well as where it is, for one that shrank
        // or was released.
        update(QRect(images[i].At, PaintedSizes_[i]) | QRect(images[i].At, image.size()));
    }
}

void PlotBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const std::array<Placed, 3> images = Images();
    for (size_t i = 0; i < images.size(); ++i) {
        const QImage& image = *images[i].Image;
        const QRect now(images[i].At, image.size());
        // After "&Exit" has released the images nothing is left to copy.
        if (!image.isNull() && event->rect().intersects(now))
            painter.drawImage(images[i].At, image);
        // Known to be on the screen once all of it, and all it covered
        // before, was repainted (as far as the box shows it), not just the
        // part an expose asked for.
        const QRect covered = (now | QRect(images[i].At, PaintedSizes_[i])) & rect();
        if (covered.isEmpty() || event->rect().contains(covered)) {
            PaintedKeys_[i] = image.cacheKey();
            PaintedSizes_[i] = image.size();
        }
    }
}

void PlotBox::mousePressEvent(QMouseEvent* event)
{
    if (OnMouseDown)
        OnMouseDown(event->button(), int(event->position().x()), int(event->position().y()));
}
