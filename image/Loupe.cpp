#include "image/Loupe.h"

#include "imaging/Magnifier.h"

#include <QPainter>
#include <algorithm>

namespace verimetra {

Loupe::Loupe(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("picLoupe"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    resize(Side, Side);
    hide();
}

void Loupe::showAround(const QImage& loaded, QPointF centre, int scale, QPoint pointer)
{
    m_view = magnifiedView(loaded, centre, scale, QSize(Side, Side));
    m_scale = scale;
    // Above and to the right of the pointer; to the other side where that would leave
    // the parent, so that the square never covers the point being placed.
    const QSize room = parentWidget() ? parentWidget()->size() : QSize(Side, Side);
    int x = pointer.x() + Gap;
    if (x + Side > room.width()) {
        x = pointer.x() - Gap - Side;
    }
    int y = pointer.y() - Gap - Side;
    if (y < 0) {
        y = pointer.y() + Gap;
    }
    x = std::clamp(x, 0, std::max(0, room.width() - Side));
    y = std::clamp(y, 0, std::max(0, room.height() - Side));
    move(x, y);
    update();
    if (!isVisible()) {
        show();
        raise();
    }
}

void Loupe::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_view);
    // The cross-hair through the middle pixel, left open over the pixel itself.
    const int middle = Side / 2;
    const int open = std::max(m_scale, 2);
    painter.setPen(QColor(255, 0, 255));
    painter.drawLine(middle, 0, middle, middle - open);
    painter.drawLine(middle, middle + open, middle, Side - 1);
    painter.drawLine(0, middle, middle - open, middle);
    painter.drawLine(middle + open, middle, Side - 1, middle);
    painter.setPen(QColor(40, 40, 40));
    painter.drawRect(0, 0, Side - 1, Side - 1);
}

} // namespace verimetra
