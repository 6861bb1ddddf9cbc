#include "state/acquisition_state.h"
#include "window/plot_box.h"

#include <QPaintEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the rectangles the plot box is asked to repaint.
struct PaintLog : QObject {
    std::vector<QRect> Rects;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            Rects.push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
    std::vector<QRect> Take()
    {
        QCoreApplication::processEvents();
        return std::exchange(Rects, {});
    }
};

QImage Filled(int w, int h, QRgb color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

}  // namespace

// While a measurement runs only the plot image changes: only its place is
// repainted, nothing when no image changed, and all of an image's old place
// when it is released.
TEST(PlotBox, RepaintsOnlyTheImagesThatChanged)
{
    using B = OffscreenBitmaps;
    OffscreenBitmaps bitmaps;
    bitmaps.YAxisBitmap = Filled(B::YAxisWidth, B::YAxisHeight, qRgb(0, 0, 0));
    bitmaps.PlotBitmap = Filled(B::PlotWidth, B::PlotHeight, qRgb(0, 0, 0));
    bitmaps.XAxisBitmap = Filled(B::XAxisWidth, B::XAxisHeight, qRgb(0, 0, 0));
    PlotBox box(bitmaps, nullptr);
    box.resize(PlotBox::Width, PlotBox::Height);
    PaintLog log;
    box.installEventFilter(&log);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    log.Take();
    box.ShowChanges();  // everything is on the screen already
    EXPECT_TRUE(log.Take().empty());

    const QRect plot(PlotBox::PlotX, PlotBox::PlotY, B::PlotWidth, B::PlotHeight);
    bitmaps.PlotBitmap.setPixel(3, 4, qRgb(255, 0, 0));
    box.ShowChanges();
    EXPECT_EQ(log.Take(), std::vector<QRect>{plot});
    box.ShowChanges();
    EXPECT_TRUE(log.Take().empty());

    // An expose of part of the box does not count a changed image as shown.
    bitmaps.PlotBitmap.setPixel(5, 6, qRgb(0, 255, 0));
    box.repaint(QRect(PlotBox::PlotX, PlotBox::PlotY, 10, 10));
    log.Take();
    box.ShowChanges();
    EXPECT_EQ(log.Take(), std::vector<QRect>{plot});

    bitmaps.XAxisBitmap = QImage();
    box.ShowChanges();
    // (The x axis image reaches past the box's bottom edge.)
    EXPECT_EQ(log.Take(),
              std::vector<QRect>{QRect(PlotBox::XAxisX, PlotBox::XAxisY, B::XAxisWidth, B::XAxisHeight) & box.rect()});
    box.ShowChanges();
    EXPECT_TRUE(log.Take().empty());
}
