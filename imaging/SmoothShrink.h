#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

namespace verimetra {

// Which inner loop a SmoothShrink runs: the same sums either way.
enum class ShrinkKernel
{
    Fastest,  // SSE4.1 where the processor has it, else Portable
    Portable, // plain C++, one colour channel at a time
};

// Shrinks a Format_RGB32 picture to a smaller size in both directions, with exactly
// the pixels QImage::scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
// gives in Qt 6.4: the same area-averaging, with the same 14-bit weights per column and
// per row (a first partial weight, whole weights, a last partial weight), the same
// 4-bit drop after the columns are summed and the same 24-bit drop at the end.
//
// Unlike Qt's, which sums each target pixel's block of source pixels on its own, it
// sums each source row across once, and adds that row into the one or two target rows
// it belongs to; so it takes the source a strip of rows at a time, from the top, as a
// decoder hands them on, and needs no more of the source than the strip at hand.
// The sums are the same integers in either order.
class SmoothShrink
{
public:
    SmoothShrink(QSize source, QSize target, ShrinkKernel kernel = ShrinkKernel::Fastest);

    // Whether this shrink makes the sizes' pixels (both sides smaller, weights laid out
    // as the summing here needs; every shrink of a scan to a window is). When false,
    // nothing else may be called, and Qt's scaling is the one to use.
    bool isExact() const { return m_exact; }

    // Takes the next `count` source rows, the first at `rows`, a row every `stride`
    // bytes. Rows come in order from the top, each once; the target picture's memory
    // is asked for with the first. False when that memory cannot be had.
    bool addRows(const uchar* rows, qsizetype stride, int count);

    // The shrunk picture once every source row was added; a null picture before.
    QImage result() const;

    // The whole picture shrunk at once; a null picture when !isExact() for its size
    // or when its format is not Format_RGB32.
    static QImage shrink(const QImage& source, QSize target,
                         ShrinkKernel kernel = ShrinkKernel::Fastest);

private:
    // A target column or row: the first source column or row it sums, the weight of
    // that one, how many whole weights follow, and the weight of the last.
    struct Span
    {
        int first = 0;
        int firstWeight = 0;
        int whole = 0;
        int lastWeight = 0;
        int last() const { return first + whole + 1; }
    };
    static std::vector<Span> spansOf(int source, int target, int& wholeWeight);
    void layOutPairs();

    void addRow(const std::uint32_t* row, int sourceRow);
    void finishRow(int targetRow);

    QSize m_source;
    QSize m_target;
    bool m_exact = false;
    bool m_simd = false;
    int m_wholeX = 0;
    int m_wholeY = 0;
    std::vector<Span> m_columns;
    // The same columns for the SSE4.1 summing two source pixels at a time: every
    // target column sums `m_pairs` pairs from its own start, the pixels outside its
    // span weighed 0; each pair's two 16-bit weights in one word.
    int m_pairs = 0;
    std::vector<int> m_pairStart;
    std::vector<std::uint32_t> m_pairWeights;
    std::vector<Span> m_rows;
    // Per source row, the target rows it is added into (-1: none) and with what weight.
    std::vector<int> m_intoRow;
    std::vector<int> m_intoWeight;
    std::vector<int> m_alsoWeight; // into m_intoRow + 1, when nonzero
    // Two target rows' sums under way, four 32-bit lanes a pixel (blue, green, red, -).
    std::vector<std::uint32_t> m_sums;
    int m_rowsTaken = 0;
    int m_rowsDone = 0; // target rows finished
    QImage m_result;
};

} // namespace verimetra
