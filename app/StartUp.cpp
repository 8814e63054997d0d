/*
 * Defers a window's startup work to the event loop at two moments: when its native window is first
 * exposed, and when a single local file is dropped on it. whenOnScreen() either queues the
 * callback at once or leaves an ExposureWatch filter on the QWindow, which queues it on the first
 * Expose event that finds the window exposed and then deletes itself. openDroppedFiles() leaves a
 * FileDrop filter on the widget, which uses droppedFile() both to accept a drag and to read the
 * path on drop.
 */
#include "app/StartUp.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace verimetra {

namespace {

// Watches a native window until it is exposed.
class ExposureWatch : public QObject
{
public:
    ExposureWatch(QWindow* window, std::function<void()> then)
        : QObject(window), m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            // The window is the timer's context, so the callback runs after this Expose has been
            // handled and is dropped if the window is destroyed first.
            QTimer::singleShot(0, watched, m_then);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

// Takes the drags and drops of one image file.
class FileDrop : public QObject
{
public:
    FileDrop(QWidget* window, std::function<void(const QString&)> open)
        : QObject(window), m_open(std::move(open))
    {
        window->setAcceptDrops(true);
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::DragEnter) {
            auto* enter = static_cast<QDragEnterEvent*>(event);
            if (!droppedFile(enter->mimeData()).isEmpty()) {
                enter->acceptProposedAction();
            }
            // Returning true keeps the window's own drag handlers out, and a drag of no file or of
            // several files is simply never accepted.
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString path = droppedFile(drop->mimeData());
            if (!path.isEmpty()) {
                drop->acceptProposedAction();
                // m_open and path are captured by value, so the queued call does not depend on
                // this filter still existing.
                QTimer::singleShot(0, watched, [open = m_open, path] { open(path); });
            }
            return true;
        }
        return false;
    }

private:
    std::function<void(const QString&)> m_open;
};

} // namespace

void whenOnScreen(QWidget* window, std::function<void()> then)
{
    (void)window->winId(); // the native window, to be told when it is exposed
    // windowHandle() is non-null here because winId() above created the native window.
    if (window->windowHandle()->isExposed()) {
        QTimer::singleShot(0, window, std::move(then));
        return;
    }
    new ExposureWatch(window->windowHandle(), std::move(then));
}

QString droppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().first().isLocalFile()) {
        return {};
    }
    return data->urls().first().toLocalFile();
}

void openDroppedFiles(QWidget* window, std::function<void(const QString&)> open)
{
    new FileDrop(window, std::move(open));
}

} // namespace verimetra
