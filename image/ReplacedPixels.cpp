/*
 * Keeps replaced pixels as runs along rows (row, first column, length), with their colour values
 * back to back in m_values in run order. swapWith exchanges those values with the picture's
 * pixels, so the record then holds what the picture had, and a second call puts it back. compact
 * sorts the runs and joins touching ones.
 */
#include "image/ReplacedPixels.h"

#include <algorithm>
#include <numeric>

namespace verimetra {

std::size_t ReplacedPixels::bytes() const
{
    return sizeof(*this) + m_runs.capacity() * sizeof(Run) + m_values.capacity() * sizeof(QRgb);
}

QRect ReplacedPixels::bounds() const
{
    if (m_runs.empty()) {
        return {};
    }
    int x0 = m_runs.front().x;
    int x1 = x0;
    int y0 = m_runs.front().y;
    int y1 = y0;
    for (const Run& run : m_runs) {
        x0 = std::min(x0, run.x);
        // A run includes its last pixel, as QRect's corner points do: a run at x 5 of length 3
        // reaches x 7.
        x1 = std::max(x1, run.x + run.length - 1);
        y0 = std::min(y0, run.y);
        y1 = std::max(y1, run.y);
    }
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

void ReplacedPixels::compact()
{
    // Where each run's values start in m_values, before the runs are reordered.
    std::vector<std::size_t> start(m_runs.size());
    std::size_t offset = 0;
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        start[i] = offset;
        offset += std::size_t(m_runs[i].length);
    }
    std::vector<std::size_t> order(m_runs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        const Run& ra = m_runs[a];
        const Run& rb = m_runs[b];
        return ra.y != rb.y ? ra.y < rb.y : ra.x < rb.x;
    });

    std::vector<Run> runs;
    std::vector<QRgb> values;
    runs.reserve(m_runs.size());
    values.reserve(m_values.size());
    for (const std::size_t i : order) {
        const Run& run = m_runs[i];
        const auto first = m_values.begin() + std::ptrdiff_t(start[i]);
        values.insert(values.end(), first, first + run.length);
        // A run that starts where the previous run in the same row ends is merged: (y 2, x 5,
        // length 3) then (y 2, x 8, length 2) become (y 2, x 5, length 5), and their values
        // already sit next to each other.
        if (!runs.empty() && runs.back().y == run.y &&
            runs.back().x + runs.back().length == run.x) {
            runs.back().length += run.length;
        } else {
            runs.push_back(run);
        }
    }
    runs.shrink_to_fit();
    m_runs = std::move(runs);
    m_values = std::move(values);
}

QRect ReplacedPixels::swapWith(QImage& picture)
{
    const QRect changed = bounds();
    // A record of another picture (or of none) is never written into this one.
    if (changed.isEmpty() || picture.format() != QImage::Format_RGB32 ||
        !picture.rect().contains(changed)) {
        return {};
    }
    uchar* bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    QRgb* value = m_values.data();
    for (const Run& run : m_runs) {
        // Rows are found with bytesPerLine, since a row may hold more bytes than its pixels.
        auto* pixel = reinterpret_cast<QRgb*>(bits + run.y * stride) + run.x;
        std::swap_ranges(pixel, pixel + run.length, value);
        value += run.length;
    }
    return changed;
}

} // namespace verimetra
