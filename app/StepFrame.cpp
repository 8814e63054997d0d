/*
 * Lets a group box refuse input to everything inside it without disabling it. The frame installs
 * itself as event filter on every descendant widget and, while the panel flag is cleared, swallows
 * their pointer, touch, tablet, drag, shortcut and most key events. childEvent() hooks each widget
 * as it is added, and setPanelEnabled() walks the tree again to catch widgets created deeper down
 * later.
 */
#include "app/StepFrame.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QWidget>

namespace verimetra {

StepFrame::StepFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

void StepFrame::setPanelEnabled(bool enabled)
{
    // changed is taken before the store, so the signal fires only on a real change, but the
    // descendants are walked again on every call.
    const bool changed = enabled != m_panelEnabled;
    m_panelEnabled = enabled;
    // Controls may have created inner widgets since (the edit field of a combo box).
    watchDescendants(this);
    if (changed) {
        Q_EMIT panelEnabledChanged(enabled);
    }
}

void StepFrame::childEvent(QChildEvent* event)
{
    QGroupBox::childEvent(event);
    if (event->added()) {
        watchDescendants(event->child());
    }
}

void StepFrame::watchDescendants(QObject* root)
{
    // The frame itself is not filtered, only what lies inside it; removing before installing keeps
    // one entry per widget however often the tree is walked.
    if (root != this && root->isWidgetType()) {
        root->removeEventFilter(this);
        root->installEventFilter(this);
    }
    for (QObject* child : root->children()) {
        watchDescendants(child);
    }
}

bool StepFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (m_panelEnabled) {
        return QGroupBox::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // Returning true drops the event before the watched widget sees it.
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        // Tab still moves the focus on, so the keyboard cannot get stuck in a closed panel.
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Every other key, Return, Space and Escape included, is swallowed.
        return key != Qt::Key_Tab && key != Qt::Key_Backtab;
    }
    default:
        return QGroupBox::eventFilter(watched, event);
    }
}

} // namespace verimetra
