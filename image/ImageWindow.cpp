#include "image/ImageWindow.h"

#include "image/Loupe.h"
#include "imaging/Magnifier.h"
#include "image/Overlays.h"
#include "image/PictureSurface.h"
#include "session/MeasurementSession.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QScrollArea>

namespace verimetra {

namespace {
// Where the working picture sits in the window, and the same margin kept past its
// right and bottom edges when the window is scrolled to them.
constexpr QPoint PictureCorner(24, 8);
} // namespace

ImageWindow::ImageWindow(MeasurementSession& session, QWidget* parent)
    : QMdiSubWindow(parent), m_session(session), m_client(new QScrollArea), m_canvas(new QWidget),
      m_picture1(new QWidget(m_canvas)), m_picture2(new PictureSurface(session, m_canvas)),
      m_loupe(new Loupe(m_client->viewport()))
{
    setObjectName(QStringLiteral("frmPicture"));
    m_client->setObjectName(QStringLiteral("frmPictureClient"));
    m_canvas->setObjectName(QStringLiteral("frmPictureCanvas"));
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    m_picture1->hide();
    // A picture larger than the window runs past its edges and is still all there:
    // the window scrolls to it. The fit goes by the window's inner height, whether
    // scroll bars take part of it or not.
    m_picture2->move(PictureCorner);
    m_client->setFrameShape(QFrame::NoFrame);
    m_client->setFocusPolicy(Qt::NoFocus); // the picture takes the keys when clicked
    m_client->setWidgetResizable(true);
    m_client->setWidget(m_canvas);
    m_client->setMinimumSize(1, 1);
    m_picture2->installEventFilter(this);
    fitCanvasToPicture();
    setWidget(m_client);
    setWindowIcon(QIcon(QStringLiteral(":/verimetra/icon-48.png")));

    connect(m_picture2, &PictureSurface::mouseDown, this, &ImageWindow::Picture2_MouseDown);
    connect(m_picture2, &PictureSurface::mouseMove, this, &ImageWindow::Picture2_MouseMove);
    connect(m_picture2, &PictureSurface::mouseUp, this, &ImageWindow::Picture2_MouseUp);
}

LineOverlay* ImageWindow::line1() const
{
    return m_picture2->line();
}
ShapeOverlay* ImageWindow::shpRegion() const
{
    return m_picture2->region();
}
ShapeOverlay* ImageWindow::shpRubber() const
{
    return m_picture2->rubber();
}

void ImageWindow::showMaximisedNow()
{
    showMaximized();
    if (layout()) {
        layout()->activate(); // the inner size is needed by the fit right away
    }
}

void ImageWindow::Form_Load()
{
    showMaximisedNow();
    move(0, 0);
    m_session.hideOutlines();
    m_session.restartSlots();
    m_picture2->waitNotice()->hide();
}

void ImageWindow::Form_Activate()
{
    if (!loadedPicture().isNull()) {
        redrawPicture();
    }
    m_picture1->hide();
}

int ImageWindow::scaleHeight() const
{
    return m_client->height();
}

const QImage& ImageWindow::loadedPicture() const
{
    return m_session.loadedPicture();
}

PictureFit ImageWindow::fitPicture()
{
    return m_session.reset(scaleHeight());
}

PictureFit ImageWindow::redrawPicture()
{
    return m_session.redraw();
}

void ImageWindow::unload()
{
    m_unloading = true;
    if (QMdiArea* area = mdiArea()) {
        area->removeSubWindow(this);
    }
    delete this;
}

void ImageWindow::fitCanvasToPicture()
{
    const QRect picture = m_picture2->geometry();
    m_canvas->setMinimumSize(picture.right() + 1 + PictureCorner.x(),
                             picture.bottom() + 1 + PictureCorner.y());
}

bool ImageWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_picture2 && event->type() == QEvent::Resize) {
        fitCanvasToPicture();
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

void ImageWindow::closeEvent(QCloseEvent* event)
{
    if (m_unloading) {
        QMdiSubWindow::closeEvent(event);
        return;
    }
    event->ignore();
    Q_EMIT closeRequested();
}

// The mouse button and the keys held do not matter to any tool.

void ImageWindow::Picture2_MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, float x, float y)
{
    m_session.pressAt(x, y);
    followWithLoupe(x, y);
}

void ImageWindow::Picture2_MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers, float x,
                                     float y)
{
    m_session.moveTo(x, y);
    // A drag past the edge of the view scrolls the view after the pointer.
    if (buttons != Qt::NoButton) {
        const QPoint onCanvas = m_picture2->mapTo(m_canvas, QPointF(x, y).toPoint());
        m_client->ensureVisible(onCanvas.x(), onCanvas.y(), 1, 1);
    }
    followWithLoupe(x, y);
}

void ImageWindow::Picture2_MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, float x, float y)
{
    m_session.release();
    followWithLoupe(x, y);
}

void ImageWindow::followWithLoupe(float x, float y)
{
    const SessionState& state = m_session.state();
    const QImage& loaded = m_session.loadedPicture();
    const QImage& working = m_session.picture();
    if (!(state.scaleLine.drawing || state.selection.dragging) || loaded.isNull() ||
        working.isNull()) {
        m_loupe->hide();
        return;
    }
    // The same point of the loaded picture: the fit scales each direction by the
    // ratio of the two sizes.
    const QPointF centre(double(x) * loaded.width() / working.width(),
                         double(y) * loaded.height() / working.height());
    const int scale = loupeScale(double(working.height()) / loaded.height());
    const QPoint pointer = m_picture2->mapTo(m_client->viewport(), QPointF(x, y).toPoint());
    m_loupe->showAround(loaded, centre, scale, pointer);
}

} // namespace verimetra
