/*
 * Shows the session's picture at one widget pixel per picture pixel, with the overlays drawn over
 * it in a fixed order: leaves first and the scale line last, so the line lies on top. The session
 * drives the widget through signals. A replaced picture resizes it, a changed area repaints just
 * that area, changed outlines go to the three outline overlays, and a busy state shows the wait
 * notice. Mouse presses, moves and releases go out again as signals, with the position as floats.
 */
#include "image/PictureSurface.h"

#include "image/LeavesOverlay.h"
#include "image/Overlays.h"
#include "image/ReferenceOverlay.h"
#include "session/MeasurementSession.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace verimetra {

PictureSurface::PictureSurface(MeasurementSession& session, QWidget* parent)
    : QWidget(parent), m_session(session),
      m_line(new LineOverlay(QStringLiteral("Line1"), QColor(0, 0, 255),
                             session.state().scaleLine.drawn, this)),
      m_region(new ShapeOverlay(QStringLiteral("shpRegion"), QColor(192, 0, 0),
                                session.state().selection.outline, this)),
      m_rubber(new ShapeOverlay(QStringLiteral("shpRubber"), QColor(0, 192, 0),
                                session.state().paint.outline, this)),
      m_leaves(new LeavesOverlay(this)), m_reference(new ReferenceOverlay(this)),
      m_wait(new QLabel(QStringLiteral("Please Wait..."), this))
{
    setObjectName(QStringLiteral("Picture2"));
    // With an opaque paint event Qt clears nothing first, so paintEvent must cover every pixel of
    // the area itself; that is why it fills what lies off the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    // A click on the picture takes the keyboard focus from a text box, so that the
    // keys that follow a stroke (Ctrl+Z) are the picture's.
    setFocusPolicy(Qt::ClickFocus);

    m_wait->setObjectName(QStringLiteral("lblWait"));
    QFont waitFont(QStringLiteral("Arial"));
    waitFont.setPointSizeF(36);
    waitFont.setBold(true);
    m_wait->setFont(waitFont);
    m_wait->setAutoFillBackground(true);
    QPalette waitPalette = m_wait->palette();
    waitPalette.setColor(QPalette::Window, Qt::yellow);
    waitPalette.setColor(QPalette::WindowText, Qt::red);
    m_wait->setPalette(waitPalette);
    m_wait->adjustSize();
    m_wait->move(16, 16);
    m_wait->hide();

    connect(&m_session, &MeasurementSession::pictureReplaced, this, &PictureSurface::showPicture);
    connect(&m_session, &MeasurementSession::pictureChanged, this, &PictureSurface::showChange);
    connect(&m_session, &MeasurementSession::outlinesChanged, this, &PictureSurface::showOutlines);
    connect(&m_session, &MeasurementSession::busyChanged, this, &PictureSurface::showBusy);
    connect(&m_session, &MeasurementSession::leavesChanged, this,
            [this] { m_leaves->show(m_session.leaves()); });
    // With no reference, an empty polygon goes to the overlay, and an empty outline makes it show
    // nothing.
    connect(&m_session, &MeasurementSession::referenceChanged, this, [this] {
        const auto& reference = m_session.state().reference;
        m_reference->show(reference ? reference->outline : QPolygonF(),
                          reference && reference->square);
    });
}

const QImage& PictureSurface::picture() const
{
    return m_session.picture();
}

void PictureSurface::showPicture()
{
    // The widget takes the picture's size, so mouse positions are picture pixels.
    resize(picture().size());
    update();
}

void PictureSurface::showChange(const QRect& area)
{
    if (!area.isEmpty()) {
        update(area);
    }
}

void PictureSurface::showOutlines()
{
    // Each overlay gets the session's current outline, even one that did not change.
    const SessionState& state = m_session.state();
    m_line->show(state.scaleLine.drawn);
    m_region->show(state.selection.outline);
    m_rubber->show(state.paint.outline);
}

void PictureSurface::showBusy(bool busy)
{
    if (busy) {
        m_wait->show();
        // The picture is painted at once rather than queued, so the notice is drawn before control
        // returns to the caller.
        refresh();
    } else {
        m_wait->hide();
    }
}

void PictureSurface::refresh()
{
    repaint();
}

void PictureSurface::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    const QImage& shown = picture();
    // Example: a picture of 100 × 80 and an area at (90, 70) of 20 × 20 give onPicture at (90, 70)
    // of 10 × 10; the rest of the area, an L shape, is filled below.
    const QRect onPicture = area & shown.rect();
    if (!onPicture.isEmpty()) {
        painter.drawImage(onPicture.topLeft(), shown, onPicture);
    }
    // Only what lies off the picture needs the background.
    for (const QRect& rest : QRegion(area).subtracted(QRegion(onPicture))) {
        painter.fillRect(rest, palette().color(QPalette::Window));
    }
    m_leaves->paint(painter);
    m_reference->paint(painter);
    m_region->paint(painter);
    m_rubber->paint(painter);
    m_line->paint(painter);
}

void PictureSurface::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    // position() is in widget pixels, which showPicture made picture pixels; it is narrowed to
    // float for the signal.
    Q_EMIT mouseDown(event->button(), event->modifiers(), static_cast<float>(at.x()),
                     static_cast<float>(at.y()));
}

void PictureSurface::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click of a double click is one more press, as with any other press.
    mousePressEvent(event);
}

void PictureSurface::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    Q_EMIT mouseMove(event->buttons(), event->modifiers(), static_cast<float>(at.x()),
                     static_cast<float>(at.y()));
}

void PictureSurface::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    Q_EMIT mouseUp(event->button(), event->modifiers(), static_cast<float>(at.x()),
                   static_cast<float>(at.y()));
}

} // namespace verimetra
