#pragma once

#include <QObject>

class QAction;
class QWidget;

namespace verimetra {

class MeasurementSession;

// Undo and redo of the brush and eraser strokes, on the keys every desktop program
// uses: Ctrl+Z takes the last stroke back, Ctrl+Shift+Z and Ctrl+Y make it again.
// The actions sit on `window` and act wherever its keyboard focus is, except in a
// text box, which keeps these keys for its own text.
class TouchUpActions : public QObject
{
    Q_OBJECT

public:
    TouchUpActions(MeasurementSession& session, QWidget* window);

    QAction* undo() const { return m_undo; }
    QAction* redo() const { return m_redo; }

private:
    MeasurementSession& m_session;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
};

} // namespace verimetra
