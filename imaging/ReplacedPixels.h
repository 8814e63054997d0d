#pragma once

#include <QImage>
#include <QRect>
#include <cstddef>
#include <vector>

namespace verimetra {

// The pixels that one touch-up replaced, each with the value it had before, kept as
// row runs (a row, a first column and a length) over one list of values. Nothing of
// the picture outside the replaced pixels is kept: a record costs 4 bytes per
// replaced pixel and 12 bytes per run, once compacted (after compact(), one run per
// stretch of adjacent replaced pixels of a row).
//
// Swapping a record with the picture puts the kept values back and keeps the values
// they replace in their stead; swapping again undoes that, so the same record serves
// undo and redo. Each pixel may be recorded only once.
class ReplacedPixels
{
public:
    // Pixels x .. x + length - 1 of row y held `before` (length values) and are about
    // to be replaced. A stretch that continues the last one extends it.
    void add(int x, int y, const QRgb* before, int length)
    {
        if (!m_runs.empty() && m_runs.back().y == y &&
            m_runs.back().x + m_runs.back().length == x) {
            m_runs.back().length += length;
        } else {
            m_runs.push_back(Run{y, x, length});
        }
        m_values.insert(m_values.end(), before, before + length);
    }

    bool isEmpty() const { return m_values.empty(); }
    std::size_t pixelCount() const { return m_values.size(); }
    std::size_t runCount() const { return m_runs.size(); }
    // Memory the record holds, in bytes.
    std::size_t bytes() const;
    // The smallest rectangle holding every recorded pixel; empty for an empty record.
    QRect bounds() const;

    // Orders the runs by row and column and joins the runs that touch; releases
    // spare capacity. The record stays the same set of pixels and values.
    void compact();

    // Exchanges the recorded values with the picture's (Format_RGB32, the size it had
    // when recorded). Returns the rectangle that changed.
    QRect swapWith(QImage& picture);

private:
    struct Run
    {
        int y = 0;
        int x = 0;
        int length = 0;
    };

    std::vector<Run> m_runs;
    std::vector<QRgb> m_values;
};

} // namespace verimetra
