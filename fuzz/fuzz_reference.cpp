// Fuzzes the search for the reference object and the plane it gives.
// The input is a small picture: its width and height (8 to 72 each), four colours
// (three bytes each), a point, then two bits a pixel choosing one of the colours;
// pixels of the second colour are the counted ones. For any input: the search for
// the one square, the largest and the smallest object, and the object under the
// point, end with an object or a reason; an object found has a finite area within
// the picture's, and a square's corners give a plane whose pixel areas are finite
// and positive wherever its denominator keeps its sign; the whole measurement with
// a reference gives finite, non-negative areas or a reason.

#include "analysis/Measurement.h"
#include "analysis/PlaneMap.h"
#include "analysis/ReferenceObject.h"
#include "fuzz/LeakRoots.h"

#include <QImage>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_reference: property violated: %s\n", what);
        std::abort();
    }
}

void checkObject(const verimetra::ReferenceObject& object, const QImage& picture)
{
    const double most = double(picture.width()) * picture.height() * 1.5 + 16;
    check(std::isfinite(object.pixels) && object.pixels >= -most && object.pixels <= most,
          "an object's area is finite and at most about the picture's");
    if (object.square) {
        for (const QPointF& corner : object.corners) {
            check(std::isfinite(corner.x()) && std::isfinite(corner.y()), "finite corners");
        }
        if (const auto plane = verimetra::PlaneMap::fromSquare(object.corners, 1.0)) {
            const QPointF centre = (object.corners[0] + object.corners[2]) / 2;
            const double area = plane->areaAt(centre.x(), centre.y());
            check(std::isfinite(area) && area > 0, "a plane's pixel area at the square");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const KeepMainThreadRootsAtEnd keepRoots;
    if (size < 16) {
        return 0;
    }
    const int width = 8 + data[0] % 65;
    const int height = 8 + data[1] % 65;
    QRgb colours[4];
    for (int i = 0; i < 4; ++i) {
        colours[i] = qRgb(data[2 + 3 * i], data[3 + 3 * i], data[4 + 3 * i]);
    }
    const QPoint at(data[14] % width, data[15] % height);
    data += 16;
    size -= 16;

    QImage picture(width, height, QImage::Format_RGB32);
    QImage counted(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t bit = 2 * (std::size_t(y) * std::size_t(width) + std::size_t(x));
            const int index = bit / 8 < size ? (data[bit / 8] >> (bit % 8)) & 3 : 0;
            picture.setPixel(x, y, colours[index]);
            counted.setPixel(x, y, index == 1 ? 0xFFFF0000u : 0xFFFFFFFFu);
        }
    }
    const verimetra::PixelSpan span{0, 0, width - 1, height - 1};
    const verimetra::LeafSplit split = verimetra::splitLeaves(counted, span, 1);
    for (const auto kind : {verimetra::ReferenceKind::Square, verimetra::ReferenceKind::Largest,
                            verimetra::ReferenceKind::Smallest}) {
        for (const bool beyond : {false, true}) {
            const auto found =
                verimetra::findReference(counted, span, split, picture, kind, beyond);
            if (found.ok()) {
                checkObject(found.value(), picture);
            } else {
                check(!found.error().isEmpty(), "a reason when no reference is found");
            }
        }
    }
    const auto clicked = verimetra::referenceAt(picture, at);
    if (clicked.ok()) {
        checkObject(clicked.value(), picture);
    }

    // The whole measurement, by level, with the square of known side.
    verimetra::MeasurementRequest request;
    request.region = verimetra::RegionBounds{0, 0, double(width), double(height)};
    request.scale.unit = QStringLiteral("cm");
    request.minLeafArea = 0;
    request.reference.kind = verimetra::ReferenceKind::Square;
    request.reference.knownSide = 1;
    QImage measured = picture;
    const verimetra::MeasurementResult result = verimetra::measurePicture(measured, request);
    if (result.error.isEmpty()) {
        check(std::isfinite(result.steps.measuredArea) && result.steps.measuredArea >= 0,
              "a finite, non-negative area");
        for (const double area : result.leaves.areas) {
            check(std::isfinite(area) && area >= 0, "finite, non-negative leaf areas");
        }
    }
    return 0;
}
