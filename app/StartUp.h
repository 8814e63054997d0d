#pragma once

#include <QObject>

#include <functional>

class QMimeData;
class QWidget;

namespace verimetra {

// Runs `then` once `window` is shown and on the screen at the size the window
// manager gave it (a window manager maximises a window some time after it is asked
// to), after the event that says so has been handled.
void whenOnScreen(QWidget* window, std::function<void()> then);

// The one local file of a drag, or empty.
QString droppedFile(const QMimeData* data);

// Opens an image file dropped anywhere on `window` through `open`, once the drop has
// ended (a file that cannot be opened is said in a message box, which must not run
// inside the drop).
void openDroppedFiles(QWidget* window, std::function<void(const QString&)> open);

} // namespace verimetra
