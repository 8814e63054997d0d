#pragma once

#include "imaging/ReplacedPixels.h"

#include <QImage>
#include <QRect>
#include <cstddef>
#include <deque>

namespace verimetra {

// The touch-up steps of the working picture that can be taken back and made again:
// one step per brush or eraser stroke, from press to release. A step keeps only the
// pixels its stroke replaced (see ReplacedPixels), never a copy of the picture: 4
// bytes per replaced pixel, 12 bytes per run of adjacent replaced pixels in a row,
// and about 100 bytes of bookkeeping. A stroke of 41 stamps of 31 x 31 across a leaf
// replaces some 6,400 pixels and keeps about 26 KB; a 30 x 30 eraser dragged 500
// pixels across a leaf replaces some 16,000 pixels and keeps about 65 KB. While the
// stroke is drawn its record takes up to 4 times that (runs not yet joined, spare
// capacity); the release brings it down.
//
// All the steps together are kept under a byte limit (DefaultByteLimit, 64 MiB):
// the oldest steps are dropped when a new one would pass it. The newest step is
// always kept, whatever its size (at most a picture's pixels).
class StrokeHistory
{
public:
    static constexpr std::size_t DefaultByteLimit = std::size_t(64) << 20;

    // A stroke begins: what it replaces is recorded into recording() until endStroke().
    void beginStroke();
    bool isRecording() const { return m_recording; }
    // Where the stroke in progress records; null when no stroke is in progress.
    ReplacedPixels* recording() { return m_recording ? &m_current : nullptr; }
    // The stroke is over: it becomes the newest step, and the steps undone before it
    // can no longer be made again. A stroke that replaced nothing is no step and
    // changes nothing. Returns whether it became a step.
    bool endStroke();

    // Takes the newest step back (puts its replaced pixels back into `picture`), or
    // makes the step taken back last again. Each returns the rectangle of the
    // picture that changed; an empty one when there was no step.
    QRect undo(QImage& picture);
    QRect redo(QImage& picture);
    bool canUndo() const { return !m_done.empty(); }
    bool canRedo() const { return !m_undone.empty(); }
    std::size_t undoCount() const { return m_done.size(); }
    std::size_t redoCount() const { return m_undone.size(); }

    // Forgets every step; a stroke in progress goes on recording from here.
    void clear();

    // The memory the steps hold, and the most they may hold.
    std::size_t bytes() const { return m_bytes; }
    std::size_t byteLimit() const { return m_byteLimit; }
    void setByteLimit(std::size_t limit);

private:
    void keepWithinLimit();

    std::deque<ReplacedPixels> m_done;   // oldest first
    std::deque<ReplacedPixels> m_undone; // most recently undone last
    ReplacedPixels m_current;
    bool m_recording = false;
    std::size_t m_bytes = 0;
    std::size_t m_byteLimit = DefaultByteLimit;
};

} // namespace verimetra
