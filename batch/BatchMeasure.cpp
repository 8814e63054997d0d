#include "batch/BatchMeasure.h"

#include "analysis/AreaMeasurement.h"
#include "analysis/Conversion.h"
#include "analysis/LeafSplit.h"
#include "analysis/LeafUnits.h"
#include "analysis/PixelPass.h"
#include "analysis/ThresholdSuggestion.h"
#include "imaging/ImageLoader.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace verimetra {

namespace {

class MeasureText
{
    Q_DECLARE_TR_FUNCTIONS(BatchMeasure)

public:
    static QString noResolution()
    {
        return tr("the file records no resolution (--dpi auto): give --dpi N or "
                  "--pixels-per-unit P");
    }
    static QString notSquare(double x, double y)
    {
        return tr("the file records %1 dpi across and %2 dpi down, and a scale needs one "
                  "resolution: give --dpi N or --pixels-per-unit P")
            .arg(x)
            .arg(y);
    }
    static QString noThreshold(const QString& why)
    {
        return tr("%1 (--threshold auto): give --threshold N").arg(why);
    }
};

// The longer side of a picture for checking.
constexpr int OverlaySide = 1600;

// One row of the fused pass: a pixel whose level is at most the threshold is counted
// and turns red (0xffff0000), every other one white, exactly as the conversion (to
// 0xff000000 or 0xffffffff) followed by the count (0 to red, others to white) leaves
// it. Written for the vectoriser; the AVX2 clone is picked at run time.
__attribute__((target_clones("avx2", "default"))) std::int64_t
convertCountRow(std::uint32_t* row, int count, std::int32_t bound)
{
    std::uint32_t counted = 0; // a row holds fewer than 2^31 pixels
    for (int i = 0; i < count; ++i) {
        const std::uint32_t v = row[i];
        const auto sum = static_cast<std::int32_t>(3u * (((v >> 16) & 0xFFu) + ((v >> 8) & 0xFFu)) +
                                                   (v & 0xFFu));
        const bool leaf = sum <= bound;
        row[i] = leaf ? 0xFFFF0000u : 0xFFFFFFFFu;
        counted += leaf ? 1u : 0u;
    }
    return counted;
}

QDateTime now()
{
    const QDateTime time = QDateTime::currentDateTime();
    return time.toOffsetFromUtc(time.offsetFromUtc());
}

// The scale line that the scale option amounts to: `lineLength` pixels are
// `knownLength` in the unit.
struct ScaleLine
{
    double lineLength = 0;
    double knownLength = 0;
};

} // namespace

FileMeasurement failedBatchFile(const BatchFile& file, const QString& reason)
{
    FileMeasurement result;
    result.error = reason;
    ResultRecord row(leafNameOf(QFileInfo(file.image).fileName()),
                     std::numeric_limits<double>::quiet_NaN());
    row.provenance.imageFile = file.image;
    row.error = reason;
    result.rows.append(row);
    return result;
}

std::int64_t convertCountAndMark(QImage& picture, const PixelSpan& span, int threshold)
{
    if (picture.isNull() || span.isEmpty()) {
        return 0;
    }
    if (picture.format() != QImage::Format_RGB32) {
        picture.convertTo(QImage::Format_RGB32);
    }
    // The conversion's bound (see Conversion.cpp): 3 red + 3 green + blue <= 3 T + 1.
    const auto bound = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(3 * static_cast<std::int64_t>(threshold) + 1, -1, 1785));
    std::int64_t total = 0;
    detail::rewriteSpan(picture, span,
                        [&total, bound](const std::uint32_t*, std::uint32_t* dst, int count) {
                            total += convertCountRow(dst, count, bound);
                        });
    return total;
}

FileMeasurement measureBatchPicture(QImage& picture, ScanResolution resolution,
                                    const BatchFile& file, const BatchOptions& options,
                                    bool makeOverlay)
{
    ScaleLine scale;
    switch (options.scale) {
    case BatchOptions::Scale::Dpi:
        scale = {options.dpi, BatchOptions::inchInUnit(options.unit)};
        break;
    case BatchOptions::Scale::DpiFromFile:
        if (!resolution.isKnown()) {
            return failedBatchFile(file, MeasureText::noResolution());
        }
        if (!resolution.isSquare()) {
            return failedBatchFile(file, MeasureText::notSquare(resolution.dpiX, resolution.dpiY));
        }
        scale = {resolution.dpiX, BatchOptions::inchInUnit(options.unit)};
        break;
    case BatchOptions::Scale::PixelsPerUnit:
        scale = {options.pixelsPerUnit, 1.0};
        break;
    }
    if (picture.format() != QImage::Format_RGB32) {
        picture.convertTo(QImage::Format_RGB32);
    }

    // The region of a whole-picture measurement, as the session chooses it.
    const RegionBounds region{0, 0, double(picture.width()), double(picture.height())};
    const PixelSpan span = countSpan(region, picture.size());
    int threshold = options.threshold;
    if (options.autoThreshold) {
        const Result<int> suggested = suggestThreshold(picture, span);
        if (!suggested.ok()) {
            return failedBatchFile(file, MeasureText::noThreshold(suggested.error()));
        }
        threshold = suggested.value();
    }

    FileMeasurement result;
    const double factor =
        std::min(1.0, double(OverlaySide) / double(std::max(picture.width(), picture.height())));
    if (makeOverlay) {
        result.overlay = picture.scaled(std::max(1, int(std::lround(picture.width() * factor))),
                                        std::max(1, int(std::lround(picture.height() * factor))),
                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The scan's colour profile is not carried into the picture for checking:
        // scanners embed profiles that libpng refuses with a warning for every file.
        result.overlay.setColorSpace(QColorSpace());
    }

    std::int64_t counted = 0;
    const PixelSpan converted = conversionSpan(region, picture.size());
    if (converted.x0 == span.x0 && converted.y0 == span.y0 && converted.x1 == span.x1 &&
        converted.y1 == span.y1) {
        counted = convertCountAndMark(picture, span, threshold);
    } else {
        convertToBlackAndWhite(picture, region, threshold);
        counted = countAndMarkBlack(picture, region);
    }
    const AreaSteps steps = computeArea(float(picture.width()), float(picture.height()),
                                        scale.lineLength, scale.knownLength, double(counted));

    Provenance how;
    how.imageFile = file.image;
    how.unit = options.unit;
    how.knownLength = scale.knownLength;
    how.pixelsPerUnit = scale.lineLength / std::abs(scale.knownLength);
    how.threshold = threshold;
    how.region = QRect(QPoint(span.x0, span.y0), QPoint(span.x1, span.y1));
    how.measuredAt = now();
    how.programVersion = QStringLiteral(VERIMETRA_VERSION);
    const QString name = leafNameOf(QFileInfo(file.image).fileName());
    // The file's one row of --whole: every counted pixel.
    const auto appendWholeRow = [&] {
        ResultRecord row(name, steps.measuredArea);
        row.provenance = how;
        result.rows.append(row);
    };

    if (options.whole) {
        appendWholeRow();
        if (!makeOverlay) {
            return result;
        }
    }

    PixelScale pixelScale;
    pixelScale.areaPerPixel = steps.areaPerPixel;
    pixelScale.lengthPerPixel = std::abs(scale.knownLength) / scale.lineLength;
    const double minPixels = minLeafPixels(options.minLeafArea, pixelScale);
    const LeafSplit split = splitLeaves(picture, span, minPixels);
    result.leaves = split.leaves.size();
    result.specks = split.specks;
    // With --whole the leaves are found for the picture for checking alone. A file
    // without a leaf still has its row, as --whole gives it: it is not left out of
    // the table unseen.
    if (!options.whole && split.leaves.isEmpty()) {
        appendWholeRow();
    } else if (!options.whole) {
        for (const LeafShape& leaf : split.leaves) {
            ResultRecord row(name + QLatin1Char('-') + QString::number(leaf.number),
                             leafArea(leaf, pixelScale));
            row.leaf = leafValues(leaf, split, pixelScale);
            row.provenance = how;
            result.rows.append(row);
        }
    }
    if (makeOverlay) {
        QList<QPointF> specks;
        if (split.specks > 0) {
            // Every set of counted pixels, the specks among them, for their places.
            const LeafSplit all = splitLeaves(picture, span, 0);
            for (const LeafShape& set : all.leaves) {
                if (double(set.pixels) < minPixels) {
                    specks.append(set.centroid);
                }
            }
        }
        drawBatchOverlay(result.overlay, factor, split, specks);
    }
    return result;
}

FileMeasurement measureBatchFile(const BatchFile& file, const BatchOptions& options,
                                 bool makeOverlay, QImage& buffer)
{
    Result<LoadedImage> loaded = loadImage(file.path, std::move(buffer));
    buffer = QImage();
    if (!loaded.ok()) {
        return failedBatchFile(file, loaded.error());
    }
    LoadedImage image = loaded.take();
    FileMeasurement measured =
        measureBatchPicture(image.picture, image.resolution, file, options, makeOverlay);
    buffer = std::move(image.picture);
    return measured;
}

// --- The picture for checking ------------------------------------------------------

namespace {

// Digits of 3 x 5 cells, row by row from the top, the first cell in the highest bit.
constexpr std::uint16_t DigitCells[10] = {
    0b111'101'101'101'111, 0b010'110'010'010'111, 0b111'001'111'100'111, 0b111'001'111'001'111,
    0b101'101'111'001'001, 0b111'100'111'001'111, 0b111'100'111'101'111, 0b111'001'010'010'010,
    0b111'101'111'101'111, 0b111'101'111'001'111};

// A number in blocky digits of `cell` pixels, centred on `centre`, on a white box.
// No font is needed: the batch runs without a display or font configuration.
void drawNumber(QPainter& painter, int number, QPointF centre, int cell, QColor colour)
{
    const QString digits = QString::number(number);
    const int width = int(digits.size()) * 4 * cell - cell;
    const int height = 5 * cell;
    const int left = int(std::lround(centre.x())) - width / 2;
    const int top = int(std::lround(centre.y())) - height / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRect(left - cell, top - cell, width + 2 * cell, height + 2 * cell);
    painter.setBrush(colour);
    for (qsizetype d = 0; d < digits.size(); ++d) {
        const std::uint16_t cells = DigitCells[digits[d].digitValue()];
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 3; ++c) {
                if (cells & (1u << (14 - (r * 3 + c)))) {
                    painter.drawRect(left + int(d) * 4 * cell + c * cell, top + r * cell, cell,
                                     cell);
                }
            }
        }
    }
}

} // namespace

void drawBatchOverlay(QImage& reduced, double factor, const LeafSplit& leaves,
                      const QList<QPointF>& speckCentres)
{
    if (reduced.isNull()) {
        return;
    }
    const QColor leafColour(0, 80, 255);
    const QColor edgeColour(255, 128, 0);
    const QColor speckColour(220, 0, 220);
    QPainter painter(&reduced);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QTransform toReduced;
    toReduced.scale(factor, factor);
    for (const QPointF& speck : speckCentres) {
        painter.setPen(QPen(speckColour, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(toReduced.map(speck), 5, 5);
    }
    const int cell =
        std::max(2, int(std::lround(std::max(reduced.width(), reduced.height()) / 400.0)));
    for (const LeafShape& leaf : leaves.leaves) {
        const QColor colour = leaf.touchesEdge ? edgeColour : leafColour;
        QPen pen(colour, 2);
        pen.setStyle(leaf.touchesEdge ? Qt::DashLine : Qt::SolidLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(toReduced.map(leaf.outline));
    }
    for (const LeafShape& leaf : leaves.leaves) {
        drawNumber(painter, leaf.number, toReduced.map(leaf.centroid), cell,
                   leaf.touchesEdge ? edgeColour.darker(140) : leafColour.darker(140));
    }
}

} // namespace verimetra
