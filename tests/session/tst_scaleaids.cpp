// The aids to the steps in the session: the suggested threshold, the scale from the
// file's resolution, the resolution a drawn line implies and a scale kept for the
// next image.

#include "BmpResolution.h"
#include "CameraExif.h"
#include "analysis/Conversion.h"
#include "imaging/ImageLoader.h"
#include "session/MeasurementSession.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace verimetra;

namespace {

// 600 x 450, white, with a dark leaf of 120 x 90 and a paler one of 60 x 60.
QImage scan()
{
    // Light level in these tests is red + green + a third of blue. White paper gives 255 + 255 +
    // 85 = 595, the dark leaf 40 + 90 + 10 = 140 and the pale one 90 + 140 + 20 = 250.
    QImage image(600, 450, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The ranges are half-open: the dark leaf is x 100..219 and y 100..189, 120 x 90 = 10800
    // pixels.
    for (int y = 100; y < 190; ++y) {
        for (int x = 100; x < 220; ++x) {
            image.setPixel(x, y, qRgb(40, 90, 30));
        }
    }
    // The pale leaf is x 400..459 and y 300..359, 60 x 60 = 3600 pixels.
    for (int y = 300; y < 360; ++y) {
        for (int x = 400; x < 460; ++x) {
            image.setPixel(x, y, qRgb(90, 140, 60));
        }
    }
    return image;
}

void drag(MeasurementSession& session, QPointF from, QPointF to)
{
    session.pressAt(float(from.x()), float(from.y()));
    session.moveTo(float(to.x()), float(to.y()));
    session.release();
}

void drawScaleLine(MeasurementSession& session, int pixels)
{
    ToolChoice line;
    line.scaleLine = true;
    session.setTools(line);
    // The line runs along the top row in window coordinates. The tools are reset afterwards so
    // later drags select or do nothing rather than draw.
    drag(session, QPointF(0, 0), QPointF(pixels, 0));
    session.setTools(ToolChoice{});
}

// Opens `path` at `height`, with the selection hidden and the unit `unit`.
void openAt(MeasurementSession& session, const QString& path, int height,
            const QString& unit = QStringLiteral("cm"))
{
    const Outcome opened = session.open(path, height);
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    session.hideOutlines();
    session.setUnit(unit);
}

double measured(MeasurementSession& session, const QString& knownLength)
{
    // Every measurement here converts at ThresholdStart. On failure the error is printed and -1
    // returned, so the caller's comparisons fail.
    session.convert(ThresholdStart);
    const Result<double> area = session.measure(knownLength);
    if (!area.ok()) {
        qWarning("%s", qPrintable(area.error()));
        return -1;
    }
    return area.value();
}

} // namespace

class TestScaleAids : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void suggestedThresholdMeasuresTheRealScan();
    void suggestionReadsTheLoadedPictureNotTheConverted();
    void noSuggestionWithoutTwoLevels_data();
    void noSuggestionWithoutTwoLevels();
    void fileResolutionMeasuresAsADrawnLine_data();
    void fileResolutionMeasuresAsADrawnLine();
    void fileResolutionIsRefused_data();
    void fileResolutionIsRefused();
    void aLineDrawnAfterwardsGivesTheScale();
    void lineImpliesAResolution();
    void keptScaleHoldsOnlyForTheSameSizeAndResolution_data();
    void keptScaleHoldsOnlyForTheSameSizeAndResolution();

private:
    QString write(const QString& name, const QImage& image, double dpi, const char* format);

    // init replaces the folder before each test function and each data row, so files written under
    // the same name never carry over.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestScaleAids::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestScaleAids::write(const QString& name, const QImage& image, double dpi,
                             const char* format)
{
    QImage copy = image;
    if (dpi > 0) {
        // The resolution is stored in dots per metre: 300 dpi is 300 / 0.0254 = 11811.02, rounded
        // to 11811.
        copy.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
        copy.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    }
    const QString path = m_dir->filePath(name);
    QImageWriter writer(path, format);
    // Quality 100 keeps the changes JPEG makes to the pixels small; it does not remove them.
    writer.setQuality(100);
    if (!writer.write(copy)) {
        qWarning("could not write %s: %s", qPrintable(path), qPrintable(writer.errorString()));
    }
    // A QImage always carries some dots per metre, which the writer records. For BMP with dpi 0 a
    // helper clears the resolution in the written file, giving a file that records none.
    if (dpi == 0 && qstrcmp(format, "BMP") == 0 && !testsupport::clearBmpResolution(path)) {
        qWarning("could not clear the resolution of %s", qPrintable(path));
    }
    return path;
}

void TestScaleAids::suggestedThresholdMeasuresTheRealScan()
{
    // Four shapes of 7.07, 8, 25 and 100 cm² (140.07 cm² in all); their green has a
    // level of 231, the blue background 257. The file records no resolution, so the
    // scale is a line along the top edge: 1181 pixels at 300 dpi.
    const QString path =
        QDir(QStringLiteral(VERIMETRA_SCANS_DIR)).filePath(QStringLiteral("objects_300dpi.jpg"));
    if (!QFile::exists(path)) {
        QSKIP("the folder of real scans is not here");
    }
    const Result<QImage> read = loadImageFile(path);
    QVERIFY2(read.ok(), qPrintable(read.error()));
    MeasurementSession session;
    openAt(session, path, read.value().height());
    QVERIFY(!session.state().resolution.isKnown());
    // This scan records no resolution, so the file's resolution is refused and the scale has to
    // come from a line.
    QVERIFY(!session.useFileResolution(QStringLiteral("cm")).ok());

    // value() is taken without a check; the scan has two distinct levels, so a suggestion exists.
    const int suggested = session.suggestedThreshold().value();
    drawScaleLine(session, 1181);
    session.convert(suggested);
    // 1181 pixels at 300 dpi are 1181 / 300 inches, about 9.9993 cm. The text keeps 15 significant
    // digits so little is lost in parsing. The tolerance below is 0.3 % of 140.07, about 0.42 cm².
    const Result<double> area = session.measure(QString::number(1181 * 2.54 / 300, 'g', 15));
    QVERIFY2(area.ok(), qPrintable(area.error()));
    const double expected = 3.14159265358979 * 1.5 * 1.5 + 8 + 25 + 100;
    qInfo("suggested threshold %d: %.4f cm² for %.4f", suggested, area.value(), expected);
    QVERIFY2(std::abs(area.value() - expected) <= 0.003 * expected,
             qPrintable(QStringLiteral("%1 cm² at threshold %2").arg(area.value()).arg(suggested)));
}

void TestScaleAids::suggestionReadsTheLoadedPictureNotTheConverted()
{
    MeasurementSession session;
    openAt(session, write(QStringLiteral("scan.png"), scan(), 0, "PNG"), 450);
    const int before = session.suggestedThreshold().value();
    // The leaf's level is 40 + 90 + 10 = 140 and the paper's 595: the middle.
    QCOMPARE(before, (140 + 595) / 2);
    session.convert(before);
    // Conversion changes the working picture, but the suggestion still reads the loaded one, so it
    // stays 367.
    QCOMPARE(session.suggestedThreshold().value(), before);
    // Within a selection only its pixels count: the paler leaf (90 + 140 + 20 = 250)
    // on paper gives another threshold.
    session.showSelectionOutline();
    session.setRegionMode(RegionMode::Selecting);
    // The box 380..480 x 280..380 holds the whole pale leaf (400..459 x 300..359) and paper, but
    // none of the dark leaf: (250 + 595) / 2 = 422.
    drag(session, QPointF(380, 280), QPointF(480, 380));
    QCOMPARE(session.suggestedThreshold().value(), (250 + 595) / 2);
}

void TestScaleAids::noSuggestionWithoutTwoLevels_data()
{
    QTest::addColumn<QRect>("selection"); // none when empty
    // 300..380 x 10..60 holds paper only, 120..160 x 120..150 lies inside the dark leaf, and the
    // click gives a single pixel. Each region has one level.
    QTest::newRow("a region of paper only") << QRect(QPoint(300, 10), QPoint(380, 60));
    QTest::newRow("a region inside the leaf") << QRect(QPoint(120, 120), QPoint(160, 150));
    QTest::newRow("a click without a drag") << QRect(QPoint(30, 30), QPoint(30, 30));
}

void TestScaleAids::noSuggestionWithoutTwoLevels()
{
    QFETCH(QRect, selection);
    MeasurementSession session;
    // Before any picture is open there is nothing to read, so no suggestion.
    QVERIFY(!session.suggestedThreshold().ok()); // no picture
    openAt(session, write(QStringLiteral("scan.png"), scan(), 0, "PNG"), 450);
    session.showSelectionOutline();
    session.setRegionMode(RegionMode::Selecting);
    drag(session, selection.topLeft(), selection.bottomRight());
    const Result<int> suggested = session.suggestedThreshold();
    QVERIFY(!suggested.ok());
    QCOMPARE(suggested.error(),
             QStringLiteral("Every pixel of the region has the same level: there is no leaf to "
                            "tell from the background. Set the threshold by hand."));
}

void TestScaleAids::fileResolutionMeasuresAsADrawnLine_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("height"); // of the image window
    QTest::newRow("JPEG, cm, at its own size")
        << QStringLiteral("JPEG") << QStringLiteral("cm") << 450;
    QTest::newRow("PNG, cm, at its own size")
        << QStringLiteral("PNG") << QStringLiteral("cm") << 450;
    QTest::newRow("PNG, mm, at its own size")
        << QStringLiteral("PNG") << QStringLiteral("mm") << 450;
    // A window 150 high shows the 450-high image at a fit of a third, which tests the file's scale
    // under reduction and in inches.
    QTest::newRow("JPEG, in, reduced to a third")
        << QStringLiteral("JPEG") << QStringLiteral("in") << 150;
}

void TestScaleAids::fileResolutionMeasuresAsADrawnLine()
{
    QFETCH(QString, format);
    QFETCH(QString, unit);
    QFETCH(int, height);
    const QString path =
        write(QStringLiteral("scan.") + format.toLower(), scan(), 300, qPrintable(format));

    MeasurementSession byFile;
    openAt(byFile, path, height, unit);
    QCOMPARE(byFile.state().resolution.dpiX, 300.0);
    const Outcome set = byFile.useFileResolution(unit);
    QVERIFY2(set.ok(), qPrintable(set.error()));
    // The length typed for a line plays no part.
    const double fromFile = measured(byFile, QStringLiteral("7"));

    // A line of 300 loaded pixels is an inch; in the window it is that many times the
    // fit, and its true length is what the file's resolution makes of its pixels.
    MeasurementSession byLine;
    openAt(byLine, path, height, unit);
    const double ratio = byLine.state().fit.ratio;
    // At height 150 the ratio is about 1/3, so drawn = lround(100) = 100. Dividing by the same
    // ratio below gives an inch for exactly the pixels drawn, with the session's rounding.
    const int drawn = int(std::lround(300 * ratio));
    drawScaleLine(byLine, drawn);
    // Inches in the unit: 2.54 for cm, 25.4 for mm, 1 for in.
    const double inch = unit == QLatin1String("cm") ? 2.54 : unit == QLatin1String("mm") ? 25.4 : 1;
    const double trueLength = drawn / ratio / 300 * inch;
    const double fromLine = measured(byLine, QString::number(trueLength, 'g', 17));

    QVERIFY(fromLine > 0);
    QVERIFY2(std::abs(fromFile - fromLine) <= 1e-9 * fromLine,
             qPrintable(QStringLiteral("%1 from the file, %2 from the line")
                            .arg(fromFile, 0, 'g', 17)
                            .arg(fromLine, 0, 'g', 17)));
    // How it was measured says the scale as the batch command does: a line of one inch.
    QCOMPARE(byFile.provenance().knownLength, inch);
    // The file's scale is recorded as a line one inch long whose window pixels are 300 × ratio; at
    // full size in cm that is 300 / 2.54 ≈ 118.11 per cm.
    QVERIFY(std::abs(byFile.provenance().pixelsPerUnit - 300 * ratio / inch) < 1e-9);
}

void TestScaleAids::fileResolutionIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("exif"); // put into a JPEG's APP1 when not empty
    QTest::newRow("no resolution recorded")
        << QStringLiteral("scan.bmp") << 0.0 << QStringLiteral("cm")
        << QStringLiteral("The image file records no resolution: draw the scale line over an "
                          "object of known length.")
        << QByteArray();
    QTest::newRow("a unit that is no length")
        << QStringLiteral("scan.png") << 300.0 << QStringLiteral("leaves")
        << QStringLiteral("\"leaves\" is not a unit of length that a resolution can be turned "
                          "into. Choose cm, mm, m or in, or draw the scale line.")
        << QByteArray();
    // 72 dpi alone is a valid resolution; it is the EXIF block added to the JPEG that marks the
    // file as a camera's and gets it refused.
    QTest::newRow("a phone's photograph at 72 dpi")
        << QStringLiteral("photo.jpg") << 72.0 << QStringLiteral("cm")
        << QStringLiteral("The image file comes from a camera, whose resolution says nothing "
                          "of the size of the leaves: draw the scale line over an object of "
                          "known length.")
        << testsupport::phoneExif();
}

void TestScaleAids::fileResolutionIsRefused()
{
    QFETCH(QString, name);
    QFETCH(double, dpi);
    QFETCH(QString, unit);
    QFETCH(QString, reason);
    QFETCH(QByteArray, exif);
    const QString format = QFileInfo(name).suffix().toUpper();
    // The writer's format name comes from the suffix, with JPG mapped to JPEG.
    const QString path =
        write(name, scan(), dpi, format == u"JPG"_qs ? "JPEG" : qPrintable(format));
    if (!exif.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The EXIF is spliced into the written JPEG, and the result is written back over the file
        // from its start.
        const QByteArray photo = testsupport::jpegWithExif(file.readAll(), exif);
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(photo), photo.size());
    }
    MeasurementSession session;
    openAt(session, path, 450, unit);
    const Outcome set = session.useFileResolution(unit);
    QVERIFY(!set.ok());
    QCOMPARE(set.error(), reason);
    // Nothing was set: without a line there is still no scale.
    QVERIFY(!session.state().setScale.isSet());
    // A refused file resolution sets no scale, so measuring still fails.
    QVERIFY(!session.measure(QStringLiteral("1")).ok());
}

void TestScaleAids::aLineDrawnAfterwardsGivesTheScale()
{
    MeasurementSession session;
    openAt(session, write(QStringLiteral("scan.png"), scan(), 300, "PNG"), 450);
    QVERIFY(session.useFileResolution(QStringLiteral("cm")).ok());
    drawScaleLine(session, 100);
    // A line drawn after the file's resolution replaces it: the scale from the file is no longer
    // set.
    QVERIFY(!session.state().setScale.isSet());
    // 100 pixels a centimetre: the dark leaf is 1.08 cm², the pale one 0.36 cm².
    QVERIFY(qFuzzyCompare(measured(session, QStringLiteral("1")), 1.08 + 0.36));
}

void TestScaleAids::lineImpliesAResolution()
{
    MeasurementSession session;
    openAt(session, write(QStringLiteral("scan.png"), scan(), 300, "PNG"), 150);
    // With no line drawn there is nothing to imply a resolution: 0.
    QCOMPARE(session.lineResolution(QStringLiteral("1"), QStringLiteral("cm")), 0.0); // no line
    // 40 window pixels at a third of the size are 120 loaded pixels; as 1 cm that is
    // 304.8 dpi, as 10 mm the same.
    drawScaleLine(session, 40);
    // (The fit's ratio is a float quotient: a third to 1e-7.)
    for (const auto& [known, unit] : {std::pair{"1", "cm"}, std::pair{"10", "mm"}}) {
        const double dpi =
            session.lineResolution(QString::fromLatin1(known), QString::fromLatin1(unit));
        // 40 window pixels / (1/3) = 120 loaded pixels per cm, × 2.54 = 304.8 dpi. As 10 mm: 12
        // per mm × 25.4 = 304.8.
        QVERIFY2(std::abs(dpi - 304.8) < 304.8 * 1e-6, qPrintable(QString::number(dpi)));
    }
    // A zero length or a unit that is not a length gives 0 rather than a resolution.
    QCOMPARE(session.lineResolution(QStringLiteral("0"), QStringLiteral("cm")), 0.0);
    QCOMPARE(session.lineResolution(QStringLiteral("1"), QStringLiteral("leaves")), 0.0);
}

void TestScaleAids::keptScaleHoldsOnlyForTheSameSizeAndResolution_data()
{
    QTest::addColumn<QSize>("nextSize");
    QTest::addColumn<double>("nextDpi");
    QTest::addColumn<int>("nextHeight"); // of the image window
    QTest::addColumn<bool>("kept");
    QTest::newRow("same size and resolution") << QSize(600, 450) << 300.0 << 450 << true;
    QTest::newRow("same, in a lower window") << QSize(600, 450) << 300.0 << 225 << true;
    // One row taller, or the same pixels at another dpi, must drop the scale. A lower window alone
    // must keep it.
    QTest::newRow("another size") << QSize(600, 451) << 300.0 << 450 << false;
    QTest::newRow("another resolution") << QSize(600, 450) << 600.0 << 450 << false;
}

void TestScaleAids::keptScaleHoldsOnlyForTheSameSizeAndResolution()
{
    QFETCH(QSize, nextSize);
    QFETCH(double, nextDpi);
    QFETCH(int, nextHeight);
    QFETCH(bool, kept);
    MeasurementSession session;
    openAt(session, write(QStringLiteral("first.png"), scan(), 300, "PNG"), 450);
    // Before confirmScale there is no scale to keep.
    QVERIFY(!session.scaleToKeep(QStringLiteral("2")).isValid()); // nothing confirmed yet
    drawScaleLine(session, 200);                                  // 2 cm
    session.confirmScale();
    const double first = measured(session, QStringLiteral("2"));
    const KeptScale scale = session.scaleToKeep(QStringLiteral("2"));
    QVERIFY(scale.isValid());
    // 200 window pixels at full size over 2 cm are 100 loaded pixels per cm. The scale is kept per
    // loaded pixel, so the next window's height does not matter.
    QCOMPARE(scale.loadedPixelsPerUnit(), 100.0);

    QImage next = scan().copy(QRect(QPoint(0, 0), nextSize));
    openAt(session, write(QStringLiteral("next.png"), next, nextDpi, "PNG"), nextHeight);
    // Opening another image clears the confirmation, so the scale carries over only through
    // carryScale.
    QVERIFY(!session.state().scaleConfirmed);
    // carryScale returns whether the kept scale applies, and sets the scale only when it does.
    QCOMPARE(session.carryScale(scale), kept);
    QCOMPARE(session.state().setScale.isSet(), kept);
    if (kept) {
        // The same leaves measure the same, whatever the window's height.
        const double again = measured(session, QStringLiteral("5"));
        QVERIFY2(std::abs(again - first) <= 0.02 * first,
                 qPrintable(QStringLiteral("%1 then %2").arg(first).arg(again)));
    }
}

QTEST_GUILESS_MAIN(TestScaleAids)
#include "tst_scaleaids.moc"
