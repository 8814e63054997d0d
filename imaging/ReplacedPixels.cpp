/*
 * Records the pixel values a stamp replaced, as runs along rows, with each run's old values stored
 * one after another in m_values in the same order as the runs. compact reorders the runs by row,
 * then by column, and merges the ones that touch. swapWith exchanges the recorded values with the
 * picture's, so a second call puts both back. bounds limits that exchange, and bytes reports the
 * memory held.
 */
#include "imaging/ReplacedPixels.h"

#include <algorithm>
#include <numeric>

namespace verimetra {

std::size_t ReplacedPixels::bytes() const
{
    // Counts capacity rather than size, so space reserved but not yet used is included.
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
        // A run at x 10 of length 3 ends at column 12.
        x1 = std::max(x1, run.x + run.length - 1);
        y0 = std::min(y0, run.y);
        y1 = std::max(y1, run.y);
    }
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

void ReplacedPixels::compact()
{
    const std::size_t count = m_runs.size();
    if (count < 2) {
        m_runs.shrink_to_fit();
        m_values.shrink_to_fit();
        return;
    }
    // Where each run's values start in m_values, before the runs are reordered.
    std::vector<std::size_t> start(count);
    std::size_t offset = 0;
    int top = m_runs.front().y;
    int bottom = top;
    for (std::size_t i = 0; i < count; ++i) {
        start[i] = offset;
        offset += std::size_t(m_runs[i].length);
        top = std::min(top, m_runs[i].y);
        bottom = std::max(bottom, m_runs[i].y);
    }
    // By row first (counting the runs of each row, so in linear time), then by
    // column within each row; a stroke seldom puts more than a few runs in a row.
    std::vector<std::size_t> first(std::size_t(bottom - top) + 2, 0);
    for (const Run& run : m_runs) {
        ++first[std::size_t(run.y - top) + 1];
    }
    std::partial_sum(first.begin(), first.end(), first.begin());
    std::vector<std::size_t> order(count);
    {
        // Runs go into their row's slots in their first order, which keeps the sort stable.
        std::vector<std::size_t> next(first.begin(), first.end() - 1);
        for (std::size_t i = 0; i < count; ++i) {
            order[next[std::size_t(m_runs[i].y - top)]++] = i;
        }
    }
    const auto byColumn = [this](std::size_t a, std::size_t b) {
        return m_runs[a].x < m_runs[b].x;
    };
    for (std::size_t row = 0; row + 1 < first.size(); ++row) {
        const auto from = order.begin() + std::ptrdiff_t(first[row]);
        const auto to = order.begin() + std::ptrdiff_t(first[row + 1]);
        if (!std::is_sorted(from, to, byColumn)) {
            std::sort(from, to, byColumn);
        }
    }

    std::vector<Run> runs;
    std::vector<QRgb> values;
    runs.reserve(count);
    values.reserve(m_values.size());
    for (const std::size_t i : order) {
        const Run& run = m_runs[i];
        const auto from = m_values.begin() + std::ptrdiff_t(start[i]);
        values.insert(values.end(), from, from + run.length);
        // A run starting where the previous one ends in the same row is merged into it: (x 4,
        // length 3) and (x 7, length 2) become (4, 5). Their values were appended in that order,
        // so they still line up.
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
        auto* pixel = reinterpret_cast<QRgb*>(bits + run.y * stride) + run.x;
        // The picture gets the recorded values and the record keeps the ones it displaced.
        std::swap_ranges(pixel, pixel + run.length, value);
        value += run.length;
    }
    return changed;
}

} // namespace verimetra
