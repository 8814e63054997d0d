#pragma once

#include "imaging/PictureFit.h"

#include <QMdiSubWindow>

class QScrollArea;

namespace verimetra {

class LineOverlay;
class Loupe;
class MeasurementSession;
class PictureSurface;
class ShapeOverlay;

// The image window: a view of the session's working picture, fitted to the
// window's inner height; the mouse on the picture goes to the session's tools.
// The picture sits a little in from the top left corner and so runs past the
// window's inner edges: the window scrolls, so that every pixel of the working
// picture can be seen and touched up.
class ImageWindow : public QMdiSubWindow
{
    Q_OBJECT

public:
    explicit ImageWindow(MeasurementSession& session, QWidget* parent = nullptr);

    // Load: maximised at the top left, overlays and notice hidden, the image
    // counter and the per-image values restarted.
    void Form_Load();
    // First activation after loading: the working picture drawn anew at its fit
    // (when a picture is loaded), and the loaded picture stays hidden.
    void Form_Activate();

    // Shows the window maximised with its inner size settled at once.
    void showMaximisedNow();

    // Inner height of the window in pixels (whether scroll bars are shown or not).
    int scaleHeight() const;
    // The scrolled view of the picture.
    QScrollArea* scrollArea() const { return m_client; }

    // The session's loaded picture (kept hidden).
    const QImage& loadedPicture() const;

    // The picture fit: the working picture becomes the loaded picture scaled to the
    // window's inner height. Returns the fit; an invalid one leaves the picture empty.
    // Made when an image is opened; it holds as long as the image stays open.
    PictureFit fitPicture();
    // The working picture anew at the fit made when the image was opened, however the
    // window's height has changed since: what was drawn on it stays true.
    PictureFit redrawPicture();

    PictureSurface* picture2() const { return m_picture2; }
    // The magnified view of the loaded picture shown while a scale line or a
    // selection rectangle is drawn.
    Loupe* loupe() const { return m_loupe; }
    LineOverlay* line1() const;
    ShapeOverlay* shpRegion() const;
    ShapeOverlay* shpRubber() const;

    // Discards the window for good (used by "Close Image").
    void unload();

Q_SIGNALS:
    // The user asked the window to close: the main window closes the image.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Picture2_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y);
    void Picture2_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers shift, float x, float y);
    void Picture2_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y);

    // The area that scrolls holds the working picture and its margins.
    void fitCanvasToPicture();
    // The loupe around the pointer at (x, y) (working-picture pixels) while the scale
    // line or the selection rectangle is being drawn; hidden otherwise.
    void followWithLoupe(float x, float y);

    MeasurementSession& m_session;
    QScrollArea* m_client;
    QWidget* m_canvas;
    QWidget* m_picture1;
    PictureSurface* m_picture2;
    Loupe* m_loupe = nullptr;
    bool m_unloading = false;
};

} // namespace verimetra
