#pragma once

#include <QImage>
#include <QWidget>

namespace verimetra {

// The loupe: a small square that shows the loaded picture magnified, at its full
// resolution, around the point under the pointer, with a cross-hair on that point.
// It floats beside the pointer over the picture and lets the mouse through.
class Loupe : public QWidget
{
    Q_OBJECT
    // What the loupe shows, without the cross-hair and frame.
    Q_PROPERTY(QImage view READ view)

public:
    // The side of the square in screen pixels; odd, so that one pixel is its middle.
    static constexpr int Side = 161;
    // How far from the pointer the square keeps.
    static constexpr int Gap = 24;

    explicit Loupe(QWidget* parent = nullptr);

    // Shows `loaded` around `centre` (loaded pixels), each loaded pixel `scale` screen
    // pixels wide, beside `pointer` (in the parent's coordinates), inside the parent.
    void showAround(const QImage& loaded, QPointF centre, int scale, QPoint pointer);

    const QImage& view() const { return m_view; }
    int scale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_view;
    int m_scale = 0;
};

} // namespace verimetra
