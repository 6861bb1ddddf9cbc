#pragma once

#include <QWidget>
#include <array>
#include <functional>

struct OffscreenBitmaps;

// The paint box under the plot. Its paint event only copies the three
// finished off-screen images to their places; drawing them is the
// renderer's work, done before the repaint is asked for.
class PlotBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int Width = 528, Height = 336;
    static constexpr int YAxisX = 0, YAxisY = 0, PlotX = 16, PlotY = 5, XAxisX = 16, XAxisY = 317;

    PlotBox(const OffscreenBitmaps& bitmaps, QWidget* parent);

    std::function<void(Qt::MouseButton, int, int)> OnMouseDown;

    // Asks for a repaint of the images that changed since they were last
    // copied to the screen: while a measurement runs only the plot does,
    // and the axes are left alone.
    void ShowChanges();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Placed {
        const QImage* Image;
        QPoint At;
    };
    std::array<Placed, 3> Images() const;

    const OffscreenBitmaps& Bitmaps_;
    // Each image's cache key and size as last painted; a key changes
    // whenever the image's pixels may have.
    std::array<qint64, 3> PaintedKeys_{-1, -1, -1};
    std::array<QSize, 3> PaintedSizes_{QSize(0, 0), QSize(0, 0), QSize(0, 0)};
};
