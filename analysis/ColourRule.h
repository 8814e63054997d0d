#pragma once

#include "analysis/CountThreads.h"
#include "analysis/LeafColours.h"
#include "analysis/LeafSplit.h"
#include "analysis/Region.h"

#include <QImage>
#include <QList>
#include <QRgb>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace verimetra {

// Colours a user showed as leaf and as not leaf (0xffRRGGBB), joined with the
// automatic rule: a colour near an example takes the example's side.
struct ColourExamples
{
    QList<QRgb> leaf;
    QList<QRgb> notLeaf;
    bool isEmpty() const { return leaf.isEmpty() && notLeaf.isEmpty(); }
    bool operator==(const ColourExamples&) const = default;
};

// The automatic rule's first look at one colour, before the picture is known: a
// leaf's colour is green through yellow-green to yellow (hue 40 to 170 degrees)
// with enough chroma; grey, white, black, red, blue and brown are not leaf.
bool looksLikeLeafColour(int red, int green, int blue);

// The first look joined with the examples: the nearest example within reach
// decides, otherwise looksLikeLeafColour().
bool firstLookIsLeaf(int red, int green, int blue, const ColourExamples& examples);

// A decision for every colour of the cube at 6 bits a channel, made for a picture
// and its examples, so that telling a pixel is one look-up. A colour is decided the
// first time it is looked up.
class ColourTable
{
public:
    static constexpr int Bits = 6;
    static constexpr int Cells = 1 << (3 * Bits);
    // A colour 0xffRRGGBB's cell is RRRRR GGGGG BBBBB (at 5 bits) of its top bits.
    static constexpr int RedShift = 24 - 3 * Bits;
    static constexpr int GreenShift = 16 - 2 * Bits;
    static constexpr int BlueShift = 8 - Bits;
    static constexpr std::uint32_t BlueMask = (1u << Bits) - 1;
    static constexpr std::uint32_t GreenMask = BlueMask << Bits;
    static constexpr std::uint32_t RedMask = GreenMask << Bits;
    // What the table gives for a colour not decided yet.
    static constexpr std::uint32_t Open = 0;

    ColourTable() = default;
    ColourTable(const ColourTable&) = default;
    ColourTable(ColourTable&&) = default;
    ColourTable& operator=(const ColourTable&) = default;
    ColourTable& operator=(ColourTable&&) = default;
    // Leaves its table's memory to the thread's next table.
    ~ColourTable();

    static ColourTable forPicture(const QImage& picture, const PixelSpan& span,
                                  const ColourExamples& examples,
                                  std::uint32_t leafMark = 0xFF000000u,
                                  std::uint32_t otherMark = 0xFFFFFFFFu);

    // The same table with marks of its own, all open, in the calling thread's
    // memory for a second table: another thread's pass decides the colours it meets
    // in it while a pass decides in this one. Made and dropped on the calling thread.
    ColourTable withMarksOfItsOwn() const;
    // Two such tables, each deciding on its own thread, share what they decide: each
    // now and then makes its decisions so far known, and takes over those the other
    // made known since `from` (which moves on) where it has not decided yet. The
    // table's memory for decided cells is never moved while it is shared.
    void makeDecisionsKnown() const;
    void takeDecisionsOf(const ColourTable& other, size_t& from) const;

    bool isLeaf(std::uint32_t rgb) const { return markOf(rgb) == m_leafMark; }
    // The mark of `rgb`, decided now when it was not yet.
    std::uint32_t markOf(std::uint32_t rgb) const
    {
        const int cell = index(rgb);
        const std::uint32_t mark = m_marks[size_t(cell)];
        return mark != Open ? mark : decide(cell);
    }
    // The marks by cell, Open where not decided yet: for passes that look up many
    // pixels at once and decide the rest through markOf().
    const std::uint32_t* marks() const { return m_marks.data(); }
    std::uint32_t leafMark() const { return m_leafMark; }
    std::uint32_t otherMark() const { return m_otherMark; }

    static int index(std::uint32_t rgb)
    {
        return int(((rgb >> RedShift) & RedMask) | ((rgb >> GreenShift) & GreenMask) |
                   ((rgb >> BlueShift) & BlueMask));
    }

    // The main colours found, for checking.
    const QList<QRgb>& leafColours() const { return m_leafColours; }
    const QList<QRgb>& backgroundColours() const { return m_backgroundColours; }
    // Whether `rgb` has, within noise, the chromaticity of one of the background
    // colours at any brightness: the background, lit or in shadow.
    bool isBackgroundLike(QRgb rgb) const;

    // The main colours' mixes, which decide a colour.
    struct Mixes;

private:
    std::uint32_t decide(int cell) const;
    // Takes the marks and room of the thread's kept memory `slot` (0: a picture's
    // table, 1: a second table of it), to give them back there when it goes.
    void takeMemory(int slot);

    mutable std::vector<std::uint32_t> m_marks;
    mutable std::vector<int> m_decided; // the cells of m_marks decided so far
    mutable std::size_t m_known = 0;    // how many of them are known to another thread
    int m_memorySlot = 0;
    std::uint32_t m_leafMark = 0xFF000000u;
    std::uint32_t m_otherMark = 0xFFFFFFFFu;
    std::shared_ptr<const Mixes> m_mixes;
    mutable std::vector<double> m_fits; // room for decide()'s fits to every mix
    QList<QRgb> m_leafColours;
    QList<QRgb> m_backgroundColours;
};

// "Convert" by colour: over the part of `region` that lies on `picture`, every pixel
// of a leaf colour becomes black (0), every other one white (16777215); pixels
// outside the region keep their colours. A set of not-leaf pixels that a leaf
// encloses is a lesion or spot of the leaf, and black, unless it has the
// background's colour (lit or shaded): then it is a hole and stays white.
// A large region is converted by two threads at once when `threads` allows.
void convertByColour(QImage& picture, const RegionBounds& region, const ColourExamples& examples,
                     CountThreads threads = CountThreads::MayAddOne);

// The conversion by colour and the count of countAndMarkBlack() in one pass over
// `span`: the same pixels end red (counted) and white, and the count is the same.
std::int64_t convertByColourCountAndMark(QImage& picture, const PixelSpan& span,
                                         const ColourExamples& examples,
                                         CountThreads threads = CountThreads::MayAddOne);

// convertByColourCountAndMark(), finding also the runs of counted pixels of every
// row of `span` (as appendCountedRow() finds them in the marked picture) and the
// sums of the colours they had, one for each run: the leaves' mean colours then need
// no copy of the picture.
std::int64_t convertByColourCountAndFindRuns(QImage& picture, const PixelSpan& span,
                                             const ColourExamples& examples, CountedRuns& counted,
                                             std::vector<RunColours>& colours,
                                             CountThreads threads = CountThreads::MayAddOne);
// The same count, runs and colour sums with `picture` (Format_RGB32) left as it is:
// markCountedRuns() marks it from the runs afterwards.
std::int64_t countByColourAndFindRuns(const QImage& picture, const PixelSpan& span,
                                      const ColourExamples& examples, CountedRuns& counted,
                                      std::vector<RunColours>& colours,
                                      CountThreads threads = CountThreads::MayAddOne);

// How the colour rule is written in a row's provenance: "auto" without examples,
// else "auto" followed by "leaf #rrggbb" and "not-leaf #rrggbb" for each example, or
// `colourFile` and its SHA-256 when the examples were read from a file.
QString colourRuleText(const ColourExamples& examples, const QString& colourFile = {},
                       const QString& colourFileSha256 = {});

} // namespace verimetra
