#pragma once

#include <QWidget>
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const OffscreenBitmaps& Bitmaps_;
};
