/*
 * Creates two window-wide actions whose shortcuts join the platform's standard undo and redo keys
 * with fixed extras, and forwards their triggers to the session's undo() and redo(). The actions
 * are owned by the window, not by this object.
 */
#include "app/TouchUpActions.h"

#include "session/MeasurementSession.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace verimetra {

namespace {

// The platform's keys for `standard`, and `extra` where the platform has not got them.
QList<QKeySequence> keysOf(QKeySequence::StandardKey standard,
                           std::initializer_list<QKeySequence> extra)
{
    // Platform keys come first, so setShortcuts() makes the platform's first key the primary one;
    // e.g. a Redo list without Ctrl+Y gets it appended at the end.
    QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
    for (const QKeySequence& key : extra) {
        if (!keys.contains(key)) {
            keys.append(key);
        }
    }
    return keys;
}

} // namespace

TouchUpActions::TouchUpActions(MeasurementSession& session, QWidget* window)
    : QObject(window), m_session(session), m_undo(new QAction(tr("Undo stroke"), window)),
      m_redo(new QAction(tr("Redo stroke"), window))
{
    m_undo->setObjectName(QStringLiteral("actUndoStroke"));
    m_redo->setObjectName(QStringLiteral("actRedoStroke"));
    m_undo->setShortcuts(keysOf(QKeySequence::Undo, {QKeySequence(Qt::CTRL | Qt::Key_Z)}));
    m_redo->setShortcuts(keysOf(QKeySequence::Redo, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                                     QKeySequence(Qt::CTRL | Qt::Key_Y)}));
    for (QAction* action : {m_undo, m_redo}) {
        // WindowShortcut together with addAction() on the window lets the keys work from any child
        // of the window while it is active.
        action->setShortcutContext(Qt::WindowShortcut);
        window->addAction(action);
    }
    // The session is held by reference and must outlive this object.
    connect(m_undo, &QAction::triggered, this, [this] { m_session.undo(); });
    connect(m_redo, &QAction::triggered, this, [this] { m_session.redo(); });
}

} // namespace verimetra
