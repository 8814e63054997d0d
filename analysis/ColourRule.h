#pragma once

#include "analysis/Region.h"

#include <QImage>
#include <QList>
#include <QRgb>
#include <QString>

#include <cstdint>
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

// A decision for every colour of the cube at 6 bits a channel (256 KiB), made once
// for a picture and its examples, so that telling a pixel is one look-up.
class ColourTable
{
public:
    static constexpr int Bits = 6;
    static constexpr int Cells = 1 << (3 * Bits);

    // Builds the table for the span's pixels of `picture` (Format_RGB32):
    // - the first look parts the picture's colours into leaf and not leaf, and each
    //   side is summed up by a few main colours (its leaves' and its backgrounds');
    // - a colour that is a mix, at some brightness, of a leaf colour and a background
    //   colour (a pixel on a leaf's edge, a leaf in dim light, a shadow on the
    //   background) is leaf when at least half of the mix is leaf: the midpoint
    //   between the two, as the level rule's threshold takes it, so that an edge's
    //   error cancels out; a shadow is the background darker, so it is not leaf;
    // - any other colour keeps its first look.
    static ColourTable forPicture(const QImage& picture, const PixelSpan& span,
                                  const ColourExamples& examples);

    bool isLeaf(std::uint32_t rgb) const { return m_leaf[index(rgb)] != 0; }
    static int index(std::uint32_t rgb)
    {
        return int(((rgb >> 6) & 0x3F000u) | ((rgb >> 4) & 0xFC0u) | ((rgb >> 2) & 0x3Fu));
    }

    // The main colours found, for checking.
    const QList<QRgb>& leafColours() const { return m_leafColours; }
    const QList<QRgb>& backgroundColours() const { return m_backgroundColours; }
    // Whether `rgb` has, within noise, the chromaticity of one of the background
    // colours at any brightness: the background, lit or in shadow.
    bool isBackgroundLike(QRgb rgb) const;

private:
    std::vector<std::uint8_t> m_leaf;
    QList<QRgb> m_leafColours;
    QList<QRgb> m_backgroundColours;
};

// "Convert" by colour: over the part of `region` that lies on `picture`, every pixel
// of a leaf colour becomes black (0), every other one white (16777215); pixels
// outside the region keep their colours. A set of not-leaf pixels that a leaf
// encloses is a lesion or spot of the leaf, and black, unless it has the
// background's colour (lit or shaded): then it is a hole and stays white.
void convertByColour(QImage& picture, const RegionBounds& region, const ColourExamples& examples);

// How the colour rule is written in a row's provenance: "auto" without examples,
// else "auto" followed by "leaf #rrggbb" and "not-leaf #rrggbb" for each example, or
// `colourFile` and its SHA-256 when the examples were read from a file.
QString colourRuleText(const ColourExamples& examples, const QString& colourFile = {},
                       const QString& colourFileSha256 = {});

} // namespace verimetra
