/*
 * Finds each leaf's mean colour by joining runs of counted pixels, row by row, into 8-connected
 * sets with a union-find, summing each set's colours from the picture before conversion, and
 * matching sets to the split's leaves by bounds and pixel count. The two addLeafColours() build
 * the runs either by scanning the counted picture or from runs found earlier with colour sums
 * taken beforehand; both end in meanColoursOfSets(). Leaves cut apart have no set of their own:
 * the picture version averages their kept runs straight from the original. sumRunColours() picks
 * its summing routine once, AVX2 where the processor has it.
 */
#include "analysis/LeafColours.h"

#include <QHash>

#include <immintrin.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace verimetra {

namespace {

// A run of counted pixels on one row, joined to the runs it touches (8-connected)
// by a union-find.
struct Run
{
    int y = 0;
    int x0 = 0;
    int x1 = 0;
    RunColours colours;
};

// Path halving: each node met on the way up is pointed at its grandparent, so later finds take
// shorter paths.
int rootOf(std::vector<int>& parent, int i)
{
    while (parent[size_t(i)] != i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

// Totals and bounds of one set; the starting bounds never survive, since the first run of a set
// overwrites them.
struct SetSums
{
    qint64 pixels = 0;
    double red = 0;
    double green = 0;
    double blue = 0;
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
};

// Each leaf's mean colour from the sets that the runs, joined by `parent`, make: a
// leaf is the set of its pixels and bounds.
void meanColoursOfSets(LeafReport& report, const std::vector<Run>& runs, std::vector<int>& parent)
{
    QHash<int, SetSums> sets;
    for (int i = 0; i < int(runs.size()); ++i) {
        const Run& run = runs[size_t(i)];
        SetSums& set = sets[rootOf(parent, i)];
        // A fresh set (no pixels yet) takes its first run's bounds. Top is set only here: runs
        // arrive in raster order, so no later run lies higher.
        if (set.pixels == 0) {
            set.left = run.x0;
            set.top = run.y;
            set.right = run.x1;
            set.bottom = run.y;
        }
        set.left = std::min(set.left, run.x0);
        set.right = std::max(set.right, run.x1);
        set.bottom = std::max(set.bottom, run.y);
        set.pixels += run.x1 - run.x0 + 1;
        set.red += double(run.colours.red);
        set.green += double(run.colours.green);
        set.blue += double(run.colours.blue);
    }
    // A leaf is the set of its pixels and bounds; two sets alike in both are one.
    QHash<QString, const SetSums*> byShape;
    // The text of the bounds and pixel count, e.g. "3,10,40,52,1200" for a set from (3, 10) to
    // (40, 52) holding 1200 pixels.
    const auto key = [](const QRect& r, qint64 pixels) {
        return QStringLiteral("%1,%2,%3,%4,%5")
            .arg(r.left())
            .arg(r.top())
            .arg(r.right())
            .arg(r.bottom())
            .arg(pixels);
    };
    // A later set with the same key replaces the earlier one in byShape.
    for (const SetSums& set : std::as_const(sets)) {
        byShape.insert(
            key(QRect(QPoint(set.left, set.top), QPoint(set.right, set.bottom)), set.pixels), &set);
    }
    // Walks only as far as the shorter of the two lists, so leaves beyond the values' end are left
    // untouched.
    for (qsizetype i = 0; i < report.split.leaves.size() && i < report.values.size(); ++i) {
        const LeafShape& leaf = report.split.leaves[i];
        if (leaf.cutApart) {
            continue; // no connected set of its own: see meanColoursOfCutLeaves()
        }
        const SetSums* set = byShape.value(key(leaf.bounds, leaf.pixels), nullptr);
        // A leaf whose bounds and pixel count match no set keeps its colour unknown.
        if (set == nullptr || set->pixels == 0) {
            continue;
        }
        LeafValues& values = report.values[i];
        values.meanRed = set->red / double(set->pixels);
        values.meanGreen = set->green / double(set->pixels);
        values.meanBlue = set->blue / double(set->pixels);
    }
}

// The mean colour of each leaf cut apart from the leaves it touched, over the runs
// of its pixels that the cut kept, in `source` (Format_RGB32).
void meanColoursOfCutLeaves(LeafReport& report, const QImage& source)
{
    for (qsizetype i = 0; i < report.split.leaves.size() && i < report.values.size(); ++i) {
        const LeafShape& leaf = report.split.leaves[i];
        if (!leaf.cutApart || leaf.cutRuns.empty()) {
            continue;
        }
        std::uint64_t red = 0;
        std::uint64_t green = 0;
        std::uint64_t blue = 0;
        std::uint64_t pixels = 0;
        for (const LeafRun& run : leaf.cutRuns) {
            // The first run outside the picture ends the whole pass, leaving this leaf and any
            // later cut leaves without colours.
            if (run.y < 0 || run.y >= source.height() || run.x0 < 0 || run.x1 >= source.width() ||
                run.x1 < run.x0) {
                return; // not runs of this picture
            }
            const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(run.y));
            for (int x = run.x0; x <= run.x1; ++x) {
                red += std::uint64_t(qRed(row[x]));
                green += std::uint64_t(qGreen(row[x]));
                blue += std::uint64_t(qBlue(row[x]));
            }
            pixels += std::uint64_t(run.x1 - run.x0 + 1);
        }
        LeafValues& values = report.values[i];
        values.meanRed = double(red) / double(pixels);
        values.meanGreen = double(green) / double(pixels);
        values.meanBlue = double(blue) / double(pixels);
    }
}

} // namespace

// Does nothing unless there are leaves and both pictures exist at one size; the original is read
// as Format_RGB32, converted once if it is in another format.
void addLeafColours(LeafReport& report, const QImage& counted, const QImage& original)
{
    if (report.split.leaves.isEmpty() || original.isNull() || counted.isNull() ||
        original.size() != counted.size()) {
        return;
    }
    const QImage source = original.format() == QImage::Format_RGB32
                              ? original
                              : original.convertToFormat(QImage::Format_RGB32);
    // Only the union of the leaves' bounds, clipped to the picture, is scanned; counted pixels
    // outside it can form only sets that match no leaf.
    QRect within;
    for (const LeafShape& leaf : report.split.leaves) {
        within |= leaf.bounds;
    }
    within &= counted.rect();

    std::vector<Run> runs;
    std::vector<int> parent;
    // previousFirst .. previousEnd - 1 are the indices, in `runs`, of the runs of the row above.
    qsizetype previousFirst = 0;
    qsizetype previousEnd = 0;
    std::vector<PixelRange> rowRuns;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        // Found as the split finds them, many pixels at a time.
        rowRuns.clear();
        appendCountedRuns(counted, y, within.left(), within.right(), rowRuns);
        const qsizetype first = qsizetype(runs.size());
        for (const PixelRange& found : rowRuns) {
            const int index = int(runs.size());
            const auto* pixels = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y));
            runs.push_back(Run{y, found.first, found.last,
                               sumRunColours(pixels + found.first, found.last - found.first + 1)});
            parent.push_back(index);
            // Each run of this row is checked against every run of the row above.
            for (qsizetype p = previousFirst; p < previousEnd; ++p) {
                const Run& above = runs[size_t(p)];
                // Touching includes diagonals: above 5..9 and here 10..12 pass both tests (5 <=
                // 13, 9 >= 9) and join.
                if (above.x0 <= found.last + 1 && above.x1 >= found.first - 1) {
                    const int a = rootOf(parent, int(p));
                    const int b = rootOf(parent, index);
                    if (a != b) {
                        // The larger root is hung under the smaller, so each set's root is its
                        // first run in raster order.
                        parent[size_t(std::max(a, b))] = std::min(a, b);
                    }
                }
            }
        }
        previousFirst = first;
        previousEnd = qsizetype(runs.size());
    }

    // Sets are matched to leaves first; the cut leaves, skipped there, then get their own means.
    meanColoursOfSets(report, runs, parent);
    meanColoursOfCutLeaves(report, source);
}

// Returns unchanged unless rowStart holds one start per row plus the end and there is one colour
// sum per run. Leaves cut apart are skipped by meanColoursOfSets() and keep their colours unknown
// here.
void addLeafColours(LeafReport& report, const CountedRuns& counted,
                    const std::vector<RunColours>& colours)
{
    const int rows = counted.span.y1 - counted.span.y0 + 1;
    if (report.split.leaves.isEmpty() || counted.span.isEmpty() ||
        counted.rowStart.size() != size_t(rows) + 1 || colours.size() != counted.runs.size()) {
        return;
    }
    std::vector<Run> runs;
    std::vector<int> parent;
    runs.reserve(counted.runs.size());
    parent.reserve(counted.runs.size());
    for (int r = 0; r < rows; ++r) {
        const int y = counted.span.y0 + r;
        // Runs are pushed in the order of counted.runs, so an index into counted.runs is also the
        // run's index in `runs` and in `parent`.
        const int previousFirst = r > 0 ? counted.rowStart[size_t(r) - 1] : 0;
        const int previousEnd = counted.rowStart[size_t(r)];
        for (int index = counted.rowStart[size_t(r)]; index < counted.rowStart[size_t(r) + 1];
             ++index) {
            const PixelRange& found = counted.runs[size_t(index)];
            runs.push_back({y, found.first, found.last, colours[size_t(index)]});
            parent.push_back(index);
        }
        // The runs of both rows go from left to right: each pair that touches is
        // met once, walking both rows together.
        int p = previousFirst;
        int q = previousEnd;
        const int end = counted.rowStart[size_t(r) + 1];
        while (p < previousEnd && q < end) {
            const Run& above = runs[size_t(p)];
            const Run& here = runs[size_t(q)];
            if (above.x0 <= here.x1 + 1 && above.x1 >= here.x0 - 1) {
                const int a = rootOf(parent, p);
                const int b = rootOf(parent, q);
                if (a != b) {
                    parent[size_t(std::max(a, b))] = std::min(a, b);
                }
            }
            // The run ending further left can touch nothing further right in the other row, so it
            // is the one passed: with above 0..4 and here 3..9, p moves on.
            if (above.x1 < here.x1) {
                ++p;
            } else {
                ++q;
            }
        }
    }
    meanColoursOfSets(report, runs, parent);
}

namespace {

// Channels of a 0xAARRGGBB pixel: red in bits 16..23, green in 8..15, blue in 0..7; the top byte
// is ignored.
RunColours sumPlain(const std::uint32_t* pixels, int count)
{
    RunColours sums;
    for (int k = 0; k < count; ++k) {
        const std::uint32_t v = pixels[k];
        sums.red += (v >> 16) & 0xFFu;
        sums.green += (v >> 8) & 0xFFu;
        sums.blue += v & 0xFFu;
    }
    return sums;
}

// Adds the four 64-bit lanes of a sum vector into one total.
__attribute__((target("avx2"))) std::uint64_t laneTotal(__m256i v)
{
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

// Eight pixels at a time: each channel's bytes masked out and added up eight at a
// time by the sum of absolute differences from zero.
__attribute__((target("avx2"))) RunColours sumAvx2(const std::uint32_t* pixels, int count)
{
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i zero = _mm256_setzero_si256();
    __m256i red = zero;
    __m256i green = zero;
    __m256i blue = zero;
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + k));
        // Masking with 0xFF leaves one channel byte in each 32-bit pixel; summing absolute
        // differences from zero adds each group of eight bytes, two pixels, into one 64-bit lane,
        // at most 510 a step.
        blue = _mm256_add_epi64(blue, _mm256_sad_epu8(_mm256_and_si256(v, low), zero));
        green = _mm256_add_epi64(
            green, _mm256_sad_epu8(_mm256_and_si256(_mm256_srli_epi32(v, 8), low), zero));
        red = _mm256_add_epi64(
            red, _mm256_sad_epu8(_mm256_and_si256(_mm256_srli_epi32(v, 16), low), zero));
    }
    // The remaining count % 8 pixels, fewer than eight, are added one by one.
    RunColours sums = sumPlain(pixels + k, count - k);
    sums.red += laneTotal(red);
    sums.green += laneTotal(green);
    sums.blue += laneTotal(blue);
    return sums;
}

using SumRun = RunColours (*)(const std::uint32_t*, int);

SumRun sumForThisMachine()
{
    // The processor's features are read before AVX2 is asked for.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &sumAvx2 : &sumPlain;
}

} // namespace

RunColours sumRunColours(const std::uint32_t* pixels, int count)
{
    // Chosen on the first call only; a function-local static is initialised once even when threads
    // call together.
    static const SumRun sum = sumForThisMachine();
    // Short runs cost more to hand over than to add up here.
    return count < 16 ? sumPlain(pixels, count) : sum(pixels, count);
}

} // namespace verimetra
