#include "MadePhotograph.h"

#include "analysis/ColourRule.h"
#include "analysis/Measurement.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <queue>
#include <random>

using namespace verimetra;
using namespace Qt::StringLiterals;
using madephoto::Backdrop;

Q_DECLARE_METATYPE(Backdrop)
Q_DECLARE_METATYPE(verimetra::ColourExamples)

namespace {

// The whole picture measured in pixels (one pixel a unit), split into leaves.
MeasurementResult measureByColour(QImage picture, const ColourExamples& examples = {})
{
    MeasurementRequest request;
    request.region = RegionBounds{0, 0, double(picture.width()), double(picture.height())};
    request.scale = MeasureScale{1, 1, QStringLiteral("px")};
    request.rule.kind = PixelRuleKind::Colour;
    request.rule.colours = examples;
    request.minLeafArea = 300;
    return measurePicture(picture, request);
}

struct Matched
{
    QList<double> errors; // relative, one a true leaf; NaN: not found
    int strays = 0;       // leaves found where no leaf is
};

Matched match(const madephoto::MadePhotograph& made, const MeasurementResult& measured)
{
    Matched m;
    m.errors.fill(std::nan(""), made.leaves.size());
    for (qsizetype i = 0; i < measured.leaves.split.leaves.size(); ++i) {
        const QPointF c = measured.leaves.split.leaves[i].centroid;
        qsizetype found = -1;
        for (qsizetype t = 0; t < made.leaves.size(); ++t) {
            if (made.leaves[t].bounds.contains(c)) {
                found = t;
            }
        }
        if (found < 0 || !std::isnan(m.errors[found])) {
            ++m.strays;
            continue;
        }
        m.errors[found] = measured.leaves.areas[i] / made.leaves[found].area - 1.0;
    }
    return m;
}

// A colour of the table's cell `cell`.
QRgb colourOfCell(int cell)
{
    const std::uint32_t r = std::uint32_t(cell >> (2 * ColourTable::Bits)) & 63u;
    const std::uint32_t g = std::uint32_t(cell >> ColourTable::Bits) & 63u;
    const std::uint32_t b = std::uint32_t(cell) & 63u;
    return 0xFF000000u | (r << 18) | (g << 10) | (b << 2) | 0x010203u;
}

PixelSpan wholeSpan(const QImage& picture)
{
    return PixelSpan{0, 0, picture.width() - 1, picture.height() - 1};
}

// A picture every pixel of which has a colour of its own, from all over the cube:
// most colours are met for the first time in the pass, and runs are short.
QImage noisePicture(QSize size, unsigned seed)
{
    QImage noise(size, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            noise.setPixel(x, y, 0xFF000000u | (random() & 0xFFFFFFu));
        }
    }
    return noise;
}

// Green leaves on white paper, 600 x 501, with what a pass by two threads, which
// convert the rows in pieces (rows 0 to 31, 32 to 63, ...), must join where the
// pieces meet, here at row 256:
// - a brown lesion across it: leaf;
// - a white hole across it: not leaf;
// - a spot white above it and brown below: one set, its mean colour decides;
// - a brown blob whose thin brown stalk runs down through its leaf, across many
//   pieces, to the picture's lower edge: not enclosed, so not leaf, although the
//   blob's own pieces alone see it enclosed;
// - a thin brown ring across it: its inside is leaf.
// They are drawn on a photograph of white paper under uneven light, whose many
// shades of paper are the main colours of the background, not the little brown
// (which would make every brown set a hole).
QImage seamPicture()
{
    QImage picture = madephoto::makePhotograph(QSize(600, 501), Backdrop::WhitePaper, {}).picture;
    const QColor white(picture.pixel(300, 250));
    const QColor green(60, 140, 45);
    const QColor brown(112, 74, 38);
    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(green);
    painter.drawEllipse(QRectF(80, 120, 120, 260));
    painter.setBrush(brown);
    painter.drawEllipse(QRectF(125, 238, 24, 20));
    painter.setBrush(green);
    painter.drawEllipse(QRectF(220, 100, 140, 300));
    painter.setBrush(white);
    painter.drawEllipse(QRectF(270, 235, 30, 30));
    painter.fillRect(QRectF(260, 244, 50, 6), white);
    painter.fillRect(QRectF(260, 250, 50, 6), brown);
    painter.fillRect(QRect(380, 60, 100, 441), green);
    painter.setBrush(brown);
    painter.drawEllipse(QRectF(412, 180, 24, 20));
    painter.fillRect(QRect(423, 199, 2, 302), brown);
    painter.fillRect(QRect(500, 150, 90, 200), green);
    painter.setPen(QPen(brown, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(520, 215, 50, 70));
    painter.end();
    return picture;
}

} // namespace

class TestColourRule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstLook_data();
    void firstLook();
    void autoRuleOnBackdrops_data();
    void autoRuleOnBackdrops();
    void taughtRedPurpleLeaf();
    void notLeafExampleLeavesAColourOut();
    void meanColourOfEachLeaf_data();
    void meanColourOfEachLeaf();
    void provenanceSaysTheRule();
    void realPhotographs_data();
    void realPhotographs();
    void passAgreesWithTheTable_data();
    void passAgreesWithTheTable();
    void newTableStartsOpen_data();
    void newTableStartsOpen();
    void twoThreadsAsOne_data();
    void twoThreadsAsOne();
};

void TestColourRule::firstLook_data()
{
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<bool>("leaf");
    QTest::newRow("green") << madephoto::Green << true;
    QTest::newRow("yellow-green") << madephoto::YellowGreen << true;
    QTest::newRow("yellow") << madephoto::Yellow << true;
    QTest::newRow("senescent") << madephoto::Senescent << true;
    QTest::newRow("dark green in shade") << qRgb(30, 62, 21) << true;
    QTest::newRow("white paper") << qRgb(236, 236, 230) << false;
    QTest::newRow("grey paper") << qRgb(150, 151, 148) << false;
    QTest::newRow("black ink") << qRgb(15, 15, 30) << false;
    QTest::newRow("black velvet") << qRgb(20, 20, 23) << false;
    QTest::newRow("red square") << qRgb(200, 38, 44) << false;
    QTest::newRow("blue cloth") << qRgb(42, 72, 150) << false;
    QTest::newRow("brown soil") << qRgb(118, 86, 60) << false;
    QTest::newRow("red-purple leaf, untaught") << madephoto::RedPurple << false;
}

void TestColourRule::firstLook()
{
    QFETCH(QRgb, colour);
    QFETCH(bool, leaf);
    QCOMPARE(looksLikeLeafColour(qRed(colour), qGreen(colour), qBlue(colour)), leaf);
}

void TestColourRule::autoRuleOnBackdrops_data()
{
    QTest::addColumn<Backdrop>("backdrop");
    for (const Backdrop b : {Backdrop::WhitePaper, Backdrop::GreyPaper, Backdrop::BlueCloth,
                             Backdrop::BlackVelvet, Backdrop::BrownSoil}) {
        QTest::newRow(madephoto::backdropName(b)) << b;
    }
}

// Every green-to-yellow leaf within 2 % of its drawn area, 0.5 % on average, and
// nothing else (shadows, ruler, label, reference square, backdrop) taken for a leaf.
void TestColourRule::autoRuleOnBackdrops()
{
    QFETCH(Backdrop, backdrop);
    const auto made =
        madephoto::makePhotograph(QSize(1200, 900), backdrop, madephoto::usualLeaves());
    const MeasurementResult measured = measureByColour(made.picture);
    const Matched m = match(made, measured);
    double sum = 0;
    QStringList errors;
    for (const double e : m.errors) {
        errors.append(QString::number(100 * e, 'f', 2));
        sum += std::abs(e);
    }
    qInfo("%s: errors %% %s", madephoto::backdropName(backdrop),
          qPrintable(errors.join(QLatin1Char(' '))));
    QCOMPARE(m.strays, 0);
    QCOMPARE(measured.leaves.split.leaves.size(), made.leaves.size());
    for (const double e : m.errors) {
        QVERIFY2(std::abs(e) <= 0.02, qPrintable(errors.join(QLatin1Char(' '))));
    }
    QVERIFY2(sum / double(m.errors.size()) <= 0.005, qPrintable(errors.join(QLatin1Char(' '))));
}

void TestColourRule::taughtRedPurpleLeaf()
{
    QList<madephoto::MadeLeaf> leaves = madephoto::usualLeaves().mid(0, 3);
    leaves.append({{0.62, 0.62}, 0.22, 0.10, -15, madephoto::RedPurple, false, false});
    const auto made = madephoto::makePhotograph(QSize(1200, 900), Backdrop::WhitePaper, leaves);

    // Untaught, the red-purple leaf is not a leaf's colour.
    const Matched untaught = match(made, measureByColour(made.picture));
    QVERIFY(std::isnan(untaught.errors.last()));

    // One example from the middle of the leaf.
    const QPoint inLeaf = made.leaves.last().bounds.center().toPoint();
    ColourExamples examples;
    examples.leaf.append(made.picture.pixel(inLeaf));
    const MeasurementResult measured = measureByColour(made.picture, examples);
    const Matched m = match(made, measured);
    QCOMPARE(m.strays, 0);
    for (const double e : m.errors) {
        QVERIFY2(std::abs(e) <= 0.02, qPrintable(QString::number(e)));
    }
}

void TestColourRule::notLeafExampleLeavesAColourOut()
{
    // A yellow-green cloth: shown as not leaf, it is not; the green leaves still are.
    QList<madephoto::MadeLeaf> leaves = madephoto::usualLeaves().mid(0, 1);
    auto made = madephoto::makePhotograph(QSize(600, 450), Backdrop::WhitePaper, leaves, false);
    QPainter(&made.picture).fillRect(QRect(450, 350, 100, 60), QColor(200, 205, 90));
    const MeasurementResult untaught = measureByColour(made.picture);
    QCOMPARE(untaught.leaves.split.leaves.size(), 2);
    ColourExamples examples;
    examples.notLeaf.append(qRgb(200, 205, 90));
    const MeasurementResult taught = measureByColour(made.picture, examples);
    QCOMPARE(taught.leaves.split.leaves.size(), 1);
    QCOMPARE(match(made, taught).strays, 0);
}

void TestColourRule::meanColourOfEachLeaf_data()
{
    QTest::addColumn<bool>("byColour");
    QTest::newRow("level rule") << false;
    QTest::newRow("colour rule") << true;
}

// Two flat squares of known colours: their means are their colours, whichever rule
// told them.
void TestColourRule::meanColourOfEachLeaf()
{
    QFETCH(bool, byColour);
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(qRgb(240, 240, 240));
    QPainter p(&picture);
    p.fillRect(QRect(20, 20, 80, 60), QColor(40, 110, 30));
    p.fillRect(QRect(150, 90, 100, 70), QColor(90, 140, 20));
    p.end();
    MeasurementRequest request;
    request.region = RegionBounds{0, 0, 300, 200};
    request.scale = MeasureScale{1, 1, QStringLiteral("px")};
    request.rule.kind = byColour ? PixelRuleKind::Colour : PixelRuleKind::Level;
    request.minLeafArea = 10;
    const MeasurementResult measured = measurePicture(picture, request);
    QCOMPARE(measured.leaves.values.size(), 2);
    const LeafValues& a = measured.leaves.values[0];
    const LeafValues& b = measured.leaves.values[1];
    QCOMPARE(a.meanRed, 40.0);
    QCOMPARE(a.meanGreen, 110.0);
    QCOMPARE(a.meanBlue, 30.0);
    QCOMPARE(b.meanRed, 90.0);
    QCOMPARE(b.meanGreen, 140.0);
    QCOMPARE(b.meanBlue, 20.0);
    QCOMPARE(measured.leaves.areas[0], 80.0 * 60.0);
}

void TestColourRule::provenanceSaysTheRule()
{
    QImage picture(50, 50, QImage::Format_RGB32);
    picture.fill(qRgb(240, 240, 240));
    MeasurementRequest request;
    request.region = RegionBounds{0, 0, 50, 50};
    request.scale = MeasureScale{1, 1, QStringLiteral("px")};
    QImage level = picture;
    const MeasurementResult byLevel = measurePicture(level, request);
    QCOMPARE(byLevel.provenance.threshold, ThresholdStart);
    QVERIFY(byLevel.provenance.colourRule.isEmpty());

    request.rule.kind = PixelRuleKind::Colour;
    QImage colour = picture;
    QCOMPARE(measurePicture(colour, request).provenance.colourRule, QStringLiteral("auto"));
    QCOMPARE(measurePicture(colour, request).provenance.threshold, Provenance::NoThreshold);
    request.rule.colours.leaf.append(qRgb(122, 30, 75));
    request.rule.colours.notLeaf.append(qRgb(200, 205, 90));
    colour = picture;
    QCOMPARE(measurePicture(colour, request).provenance.colourRule,
             QStringLiteral("auto; leaf #7a1e4b; not-leaf #c8cd5a"));
    request.rule.colourSource = QStringLiteral("a.colours sha256:00ff");
    colour = picture;
    QCOMPARE(measurePicture(colour, request).provenance.colourRule,
             QStringLiteral("a.colours sha256:00ff"));
}

void TestColourRule::realPhotographs_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("leaves");
    QTest::addColumn<QRect>("within"); // every leaf's pixels; empty: anywhere off the edges
    QTest::newRow("flax: 15 leaves, green to yellow, on grey paper")
        << u"flax_leaves.jpg"_s << 15 << QRect();
    // The leaf spans x 22 to 356 and y 38 to 216; its shadow lies beyond, to the
    // right and below, down to the picture's edges.
    QTest::newRow("shadow: one leaf, without its shadow")
        << u"shadow.jpg"_s << 1 << QRect(QPoint(15, 30), QPoint(362, 222));
    QTest::newRow("A2: four leaves, no edge strip") << u"A2.jpeg"_s << 4 << QRect();
}

// Real photographs and a scan, by the automatic rule at 300 dpi (areas have no truth
// here, so what is checked is what is taken for a leaf).
void TestColourRule::realPhotographs()
{
    QFETCH(QString, file);
    QFETCH(int, leaves);
    QFETCH(QRect, within);
    const QString path = QStringLiteral(VERIMETRA_SCANS_DIR "/") + file;
    if (!QFile::exists(path)) {
        QSKIP("the real photographs are not here");
    }
    QImage picture(path);
    QVERIFY(!picture.isNull());
    MeasurementRequest request;
    request.region = RegionBounds{0, 0, double(picture.width()), double(picture.height())};
    request.scale = MeasureScale{300, 2.54, QStringLiteral("cm")};
    request.rule.kind = PixelRuleKind::Colour;
    request.minLeafArea = 0.01;
    const MeasurementResult measured = measurePicture(picture, request);
    QCOMPARE(measured.leaves.split.leaves.size(), leaves);
    for (const LeafShape& leaf : measured.leaves.split.leaves) {
        if (within.isEmpty()) {
            QVERIFY2(!leaf.touchesEdge, qPrintable(QString::number(leaf.number)));
        } else {
            QVERIFY2(within.contains(leaf.bounds), qPrintable(QStringLiteral("%1,%2 to %3,%4")
                                                                  .arg(leaf.bounds.left())
                                                                  .arg(leaf.bounds.top())
                                                                  .arg(leaf.bounds.right())
                                                                  .arg(leaf.bounds.bottom())));
        }
    }
}

void TestColourRule::passAgreesWithTheTable_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QRect>("span");
    const QImage photo =
        madephoto::makePhotograph(QSize(400, 300), Backdrop::BrownSoil, madephoto::usualLeaves())
            .picture;
    const QImage noise = noisePicture(QSize(131, 37), 7);
    // Large enough to be converted by two threads at once.
    const QImage large =
        madephoto::makePhotograph(QSize(640, 480), Backdrop::BlueCloth, madephoto::usualLeaves())
            .picture;
    const QImage seams = seamPicture();
    QTest::newRow("photograph, whole") << photo << photo.rect();
    QTest::newRow("photograph, 64 wide") << photo << QRect(100, 80, 64, 150);
    QTest::newRow("photograph, 65 wide") << photo << QRect(37, 20, 65, 200);
    QTest::newRow("photograph, 7 wide") << photo << QRect(200, 10, 7, 250);
    QTest::newRow("photograph, one column") << photo << QRect(150, 0, 1, 300);
    QTest::newRow("photograph, one row") << photo << QRect(0, 150, 400, 1);
    QTest::newRow("noise, whole") << noise << noise.rect();
    QTest::newRow("noise, 129 wide") << noise << QRect(1, 3, 129, 30);
    QTest::newRow("photograph, two threads") << large << large.rect();
    QTest::newRow("joins, two threads") << seams << seams.rect();
}

// The pass (its look-ups many pixels at a time, its colours decided as it meets
// them, its runs found a word at a time) leaves every pixel as the table and the
// lesion rule say, told here one pixel at a time with a flood fill; the fused
// count marks the same pixels and counts them.
void TestColourRule::passAgreesWithTheTable()
{
    QFETCH(QImage, picture);
    QFETCH(QRect, span);
    const PixelSpan pixels{span.left(), span.top(), span.right(), span.bottom()};
    const ColourTable table = ColourTable::forPicture(picture, pixels, {});

    // Leaf by the table, then every set of not-leaf pixels that does not reach the
    // span's border and is not of the background's colour becomes leaf.
    const int w = span.width();
    const int h = span.height();
    std::vector<int> leaf(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            leaf[size_t(y * w + x)] = table.isLeaf(picture.pixel(span.x() + x, span.y() + y));
        }
    }
    std::vector<int> seen(leaf.size(), 0);
    for (int start = 0; start < w * h; ++start) {
        if (leaf[size_t(start)] != 0 || seen[size_t(start)] != 0) {
            continue;
        }
        std::vector<int> set;
        std::queue<int> next;
        next.push(start);
        seen[size_t(start)] = 1;
        bool border = false;
        double r = 0;
        double g = 0;
        double b = 0;
        while (!next.empty()) {
            const int at = next.front();
            next.pop();
            set.push_back(at);
            const int x = at % w;
            const int y = at / w;
            border = border || x == 0 || y == 0 || x == w - 1 || y == h - 1;
            const QRgb c = picture.pixel(span.x() + x, span.y() + y);
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
            const int around[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            for (const auto& d : around) {
                const int nx = x + d[0];
                const int ny = y + d[1];
                const int n = ny * w + nx;
                if (nx >= 0 && ny >= 0 && nx < w && ny < h && leaf[size_t(n)] == 0 &&
                    seen[size_t(n)] == 0) {
                    seen[size_t(n)] = 1;
                    next.push(n);
                }
            }
        }
        const double count = double(set.size());
        const auto mean = [count](double sum) {
            return std::clamp(int(std::lround(sum / count)), 0, 255);
        };
        if (!border && !table.isBackgroundLike(qRgb(mean(r), mean(g), mean(b)))) {
            for (const int at : set) {
                leaf[size_t(at)] = 1;
            }
        }
    }

    QImage converted = picture.copy();
    convertByColour(converted,
                    RegionBounds{double(span.left()), double(span.top()), double(span.right()),
                                 double(span.bottom())},
                    {});
    QImage counted = picture.copy();
    const std::int64_t count = convertByColourCountAndMark(counted, pixels, {});
    std::int64_t expectedCount = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QPoint p(x, y);
            if (!span.contains(p)) {
                QCOMPARE(converted.pixel(p), picture.pixel(p));
                QCOMPARE(counted.pixel(p), picture.pixel(p));
                continue;
            }
            const bool isLeaf = leaf[size_t((y - span.y()) * w + (x - span.x()))] != 0;
            expectedCount += isLeaf ? 1 : 0;
            QCOMPARE(converted.pixel(p), isLeaf ? 0xFF000000u : 0xFFFFFFFFu);
            QCOMPARE(counted.pixel(p), isLeaf ? 0xFFFF0000u : 0xFFFFFFFFu);
        }
    }
    QCOMPARE(count, expectedCount);
}

void TestColourRule::newTableStartsOpen_data()
{
    QTest::addColumn<int>("decidedBefore"); // cells the thread's last table decided
    QTest::newRow("none") << 0;
    QTest::newRow("a few") << 300;
    QTest::newRow("just under a sixteenth of the cube") << ColourTable::Cells / 16 - 1;
    QTest::newRow("the whole cube") << ColourTable::Cells;
}

// A table may take over the memory of the thread's last one: whatever that one
// decided, the new table starts with every cell open and decides for its own
// picture.
void TestColourRule::newTableStartsOpen()
{
    QFETCH(int, decidedBefore);
    const QImage before =
        madephoto::makePhotograph(QSize(300, 225), Backdrop::BrownSoil, madephoto::usualLeaves())
            .picture;
    const QImage picture =
        madephoto::makePhotograph(QSize(300, 225), Backdrop::BlueCloth, madephoto::usualLeaves())
            .picture;
    {
        // Marks unlike the next table's, so that a leftover cannot pass for its own.
        const ColourTable last =
            ColourTable::forPicture(before, wholeSpan(before), {}, 0xFF0000FFu, 0xFF00FF00u);
        for (int cell = 0; cell < decidedBefore; ++cell) {
            last.markOf(colourOfCell((cell * 7919) % ColourTable::Cells));
        }
    }
    const ColourTable table = ColourTable::forPicture(picture, wholeSpan(picture), {});
    for (int cell = 0; cell < ColourTable::Cells; ++cell) {
        QCOMPARE(table.marks()[cell], ColourTable::Open);
    }
    // Its decisions are those of a table in memory of its own (made while it holds
    // the thread's memory).
    const ColourTable fresh = ColourTable::forPicture(picture, wholeSpan(picture), {});
    for (int cell = 0; cell < ColourTable::Cells; ++cell) {
        QCOMPARE(table.markOf(colourOfCell(cell)), fresh.markOf(colourOfCell(cell)));
    }
}

void TestColourRule::twoThreadsAsOne_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QRect>("span");
    const QImage photo =
        madephoto::makePhotograph(QSize(640, 480), Backdrop::BrownSoil, madephoto::usualLeaves())
            .picture;
    const QImage seams = seamPicture();
    const QImage noise = noisePicture(QSize(600, 451), 11);
    QTest::newRow("photograph") << photo << photo.rect();
    QTest::newRow("joins where pieces meet") << seams << seams.rect();
    QTest::newRow("joins, part of the picture, pieces shifted") << seams << QRect(5, 31, 590, 455);
    QTest::newRow("noise") << noise << noise.rect();
    QTest::newRow("noise, part of the picture") << noise << QRect(3, 1, 597, 447);
}

// A large span is converted by two threads at once, in pieces of rows, each thread
// with its own table; what it gives is what one pass over the whole span gives: the
// marks, the count, and every run of counted pixels with the colours it had, also
// when the picture is only read.
void TestColourRule::twoThreadsAsOne()
{
    QFETCH(QImage, picture);
    QFETCH(QRect, span);
    const PixelSpan pixels{span.left(), span.top(), span.right(), span.bottom()};
    const RegionBounds region{double(span.left()), double(span.top()), double(span.right()),
                              double(span.bottom())};

    QImage converted = picture.copy();
    convertByColour(converted, region, {}, CountThreads::MayAddOne);
    QImage convertedAsOne = picture.copy();
    convertByColour(convertedAsOne, region, {}, CountThreads::CallerOnly);
    QCOMPARE(converted, convertedAsOne);

    QImage marked = picture.copy();
    QImage markedAsOne = picture.copy();
    QCOMPARE(convertByColourCountAndMark(marked, pixels, {}, CountThreads::MayAddOne),
             convertByColourCountAndMark(markedAsOne, pixels, {}, CountThreads::CallerOnly));
    QCOMPARE(marked, markedAsOne);

    QImage withRuns = picture.copy();
    CountedRuns runs;
    std::vector<RunColours> colours;
    const std::int64_t count = convertByColourCountAndFindRuns(withRuns, pixels, {}, runs, colours,
                                                               CountThreads::MayAddOne);
    QCOMPARE(withRuns, marked);
    // The same with the picture only read, on two threads and on one.
    for (const CountThreads threads : {CountThreads::MayAddOne, CountThreads::CallerOnly}) {
        const QImage unmarked = picture.copy();
        CountedRuns runsAsOne;
        std::vector<RunColours> coloursAsOne;
        QCOMPARE(countByColourAndFindRuns(unmarked, pixels, {}, runsAsOne, coloursAsOne, threads),
                 count);
        QCOMPARE(unmarked, picture);
        QCOMPARE(runs.runs.size(), runsAsOne.runs.size());
        for (size_t i = 0; i < runs.runs.size(); ++i) {
            QCOMPARE(runs.runs[i].first, runsAsOne.runs[i].first);
            QCOMPARE(runs.runs[i].last, runsAsOne.runs[i].last);
            QCOMPARE(colours[i].red, coloursAsOne[i].red);
            QCOMPARE(colours[i].green, coloursAsOne[i].green);
            QCOMPARE(colours[i].blue, coloursAsOne[i].blue);
        }
        QCOMPARE(runs.rowStart, runsAsOne.rowStart);
    }
}

QTEST_GUILESS_MAIN(TestColourRule)
#include "tst_colourrule.moc"
