#include "analysis/ColourRule.h"

#include "analysis/LeafColours.h"

#include <QStringList>
#include <QThreadPool>

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <latch>
#include <limits>
#include <thread>

namespace verimetra {

namespace {

struct Rgb
{
    double r = 0;
    double g = 0;
    double b = 0;
};

double dot(const Rgb& a, const Rgb& b)
{
    return a.r * b.r + a.g * b.g + a.b * b.b;
}

Rgb rgbOf(QRgb c)
{
    return {double(qRed(c)), double(qGreen(c)), double(qBlue(c))};
}

QRgb toQRgb(const Rgb& c)
{
    const auto clamp = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
    return qRgb(clamp(c.r), clamp(c.g), clamp(c.b));
}

// An example decides the colours within this distance (in levels of the three
// channels together) of it: a leaf's colour from its lit to its shaded side.
constexpr double ExampleReach = 70.0;

// Colours whose brightest channel is below this are too dark to tell by colour.
constexpr int DarkestTold = 16;

// A colour is explained as a mix of two main colours when what the mix leaves
// unexplained is at most this part of its own size (squared): about 12 %, room for
// the noise of a photograph and the spread of a leaf's colour.
constexpr double MixFit = 0.015;

// The histogram of the picture's colours: 4 bits a channel.
constexpr int HistogramBits = 4;
constexpr int HistogramBins = 1 << (3 * HistogramBits);

struct Bin
{
    double weight = 0;
    Rgb mean;
};

// A few main colours of weighted bins: k-means from the heaviest bins, spread
// out (each next start the bin farthest, by weight, from those chosen).
QList<Rgb> mainColours(const std::vector<Bin>& bins, int wanted)
{
    if (bins.empty()) {
        return {};
    }
    std::vector<Rgb> centres;
    centres.reserve(size_t(wanted));
    std::vector<double> nearest(bins.size(), std::numeric_limits<double>::max());
    for (int k = 0; k < wanted; ++k) {
        double best = 0;
        size_t pick = bins.size();
        for (size_t i = 0; i < bins.size(); ++i) {
            const double score = k == 0 ? bins[i].weight : bins[i].weight * nearest[i];
            if (score > best) {
                best = score;
                pick = i;
            }
        }
        if (pick == bins.size()) {
            break;
        }
        centres.push_back(bins[pick].mean);
        for (size_t i = 0; i < bins.size(); ++i) {
            const Rgb d{bins[i].mean.r - bins[pick].mean.r, bins[i].mean.g - bins[pick].mean.g,
                        bins[i].mean.b - bins[pick].mean.b};
            nearest[i] = std::min(nearest[i], dot(d, d));
        }
    }
    const size_t count = centres.size();
    std::vector<Rgb> sums(count);
    std::vector<double> weights(count);
    for (int round = 0; round < 10; ++round) {
        std::fill(sums.begin(), sums.end(), Rgb{});
        std::fill(weights.begin(), weights.end(), 0.0);
        for (const Bin& bin : bins) {
            double best = std::numeric_limits<double>::max();
            size_t at = 0;
            for (size_t k = 0; k < count; ++k) {
                const Rgb d{bin.mean.r - centres[k].r, bin.mean.g - centres[k].g,
                            bin.mean.b - centres[k].b};
                const double dd = dot(d, d);
                if (dd < best) {
                    best = dd;
                    at = k;
                }
            }
            sums[at].r += bin.mean.r * bin.weight;
            sums[at].g += bin.mean.g * bin.weight;
            sums[at].b += bin.mean.b * bin.weight;
            weights[at] += bin.weight;
        }
        for (size_t k = 0; k < count; ++k) {
            const double w = weights[k];
            if (w > 0) {
                centres[k] = {sums[k].r / w, sums[k].g / w, sums[k].b / w};
            }
        }
    }
    return QList<Rgb>(centres.cbegin(), centres.cend());
}

// The best fit of `c` as a * leaf + b * background with a, b >= 0: the mix of the
// two at some brightness. Returns the part of |c|^2 left unexplained.
struct MixPair
{
    Rgb leaf;
    Rgb background;
    double ll = 0;
    double lb = 0;
    double bb = 0;
    double det = 0;
};

MixPair makePair(const Rgb& leaf, const Rgb& background)
{
    MixPair p{leaf, background, dot(leaf, leaf), dot(leaf, background), dot(background, background),
              0};
    p.det = p.ll * p.bb - p.lb * p.lb;
    return p;
}

double fitMix(const MixPair& p, const Rgb& c, double& a, double& b)
{
    const double lc = dot(p.leaf, c);
    const double bc = dot(p.background, c);
    a = -1;
    b = -1;
    if (p.det > 1e-6 * p.ll * p.bb) {
        a = (p.bb * lc - p.lb * bc) / p.det;
        b = (p.ll * bc - p.lb * lc) / p.det;
    }
    if (a < 0 || b < 0) {
        // On an edge of the cone: the better of the two colours alone.
        const double aOnly = p.ll > 0 ? std::max(0.0, lc / p.ll) : 0;
        const double bOnly = p.bb > 0 ? std::max(0.0, bc / p.bb) : 0;
        const double restA = dot(c, c) - aOnly * lc;
        const double restB = dot(c, c) - bOnly * bc;
        if (restA <= restB) {
            a = aOnly;
            b = 0;
        } else {
            a = 0;
            b = bOnly;
        }
    }
    const Rgb rest{c.r - a * p.leaf.r - b * p.background.r, c.g - a * p.leaf.g - b * p.background.g,
                   c.b - a * p.leaf.b - b * p.background.b};
    return dot(rest, rest);
}

// Whether `c` is, within MixFit, `base` at some brightness from a fifth to one and a
// half times its own.
bool sameChromaticity(const Rgb& c, const Rgb& base)
{
    const double bb = dot(base, base);
    const double cc = dot(c, c);
    if (bb <= 0 || cc <= 0) {
        return bb <= 0 && cc <= 0;
    }
    const double k = dot(c, base) / bb;
    const Rgb rest{c.r - k * base.r, c.g - k * base.g, c.b - k * base.b};
    return k >= 0.2 && k <= 1.5 && dot(rest, rest) <= MixFit * cc;
}

// Drops main colours that are themselves mixes of a colour of their own side and
// one of the other side (the edges of leaves gathered into a colour of their own).
QList<Rgb> pureColours(const QList<Rgb>& own, const QList<Rgb>& other, bool ownIsLeaf)
{
    QList<Rgb> kept;
    for (qsizetype i = 0; i < own.size(); ++i) {
        bool mix = false;
        for (qsizetype j = 0; j < own.size() && !mix; ++j) {
            if (j == i) {
                continue;
            }
            for (const Rgb& o : other) {
                const MixPair p = ownIsLeaf ? makePair(own[j], o) : makePair(o, own[j]);
                double a = 0;
                double b = 0;
                const double rest = fitMix(p, own[i], a, b);
                const double part =
                    ownIsLeaf ? a / std::max(1e-9, a + b) : b / std::max(1e-9, a + b);
                if (rest <= 0.25 * MixFit * dot(own[i], own[i]) && part > 0.1 && part < 0.9) {
                    mix = true;
                    break;
                }
            }
        }
        if (!mix) {
            kept.append(own[i]);
        }
    }
    return kept;
}

constexpr std::uint32_t Black = 0xFF000000u;
constexpr std::uint32_t White = 0xFFFFFFFFu;
constexpr std::uint32_t Counted = 0xFFFF0000u; // red: a counted pixel

} // namespace

bool looksLikeLeafColour(int red, int green, int blue)
{
    const int high = std::max({red, green, blue});
    const int low = std::min({red, green, blue});
    const int chroma = high - low;
    if (high < DarkestTold || chroma < std::max(8, high * 12 / 100)) {
        return false; // black, grey, white
    }
    double hue = 0;
    if (high == red) {
        hue = 60.0 * double(green - blue) / chroma;
    } else if (high == green) {
        hue = 60.0 * (2.0 + double(blue - red) / chroma);
    } else {
        hue = 60.0 * (4.0 + double(red - green) / chroma);
    }
    if (hue < 0) {
        hue += 360.0;
    }
    return hue >= 40.0 && hue <= 170.0;
}

bool firstLookIsLeaf(int red, int green, int blue, const ColourExamples& examples)
{
    double best = ExampleReach * ExampleReach;
    int side = 0; // 1 leaf, -1 not leaf, 0 none within reach
    const auto consider = [&](const QList<QRgb>& colours, int which) {
        for (const QRgb c : colours) {
            const double dr = red - qRed(c);
            const double dg = green - qGreen(c);
            const double db = blue - qBlue(c);
            const double d = dr * dr + dg * dg + db * db;
            if (d <= best) {
                best = d;
                side = which;
            }
        }
    };
    consider(examples.leaf, 1);
    consider(examples.notLeaf, -1);
    if (side != 0) {
        return side > 0;
    }
    return looksLikeLeafColour(red, green, blue);
}

namespace {

// A bin of forPicture()'s histogram of the picture's colours, 16 bytes, so that the
// bins a sample fills take few cache lines. A sample's sums fit: it has some 16,000
// pixels, and even on a span one pixel wide no more than 128 times the root of its
// height, far fewer than 2^32 / 255.
struct HistogramSums
{
    std::uint32_t n = 0;
    std::uint32_t r = 0;
    std::uint32_t g = 0;
    std::uint32_t b = 0;
};

// A run of not-leaf pixels of a row, in the span's columns.
struct Run
{
    int y = 0;
    int x0 = 0;
    int x1 = 0;
};

// What a set of not-leaf runs holds: whether it reaches the span's border, and the
// colour sums of its pixels (kept only while it might lie inside a leaf).
struct SetSums
{
    bool border = false;
    std::uint64_t n = 0;
    std::uint64_t r = 0;
    std::uint64_t g = 0;
    std::uint64_t b = 0;
};

// The not-leaf runs a band of rows of the pass found, joined 4-connected by a
// union-find into sets: whether a set reaches the span's border, and the colour sums
// of the runs that might lie inside a leaf. When the runs of counted pixels are asked
// for, also the colour sums of each not-leaf run inside the span's border (a lesion's
// runs become counted), and of the stretches of leaf before, between and after each
// row's not-leaf runs.
struct PassRuns
{
    std::vector<Run> runs;
    std::vector<int> parent;
    std::vector<SetSums> sets;
    std::vector<RunColours> runColours;
    std::vector<RunColours> gapColours;
    std::vector<int> gapStart;
    // The first run of the band's last row.
    qsizetype lastRowFirst = 0;
    // The band's pixels of a leaf colour, lesions not yet among them.
    std::int64_t leafPixels = 0;

    void clear(bool findRuns)
    {
        runs.clear();
        parent.clear();
        sets.clear();
        runColours.clear();
        gapColours.clear();
        gapStart.clear();
        if (findRuns) {
            gapStart.push_back(0);
        }
        lastRowFirst = 0;
        leafPixels = 0;
    }
    // Runs beyond this many (a very speckled picture) are not kept for the next one.
    void releaseIfLarge()
    {
        if (runs.capacity() > (size_t(1) << 20)) {
            *this = PassRuns{};
        }
    }
};

// A row's marks and bits while convertBand() works on it, kept by each thread from
// one piece of rows to the next.
struct RowScratch
{
    std::vector<std::uint32_t> out;
    std::vector<std::uint64_t> notLeaf;
    std::vector<std::uint64_t> undecided;

    void fit(int width)
    {
        out.resize(size_t(width) + 8);
        notLeaf.resize(size_t(width) / 64 + 2);
        undecided.resize(notLeaf.size());
    }
};

// The memory of the conversion by colour, kept by each thread from one picture to
// the next: fresh memory costs more to come by than the pass itself on a small
// picture.
struct PassMemory
{
    PassRuns found;
    // What each piece of rows found, when two threads convert them.
    std::vector<PassRuns> pieces;
    RowScratch scratch;
    // The memory of the thread's last tables (a picture's, and the second thread's
    // for it): their marks, all open again, and room for the cells a table decides.
    struct TableMemory
    {
        std::vector<std::uint32_t> marks;
        std::vector<int> decided;
    };
    std::array<TableMemory, 2> tables;
    // forPicture()'s histogram, all zero between pictures.
    std::vector<HistogramSums> histogram;
};

PassMemory& passMemory()
{
    thread_local PassMemory memory;
    return memory;
}

// Pictures from this many pixels are converted by two threads at once when a second
// thread may be taken: below it, waking the thread costs more than it saves.
constexpr qint64 PixelsWorthTwoThreads = qint64(1) << 18;

// When two threads convert a span, they take its rows in pieces of this many: the
// calling thread from the top, the other from the bottom, until they meet, so that
// both finish together however their speeds differ.
constexpr int RowsAPiece = 32;

// How long the second thread waits awake for the table: some 4,000 pauses, a
// few tenths of a millisecond at most.
constexpr int SpinsForTheTable = 4096;

} // namespace

// The mixes of every pair of a main leaf colour and a main background colour, laid
// out a field to an array so that one colour is fitted to all pairs at once.
struct ColourTable::Mixes
{
    ColourExamples examples;
    int count = 0;
    std::vector<double> leafR, leafG, leafB, backR, backG, backB, ll, lb, bb;
    // 1 / det where the pair's mix can be solved, else 0; 1 / ll and 1 / bb, or 0
    // where they are 0.
    std::vector<double> inverseDet, inverseLl, inverseBb;

    void add(const MixPair& p)
    {
        leafR.push_back(p.leaf.r);
        leafG.push_back(p.leaf.g);
        leafB.push_back(p.leaf.b);
        backR.push_back(p.background.r);
        backG.push_back(p.background.g);
        backB.push_back(p.background.b);
        ll.push_back(p.ll);
        lb.push_back(p.lb);
        bb.push_back(p.bb);
        inverseDet.push_back(p.det > 1e-6 * p.ll * p.bb ? 1.0 / p.det : 0.0);
        inverseLl.push_back(p.ll > 0 ? 1.0 / p.ll : 0.0);
        inverseBb.push_back(p.bb > 0 ? 1.0 / p.bb : 0.0);
        ++count;
    }
};

namespace {

// fitMix() of one colour against every pair of `m`: for each, the `rest` the mix
// leaves unexplained, how far its light a + b is from 1 (the main colours' own
// light) as max(a + b, 1 / (a + b)), which orders as |log(a + b)| does, and a - b,
// not negative when the leaf's part is at least half.
// The same arithmetic as fitMix(), with its branches as selections, for the
// vectoriser.
__attribute__((target_clones("avx2", "default"))) void
fitAllMixes(const ColourTable::Mixes& m, double cr, double cg, double cb, double* __restrict rest,
            double* __restrict away, double* __restrict leafSide)
{
    const double cc = cr * cr + cg * cg + cb * cb;
    const int n = m.count;
    const double* __restrict leafR = m.leafR.data();
    const double* __restrict leafG = m.leafG.data();
    const double* __restrict leafB = m.leafB.data();
    const double* __restrict backR = m.backR.data();
    const double* __restrict backG = m.backG.data();
    const double* __restrict backB = m.backB.data();
    const double* __restrict llOf = m.ll.data();
    const double* __restrict lbOf = m.lb.data();
    const double* __restrict bbOf = m.bb.data();
    const double* __restrict inverseDetOf = m.inverseDet.data();
    const double* __restrict inverseLlOf = m.inverseLl.data();
    const double* __restrict inverseBbOf = m.inverseBb.data();
    for (int i = 0; i < n; ++i) {
        const double lc = leafR[i] * cr + leafG[i] * cg + leafB[i] * cb;
        const double bc = backR[i] * cr + backG[i] * cg + backB[i] * cb;
        const double ll = llOf[i];
        const double lb = lbOf[i];
        const double bb = bbOf[i];
        const double inverseDet = inverseDetOf[i];
        const double mixA = (bb * lc - lb * bc) * inverseDet;
        const double mixB = (ll * bc - lb * lc) * inverseDet;
        const bool onEdge = (inverseDet == 0) | (mixA < 0) | (mixB < 0);
        const double aAlone = lc * inverseLlOf[i];
        const double bAlone = bc * inverseBbOf[i];
        const double aOnly = aAlone > 0 ? aAlone : 0.0;
        const double bOnly = bAlone > 0 ? bAlone : 0.0;
        const double restA = cc - aOnly * lc;
        const double restB = cc - bOnly * bc;
        const bool leafAlone = restA <= restB;
        const double edgeA = leafAlone ? aOnly : 0.0;
        const double edgeB = leafAlone ? 0.0 : bOnly;
        const double a = onEdge ? edgeA : mixA;
        const double b = onEdge ? edgeB : mixB;
        const double dr = cr - a * leafR[i] - b * backR[i];
        const double dg = cg - a * leafG[i] - b * backG[i];
        const double db = cb - a * leafB[i] - b * backB[i];
        rest[i] = dr * dr + dg * dg + db * db;
        away[i] = a + b;
        leafSide[i] = a - b;
    }
    for (int i = 0; i < n; ++i) {
        const double lit = std::max(1e-6, away[i]);
        away[i] = std::max(lit, 1.0 / lit);
    }
}

} // namespace

ColourTable ColourTable::forPicture(const QImage& picture, const PixelSpan& span,
                                    const ColourExamples& examples, std::uint32_t leafMark,
                                    std::uint32_t otherMark)
{
    // The picture's colours, 4 bits a channel, with each bin's mean, from a sample of
    // the span: about 16,000 pixels on an even grid, plenty for its main colours. The
    // cube's cells are decided when a pass first meets them.
    PassMemory& memory = passMemory();
    std::vector<HistogramSums>& sums = memory.histogram;
    sums.resize(HistogramBins);
    // The bins the sample fills, a bit each: read in order, then emptied again.
    std::array<std::uint64_t, HistogramBins / 64> filled{};
    if (!picture.isNull() && !span.isEmpty()) {
        constexpr double Samples = 16384.0;
        const double pixels = double(span.x1 - span.x0 + 1) * double(span.y1 - span.y0 + 1);
        const int step = std::max(1, int(std::sqrt(pixels / Samples)));
        const qsizetype rowBytes = qsizetype(span.x1 - span.x0 + 1) * 4;
        for (int y = span.y0; y <= span.y1; y += step) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
            if (y + 2 * step <= span.y1) {
                // The sample row after next, asked for now: the rows lie far apart,
                // and are seldom in the cache.
                const auto* ahead =
                    reinterpret_cast<const char*>(picture.constScanLine(y + 2 * step)) +
                    qsizetype(span.x0) * 4;
                for (qsizetype at = 0; at < rowBytes; at += 64) {
                    _mm_prefetch(ahead + at, _MM_HINT_T0);
                }
            }
            for (int x = span.x0; x <= span.x1; x += step) {
                const std::uint32_t v = row[x];
                const std::uint32_t r = (v >> 16) & 0xFFu;
                const std::uint32_t g = (v >> 8) & 0xFFu;
                const std::uint32_t b = v & 0xFFu;
                const std::uint32_t at = ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
                filled[at / 64] |= std::uint64_t(1) << (at % 64);
                HistogramSums& bin = sums[at];
                ++bin.n;
                bin.r += r;
                bin.g += g;
                bin.b += b;
            }
        }
    }
    std::vector<Bin> leafBins;
    std::vector<Bin> backgroundBins;
    for (size_t word = 0; word < filled.size(); ++word) {
        for (std::uint64_t w = filled[word]; w != 0; w &= w - 1) {
            HistogramSums& bin = sums[word * 64 + size_t(std::countr_zero(w))];
            const double n = double(bin.n);
            const Rgb mean{double(bin.r) / n, double(bin.g) / n, double(bin.b) / n};
            const bool leaf = firstLookIsLeaf(int(std::lround(mean.r)), int(std::lround(mean.g)),
                                              int(std::lround(mean.b)), examples);
            (leaf ? leafBins : backgroundBins).push_back({n, mean});
            bin = {};
        }
    }
    QList<Rgb> leaves = mainColours(leafBins, 4);
    QList<Rgb> backgrounds = mainColours(backgroundBins, 6);
    for (const QRgb c : examples.leaf) {
        leaves.append(rgbOf(c));
    }
    for (const QRgb c : examples.notLeaf) {
        backgrounds.append(rgbOf(c));
    }
    const QList<Rgb> pureLeaves = pureColours(leaves, backgrounds, true);
    const QList<Rgb> pureBackgrounds = pureColours(backgrounds, pureLeaves, false);

    ColourTable table;
    table.m_leafMark = leafMark;
    table.m_otherMark = otherMark;
    for (const Rgb& c : pureLeaves) {
        table.m_leafColours.append(toQRgb(c));
    }
    for (const Rgb& c : pureBackgrounds) {
        table.m_backgroundColours.append(toQRgb(c));
    }
    auto mixes = std::make_shared<Mixes>();
    mixes->examples = examples;
    for (const Rgb& l : pureLeaves) {
        for (const Rgb& b : pureBackgrounds) {
            mixes->add(makePair(l, b));
        }
    }
    table.m_mixes = std::move(mixes);
    table.takeMemory(0);
    return table;
}

void ColourTable::takeMemory(int slot)
{
    // The last table's memory, left all open.
    PassMemory::TableMemory& memory = passMemory().tables[size_t(slot)];
    m_memorySlot = slot;
    m_marks = std::move(memory.marks);
    m_decided = std::move(memory.decided);
    if (m_marks.size() != size_t(Cells)) {
        m_marks.assign(Cells, Open);
    }
    m_decided.clear();
    // Room for every cell, so that the list never moves while another thread reads
    // it (takeDecisionsOf()).
    m_decided.reserve(Cells);
    m_known = 0;
}

void ColourTable::makeDecisionsKnown() const
{
    std::atomic_ref<std::size_t>(m_known).store(m_decided.size(), std::memory_order_release);
}

void ColourTable::takeDecisionsOf(const ColourTable& other, size_t& from) const
{
    // Every cell before `known` in the other's list, and its mark, was written
    // before the other made it known; the other writes neither again.
    const std::size_t known =
        std::atomic_ref<std::size_t>(other.m_known).load(std::memory_order_acquire);
    const int* cells = other.m_decided.data();
    const std::uint32_t* marks = other.m_marks.data();
    for (; from < known; ++from) {
        const int cell = cells[from];
        if (m_marks[size_t(cell)] == Open) {
            m_marks[size_t(cell)] = marks[cell];
            m_decided.push_back(cell);
        }
    }
}

ColourTable ColourTable::withMarksOfItsOwn() const
{
    ColourTable table;
    table.m_leafMark = m_leafMark;
    table.m_otherMark = m_otherMark;
    table.m_mixes = m_mixes;
    table.m_leafColours = m_leafColours;
    table.m_backgroundColours = m_backgroundColours;
    table.takeMemory(1);
    return table;
}

std::uint32_t ColourTable::decide(int cell) const
{
    constexpr int Step = 1 << (8 - Bits);
    constexpr int Mask = (1 << Bits) - 1;
    const int red = ((cell >> (2 * Bits)) & Mask) * Step + Step / 2;
    const int green = ((cell >> Bits) & Mask) * Step + Step / 2;
    const int blue = (cell & Mask) * Step + Step / 2;
    bool leaf = firstLookIsLeaf(red, green, blue, m_mixes->examples);
    const Rgb c{double(red), double(green), double(blue)};
    const double size = dot(c, c);
    const Mixes& mixes = *m_mixes;
    if (std::max({red, green, blue}) >= DarkestTold && mixes.count > 0) {
        // Backgrounds of one chromaticity (white paper, black ink, a shadow) explain
        // a colour equally well at different brightnesses; of the mixes that explain
        // it, the one lit most like the main colours themselves (a + b nearest 1) is
        // taken.
        const int n = mixes.count;
        m_fits.resize(3 * size_t(n));
        double* rest = m_fits.data();
        double* away = rest + n;
        double* leafSide = away + n;
        fitAllMixes(mixes, c.r, c.g, c.b, rest, away, leafSide);
        double bestRest = std::numeric_limits<double>::max();
        for (int i = 0; i < n; ++i) {
            bestRest = std::min(bestRest, rest[i]);
        }
        const double allowed = std::min(MixFit * size, std::max(2 * bestRest, 0.002 * size));
        // The first of the nearest, chosen without branches: which mixes explain a
        // colour is hard to foretell.
        double nearestLight = std::numeric_limits<double>::max();
        int chosen = -1;
        for (int i = 0; i < n; ++i) {
            const bool take = (rest[i] <= allowed) & (away[i] < nearestLight);
            nearestLight = take ? away[i] : nearestLight;
            chosen = take ? i : chosen;
        }
        if (chosen >= 0) {
            leaf = leafSide[chosen] >= 0;
        }
    }
    const std::uint32_t mark = leaf ? m_leafMark : m_otherMark;
    m_marks[size_t(cell)] = mark;
    m_decided.push_back(cell);
    return mark;
}

ColourTable::~ColourTable()
{
    if (m_marks.size() == size_t(Cells)) {
        // Opened again now, while the cells decided are likely still in the cache:
        // where they are few, only they, which is far less to write than the cube.
        if (m_decided.size() < size_t(Cells) / 16) {
            for (const int cell : m_decided) {
                m_marks[size_t(cell)] = Open;
            }
        } else {
            std::fill(m_marks.begin(), m_marks.end(), Open);
        }
        m_decided.clear();
        PassMemory::TableMemory& memory = passMemory().tables[size_t(m_memorySlot)];
        memory.marks = std::move(m_marks);
        memory.decided = std::move(m_decided);
    }
}

bool ColourTable::isBackgroundLike(QRgb rgb) const
{
    const Rgb c = rgbOf(rgb);
    return std::any_of(m_backgroundColours.cbegin(), m_backgroundColours.cend(),
                       [&c](QRgb base) { return sameChromaticity(c, rgbOf(base)); });
}

namespace {

// One row looked up in the table: `out` gets each pixel's mark, or
// ColourTable::Open; `notLeaf` a bit for each pixel of the table's other mark (bit
// i % 64 of word i / 64), `open` one for each open mark. Returns whether any mark
// was open.
__attribute__((target("avx2"))) bool lookUpRowAvx2(const std::uint32_t* src, std::uint32_t* out,
                                                   std::uint64_t* notLeaf, std::uint64_t* open,
                                                   int count, const std::uint32_t* marks,
                                                   std::uint32_t otherMark)
{
    const __m256i redMask = _mm256_set1_epi32(int(ColourTable::RedMask));
    const __m256i greenMask = _mm256_set1_epi32(int(ColourTable::GreenMask));
    const __m256i blueMask = _mm256_set1_epi32(int(ColourTable::BlueMask));
    const __m256i other = _mm256_set1_epi32(int(otherMark));
    const __m256i zero = _mm256_setzero_si256();
    __m256i anyOpen = zero;
    int i = 0;
    // A word of 64 pixels at a time, its bits gathered in registers.
    for (; i + 64 <= count; i += 64) {
        std::uint64_t notLeafBits = 0;
        std::uint64_t openBits = 0;
        for (int k = 0; k < 64; k += 8) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + k));
            const __m256i cell = _mm256_or_si256(
                _mm256_or_si256(
                    _mm256_and_si256(_mm256_srli_epi32(v, ColourTable::RedShift), redMask),
                    _mm256_and_si256(_mm256_srli_epi32(v, ColourTable::GreenShift), greenMask)),
                _mm256_and_si256(_mm256_srli_epi32(v, ColourTable::BlueShift), blueMask));
            const __m256i mark =
                _mm256_i32gather_epi32(reinterpret_cast<const int*>(marks), cell, 4);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + k), mark);
            const __m256i isOpen = _mm256_cmpeq_epi32(mark, zero);
            anyOpen = _mm256_or_si256(anyOpen, isOpen);
            notLeafBits |= std::uint64_t(std::uint32_t(_mm256_movemask_ps(
                               _mm256_castsi256_ps(_mm256_cmpeq_epi32(mark, other)))))
                           << k;
            openBits |=
                std::uint64_t(std::uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(isOpen)))) << k;
        }
        notLeaf[size_t(i) / 64] = notLeafBits;
        open[size_t(i) / 64] = openBits;
    }
    bool anyOpenMark = _mm256_movemask_epi8(anyOpen) != 0;
    for (; i < count; ++i) {
        const std::uint32_t mark = marks[ColourTable::index(src[i])];
        out[i] = mark;
        anyOpenMark = anyOpenMark || mark == ColourTable::Open;
        notLeaf[size_t(i) / 64] |= std::uint64_t(mark == otherMark ? 1 : 0) << (i % 64);
        open[size_t(i) / 64] |= std::uint64_t(mark == ColourTable::Open ? 1 : 0) << (i % 64);
    }
    return anyOpenMark;
}

bool lookUpRowPlain(const std::uint32_t* src, std::uint32_t* out, std::uint64_t* notLeaf,
                    std::uint64_t* open, int count, const std::uint32_t* marks,
                    std::uint32_t otherMark)
{
    bool anyOpenMark = false;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t mark = marks[ColourTable::index(src[i])];
        out[i] = mark;
        anyOpenMark = anyOpenMark || mark == ColourTable::Open;
        notLeaf[size_t(i) / 64] |= std::uint64_t(mark == otherMark ? 1 : 0) << (i % 64);
        open[size_t(i) / 64] |= std::uint64_t(mark == ColourTable::Open ? 1 : 0) << (i % 64);
    }
    return anyOpenMark;
}

using LookUpRow = bool (*)(const std::uint32_t*, std::uint32_t*, std::uint64_t*, std::uint64_t*,
                           int, const std::uint32_t*, std::uint32_t);

LookUpRow lookUpRowForThisMachine()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &lookUpRowAvx2 : &lookUpRowPlain;
}

void addColours(RunColours& into, const RunColours& from)
{
    into.red += from.red;
    into.green += from.green;
    into.blue += from.blue;
}

int rootOf(std::vector<int>& parent, int i)
{
    while (parent[size_t(i)] != i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

// Joins the set of run `index` with those of the runs [above, aboveEnd) of the row
// above that touch it (4-connected); `above` moves past the runs left of it, for the
// next run of the row.
void joinWithRowAbove(PassRuns& found, qsizetype& above, qsizetype aboveEnd, int index)
{
    const int x0 = found.runs[size_t(index)].x0;
    const int x1 = found.runs[size_t(index)].x1;
    while (above < aboveEnd && found.runs[size_t(above)].x1 < x0) {
        ++above;
    }
    for (qsizetype a = above; a < aboveEnd && found.runs[size_t(a)].x0 <= x1; ++a) {
        const int ra = rootOf(found.parent, int(a));
        const int rb = rootOf(found.parent, index);
        if (ra != rb) {
            const int winner = std::min(ra, rb);
            const int loser = std::max(ra, rb);
            found.parent[size_t(loser)] = winner;
            SetSums& into = found.sets[size_t(winner)];
            const SetSums& from = found.sets[size_t(loser)];
            into.border = into.border || from.border;
            into.n += from.n;
            into.r += from.r;
            into.g += from.g;
            into.b += from.b;
        }
    }
}

// The runs of counted pixels of every row of `span` once the pass is done, as
// appendCountedRow() would find them in the marked picture, and their colours as
// they were: each row's stretches of leaf between its not-leaf runs, joined across
// the runs that are lesions (`lesion` by the run's set).
void collectCountedRuns(const PixelSpan& span, PassRuns& found,
                        const std::vector<std::uint8_t>& lesion, CountedRuns& counted,
                        std::vector<RunColours>& colours)
{
    startCountedRuns(counted, span);
    colours.clear();
    const int width = span.x1 - span.x0 + 1;
    const int rows = span.y1 - span.y0 + 1;
    size_t run = 0;
    for (int r = 0; r < rows; ++r) {
        const int firstGap = found.gapStart[size_t(r)];
        const int gaps = found.gapStart[size_t(r) + 1] - firstGap;
        bool open = false;
        int x = 0; // where the next stretch of leaf starts
        for (int g = 0; g < gaps; ++g) {
            // The stretch of leaf up to the next not-leaf run (or the row's end).
            const bool last = g == gaps - 1;
            const int end = last ? width : found.runs[run].x0;
            if (end > x) {
                if (open) {
                    counted.runs.back().last = span.x0 + end - 1;
                    addColours(colours.back(), found.gapColours[size_t(firstGap + g)]);
                } else {
                    counted.runs.push_back({span.x0 + x, span.x0 + end - 1});
                    colours.push_back(found.gapColours[size_t(firstGap + g)]);
                    open = true;
                }
            }
            if (last) {
                break;
            }
            const Run& notLeaf = found.runs[run];
            if (lesion[size_t(rootOf(found.parent, int(run)))] != 0 && open) {
                counted.runs.back().last = span.x0 + notLeaf.x1;
                addColours(colours.back(), found.runColours[run]);
            } else {
                open = false;
            }
            x = notLeaf.x1 + 1;
            ++run;
        }
        counted.rowStart.push_back(int(counted.runs.size()));
    }
}

// Where the pass reads the picture's rows, and where it writes their marks (the same
// memory; none when the picture is only read). Taken once on the calling thread, so
// that no thread asks a QImage for its memory while another converts.
struct PassPixels
{
    const uchar* source = nullptr;
    uchar* marked = nullptr;
    qsizetype stride = 0;
};

// The rows y0 .. y1 of `span` (all of it, or a band of it) looked up in `table` and
// written over with their marks (when `pixels` has where); their not-leaf runs and
// sets in `found`. A set touching the span's border (not the band's) is marked so.
// With `findRuns`, also the colour sums of the stretches of leaf and of the runs.
void convertBand(const PassPixels& pixels, const PixelSpan& span, int y0, int y1,
                 const ColourTable& table, bool findRuns, PassRuns& found, RowScratch& scratch)
{
    static const LookUpRow lookUpRow = lookUpRowForThisMachine();
    found.clear(findRuns);
    const int width = span.x1 - span.x0 + 1;
    const std::uint32_t otherMark = table.otherMark();
    std::vector<Run>& runs = found.runs;
    scratch.fit(width);
    std::vector<std::uint32_t>& out = scratch.out;
    std::vector<std::uint64_t>& notLeaf = scratch.notLeaf;
    std::vector<std::uint64_t>& undecided = scratch.undecided;
    qsizetype previousFirst = 0;
    qsizetype previousEnd = 0;
    for (int y = y0; y <= y1; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(pixels.source + y * pixels.stride) + span.x0;
        std::fill(notLeaf.begin(), notLeaf.end(), 0);
        std::fill(undecided.begin(), undecided.end(), 0);
        if (lookUpRow(row, out.data(), notLeaf.data(), undecided.data(), width, table.marks(),
                      otherMark)) {
            // Colours met for the first time are decided now.
            for (size_t word = 0; word < undecided.size(); ++word) {
                for (std::uint64_t w = undecided[word]; w != 0; w &= w - 1) {
                    const int x = int(word * 64) + std::countr_zero(w);
                    out[size_t(x)] = table.markOf(row[x]);
                    notLeaf[word] |= std::uint64_t(out[size_t(x)] == otherMark ? 1 : 0) << (x % 64);
                }
            }
        }
        // The row's not-leaf runs, found a word of 64 pixels at a time.
        const qsizetype first = qsizetype(runs.size());
        qsizetype above = previousFirst;
        const bool borderRow = y == span.y0 || y == span.y1;
        std::int64_t otherPixels = 0;
        int x = 0;
        while (x < width) {
            // The next not-leaf pixel at or after x.
            size_t word = size_t(x) / 64;
            std::uint64_t w = notLeaf[word] & (~std::uint64_t(0) << (x % 64));
            while (w == 0 && (word + 1) * 64 < size_t(width)) {
                w = notLeaf[++word];
            }
            if (w == 0) {
                break;
            }
            const int x0 = int(word * 64) + std::countr_zero(w);
            if (x0 >= width) {
                break;
            }
            // The next leaf pixel after it.
            std::uint64_t l = ~notLeaf[word] & (~std::uint64_t(0) << (x0 % 64));
            while (l == 0 && (word + 1) * 64 < size_t(width)) {
                l = ~notLeaf[++word];
            }
            const int end = l == 0 ? width : std::min(width, int(word * 64) + std::countr_zero(l));
            x = end;
            const int index = int(runs.size());
            if (findRuns) {
                // The stretch of leaf before this run.
                const int leafFrom = runs.size() > size_t(first) ? runs.back().x1 + 1 : 0;
                found.gapColours.push_back(sumRunColours(row + leafFrom, x0 - leafFrom));
            }
            runs.push_back({y, x0, end - 1});
            found.parent.push_back(index);
            SetSums sum;
            sum.border = borderRow || x0 == 0 || end == width;
            if (!sum.border) {
                const RunColours own = sumRunColours(row + x0, end - x0);
                sum.r = own.red;
                sum.g = own.green;
                sum.b = own.blue;
                sum.n = std::uint64_t(end - x0);
                if (findRuns) {
                    found.runColours.push_back(own);
                }
            } else if (findRuns) {
                found.runColours.push_back({});
            }
            found.sets.push_back(sum);
            otherPixels += end - x0;
            joinWithRowAbove(found, above, previousEnd, index);
        }
        found.leafPixels += width - otherPixels;
        if (findRuns) {
            // The stretch of leaf after the row's last not-leaf run.
            const int leafFrom = runs.size() > size_t(first) ? runs.back().x1 + 1 : 0;
            found.gapColours.push_back(sumRunColours(row + leafFrom, width - leafFrom));
            found.gapStart.push_back(int(found.gapColours.size()));
        }
        if (pixels.marked) {
            std::copy(out.begin(), out.begin() + width,
                      reinterpret_cast<std::uint32_t*>(pixels.marked + y * pixels.stride) +
                          span.x0);
        }
        previousFirst = first;
        previousEnd = qsizetype(runs.size());
    }
    found.lastRowFirst = previousFirst;
}

// The runs of a band after those of the band above it in `upper`, as one band over
// both would have found them: the sets of the lower band's first row
// (`lowerFirstRow`) joined with those of the upper band's last row that they touch.
void appendLowerBand(PassRuns& upper, const PassRuns& lower, int lowerFirstRow, bool findRuns)
{
    const qsizetype upperEnd = qsizetype(upper.runs.size());
    const int offset = int(upperEnd);
    upper.runs.insert(upper.runs.end(), lower.runs.begin(), lower.runs.end());
    upper.parent.reserve(upper.runs.size());
    for (const int p : lower.parent) {
        upper.parent.push_back(p + offset);
    }
    upper.sets.insert(upper.sets.end(), lower.sets.begin(), lower.sets.end());
    if (findRuns) {
        upper.runColours.insert(upper.runColours.end(), lower.runColours.begin(),
                                lower.runColours.end());
        const int gapOffset = int(upper.gapColours.size());
        upper.gapColours.insert(upper.gapColours.end(), lower.gapColours.begin(),
                                lower.gapColours.end());
        for (size_t k = 1; k < lower.gapStart.size(); ++k) {
            upper.gapStart.push_back(lower.gapStart[k] + gapOffset);
        }
    }
    qsizetype above = upper.lastRowFirst;
    for (qsizetype i = upperEnd;
         i < qsizetype(upper.runs.size()) && upper.runs[size_t(i)].y == lowerFirstRow; ++i) {
        joinWithRowAbove(upper, above, upperEnd, int(i));
    }
    upper.lastRowFirst = lower.lastRowFirst + offset;
    upper.leafPixels += lower.leafPixels;
}

// The conversion by colour over `span` with a table made for it from `examples`,
// every leaf pixel (lesions included) marked `leafMark` and every other one
// `otherMark`. Returns the number of leaf pixels. With `counted` and `colours`, also
// the runs of leaf pixels row by row and the sums of the colours they had.
// The marks are written into `marked` (the picture's own pixels, detached); with
// none, the picture is only read.
// A large span is converted by two threads at once when `threads` allows, in pieces
// of rows joined where they meet: the second thread is one of the pool's, woken
// before the table is made, with a table of its own (in this thread's memory, which
// outlives the pool's threads). The result is the same.
std::int64_t convertSpanByColour(const QImage& picture, uchar* marked, const PixelSpan& span,
                                 const ColourExamples& examples, std::uint32_t leafMark,
                                 std::uint32_t otherMark, CountThreads threads,
                                 CountedRuns* counted = nullptr,
                                 std::vector<RunColours>* colours = nullptr)
{
    const bool findRuns = counted != nullptr && colours != nullptr;
    PassPixels pixels;
    pixels.source = marked ? marked : picture.constBits();
    pixels.marked = marked;
    pixels.stride = picture.bytesPerLine();

    PassMemory& memory = passMemory();
    PassRuns& found = memory.found;
    const int rows = span.y1 - span.y0 + 1;
    const qint64 pixelCount = qint64(span.x1 - span.x0 + 1) * rows;
    const bool mayTakeAThread = threads == CountThreads::MayAddOne &&
                                pixelCount >= PixelsWorthTwoThreads && rows >= 2 * RowsAPiece &&
                                std::thread::hardware_concurrency() >= 2;
    const int pieceCount = mayTakeAThread ? (rows + RowsAPiece - 1) / RowsAPiece : 0;
    std::vector<std::atomic<bool>> taken(static_cast<size_t>(pieceCount)); // all false
    if (memory.pieces.size() < size_t(pieceCount)) {
        memory.pieces.resize(size_t(pieceCount));
    }
    std::vector<PassRuns>& pieces = memory.pieces;
    // Each thread decides in a table of its own, and takes over the other's decisions
    // before each piece.
    struct Tables
    {
        const ColourTable* callers = nullptr;
        const ColourTable* others = nullptr;
    };
    const auto convertPiece = [&](int piece, const ColourTable& table, const ColourTable& other,
                                  size_t& takenOver, RowScratch& scratch) {
        table.takeDecisionsOf(other, takenOver);
        const int y0 = span.y0 + piece * RowsAPiece;
        convertBand(pixels, span, y0, std::min(span.y1, y0 + RowsAPiece - 1), table, findRuns,
                    pieces[size_t(piece)], scratch);
        table.makeDecisionsKnown();
    };
    Tables tables;
    std::atomic<const Tables*> otherTable{nullptr};
    std::latch otherDone(1);
    const bool twoThreads = mayTakeAThread && QThreadPool::globalInstance()->tryStart([&] {
        // The table takes about a fifth of a millisecond to make: waiting for it awake
        // costs less than being woken again.
        for (int spin = 0;
             spin < SpinsForTheTable && otherTable.load(std::memory_order_acquire) == nullptr;
             ++spin) {
            _mm_pause();
        }
        otherTable.wait(nullptr, std::memory_order_acquire);
        const Tables* both = otherTable.load(std::memory_order_acquire);
        RowScratch scratch;
        size_t takenOver = 0;
        for (int piece = pieceCount - 1;
             piece >= 0 && !taken[size_t(piece)].exchange(true, std::memory_order_acq_rel);
             --piece) {
            convertPiece(piece, *both->others, *both->callers, takenOver, scratch);
        }
        otherDone.count_down();
    });
    const ColourTable table = ColourTable::forPicture(picture, span, examples, leafMark, otherMark);
    if (twoThreads) {
        // The colours the other thread meets are decided there, in a table of its own.
        const ColourTable otherOwn = table.withMarksOfItsOwn();
        tables = Tables{&table, &otherOwn};
        otherTable.store(&tables, std::memory_order_release);
        otherTable.notify_one();
        size_t takenOver = 0;
        for (int piece = 0;
             piece < pieceCount && !taken[size_t(piece)].exchange(true, std::memory_order_acq_rel);
             ++piece) {
            convertPiece(piece, table, otherOwn, takenOver, memory.scratch);
        }
        otherDone.wait();
        found.clear(findRuns);
        for (int piece = 0; piece < pieceCount; ++piece) {
            appendLowerBand(found, pieces[size_t(piece)], span.y0 + piece * RowsAPiece, findRuns);
            pieces[size_t(piece)].releaseIfLarge();
        }
    } else {
        convertBand(pixels, span, span.y0, span.y1, table, findRuns, found, memory.scratch);
    }

    // Sets of not-leaf pixels that a leaf encloses (that do not reach the span's
    // border). Brown lesions and spots are part of a leaf's area, holes are not: a
    // set whose mean colour has the background's chromaticity (lit or shaded) is a
    // hole, any other a lesion, and becomes leaf.
    std::int64_t leafPixels = found.leafPixels;
    std::vector<std::uint8_t> lesion(found.runs.size(), 0);
    for (size_t i = 0; i < found.sets.size(); ++i) {
        const SetSums& set = found.sets[i];
        if (found.parent[i] == int(i) && !set.border && set.n > 0) {
            const double n = double(set.n);
            lesion[i] = table.isBackgroundLike(
                            toQRgb({double(set.r) / n, double(set.g) / n, double(set.b) / n}))
                            ? 0
                            : 1;
        }
    }
    for (size_t i = 0; i < found.runs.size(); ++i) {
        if (lesion[size_t(rootOf(found.parent, int(i)))] != 0) {
            const Run& run = found.runs[i];
            if (marked) {
                auto* row =
                    reinterpret_cast<std::uint32_t*>(marked + run.y * pixels.stride) + span.x0;
                std::fill(row + run.x0, row + run.x1 + 1, leafMark);
            }
            leafPixels += run.x1 - run.x0 + 1;
        }
    }
    if (findRuns) {
        collectCountedRuns(span, found, lesion, *counted, *colours);
    }
    found.releaseIfLarge();
    return leafPixels;
}

} // namespace

void convertByColour(QImage& picture, const RegionBounds& region, const ColourExamples& examples,
                     CountThreads threads)
{
    if (picture.isNull()) {
        return;
    }
    if (picture.format() != QImage::Format_RGB32) {
        picture.convertTo(QImage::Format_RGB32);
    }
    const PixelSpan span = conversionSpan(region, picture.size());
    if (span.isEmpty()) {
        return;
    }
    if (uchar* marked = picture.bits()) {
        convertSpanByColour(picture, marked, span, examples, Black, White, threads);
    } // else no memory to detach into: the picture stays as it was
}

std::int64_t convertByColourCountAndMark(QImage& picture, const PixelSpan& span,
                                         const ColourExamples& examples, CountThreads threads)
{
    if (picture.isNull() || span.isEmpty()) {
        return 0;
    }
    if (picture.format() != QImage::Format_RGB32) {
        picture.convertTo(QImage::Format_RGB32);
    }
    uchar* marked = picture.bits();
    if (!marked) {
        return 0; // no memory to detach into: the picture stays as it was
    }
    return convertSpanByColour(picture, marked, span, examples, Counted, White, threads);
}

std::int64_t convertByColourCountAndFindRuns(QImage& picture, const PixelSpan& span,
                                             const ColourExamples& examples, CountedRuns& counted,
                                             std::vector<RunColours>& colours, CountThreads threads)
{
    startCountedRuns(counted, span);
    colours.clear();
    if (picture.isNull() || span.isEmpty()) {
        return 0;
    }
    if (picture.format() != QImage::Format_RGB32) {
        picture.convertTo(QImage::Format_RGB32);
    }
    uchar* marked = picture.bits();
    if (!marked) {
        return 0; // no memory to detach into: the picture stays as it was
    }
    return convertSpanByColour(picture, marked, span, examples, Counted, White, threads, &counted,
                               &colours);
}

std::int64_t countByColourAndFindRuns(const QImage& picture, const PixelSpan& span,
                                      const ColourExamples& examples, CountedRuns& counted,
                                      std::vector<RunColours>& colours, CountThreads threads)
{
    startCountedRuns(counted, span);
    colours.clear();
    if (picture.format() != QImage::Format_RGB32 || span.isEmpty()) {
        return 0;
    }
    return convertSpanByColour(picture, nullptr, span, examples, Counted, White, threads, &counted,
                               &colours);
}

QString colourRuleText(const ColourExamples& examples, const QString& colourFile,
                       const QString& colourFileSha256)
{
    if (!colourFile.isEmpty()) {
        return QStringLiteral("%1 sha256:%2").arg(colourFile, colourFileSha256);
    }
    QStringList parts{QStringLiteral("auto")};
    const auto hex = [](QRgb c) {
        return QStringLiteral("#%1").arg(c & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
    };
    for (const QRgb c : examples.leaf) {
        parts.append(QStringLiteral("leaf ") + hex(c));
    }
    for (const QRgb c : examples.notLeaf) {
        parts.append(QStringLiteral("not-leaf ") + hex(c));
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace verimetra
