/*
 * Turns the leaves of a split into marks in the target's coordinates and paints them in layers:
 * speck rings first, then each outline with its optional length line, then every label on top so
 * that no outline covers a number. Labels are written either as translated text in rounded boxes
 * or as numbers built from filled pixel blocks, which need no font. The painter's state is saved
 * on entry and restored on both ways out.
 */
#include "imaging/LeafPainter.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace verimetra {

namespace {

// Exists only to give tr() the LeavesOverlay context, under which the "(edge)" label is
// translated.
class PainterText
{
    Q_DECLARE_TR_FUNCTIONS(LeavesOverlay)

public:
    static QString atEdge(int number) { return tr("%1 (edge)").arg(number); }
};

const QColor LeafColour(0, 80, 255);
const QColor EdgeColour(255, 128, 0);
const QColor SpeckColour(220, 0, 220);

QFont labelFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(11);
    font.setBold(true);
    return font;
}

// Digits of 3 x 5 cells, row by row from the top, the first cell in the highest bit.
constexpr std::uint16_t DigitCells[10] = {
    0b111'101'101'101'111, 0b010'110'010'010'111, 0b111'001'111'100'111, 0b111'001'111'001'111,
    0b101'101'111'001'001, 0b111'100'111'001'111, 0b111'100'111'101'111, 0b111'001'010'010'010,
    0b111'101'111'101'111, 0b111'101'111'001'111};

// A number in blocks of `cell` pixels, its box centred on `centre`.
void drawBlockNumber(QPainter& painter, int number, QPointF centre, int cell, QColor frame,
                     QColor colour)
{
    const QString digits = QString::number(number);
    // Each digit takes 3 cells plus one gap cell, with the last gap dropped: "12" with a cell of 2
    // is 2 * 4 * 2 - 2 = 14 pixels wide.
    const int width = int(digits.size()) * 4 * cell - cell;
    const int height = 5 * cell;
    // Centre x 100.4 rounds to 100, and with a width of 14 gives left 93.
    const int left = int(std::lround(centre.x())) - width / 2;
    const int top = int(std::lround(centre.y())) - height / 2;
    painter.setPen(QPen(frame, 1));
    painter.setBrush(QColor(255, 255, 255, 230));
    // The white box reaches one cell past the digits on every side.
    painter.drawRect(left - cell, top - cell, width + 2 * cell, height + 2 * cell);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (qsizetype d = 0; d < digits.size(); ++d) {
        const std::uint16_t cells = DigitCells[digits[d].digitValue()];
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 3; ++c) {
                // Bit 14 is row 0, column 0; row 1, column 2 tests bit 14 - 5 = 9.
                if (cells & (1u << (14 - (r * 3 + c)))) {
                    // Digit d starts d * 4 cells to the right of the box's left edge.
                    painter.drawRect(left + int(d) * 4 * cell + c * cell, top + r * cell, cell,
                                     cell);
                }
            }
        }
    }
}

} // namespace

// The integer bounds become a QRectF before mapping; mapRect gives the rectangle enclosing the
// mapped corners. Number and edge flag are copied unchanged.
QList<LeafMark> leafMarks(const LeafSplit& split, const QTransform& toTarget)
{
    QList<LeafMark> marks;
    marks.reserve(split.leaves.size());
    for (const LeafShape& leaf : split.leaves) {
        LeafMark mark;
        mark.outline = toTarget.map(leaf.outline);
        mark.lengthFrom = toTarget.map(leaf.lengthFrom);
        mark.lengthTo = toTarget.map(leaf.lengthTo);
        mark.centroid = toTarget.map(leaf.centroid);
        mark.bounds = toTarget.mapRect(QRectF(leaf.bounds));
        mark.number = leaf.number;
        mark.atEdge = leaf.touchesEdge;
        marks.append(mark);
    }
    return marks;
}

QString leafLabel(const LeafMark& leaf)
{
    return leaf.atEdge ? PainterText::atEdge(leaf.number) : QString::number(leaf.number);
}

void paintLeaves(QPainter& painter, const QList<LeafMark>& leaves, LeafNumbers numbers,
                 bool lengths, const QList<QPointF>& specks)
{
    // Lets the caller's pen, brush, font and hints come back after either return below.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const QPointF& speck : specks) {
        QPen ring(SpeckColour, 1.5);
        // A cosmetic pen keeps its 1.5-pixel width under any transform, while the ring's radius of
        // 5 scales with it.
        ring.setCosmetic(true);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(speck, 5, 5);
    }
    for (const LeafMark& leaf : leaves) {
        const QColor colour = leaf.atEdge ? EdgeColour : LeafColour;
        QPen outline(colour, 2);
        outline.setCosmetic(true);
        outline.setStyle(leaf.atEdge ? Qt::DashLine : Qt::SolidLine);
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(leaf.outline);
        if (lengths) {
            QPen length(colour, 1);
            length.setCosmetic(true);
            length.setStyle(Qt::DotLine);
            painter.setPen(length);
            painter.drawLine(leaf.lengthFrom, leaf.lengthTo);
        }
    }
    // The labels over every outline.
    if (numbers == LeafNumbers::Blocks) {
        const QRect target = painter.viewport();
        // One cell per 400 pixels of the longer side, at least 2: 1600 x 1200 gives 4, and 600 x
        // 400 gives 1.5, which rounds to 2.
        const int cell =
            std::max(2, int(std::lround(std::max(target.width(), target.height()) / 400.0)));
        for (const LeafMark& leaf : leaves) {
            const QColor colour = leaf.atEdge ? EdgeColour : LeafColour;
            drawBlockNumber(painter, leaf.number, leaf.centroid, cell, colour, colour.darker(140));
        }
        // The block path ends here, so the state is restored before returning.
        painter.restore();
        return;
    }
    painter.setFont(labelFont());
    const QFontMetrics metrics(painter.font());
    for (const LeafMark& leaf : leaves) {
        const QColor colour = leaf.atEdge ? EdgeColour : LeafColour;
        const QString label = leafLabel(leaf);
        QRectF box = metrics.boundingRect(label);
        // Pads the text box by 3 pixels at the sides and 1 at top and bottom.
        box.adjust(-3, -1, 3, 1);
        box.moveCenter(leaf.centroid);
        painter.setPen(QPen(colour, 1));
        painter.setBrush(QColor(255, 255, 255, 230));
        painter.drawRoundedRect(box, 3, 3);
        painter.setPen(colour.darker(140));
        painter.drawText(box, Qt::AlignCenter, label);
    }
    painter.restore();
}

} // namespace verimetra
