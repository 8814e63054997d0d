#include "analysis/ColourRule.h"

#include "analysis/PixelPass.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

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
    QList<Rgb> centres;
    if (bins.empty()) {
        return centres;
    }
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
        centres.append(bins[pick].mean);
        for (size_t i = 0; i < bins.size(); ++i) {
            const Rgb d{bins[i].mean.r - bins[pick].mean.r, bins[i].mean.g - bins[pick].mean.g,
                        bins[i].mean.b - bins[pick].mean.b};
            nearest[i] = std::min(nearest[i], dot(d, d));
        }
    }
    for (int round = 0; round < 10; ++round) {
        std::vector<Rgb> sums(size_t(centres.size()));
        std::vector<double> weights(size_t(centres.size()), 0.0);
        for (const Bin& bin : bins) {
            double best = std::numeric_limits<double>::max();
            qsizetype at = 0;
            for (qsizetype k = 0; k < centres.size(); ++k) {
                const Rgb d{bin.mean.r - centres[k].r, bin.mean.g - centres[k].g,
                            bin.mean.b - centres[k].b};
                const double dd = dot(d, d);
                if (dd < best) {
                    best = dd;
                    at = k;
                }
            }
            sums[size_t(at)].r += bin.mean.r * bin.weight;
            sums[size_t(at)].g += bin.mean.g * bin.weight;
            sums[size_t(at)].b += bin.mean.b * bin.weight;
            weights[size_t(at)] += bin.weight;
        }
        for (qsizetype k = 0; k < centres.size(); ++k) {
            const double w = weights[size_t(k)];
            if (w > 0) {
                centres[k] = {sums[size_t(k)].r / w, sums[size_t(k)].g / w, sums[size_t(k)].b / w};
            }
        }
    }
    return centres;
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

ColourTable ColourTable::forPicture(const QImage& picture, const PixelSpan& span,
                                    const ColourExamples& examples)
{
    // The picture's colours, 4 bits a channel, with each bin's mean.
    // Only the colours the span holds are decided: a photograph holds a few tens of
    // thousands of the cube's cells.
    std::vector<std::uint8_t> present(Cells, 0);
    std::vector<double> counts(HistogramBins, 0.0);
    std::vector<Rgb> sums(HistogramBins);
    if (!picture.isNull() && !span.isEmpty()) {
        for (int y = span.y0; y <= span.y1; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
            for (int x = span.x0; x <= span.x1; ++x) {
                const std::uint32_t v = row[x];
                present[size_t(index(v))] = 1;
                const int r = int((v >> 16) & 0xFFu);
                const int g = int((v >> 8) & 0xFFu);
                const int b = int(v & 0xFFu);
                const int bin = ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
                counts[size_t(bin)] += 1;
                sums[size_t(bin)].r += r;
                sums[size_t(bin)].g += g;
                sums[size_t(bin)].b += b;
            }
        }
    }
    std::vector<Bin> leafBins;
    std::vector<Bin> backgroundBins;
    for (int i = 0; i < HistogramBins; ++i) {
        const double n = counts[size_t(i)];
        if (n == 0) {
            continue;
        }
        const Rgb mean{sums[size_t(i)].r / n, sums[size_t(i)].g / n, sums[size_t(i)].b / n};
        const bool leaf = firstLookIsLeaf(int(std::lround(mean.r)), int(std::lround(mean.g)),
                                          int(std::lround(mean.b)), examples);
        (leaf ? leafBins : backgroundBins).push_back({n, mean});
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
    for (const Rgb& c : pureLeaves) {
        table.m_leafColours.append(toQRgb(c));
    }
    for (const Rgb& c : pureBackgrounds) {
        table.m_backgroundColours.append(toQRgb(c));
    }
    std::vector<MixPair> pairs;
    for (const Rgb& l : pureLeaves) {
        for (const Rgb& b : pureBackgrounds) {
            pairs.push_back(makePair(l, b));
        }
    }

    struct MixFitResult
    {
        double rest = 0;
        double a = 0;
        double b = 0;
    };
    std::vector<MixFitResult> fits(pairs.size());
    table.m_leaf.assign(Cells, 0);
    constexpr int Step = 1 << (8 - Bits);
    for (int r = 0; r < (1 << Bits); ++r) {
        for (int g = 0; g < (1 << Bits); ++g) {
            for (int b = 0; b < (1 << Bits); ++b) {
                const size_t cell = size_t((r << (2 * Bits)) | (g << Bits) | b);
                if (present[cell] == 0) {
                    continue;
                }
                const int red = r * Step + Step / 2;
                const int green = g * Step + Step / 2;
                const int blue = b * Step + Step / 2;
                bool leaf = firstLookIsLeaf(red, green, blue, examples);
                const Rgb c{double(red), double(green), double(blue)};
                const double size = dot(c, c);
                if (std::max({red, green, blue}) >= DarkestTold && !pairs.empty()) {
                    // Backgrounds of one chromaticity (white paper, black ink, a
                    // shadow) explain a colour equally well at different
                    // brightnesses; of the mixes that explain it, the one lit most
                    // like the main colours themselves (a + b nearest 1) is taken.
                    double bestRest = std::numeric_limits<double>::max();
                    for (size_t i = 0; i < pairs.size(); ++i) {
                        fits[i].rest = fitMix(pairs[i], c, fits[i].a, fits[i].b);
                        bestRest = std::min(bestRest, fits[i].rest);
                    }
                    const double allowed =
                        std::min(MixFit * size, std::max(2 * bestRest, 0.002 * size));
                    double nearestLight = std::numeric_limits<double>::max();
                    for (const MixFitResult& fit : fits) {
                        const double light = std::abs(std::log(std::max(1e-6, fit.a + fit.b)));
                        if (fit.rest <= allowed && light < nearestLight) {
                            nearestLight = light;
                            leaf = fit.a >= fit.b;
                        }
                    }
                }
                table.m_leaf[cell] = leaf ? 1 : 0;
            }
        }
    }
    return table;
}

bool ColourTable::isBackgroundLike(QRgb rgb) const
{
    const Rgb c = rgbOf(rgb);
    return std::any_of(m_backgroundColours.cbegin(), m_backgroundColours.cend(),
                       [&c](QRgb base) { return sameChromaticity(c, rgbOf(base)); });
}

void convertByColour(QImage& picture, const RegionBounds& region, const ColourExamples& examples)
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
    const ColourTable table = ColourTable::forPicture(picture, span, examples);
    const int width = span.x1 - span.x0 + 1;

    // Runs of not-leaf pixels, row by row, joined 4-connected by a union-find: the
    // sets they make, and whether a set reaches the span's border.
    struct Run
    {
        int y = 0;
        int x0 = 0;
        int x1 = 0;
    };
    std::vector<Run> runs;
    std::vector<int> parent;
    std::vector<std::uint8_t> leafRow(size_t(width) + 1);
    qsizetype previousFirst = 0;
    qsizetype previousEnd = 0;
    const auto rootOf = [&parent](int i) {
        while (parent[size_t(i)] != i) {
            parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
            i = parent[size_t(i)];
        }
        return i;
    };
    for (int y = span.y0; y <= span.y1; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y)) + span.x0;
        for (int x = 0; x < width; ++x) {
            leafRow[size_t(x)] = table.isLeaf(row[x]) ? 1 : 0;
        }
        leafRow[size_t(width)] = 1;
        const qsizetype first = qsizetype(runs.size());
        qsizetype above = previousFirst;
        for (int x = 0; x < width;) {
            if (leafRow[size_t(x)] != 0) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (leafRow[size_t(x)] == 0) {
                ++x;
            }
            const int index = int(runs.size());
            runs.push_back({y, x0, x - 1});
            parent.push_back(index);
            while (above < previousEnd && runs[size_t(above)].x1 < x0) {
                ++above;
            }
            for (qsizetype a = above; a < previousEnd && runs[size_t(a)].x0 <= x - 1; ++a) {
                const int ra = rootOf(int(a));
                const int rb = rootOf(index);
                if (ra != rb) {
                    parent[size_t(std::max(ra, rb))] = std::min(ra, rb);
                }
            }
        }
        previousFirst = first;
        previousEnd = qsizetype(runs.size());
    }

    // Sets of not-leaf pixels that a leaf encloses (that do not reach the span's
    // border). Brown lesions and spots are part of a leaf's area, holes are not: a
    // set whose mean colour has the background's chromaticity (lit or shaded) is a
    // hole, any other a lesion, and becomes leaf.
    struct SetSums
    {
        bool border = false;
        double n = 0;
        double r = 0;
        double g = 0;
        double b = 0;
    };
    std::vector<SetSums> sets(runs.size());
    for (int i = 0; i < int(runs.size()); ++i) {
        const Run& run = runs[size_t(i)];
        SetSums& set = sets[size_t(rootOf(i))];
        set.border = set.border || run.y == span.y0 || run.y == span.y1 || run.x0 == 0 ||
                     run.x1 == width - 1;
    }
    for (int i = 0; i < int(runs.size()); ++i) {
        const Run& run = runs[size_t(i)];
        SetSums& set = sets[size_t(rootOf(i))];
        if (set.border) {
            continue;
        }
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(picture.constScanLine(run.y)) + span.x0;
        for (int x = run.x0; x <= run.x1; ++x) {
            set.r += qRed(row[x]);
            set.g += qGreen(row[x]);
            set.b += qBlue(row[x]);
        }
        set.n += run.x1 - run.x0 + 1;
    }
    std::vector<std::uint8_t> lesion(runs.size(), 0);
    for (size_t i = 0; i < sets.size(); ++i) {
        const SetSums& set = sets[i];
        if (!set.border && set.n > 0) {
            lesion[i] =
                table.isBackgroundLike(toQRgb({set.r / set.n, set.g / set.n, set.b / set.n})) ? 0
                                                                                              : 1;
        }
    }

    // The pass: leaf and lesion pixels black, every other one white.
    std::vector<std::uint32_t> out(static_cast<size_t>(width));
    size_t nextRun = 0;
    int rowY = span.y0;
    detail::rewriteSpan(
        picture, span, [&](const std::uint32_t* src, std::uint32_t* dst, int count) {
            for (int i = 0; i < count; ++i) {
                out[size_t(i)] = table.isLeaf(src[i]) ? Black : White;
            }
            while (nextRun < runs.size() && runs[nextRun].y == rowY) {
                const Run& run = runs[nextRun];
                if (lesion[size_t(rootOf(int(nextRun)))] != 0) {
                    std::fill(out.begin() + run.x0, out.begin() + run.x1 + 1, Black);
                }
                ++nextRun;
            }
            std::copy(out.begin(), out.begin() + count, dst);
            ++rowY;
        });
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
