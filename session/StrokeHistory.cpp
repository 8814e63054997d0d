/*
 * Keeps two stacks of touch-up steps, done and undone, with one running byte count covering both.
 * A stroke records into a fresh record between beginStroke and endStroke, which compacts it,
 * discards the undone steps and pushes it as the newest done step. Undo and redo move one step
 * between the stacks, swapping its pixels with the picture. After each new step or limit change,
 * keepWithinLimit trims the stacks.
 */
#include "session/StrokeHistory.h"

#include <QLoggingCategory>
#include <utility>

namespace verimetra {

Q_LOGGING_CATEGORY(lcHistory, "verimetra.history", QtInfoMsg)

void StrokeHistory::beginStroke()
{
    m_current = ReplacedPixels();
    m_recording = true;
}

bool StrokeHistory::endStroke()
{
    if (!m_recording) {
        return false;
    }
    m_recording = false;
    if (m_current.isEmpty()) {
        return false;
    }
    // The byte count is taken after compaction, so the history counts the joined runs rather than
    // the larger in-progress record.
    m_current.compact();
    // The undone steps can no longer be reached, so their bytes leave the total before they are
    // dropped.
    for (const ReplacedPixels& step : m_undone) {
        m_bytes -= step.bytes();
    }
    m_undone.clear();
    m_bytes += m_current.bytes();
    m_done.push_back(std::exchange(m_current, ReplacedPixels()));
    keepWithinLimit();
    qCDebug(lcHistory) << "step" << m_done.size() << "replaced" << m_done.back().pixelCount()
                       << "pixels in" << m_done.back().runCount() << "runs; history" << m_bytes
                       << "bytes";
    return true;
}

QRect StrokeHistory::undo(QImage& picture)
{
    if (m_done.empty()) {
        return {};
    }
    // m_bytes is left alone: the step only moves between the two deques, and both are counted.
    ReplacedPixels step = std::move(m_done.back());
    m_done.pop_back();
    const QRect changed = step.swapWith(picture);
    m_undone.push_back(std::move(step));
    return changed;
}

QRect StrokeHistory::redo(QImage& picture)
{
    if (m_undone.empty()) {
        return {};
    }
    ReplacedPixels step = std::move(m_undone.back());
    m_undone.pop_back();
    const QRect changed = step.swapWith(picture);
    m_done.push_back(std::move(step));
    return changed;
}

void StrokeHistory::clear()
{
    m_done.clear();
    m_undone.clear();
    m_bytes = 0;
    if (m_recording) {
        m_current = ReplacedPixels();
    }
}

void StrokeHistory::setByteLimit(std::size_t limit)
{
    m_byteLimit = limit;
    keepWithinLimit();
}

void StrokeHistory::keepWithinLimit()
{
    // The steps that can be made again go first (they are the least likely to be
    // wanted), then the oldest ones; the newest step stays.
    while (m_bytes > m_byteLimit && !m_undone.empty()) {
        m_bytes -= m_undone.front().bytes();
        m_undone.pop_front();
    }
    // Even with a limit of 0, one done step remains.
    while (m_bytes > m_byteLimit && m_done.size() > 1) {
        m_bytes -= m_done.front().bytes();
        m_done.pop_front();
    }
}

} // namespace verimetra
