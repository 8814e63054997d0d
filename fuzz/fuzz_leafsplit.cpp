// Fuzzes the split of a counted picture into leaves.
// The input is a small picture: its width and height (1 to 64 each), a span (which
// may reach past the picture), then one bit a pixel, set for a counted pixel. For
// any input the split keeps every counted pixel of the span, as a leaf's or a
// speck's; numbers the leaves 1 to n; keeps each leaf's extent and centroid on the
// span; and gives finite measures that a leaf of its size can have. With touching
// leaves cut apart and the leaves at the edge left out, no counted pixel is lost.

#include "analysis/LeafSplit.h"
#include "fuzz/LeakRoots.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_leafsplit: property violated: %s\n", what);
        std::abort();
    }
}

bool sameSplit(const verimetra::LeafSplit& a, const verimetra::LeafSplit& b)
{
    if (a.leaves.size() != b.leaves.size() || a.specks != b.specks ||
        a.speckPixels != b.speckPixels || a.countedPixels != b.countedPixels ||
        a.edgeLeaves != b.edgeLeaves || a.edgePixels != b.edgePixels || a.cuts != b.cuts) {
        return false;
    }
    for (qsizetype i = 0; i < a.leaves.size(); ++i) {
        const verimetra::LeafShape& p = a.leaves[i];
        const verimetra::LeafShape& q = b.leaves[i];
        if (p.number != q.number || p.pixels != q.pixels || p.holePixels != q.holePixels ||
            p.perimeter != q.perimeter || p.length != q.length || p.width != q.width ||
            p.hullArea != q.hullArea || p.centroid != q.centroid || p.bounds != q.bounds ||
            p.touchesEdge != q.touchesEdge || p.outline != q.outline ||
            p.lengthFrom != q.lengthFrom || p.lengthTo != q.lengthTo) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const KeepMainThreadRootsAtEnd keepRoots;
    if (size < 7) {
        return 0;
    }
    const int width = 1 + data[0] % 64;
    const int height = 1 + data[1] % 64;
    // The span may start before and end after the picture, by up to 8 pixels.
    verimetra::PixelSpan span{int(data[2] % 80) - 8, int(data[3] % 80) - 8, int(data[4] % 80) - 8,
                              int(data[5] % 80) - 8};
    const int minLeafPixels = data[6] % 16;
    data += 7;
    size -= 7;

    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(0xFFFFFFFFu);
    qint64 expected = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t bit = std::size_t(y) * std::size_t(width) + std::size_t(x);
            const bool set = bit / 8 < size && ((data[bit / 8] >> (bit % 8)) & 1u);
            if (set) {
                picture.setPixel(x, y, 0xFFFF0000u);
                if (x >= span.x0 && x <= span.x1 && y >= span.y0 && y <= span.y1) {
                    ++expected;
                }
            }
        }
    }

    const verimetra::LeafSplit split = verimetra::splitLeaves(picture, span, minLeafPixels);
    check(split.countedPixels == expected, "counted pixels lost or added");
    qint64 leafPixels = 0;
    const QRect onPicture =
        QRect(QPoint(span.x0, span.y0), QPoint(span.x1, span.y1)) & QRect(0, 0, width, height);
    for (qsizetype i = 0; i < split.leaves.size(); ++i) {
        const verimetra::LeafShape& leaf = split.leaves[i];
        check(leaf.number == i + 1, "leaves not numbered 1 to n");
        check(leaf.pixels >= std::max(1, minLeafPixels), "a leaf smaller than the minimum");
        check(leaf.pixels <= qint64(leaf.bounds.width()) * leaf.bounds.height(),
              "a leaf with more pixels than its bounds hold");
        check(leaf.holePixels >= 0 && leaf.pixels + leaf.holePixels <=
                                          qint64(leaf.bounds.width()) * leaf.bounds.height(),
              "holes beyond the leaf's bounds");
        check(onPicture.contains(leaf.bounds), "a leaf off the span");
        check(QRectF(leaf.bounds).adjusted(0, 0, 1, 1).contains(leaf.centroid),
              "a centroid off the leaf's bounds");
        check(std::isfinite(leaf.perimeter) && leaf.perimeter >= 3, "a perimeter out of range");
        const double diagonal = std::hypot(leaf.bounds.width(), leaf.bounds.height());
        check(leaf.length >= 1 && leaf.length <= diagonal + 1e-9, "a length out of range");
        check(leaf.width >= 1 && leaf.width <= leaf.length + 1e-9, "a width out of range");
        check(!leaf.outline.isEmpty(), "a leaf without an outline");
        leafPixels += leaf.pixels;
    }
    check(leafPixels + split.speckPixels == split.countedPixels,
          "leaves and specks do not make the count");
    check((split.specks == 0) == (split.speckPixels == 0), "specks without pixels");

    // Cutting touching leaves apart and leaving out those at the edge keeps every
    // counted pixel, as a leaf's, a speck's or a left-out leaf's.
    verimetra::SplitOptions options;
    options.splitTouching = true;
    options.excludeEdge = true;
    options.colours = &picture;
    const verimetra::LeafSplit cut = verimetra::splitLeaves(picture, span, minLeafPixels, options);
    qint64 cutPixels = cut.speckPixels + cut.edgePixels;
    for (qsizetype i = 0; i < cut.leaves.size(); ++i) {
        const verimetra::LeafShape& leaf = cut.leaves[i];
        check(leaf.number == i + 1, "cut leaves not numbered 1 to n");
        check(!leaf.touchesEdge, "a leaf at the edge kept");
        check(onPicture.contains(leaf.bounds), "a cut leaf off the span");
        check(std::isfinite(leaf.perimeter) && leaf.length >= 1, "a cut leaf's measures");
        if (leaf.cutApart) {
            // Its pixels' runs: counted pixels, within its bounds, as many as it has.
            qint64 runPixels = 0;
            for (const verimetra::LeafRun& run : leaf.cutRuns) {
                check(run.x0 <= run.x1 && leaf.bounds.contains(run.x0, run.y) &&
                          leaf.bounds.contains(run.x1, run.y),
                      "a cut leaf's run off its bounds");
                for (int x = run.x0; x <= run.x1; ++x) {
                    check(verimetra::isCountedPixel(picture.pixel(x, run.y)),
                          "a cut leaf's run over an uncounted pixel");
                }
                runPixels += run.x1 - run.x0 + 1;
            }
            check(runPixels == leaf.pixels, "a cut leaf's runs do not hold its pixels");
        }
        cutPixels += leaf.pixels;
    }
    check(cut.countedPixels == split.countedPixels, "the cut split counts otherwise");
    check(cutPixels == cut.countedPixels,
          "cut leaves, edge leaves and specks do not make the count");
    check(cut.leaves.size() + cut.edgeLeaves == split.leaves.size() + cut.cuts,
          "leaves lost or added by the cut");

    // The runs found row by row, as the measurement's conversion finds them, give the
    // same split, plain and cut.
    const verimetra::PixelSpan clipped{std::max(span.x0, 0), std::max(span.y0, 0),
                                       std::min(span.x1, width - 1), std::min(span.y1, height - 1)};
    if (!clipped.isEmpty()) {
        verimetra::CountedRuns runs;
        verimetra::startCountedRuns(runs, clipped);
        for (int y = clipped.y0; y <= clipped.y1; ++y) {
            verimetra::appendCountedRow(runs, picture, y);
        }
        check(sameSplit(verimetra::splitLeaves(picture, runs, minLeafPixels, {}), split),
              "the split from the rows' runs differs");
        check(sameSplit(verimetra::splitLeaves(picture, runs, minLeafPixels, options), cut),
              "the cut split from the rows' runs differs");
    }
    return 0;
}
