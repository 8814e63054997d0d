// The scale from a reference object, and the plane from a reference square: made
// photographs of leaves on a plane, flat and turned by known homographies, whose
// true areas on the plane are exact.

#include "PlanePhotograph.h"
#include "analysis/Measurement.h"
#include "analysis/PlaneMap.h"
#include "analysis/ReferenceObject.h"

#include <QFile>
#include <QTest>

#include <cmath>

using namespace verimetra;
using namespace planephoto;

namespace {

// Picks the pixel rule that measure() passes on as PixelRuleKind; the data columns store it as an
// int.
enum class Rule
{
    Level,
    Colour,
};

// Measures the whole picture in centimetres. Apart from the unit, the scale is left for the
// reference to set. splitTouching asks for touching leaves to be cut apart.
MeasurementResult measure(QImage picture, Rule rule, const ReferenceSpec& reference,
                          bool splitTouching = false)
{
    MeasurementRequest request;
    request.region = RegionBounds{0, 0, double(picture.width()), double(picture.height())};
    request.scale.unit = QStringLiteral("cm");
    request.rule.kind = rule == Rule::Colour ? PixelRuleKind::Colour : PixelRuleKind::Level;
    // Midway between the leaves' level (199) and the paper's (549), as the suggested
    // threshold takes it: an edge pixel counts when half of it is leaf.
    request.rule.threshold = 374;
    // 0.01 cm² is 1 mm², which is 64 pixels at the flat scale of 8 pixels a millimetre.
    request.minLeafArea = 0.01;
    request.split.splitTouching = splitTouching;
    request.reference = reference;
    return measurePicture(picture, request);
}

// A reference known by its area in cm². It is a square by default; largestAndSmallest() asks for
// Largest or Smallest instead.
ReferenceSpec byArea(double area, ReferenceKind kind = ReferenceKind::Square)
{
    ReferenceSpec spec;
    spec.kind = kind;
    spec.knownArea = area;
    return spec;
}

// A square reference known by its side in cm. 2.0 matches the square of side 20 plane millimetres
// that tiltedScene() draws.
ReferenceSpec bySide(double side)
{
    ReferenceSpec spec;
    spec.kind = ReferenceKind::Square;
    spec.knownSide = side;
    return spec;
}

// Each made leaf's relative error (measured over true), matched by its place.
QList<double> leafErrors(const Photograph& made, const MeasurementResult& result)
{
    QList<double> errors;
    for (qsizetype i = 0; i < made.leafAreas.size(); ++i) {
        // Stays -1 when there are no result leaves, and then the made leaf gets an error of 1,
        // that is 100%.
        qsizetype best = -1;
        double nearest = 1e300;
        for (qsizetype j = 0; j < result.leaves.values.size(); ++j) {
            const LeafValues& v = result.leaves.values[j];
            // The nearest result centroid wins; leafCentres are in the same picture coordinates as
            // the centroids. Two made leaves may pick the same result leaf.
            const double d = std::hypot(v.centroidX - made.leafCentres[i].x(),
                                        v.centroidY - made.leafCentres[i].y());
            if (d < nearest) {
                nearest = d;
                best = j;
            }
        }
        // Made areas are in mm², so dividing by 100 gives cm²: 2800 mm² becomes 28 cm².
        const double truth = made.leafAreas[i] / 100; // cm^2
        // The error is measured over true minus one, so 27.72 cm² measured against 28 gives -0.01,
        // which is -1%.
        errors.append(best < 0 ? 1.0 : result.leaves.areas[best] / truth - 1);
    }
    return errors;
}

double meanAbs(const QList<double>& errors)
{
    double sum = 0;
    for (const double e : errors) {
        sum += std::abs(e);
    }
    // An empty list gives 0 instead of dividing by zero.
    return errors.isEmpty() ? 0 : sum / double(errors.size());
}

double maxAbs(const QList<double>& errors)
{
    // Starting at 0 makes an empty list give 0.
    double most = 0;
    for (const double e : errors) {
        most = std::max(most, std::abs(e));
    }
    return most;
}

// Builds a photograph of the usual leaves plus one square of side 20 at (30, 30) on the plane,
// turned squareTurn degrees. The plane is in millimetres, so that is a 2 cm square. The camera is
// tilted by tilt degrees and turned by turn.
Photograph tiltedScene(double tilt, double turn, QRgb squareColour = Red, double squareTurn = 8)
{
    Camera camera;
    camera.tiltDegrees = tilt;
    camera.turnDegrees = turn;
    return photograph(camera, usualLeaves(),
                      {{squarePolygon({30, 30}, 20, squareTurn), squareColour}});
}

} // namespace

class TestReference : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void planeMapTakesCornersToSquare_data();
    void planeMapTakesCornersToSquare();
    void pixelAreaIsJacobian_data();
    void pixelAreaIsJacobian();
    void flatSquareGivesScale_data();
    void flatSquareGivesScale();
    void tiltedSquareGivesPlane_data();
    void tiltedSquareGivesPlane();
    void squareCornersToFractionOfPixel_data();
    void squareCornersToFractionOfPixel();
    void pictureLeftUnmarked_data();
    void pictureLeftUnmarked();
    void noReferenceFails_data();
    void noReferenceFails();
    void largestAndSmallest_data();
    void largestAndSmallest();
    void clickedObject_data();
    void clickedObject();
    void leafColouredSquareInRealPhotograph_data();
    void leafColouredSquareInRealPhotograph();
};

void TestReference::planeMapTakesCornersToSquare_data()
{
    QTest::addColumn<double>("tilt");
    QTest::addColumn<double>("turn");
    // A flat view and tilts up to 40 degrees, each with a different turn.
    QTest::newRow("flat") << 0.0 << 0.0;
    QTest::newRow("10 degrees") << 10.0 << 30.0;
    QTest::newRow("25 degrees") << 25.0 << -60.0;
    QTest::newRow("40 degrees") << 40.0 << 110.0;
}

void TestReference::planeMapTakesCornersToSquare()
{
    QFETCH(double, tilt);
    QFETCH(double, turn);
    Camera camera;
    camera.tiltDegrees = tilt;
    camera.turnDegrees = turn;
    // The plane-to-picture homography for this camera. Mapping the square's corners through it
    // gives where a photograph shows them.
    const auto h = planeToPicture(camera);
    const QPolygonF square = squarePolygon({60, 40}, 20, 0);
    std::array<QPointF, 4> corners;
    for (size_t i = 0; i < 4; ++i) {
        corners[i] = mapPoint(h, square[qsizetype(i)]);
    }
    // With side 2.0 the map must put the corners at (0,0), (2,0), (2,2) and (0,2), in the order
    // given, so the map works in centimetres.
    const std::optional<PlaneMap> plane = PlaneMap::fromSquare(corners, 2.0);
    QVERIFY(plane);
    const QPointF expected[4] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    for (size_t i = 0; i < 4; ++i) {
        const QPointF p = plane->map(corners[i]);
        QVERIFY2(std::hypot(p.x() - expected[i].x(), p.y() - expected[i].y()) < 1e-9,
                 qPrintable(QStringLiteral("corner %1").arg(i)));
    }
    // Any other point of the plane comes back where it lay, up to the square's place:
    // distances between points of the plane are kept (in cm).
    const QPointF a = mapPoint(h, {150, 120});
    // Plane points (150,120) and (30,100) lie 120 and 20 mm apart along the axes, that is 12 and 2
    // cm. Whatever the tilt, their mapped images must come back hypot(12, 2) ≈ 12.17 cm apart.
    const QPointF b = mapPoint(h, {30, 100});
    const QPointF pa = plane->map(a);
    const QPointF pb = plane->map(b);
    QCOMPARE_LE(std::abs(std::hypot(pa.x() - pb.x(), pa.y() - pb.y()) - std::hypot(12.0, 2.0)),
                1e-9);
    // Three corners on a line give no map.
    QVERIFY(!PlaneMap::fromSquare({QPointF(0, 0), QPointF(1, 1), QPointF(2, 2), QPointF(0, 5)}, 1));
}

void TestReference::pixelAreaIsJacobian_data()
{
    QTest::addColumn<double>("tilt");
    QTest::addColumn<double>("turn");
    QTest::newRow("flat") << 0.0 << 0.0;
    QTest::newRow("15 degrees") << 15.0 << 20.0;
    QTest::newRow("35 degrees") << 35.0 << -75.0;
}

void TestReference::pixelAreaIsJacobian()
{
    QFETCH(double, tilt);
    QFETCH(double, turn);
    Camera camera;
    camera.tiltDegrees = tilt;
    camera.turnDegrees = turn;
    const auto h = planeToPicture(camera);
    // Side 20 this time, so the map works in the plane's own units and its areas compare directly
    // with polygonArea(leaf).
    const QPolygonF square = squarePolygon({60, 40}, 20, 12);
    std::array<QPointF, 4> corners;
    for (size_t i = 0; i < 4; ++i) {
        corners[i] = mapPoint(h, square[qsizetype(i)]);
    }
    const PlaneMap plane = *PlaneMap::fromSquare(corners, 20.0);
    // |det H| / w^3 is the Jacobian of the map: the area on the plane of the small
    // parallelogram spanned by two small steps, at points across the picture.
    for (const QPointF at : {QPointF(100, 100), QPointF(1000, 800), QPointF(1900, 1500)}) {
        // Steps of 1e-3 pixel span a small parallelogram on the plane. Its area divided by e²
        // approximates the Jacobian, and areaAt() must match it within 1e-5.
        const double e = 1e-3;
        const QPointF o = plane.map(at);
        const QPointF dx = plane.map(at + QPointF(e, 0)) - o;
        const QPointF dy = plane.map(at + QPointF(0, e)) - o;
        // The absolute cross product of the two mapped steps gives the parallelogram's area.
        const double jacobian = std::abs(dx.x() * dy.y() - dx.y() * dy.x()) / (e * e);
        QCOMPARE_LE(std::abs(plane.areaAt(at.x(), at.y()) / jacobian - 1), 1e-5);
    }
    // Summed over the pixels a leaf covers in the picture, it gives the leaf's area on
    // the plane: a mapped polygon's pixels, whole ones inside, summed at their centres.
    const QPolygonF leaf = leafPolygon({120, 100}, 70, 26, -10);
    QPolygonF mapped;
    for (const QPointF& p : leaf) {
        mapped << mapPoint(h, p);
    }
    // toAlignedRect() rounds outward, so every pixel centre inside the mapped leaf lies within
    // this box.
    const QRect box = mapped.boundingRect().toAlignedRect();
    double sum = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            // A pixel counts when its centre is inside the leaf. The sum of areaAt() over those
            // centres must match the leaf's plane area within 0.3%, while polygonArea() of the
            // mapped outline must match to 1e-9.
            if (mapped.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::OddEvenFill)) {
                sum += plane.areaAt(x + 0.5, y + 0.5);
            }
        }
    }
    QCOMPARE_LE(std::abs(sum / polygonArea(leaf) - 1), 0.003);
    QCOMPARE_LE(std::abs(plane.polygonArea(mapped) / polygonArea(leaf) - 1), 1e-9);
}

void TestReference::flatSquareGivesScale_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<QRgb>("squareColour");
    QTest::addColumn<double>("squareTurn");
    // Red, blue and leaf-green squares, some turned, under both rules.
    QTest::newRow("red square, by level") << int(Rule::Level) << Red << 0.0;
    QTest::newRow("red square, by colour") << int(Rule::Colour) << Red << 0.0;
    QTest::newRow("blue square, by colour, turned") << int(Rule::Colour) << Blue << 30.0;
    QTest::newRow("leaf-coloured square, by colour") << int(Rule::Colour) << LeafGreen << 5.0;
    QTest::newRow("leaf-coloured square, by level, turned")
        << int(Rule::Level) << LeafGreen << 45.0;
}

void TestReference::flatSquareGivesScale()
{
    QFETCH(int, rule);
    QFETCH(QRgb, squareColour);
    QFETCH(double, squareTurn);
    // A label and a ruler lie beside the leaves: rectangles of the square's colour and
    // of grey, never taken for it.
    const QList<Shape> others{
        {squarePolygon({25, 25}, 20, squareTurn), squareColour},
        {rectanglePolygon({40, 140}, 44, 18), squareColour},
        {rectanglePolygon({150, 142}, 90, 10), qRgb(120, 120, 120)},
    };
    Camera camera;
    // The default camera is flat, at the 8 pixels a millimetre that the checks below assume.
    const Photograph made = photograph(camera, usualLeaves(), others);
    // A known area of 4 cm², that is a 2 cm square.
    const MeasurementResult result = measure(made.picture, Rule(rule), byArea(4.0));
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QVERIFY(result.reference);
    // The true scale: 8 pixels a millimetre, 80 a centimetre.
    QCOMPARE_LE(std::abs(result.provenance.pixelsPerUnit / 80 - 1), 0.005);
    QCOMPARE(result.provenance.referenceArea, 4.0);
    // 2 cm at 80 pixels a centimetre is 160 pixels a side, and 160² = 25600 pixels, which must
    // hold within 1%.
    QCOMPARE_LE(std::abs(result.provenance.referencePixels / 25600 - 1), 0.01);
    const QList<double> errors = leafErrors(made, result);
    // Each leaf's area must be within 2%, and the mean within 0.7%.
    QCOMPARE_LE(maxAbs(errors), 0.02);
    QCOMPARE_LE(meanAbs(errors), 0.007);
    // No leaf row on the square.
    const QRectF square = QPolygonF(result.reference->outline).boundingRect();
    for (const LeafValues& v : result.leaves.values) {
        // No leaf centroid may fall inside the square's bounding box.
        QVERIFY(!square.contains(QPointF(v.centroidX, v.centroidY)));
    }
}

void TestReference::tiltedSquareGivesPlane_data()
{
    QTest::addColumn<double>("tilt");
    QTest::addColumn<double>("turn");
    QTest::addColumn<int>("rule");
    // Five tilts by three turns give fifteen rows by level; one more row uses the colour rule.
    for (const double tilt : {0.0, 10.0, 15.0, 20.0, 25.0}) {
        for (const double turn : {0.0, 35.0, 160.0}) {
            QTest::addRow("%g degrees, turned %g, by level", tilt, turn)
                << tilt << turn << int(Rule::Level);
        }
    }
    QTest::newRow("25 degrees, by colour") << 25.0 << 70.0 << int(Rule::Colour);
}

void TestReference::tiltedSquareGivesPlane()
{
    QFETCH(double, tilt);
    QFETCH(double, turn);
    QFETCH(int, rule);
    const Photograph made = tiltedScene(tilt, turn);
    const MeasurementResult onPlane = measure(made.picture, Rule(rule), bySide(2.0));
    QVERIFY2(onPlane.error.isEmpty(), qPrintable(onPlane.error));
    QVERIFY(onPlane.leaves.plane);
    QCOMPARE(onPlane.leaves.values.size(), made.leafAreas.size());
    const QList<double> errors = leafErrors(made, onPlane);
    // The same picture measured with a single scale from the square's area. Its errors are only
    // logged beside the plane's, never checked.
    const MeasurementResult flat = measure(made.picture, Rule(rule), byArea(4.0));
    const QList<double> flatErrors = leafErrors(made, flat);
    qInfo("tilt %g turn %g: on the plane max %.2f%% mean %.2f%%; one scale max %.2f%% mean %.2f%%",
          tilt, turn, 100 * maxAbs(errors), 100 * meanAbs(errors), 100 * maxAbs(flatErrors),
          100 * meanAbs(flatErrors));
    QCOMPARE_LE(maxAbs(errors), 0.02);
    QCOMPARE_LE(meanAbs(errors), 0.01);
    // The whole area is the leaves' on the plane, the square left out.
    double truth = 0;
    for (const double a : made.leafAreas) {
        truth += a / 100;
    }
    // The total must be within 2% of the leaves' true areas summed in cm², which holds only if the
    // square's own pixels are not counted.
    QCOMPARE_LE(std::abs(onPlane.steps.measuredArea / truth - 1), 0.02);
    QCOMPARE(onPlane.provenance.referenceSide, 2.0);
    // The provenance must keep all four corners of the square.
    QCOMPARE(onPlane.provenance.referenceCorners.size(), 4);
    // Measured through a copy of the picture (the way taken when touching leaves are
    // cut apart; these touch none), the same to the last digit.
    const MeasurementResult viaCopy = measure(made.picture, Rule(rule), bySide(2.0), true);
    QCOMPARE(viaCopy.steps.measuredArea, onPlane.steps.measuredArea);
    QCOMPARE(viaCopy.leaves.areas, onPlane.leaves.areas);
    QCOMPARE(viaCopy.leaves.specksArea, onPlane.leaves.specksArea);
    for (qsizetype i = 0; i < onPlane.leaves.values.size(); ++i) {
        QCOMPARE(viaCopy.leaves.values[i], onPlane.leaves.values[i]);
    }
    // Lengths on the plane: the longest leaf is 7 cm long.
    double longest = 0;
    for (const LeafValues& v : onPlane.leaves.values) {
        longest = std::max(longest, v.length);
    }
    // The longest leaf on the plane must measure 7 cm within 3%.
    QCOMPARE_LE(std::abs(longest / 7.0 - 1), 0.03);
}

void TestReference::squareCornersToFractionOfPixel_data()
{
    QTest::addColumn<double>("tilt");
    QTest::addColumn<double>("turn");
    QTest::addColumn<double>("squareTurn");
    QTest::newRow("flat, square") << 0.0 << 0.0 << 0.0;
    QTest::newRow("flat, turned 30") << 0.0 << 0.0 << 30.0;
    QTest::newRow("20 degrees") << 20.0 << 40.0 << 10.0;
    QTest::newRow("25 degrees, turned 45") << 25.0 << 120.0 << 45.0;
}

void TestReference::squareCornersToFractionOfPixel()
{
    QFETCH(double, tilt);
    QFETCH(double, turn);
    QFETCH(double, squareTurn);
    // A red square under the level rule, known by its 2 cm side.
    const Photograph made = tiltedScene(tilt, turn, Red, squareTurn);
    const MeasurementResult result = measure(made.picture, Rule::Level, bySide(2.0));
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QVERIFY(result.reference && result.reference->square);
    const QPolygonF square = squarePolygon({30, 30}, 20, squareTurn);
    // Each found corner is paired with the nearest true corner mapped into the picture, whatever
    // order the corners come in. It must lie within a quarter of a pixel of it.
    for (const QPointF& corner : result.reference->corners) {
        double nearest = 1e300;
        for (const QPointF& p : square) {
            const QPointF truth = mapPoint(made.planeToPicture, p);
            nearest = std::min(nearest, std::hypot(truth.x() - corner.x(), truth.y() - corner.y()));
        }
        QCOMPARE_LE(nearest, 0.25);
    }
}

void TestReference::pictureLeftUnmarked_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<bool>("wholePicture");
    QTest::newRow("by level") << int(Rule::Level) << true;
    // The red square is no leaf's colour: it is found among the colours left uncounted.
    QTest::newRow("by colour, the square uncounted") << int(Rule::Colour) << true;
    QTest::newRow("by level, within a region") << int(Rule::Level) << false;
    QTest::newRow("by colour, within a region") << int(Rule::Colour) << false;
}

void TestReference::pictureLeftUnmarked()
{
    QFETCH(int, rule);
    QFETCH(bool, wholePicture);
    const Photograph made = tiltedScene(20, 35);
    MeasurementRequest request;
    const QSize size = made.picture.size();
    // The second case insets the region by 7 and 5 pixels at the left and top, and by 9 and 4 at
    // the right and bottom.
    request.region = wholePicture
                         ? RegionBounds{0, 0, double(size.width()), double(size.height())}
                         : RegionBounds{7, 5, double(size.width() - 9), double(size.height() - 4)};
    request.scale.unit = QStringLiteral("cm");
    request.rule.kind = Rule(rule) == Rule::Colour ? PixelRuleKind::Colour : PixelRuleKind::Level;
    request.rule.threshold = 374;
    request.minLeafArea = 0.01;
    request.reference = bySide(2.0);

    // Marked in place from the first, the colours read from a copy (the way taken when
    // touching leaves are cut apart; these touch none).
    QImage viaCopy = made.picture.copy();
    MeasurementRequest cutting = request;
    cutting.split.splitTouching = true;
    const MeasurementResult copied = measurePicture(viaCopy, cutting);
    QVERIFY2(copied.error.isEmpty(), qPrintable(copied.error));
    // The reference's leaf index must be negative exactly when the colour rule is used.
    QCOMPARE(copied.reference->leaf < 0, Rule(rule) == Rule::Colour);

    // Measured with keepMarks left as the request has it; this picture must end up identical to
    // the one from the copying path.
    QImage marked = made.picture.copy();
    const MeasurementResult kept = measurePicture(marked, request);
    QImage unmarked = made.picture.copy();
    // With keepMarks off, the picture must come back exactly as the photograph was.
    request.keepMarks = false;
    const MeasurementResult left = measurePicture(unmarked, request);

    QCOMPARE(marked, viaCopy);
    QCOMPARE(unmarked, made.picture);
    // Both in-place runs must agree with the copying run on the count, the corners, the reference
    // pixels, the areas and every leaf row.
    for (const MeasurementResult* result : {&kept, &left}) {
        QVERIFY2(result->error.isEmpty(), qPrintable(result->error));
        QCOMPARE(result->count.pixels, copied.count.pixels);
        QCOMPARE(result->reference->corners, copied.reference->corners);
        QCOMPARE(result->reference->pixels, copied.reference->pixels);
        QCOMPARE(result->steps.measuredArea, copied.steps.measuredArea);
        QCOMPARE(result->leaves.areas, copied.leaves.areas);
        QCOMPARE(result->leaves.specksArea, copied.leaves.specksArea);
        QCOMPARE(result->leaves.values.size(), copied.leaves.values.size());
        for (qsizetype i = 0; i < copied.leaves.values.size(); ++i) {
            QCOMPARE(result->leaves.values[i], copied.leaves.values[i]);
        }
    }
}

void TestReference::noReferenceFails_data()
{
    QTest::addColumn<QList<Shape>>("others");
    QTest::addColumn<QString>("reason");
    // The rows are leaves alone; a red label rectangle, which is not square; a blue leaf outline;
    // and two squares, where the reason gives their count.
    QTest::newRow("nothing but leaves") << QList<Shape>{} << QStringLiteral("no square");
    QTest::newRow("a label alone")
        << QList<Shape>{{rectanglePolygon({40, 140}, 40, 20), Red}} << QStringLiteral("no square");
    QTest::newRow("a disk is no square")
        << QList<Shape>{{leafPolygon({30, 30}, 20, 10, 0), Blue}} << QStringLiteral("no square");
    QTest::newRow("two squares") << QList<Shape>{{squarePolygon({25, 25}, 20, 0), Red},
                                                 {squarePolygon({30, 140}, 15, 20), Red}}
                                 << QStringLiteral("2 objects are squares");
}

void TestReference::noReferenceFails()
{
    QFETCH(QList<Shape>, others);
    QFETCH(QString, reason);
    const Photograph made = photograph(Camera{}, usualLeaves(), others);
    // Both rules must fail with the expected reason and return no reference.
    for (const Rule rule : {Rule::Level, Rule::Colour}) {
        const MeasurementResult result = measure(made.picture, rule, bySide(2.0));
        QVERIFY2(result.error.contains(reason), qPrintable(result.error));
        QVERIFY(!result.reference);
    }
}

void TestReference::largestAndSmallest_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("knownArea");
    QTest::addColumn<int>("leaf");
    // These rows take index 3 of the usual leaves as the largest and index 4 as the smallest.
    QTest::newRow("largest") << int(ReferenceKind::Largest) << 0.0 << 3;
    QTest::newRow("smallest") << int(ReferenceKind::Smallest) << 0.0 << 4;
}

void TestReference::largestAndSmallest()
{
    QFETCH(int, kind);
    QFETCH(int, leaf);
    const Photograph made = photograph(Camera{}, usualLeaves(), {});
    // The known area is that leaf's true area in cm², so the scale must come out at the flat 80
    // pixels a centimetre.
    const double known = made.leafAreas[leaf] / 100;
    const MeasurementResult result =
        measure(made.picture, Rule::Level, byArea(known, ReferenceKind(kind)));
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    // The leaf taken as the reference drops out of the leaf rows.
    QCOMPARE(result.leaves.values.size(), made.leafAreas.size() - 1);
    QCOMPARE_LE(std::abs(result.provenance.pixelsPerUnit / 80 - 1), 0.01);
    // Two objects alike in size: which one is meant cannot be told.
    const QList<Shape> twins{{leafPolygon({60, 40}, 40, 20, 0), LeafGreen},
                             {leafPolygon({140, 100}, 40, 20, 0), LeafGreen}};
    // Two leaves of the same shape and size leave both Largest and Smallest undecided, so
    // measuring must fail with "equally large".
    const Photograph alike = photograph(Camera{}, twins, {});
    const MeasurementResult failedResult =
        measure(alike.picture, Rule::Level, byArea(1, ReferenceKind(kind)));
    QVERIFY2(failedResult.error.contains(QStringLiteral("equally large")),
             qPrintable(failedResult.error));
}

void TestReference::clickedObject_data()
{
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<double>("tilt");
    QTest::newRow("red, flat") << Red << 0.0;
    QTest::newRow("leaf-coloured, 20 degrees") << LeafGreen << 20.0;
}

void TestReference::clickedObject()
{
    QFETCH(QRgb, colour);
    QFETCH(double, tilt);
    const Photograph made = tiltedScene(tilt, 30, colour, 15);
    const QPointF centre = mapPoint(made.planeToPicture, {30, 30});
    // referenceAt() looks for the object under a picture point, here the mapped centre of the
    // square.
    const Result<ReferenceObject> found = referenceAt(made.picture, centre.toPoint());
    QVERIFY2(found.ok(), qPrintable(found.error()));
    QVERIFY(found.value().square);
    QPolygonF truth;
    for (const QPointF& p : squarePolygon({30, 30}, 20, 15)) {
        truth << mapPoint(made.planeToPicture, p);
    }
    // The drawn coverage is the truth of what the picture holds.
    QImage mask(made.picture.size(), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        // Antialiased drawing into an alpha mask gives each edge pixel its covered fraction, from
        // 0 to 255.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawPolygon(truth);
    }
    double drawn = 0;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            // Summing coverage / 255 gives the square's area in pixels, partial edge pixels
            // included. The pixels referenceAt() reports must be within 0.1% of it.
            drawn += mask.constScanLine(y)[x] / 255.0;
        }
    }
    QCOMPARE_LE(std::abs(found.value().pixels / drawn - 1), 0.001);
    // A click on the paper finds nothing.
    QVERIFY(!referenceAt(made.picture, QPoint(5, 1990)).ok());
    // A click on a leaf finds a shape that is not square.
    const Result<ReferenceObject> leaf = referenceAt(made.picture, made.leafCentres[3].toPoint());
    // The object found under leaf 3's centre must not be a square.
    QVERIFY(leaf.ok());
    QVERIFY(!leaf.value().square);
}

void TestReference::leafColouredSquareInRealPhotograph_data()
{
    QTest::addColumn<int>("rule");
    QTest::newRow("by colour") << int(Rule::Colour);
}

void TestReference::leafColouredSquareInRealPhotograph()
{
    QFETCH(int, rule);
    const QString path = QStringLiteral(VERIMETRA_SCANS_DIR "/la_leaves.jpg");
    // Skips rather than fails when the photograph file is not present.
    if (!QFile::exists(path)) {
        QSKIP("the real photographs are not here");
    }
    QImage picture(path);
    QVERIFY(!picture.isNull());
    // Converted in place to RGB32 before measuring.
    picture.convertTo(QImage::Format_RGB32);
    const MeasurementResult result = measure(picture, Rule(rule), byArea(4.0));
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QVERIFY(result.reference && result.reference->square);
    QCOMPARE(result.leaves.values.size(), 5);
    // The square lies at the bottom, below the middle leaf, about 35 pixels a side:
    // 2 cm of it are its width.
    const QRect square = result.reference->bounds;
    // The square must lie below row 290 and between columns 120 and 190.
    QVERIFY(square.top() > 290 && square.left() > 120 && square.right() < 190);
    // The square's 2 cm side makes pixelsPerUnit half its width: 35 pixels give 17.5 a centimetre,
    // within 5%.
    QCOMPARE_LE(std::abs(result.provenance.pixelsPerUnit / (square.width() / 2.0) - 1), 0.05);
    for (const LeafValues& v : result.leaves.values) {
        // No leaf centroid may fall on the square.
        QVERIFY(!square.contains(QPointF(v.centroidX, v.centroidY).toPoint()));
    }
}

// Runs the tests under a core application, with no GUI.
QTEST_GUILESS_MAIN(TestReference)
#include "tst_reference.moc"
