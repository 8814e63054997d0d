// verimetra-batch, the real executable, on small folders made here: its rows and
// values, the scale and threshold options, faults, usage errors, shards, jobs and
// the pictures for checking; and the same numbers as "Each leaf" of a session.

#include "CameraExif.h"
#include "MadePhotograph.h"
#include "PlanePhotograph.h"

#include "analysis/AreaMeasurement.h"
#include "analysis/Conversion.h"
#include "analysis/ThresholdSuggestion.h"
#include "batch/BatchMeasure.h"
#include "batch/BatchOptions.h"
#include "imaging/ImageLoader.h"
#include "records/ColourFile.h"
#include "records/CsvFile.h"
#include "records/DataFile.h"
#include "session/MeasurementSession.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace verimetra;

namespace {

// The colour every made leaf is drawn in, and the paper. writesPicturesForChecking counts pixels
// exactly equal to Leaf in a picture for checking, so the scans and that count must use the same
// value.
constexpr QRgb Leaf = qRgb(20, 60, 20);
constexpr QRgb White = qRgb(255, 255, 255);

// Fills over the rectangle's inclusive bounds: QRect's right() and bottom() are left + width − 1
// and top + height − 1. So QRect(20, 10, 31, 30) paints exactly 31 × 30 = 930 pixels, and every
// pixel count the tests expect rests on that.
void fillRect(QImage& image, QRect rect, QRgb colour)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            image.setPixel(x, y, colour);
        }
    }
}

// 200 x 100, white: a leaf of (30 + k) x 30 with a hole of 10 x 10, a leaf of 20 x 20
// below it and to the right, and a speck of 2 x 2; drawn in `leaf`.
QImage scan(int k, QRgb leaf = Leaf)
{
    // For k = 1 the counts are: leaf 31 × 30 = 930, less the hole's 100, giving 830; square 400;
    // speck 4. At 10 pixels a centimetre a pixel is 0.01 cm², so these are 8.30, 4.00 and 0.04
    // cm².
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(White);
    fillRect(image, QRect(20, 10, 30 + k, 30), leaf);
    // The hole covers x 30–39 and y 20–29, wholly inside the leaf's x 20–(49 + k) and y 10–39. It
    // is therefore a closed hole and not a notch at the border, and it counts in holesArea.
    fillRect(image, QRect(30, 20, 10, 10), White);
    // The square covers columns 120–139 and rows 60–79. Its pixel centres average to (130, 70),
    // which writesARowForEveryLeaf expects as its centroid.
    fillRect(image, QRect(120, 60, 20, 20), leaf);
    // The speck of 4 pixels: 0.04 cm² at 10 pixels a centimetre. Whether it is a leaf or a speck
    // therefore depends on --min-leaf-area.
    fillRect(image, QRect(100, 90, 2, 2), leaf);
    return image;
}

// The outcome of one run of the executable. exitCode is compared by COMPARE_EXIT; out and err hold
// everything the process wrote.
struct Run
{
    // Stays −1 when runBatch gives up on the process, so COMPARE_EXIT fails on it instead of
    // reading a status the process never gave.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

enum class As
{
    // Runs as the user running the tests.
    Me,
    // Without the rights of root (as "nobody" when the tests run as root), to whom
    // a folder without permissions is closed.
    Unprivileged,
};

// Runs `program` with `arguments` in `folder` when one is given, so relative paths in the
// arguments, and the imageFile the rows record from them, are relative to it. `program` is by
// default the built executable whose path VERIMETRA_BATCH holds.
Run runBatch(const QStringList& arguments, const QString& folder = QString(), As as = As::Me,
             const QString& program = QStringLiteral(VERIMETRA_BATCH))
{
    QProcess process;
    if (!folder.isEmpty()) {
        process.setWorkingDirectory(folder);
    }
    // Only a root run is switched. A runner that is not root already lacks the rights that would
    // let it into a folder without permissions.
    if (as == As::Unprivileged && ::geteuid() == 0) {
        // The modifier runs in the child between fork and exec. Supplementary groups are dropped
        // and the group set before the user, because once the user is no longer root it may not
        // change its groups. If any step fails, the child ends at once and never runs the program
        // with root's rights.
        process.setChildProcessModifier([] {
            constexpr unsigned Nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
                ::_exit(126);
            }
        });
    }
    process.start(program, arguments);
    Run run;
    // Waits up to two minutes. A timeout or a crash returns the default Run, with exit code −1 and
    // no output, after a warning with QProcess's reason.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit) {
        qWarning("verimetra-batch did not end normally: %s", qPrintable(process.errorString()));
        return run;
    }
    run.exitCode = process.exitCode();
    // Both streams are read only once the process has ended; QProcess keeps them until then.
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Reads the rows with the program's own CSV reader, so the tests see what an importer of the file
// would see. On a parse error it warns with the failing line and returns an empty list, so the
// size comparisons that follow fail.
QList<ResultRecord> rowsOf(const QByteArray& csv)
{
    const Result<QList<ResultRecord>> read = readCsvFile(csv);
    if (!read.ok()) {
        qWarning("the batch's CSV cannot be read: line %d: %s", read.errorLine(),
                 qPrintable(read.error()));
        return {};
    }
    return read.value();
}

// A run's exit status, with its standard error shown when it is not the one expected.
#define COMPARE_EXIT(run, expected)                                                                \
    QVERIFY2((run).exitCode == (expected),                                                         \
             qPrintable(QStringLiteral("exit status %1, not %2; standard error:\n%3")              \
                            .arg((run).exitCode)                                                   \
                            .arg(expected)                                                         \
                            .arg(QString::fromLocal8Bit((run).err))))

// A row without the time of its measurement, which differs from run to run.
ResultRecord timeless(ResultRecord row)
{
    // Two runs of the same files differ only in this field. Clearing it lets QCOMPARE check whole
    // rows for equality.
    row.provenance.measuredAt = {};
    return row;
}

// Compares the exact bit patterns of two doubles. 0.0 and −0.0 differ, and the same NaN matches
// itself. This is stricter than qFuzzyCompare and than ==, and it is used where the batch and the
// session must agree bit for bit.
bool sameBits(double a, double b)
{
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

// Writes `picture` as a PNG that records `dpi` (none for 0).
void writePng(const QString& path, QImage picture, int dpi = 0)
{
    // Converts dpi to dots per metre. For example, 254 dpi / 0.0254 m gives 10000 a metre, which a
    // reader turns back into 254 dpi, that is 100 pixels a centimetre. 127 dpi gives 5000.
    if (dpi > 0) {
        const int perMetre = int(std::lround(dpi / 0.0254));
        picture.setDotsPerMeterX(perMetre);
        picture.setDotsPerMeterY(perMetre);
    }
    // Encodes into memory first, so the resolution chunk can be cut from the bytes before anything
    // reaches the file.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(picture.save(&buffer, "PNG"));
    if (dpi == 0) {
        // Qt always writes a resolution: its pHYs chunk (length, type, 9 bytes, CRC) goes.
        const qsizetype chunk = bytes.indexOf("pHYs") - 4;
        QVERIFY(chunk > 0);
        // Removes 21 bytes: a 4-byte length, a 4-byte type, 9 data bytes and a 4-byte CRC. The
        // chunk's own CRC goes with it and PNG chunks are independent, so the rest still decodes,
        // now with no recorded resolution.
        bytes.remove(chunk, 4 + 4 + 9 + 4);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A short write fails here, instead of handing the batch a truncated file whose error would
    // look like a broken picture.
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// Qt Test runs these slots in the order declared. Each slot makes its own temporary folders and
// starts fresh processes, so none relies on what an earlier one left.
class TestBatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersHelpAndVersion();
    void splitsTouchingLeavesAndLeavesOutTheEdge();
    void writesARowForEveryLeaf();
    void wholeGivesOneRowAFile();
    void scaleOptions_data();
    void scaleOptions();
    void suggestsTheThresholdOfEachFile();
    void aCamerasResolutionIsNoScale_data();
    void aCamerasResolutionIsNoScale();
    void aBrokenFileDoesNotStopTheRun();
    void anUnreadableFolderIsAFailedEntry();
    void noLeafAndNoFile();
    void usageErrors_data();
    void usageErrors();
    void shardsTogetherMakeTheWholeRun();
    void jobsDoNotChangeTheRows();
    void jpegsOfOneSizeShareTheirMemory();
    void writesTheFileAtomicallyAndWithoutHeader();
    void writesToAPipeOrStandardOutput();
    void writesPicturesForChecking();
    void picturesForCheckingHaveNamesOfTheirOwn();
    void sameNumbersAsEachLeaf();
    void measuresByColour();
    void readsTheColoursFile();
    void measuresThroughTheReference_data();
    void measuresThroughTheReference();

private:
    // A folder of `count` scans, scan-1.png ... (the k-th made by scan(k)).
    void makeFolder(const QString& folder, int count)
    {
        // mkpath also creates missing parents, such as "a" for "a/sub". The names are padded to
        // two digits (scan-01 … scan-09), so name order matches k for up to 99 files.
        QVERIFY(QDir().mkpath(folder));
        for (int k = 1; k <= count; ++k) {
            writePng(
                QDir(folder).filePath(QStringLiteral("scan-%1.png").arg(k, 2, 10, QChar(u'0'))),
                scan(k));
        }
    }
};

void TestBatch::answersHelpAndVersion()
{
    // Help goes to standard output with status 0, and it includes the --shard option's syntax.
    const Run help = runBatch({QStringLiteral("--help")});
    COMPARE_EXIT(help, 0);
    QVERIFY(help.out.startsWith("Usage: verimetra-batch"));
    QVERIFY(help.out.contains("--shard K/N"));
    const Run version = runBatch({QStringLiteral("--version")});
    COMPARE_EXIT(version, 0);
    // The version is joined to the literals at compile time, so the program must print exactly
    // this line and nothing more.
    QCOMPARE(version.out, QByteArray("verimetra-batch (Verimetra) " VERIMETRA_VERSION "\n"));
}

void TestBatch::writesARowForEveryLeaf()
{
    QTemporaryDir dir;
    // The folder is given relatively and the run starts in dir, so each row's imageFile is the
    // relative "scans/scan-0k.png" as given.
    makeFolder(dir.filePath(QStringLiteral("scans")), 2);
    // 10 pixels a centimetre: a pixel is 0.01 cm²; specks below 0.05 cm².
    const Run run = runBatch({QStringLiteral("--pixels-per-unit"), QStringLiteral("10"),
                              QStringLiteral("--min-leaf-area"), QStringLiteral("0.05"),
                              QStringLiteral("scans")},
                             dir.path());
    COMPARE_EXIT(run, 0);
    // The summary goes to standard error. There are 4 leaves because the speck's 0.04 cm² is below
    // the 0.05 cm² minimum.
    QVERIFY(run.err.contains("2 files measured, 0 failed, 4 leaves"));
    QVERIFY(run.out.startsWith(csvHeaderLine()));
    const QList<ResultRecord> rows = rowsOf(run.out);
    QCOMPARE(rows.size(), 4);
    for (int k = 1; k <= 2; ++k) {
        // A file's rows are consecutive and files come in name order. File k's holed leaf (number
        // 1) is at 2(k − 1), and its square (number 2) comes right after.
        const ResultRecord& holed = rows[(k - 1) * 2];
        const ResultRecord& square = rows[(k - 1) * 2 + 1];
        const QString image = QStringLiteral("scans/scan-%1.png").arg(k, 2, 10, QChar(u'0'));
        QCOMPARE(holed.name, QStringLiteral("scan-%1-1").arg(k, 2, 10, QChar(u'0')));
        QCOMPARE(square.name, QStringLiteral("scan-%1-2").arg(k, 2, 10, QChar(u'0')));
        QCOMPARE(holed.provenance.imageFile, image);
        QCOMPARE(holed.leaf.leaf, 1);
        QCOMPARE(square.leaf.leaf, 2);
        // For k = 1: (31 × 30 − 100) × 0.01 = 8.30 cm². The hole's 100 pixels give holesArea 1.0.
        QVERIFY(qFuzzyCompare(holed.area, ((30 + k) * 30 - 100) * 0.01));
        QVERIFY(qFuzzyCompare(holed.leaf.holesArea, 1.0));
        QVERIFY(qFuzzyCompare(square.area, 4.0));
        QCOMPARE(square.leaf.holesArea, 0.0);
        // In pixels of the file, where the square can be found.
        QVERIFY(qFuzzyCompare(square.leaf.centroidX, 130.0));
        QVERIFY(qFuzzyCompare(square.leaf.centroidY, 70.0));
        // The speck, too small to be a leaf, is counted as one speck on the holed leaf, with area
        // 4 × 0.01 = 0.04 cm².
        QCOMPARE(holed.leaf.specks, 1);
        QVERIFY(qFuzzyCompare(holed.leaf.specksArea, 0.04));
        QVERIFY(!square.leaf.touchesEdge);
        // --pixels-per-unit without --unit gives cm. The known length is recorded as 1, the
        // threshold as the start value, and the region as the whole 200 × 100 picture.
        QCOMPARE(holed.provenance.unit, QStringLiteral("cm"));
        QCOMPARE(holed.provenance.pixelsPerUnit, 10.0);
        QCOMPARE(holed.provenance.knownLength, 1.0);
        QCOMPARE(holed.provenance.threshold, ThresholdStart);
        QCOMPARE(holed.provenance.region, QRect(0, 0, 200, 100));
        QVERIFY(holed.provenance.measuredAt.isValid());
        QCOMPARE(holed.provenance.programVersion, QStringLiteral(VERIMETRA_VERSION));
        QVERIFY(holed.error.isEmpty());
    }
}

void TestBatch::wholeGivesOneRowAFile()
{
    QTemporaryDir dir;
    // The scans lie directly in the temporary folder, given by its absolute path.
    makeFolder(dir.path(), 3);
    const Run run = runBatch({QStringLiteral("--whole"), QStringLiteral("--pixels-per-unit"),
                              QStringLiteral("10"), dir.path()});
    COMPARE_EXIT(run, 0);
    const QList<ResultRecord> rows = rowsOf(run.out);
    QCOMPARE(rows.size(), 3);
    for (int k = 1; k <= 3; ++k) {
        const ResultRecord& row = rows[k - 1];
        // With --whole a row is named after its file alone, with no leaf number, and carries no
        // leaf values.
        QCOMPARE(row.name, QStringLiteral("scan-%1").arg(k, 2, 10, QChar(u'0')));
        QVERIFY(!row.isLeaf());
        // Every counted pixel, the speck's included.
        QVERIFY(qFuzzyCompare(row.area, ((30 + k) * 30 - 100 + 400 + 4) * 0.01));
        QCOMPARE(row.provenance.region, QRect(0, 0, 200, 100));
    }
}

// The leaf with the hole of scan(1): 830 pixels.
void TestBatch::scaleOptions_data()
{
    QTest::addColumn<QStringList>("options");
    // 0 writes the PNG with no pHYs chunk at all (see writePng).
    QTest::addColumn<int>("recordedDpi"); // 0: none
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("pixelsPerUnit");

    // 254 dpi / 2.54 cm an inch = 100 pixels a cm. In mm the same is 10.
    QTest::newRow("--dpi 254: 100 pixels a cm")
        << QStringList{u"--dpi"_qs, u"254"_qs} << 0 << u"cm"_qs << 100.0;
    QTest::newRow("--dpi 254 --unit mm")
        << QStringList{u"--dpi"_qs, u"254"_qs, u"--unit"_qs, u"mm"_qs} << 0 << u"mm"_qs << 10.0;
    // --dpi auto takes the 127 recorded in the file: 127 / 2.54 = 50 pixels a cm.
    QTest::newRow("--dpi auto, 127 recorded")
        << QStringList{u"--dpi"_qs, u"auto"_qs} << 127 << u"cm"_qs << 50.0;
    // The recorded 127 is ignored when a number is given.
    QTest::newRow("--dpi overrides what is recorded")
        << QStringList{u"--dpi"_qs, u"254"_qs} << 127 << u"cm"_qs << 100.0;
    QTest::newRow("--pixels-per-unit 4 --unit mm")
        << QStringList{u"--pixels-per-unit"_qs, u"4"_qs, u"--unit"_qs, u"mm"_qs} << 0 << u"mm"_qs
        << 4.0;
}

void TestBatch::scaleOptions()
{
    QFETCH(QStringList, options);
    QFETCH(int, recordedDpi);
    QFETCH(QString, unit);
    QFETCH(double, pixelsPerUnit);
    QTemporaryDir dir;
    writePng(dir.filePath(QStringLiteral("a.png")), scan(1), recordedDpi);
    // A minimum of 0 makes the 4-pixel speck a third row at every scale, so each case expects 3
    // rows.
    const Run run = runBatch(options << QStringLiteral("--min-leaf-area") << QStringLiteral("0")
                                     << dir.filePath(QStringLiteral("a.png")));
    COMPARE_EXIT(run, 0);
    const QList<ResultRecord> rows = rowsOf(run.out);
    QCOMPARE(rows.size(), 3); // the speck is a leaf with a smallest leaf of 0
    QCOMPARE(rows[0].provenance.unit, unit);
    QVERIFY(qFuzzyCompare(rows[0].provenance.pixelsPerUnit, pixelsPerUnit));
    // 830 pixels at 100 pixels a cm give 830 / 10000 = 0.083 cm². At 4 pixels a mm they give 830 /
    // 16 = 51.875 mm².
    QVERIFY(qFuzzyCompare(rows[0].area, 830 / (pixelsPerUnit * pixelsPerUnit)));
    // From the centre of one corner pixel to the other's, and half a pixel beyond each.
    QVERIFY(qFuzzyCompare(rows[0].leaf.length, (std::hypot(30.0, 29.0) + 1) / pixelsPerUnit));
}

void TestBatch::suggestsTheThresholdOfEachFile()
{
    QTemporaryDir dir;
    // A pale leaf (level 420): the default threshold of 300 sees nothing of it.
    const QImage pale = scan(1, qRgb(180, 180, 180));
    // Both files are written without a resolution, which is fine because the scale is given in
    // pixels.
    writePng(dir.filePath(QStringLiteral("pale.png")), pale);
    writePng(dir.filePath(QStringLiteral("dark.png")), scan(1));
    const QStringList common{u"--pixels-per-unit"_qs, u"10"_qs, u"--whole"_qs, dir.path()};

    // Rows come in name order, dark before pale. At the fixed threshold no pixel of the pale file
    // passes, so its single --whole row has area 0.
    const QList<ResultRecord> fixed = rowsOf(runBatch(common).out);
    QCOMPARE(fixed.size(), 2);
    QCOMPARE(fixed[1].name, QStringLiteral("pale"));
    QCOMPARE(fixed[1].area, 0.0);

    // "--threshold auto" is put in front of the common options. Each file then gets its own
    // suggestion, which must equal the library's suggestThreshold over the whole picture.
    const Run run = runBatch(QStringList{u"--threshold"_qs, u"auto"_qs} + common);
    COMPARE_EXIT(run, 0);
    const QList<ResultRecord> suggested = rowsOf(run.out);
    QCOMPARE(suggested.size(), 2);
    // The whole 200 × 100 picture, given by inclusive corners 0, 0 and 199, 99.
    const PixelSpan whole{0, 0, 199, 99};
    QCOMPARE(suggested[0].provenance.threshold, suggestThreshold(scan(1), whole).value());
    QCOMPARE(suggested[1].provenance.threshold, suggestThreshold(pale, whole).value());
    QVERIFY(suggested[0].provenance.threshold != suggested[1].provenance.threshold);
    for (const ResultRecord& row : suggested) {
        // With its own threshold each file yields the full 12.34 cm² (930 − 100 + 400 + 4 pixels
        // at 0.01 cm²).
        QVERIFY(qFuzzyCompare(row.area, (31 * 30 - 100 + 400 + 4) * 0.01));
    }

    // A picture of one level has no threshold to suggest: a failed file, said why.
    QImage plain(40, 30, QImage::Format_RGB32);
    // Every pixel has the same level, so no threshold can be suggested.
    plain.fill(qRgb(90, 90, 90));
    const QString plainPath = dir.filePath(QStringLiteral("plain.png"));
    writePng(plainPath, plain);
    const Run refused =
        runBatch({u"--threshold"_qs, u"auto"_qs, u"--pixels-per-unit"_qs, u"10"_qs, plainPath});
    // Status 1, not 2: the options were valid and only this file failed. It keeps a row with a NaN
    // area and a reason that points to --threshold N.
    COMPARE_EXIT(refused, 1);
    const QList<ResultRecord> rows = rowsOf(refused.out);
    QCOMPARE(rows.size(), 1);
    QVERIFY(std::isnan(rows[0].area));
    QVERIFY2(rows[0].error.contains(QStringLiteral("same level")) &&
                 rows[0].error.endsWith(QStringLiteral("(--threshold auto): give --threshold N")),
             qPrintable(rows[0].error));
}

// The bytes of `picture` in `format`, recording `dpi`.
QByteArray encoded(QImage picture, const char* format, int dpi)
{
    // Records `dpi` in the picture's metadata before encoding. 100 is passed as the quality; the
    // bytes are then given to the helpers that add camera or scanner metadata.
    const int perMetre = int(std::lround(dpi / 0.0254));
    picture.setDotsPerMeterX(perMetre);
    picture.setDotsPerMeterY(perMetre);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format, 100);
    return bytes;
}

void TestBatch::aCamerasResolutionIsNoScale_data()
{
    // The file's bytes as written, and the name they are saved under.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fromCamera");
    QTest::addColumn<double>("dpi"); // taken as the scale when not from a camera

    const QImage picture = scan(1);
    // A phone's metadata, with 72 dpi recorded: with --dpi auto that resolution must not be taken
    // as a scale.
    QTest::newRow("a phone's JPEG")
        << testsupport::jpegWithExif(encoded(picture, "JPEG", 72), testsupport::phoneExif())
        << u"photo.jpg"_qs << true << 0.0;
    QTest::newRow("a phone's PNG") << testsupport::pngWithExif(encoded(picture, "PNG", 72),
                                                               testsupport::phoneExif(false), false)
                                   << u"photo.png"_qs << true << 0.0;
    // Metadata naming a scanner: its recorded 100 dpi is a scale, giving 100 / 2.54 ≈ 39.37 pixels
    // a cm.
    QTest::newRow("a scanner's JPEG, with its make and model")
        << testsupport::jpegWithExif(encoded(picture, "JPEG", 100), testsupport::scannerExif())
        << u"scan.jpg"_qs << false << 100.0;
}

void TestBatch::aCamerasResolutionIsNoScale()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(bool, fromCamera);
    QFETCH(double, dpi);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    // Another file of the run, measured whatever the first is.
    writePng(dir.filePath(QStringLiteral("z-scan.png")), scan(2), 254);

    const Run run = runBatch({u"--dpi"_qs, u"auto"_qs, dir.path()});
    // A refused file gives status 1 while the rest are measured. With a camera, the row count is 1
    // refused row plus 2 for z-scan; with a scanner it is 2 + 2.
    COMPARE_EXIT(run, fromCamera ? 1 : 0);
    const QList<ResultRecord> rows = rowsOf(run.out);
    QCOMPARE(rows.size(), fromCamera ? 3 : 4);
    QCOMPARE(QFileInfo(rows[0].provenance.imageFile).fileName(), name);
    if (fromCamera) {
        QVERIFY(std::isnan(rows[0].area));
        QVERIFY2(rows[0].error.contains(QStringLiteral("comes from a camera")) &&
                     rows[0].error.contains(QStringLiteral("--reference-area")),
                 qPrintable(rows[0].error));
        // Standard error carries the same reason, after the file's name and ": ".
        QVERIFY(run.err.contains(name.toUtf8() + ": " + rows[0].error.toUtf8()));
    } else {
        QVERIFY2(rows[0].error.isEmpty(), qPrintable(rows[0].error));
        QVERIFY(qFuzzyCompare(rows[0].provenance.pixelsPerUnit, dpi / 2.54));
    }
    const ResultRecord& other = rows[fromCamera ? 1 : 2];
    QVERIFY(other.error.isEmpty());
    // z-scan's recorded 254 dpi gives 100 pixels a cm, whatever became of the first file.
    QVERIFY(qFuzzyCompare(other.provenance.pixelsPerUnit, 100.0));

    // A scale given for the run measures the photograph as any picture.
    const Run given = runBatch({u"--dpi"_qs, u"254"_qs, path});
    COMPARE_EXIT(given, 0);
    const QList<ResultRecord> measured = rowsOf(given.out);
    QCOMPARE(measured.size(), 2);
    QVERIFY(qFuzzyCompare(measured[0].provenance.pixelsPerUnit, 100.0));
}

void TestBatch::aBrokenFileDoesNotStopTheRun()
{
    QTemporaryDir dir;
    makeFolder(dir.path(), 2);
    const QString broken = dir.filePath(QStringLiteral("scan-01b.png"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A PNG's signature followed by filler, so the file is taken for a PNG but cannot be decoded.
    file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'x'));
    file.close();
    // The reason comes from the library's own loader, and the batch's row must repeat it word for
    // word.
    const QString reason = loadImage(broken).error();
    QVERIFY(!reason.isEmpty());
    // A file without a resolution, with --dpi auto, is a fault of that file alone.
    writePng(dir.filePath(QStringLiteral("scan-03.png")), scan(3), 0);
    // These overwrite makeFolder's scan-01 and scan-02, which had no resolution, with 300 dpi
    // versions that --dpi auto can use.
    writePng(dir.filePath(QStringLiteral("scan-01.png")), scan(1), 300);
    writePng(dir.filePath(QStringLiteral("scan-02.png")), scan(2), 300);

    // Two jobs, yet the rows must come in file order. A failed file gets a single row with leaf
    // number 0.
    const Run run = runBatch({u"--dpi"_qs, u"auto"_qs, u"-j"_qs, u"2"_qs, dir.path()});
    COMPARE_EXIT(run, 1);
    const QList<ResultRecord> rows = rowsOf(run.out);
    QStringList images;
    for (const ResultRecord& row : rows) {
        images << QFileInfo(row.provenance.imageFile).fileName() + QLatin1Char(':') +
                      QString::number(row.leaf.leaf);
    }
    // "scan-01.png" sorts before "scan-01b.png" because '.' comes before 'b'.
    QCOMPARE(images, QStringList({u"scan-01.png:1"_qs, u"scan-01.png:2"_qs, u"scan-01b.png:0"_qs,
                                  u"scan-02.png:1"_qs, u"scan-02.png:2"_qs, u"scan-03.png:0"_qs}));
    QCOMPARE(rows[2].error, reason);
    QVERIFY(std::isnan(rows[2].area));
    QVERIFY(rows[5].error.contains(QStringLiteral("records no resolution")));
    QVERIFY(rows[0].error.isEmpty());
    QVERIFY(run.err.contains(QFileInfo(broken).fileName().toUtf8() + ": " + reason.toUtf8()));
    // scan-01 and scan-02 were measured; the broken file and scan-03 failed.
    QVERIFY(run.err.contains("2 files measured, 2 failed"));

    // Import Data File takes no row without an area, and says which.
    const QString csv = dir.filePath(QStringLiteral("leaves.csv"));
    QFile out(csv);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(run.out);
    out.close();
    // The program's own importer refuses the whole file on a row with a NaN area. It numbers that
    // row from 1, so rows[2] is "row 3", and repeats the row's reason.
    const Result<QList<ResultRecord>> imported = loadDataFile(csv);
    QVERIFY(!imported.ok());
    QVERIFY2(imported.error().contains(QStringLiteral("row 3 has no area: ") + reason),
             qPrintable(imported.error()));
}

// A folder that cannot be read takes a file's place: listed with its reason, a row
// with the error, exit status 1; and in one shard only.
void TestBatch::anUnreadableFolderIsAFailedEntry()
{
    QTemporaryDir dir;
    // Open to the unprivileged run, but for the one folder.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755)));
    for (const char* name : {"in/a", "in/b", "in/c"}) {
        makeFolder(dir.filePath(QLatin1String(name)), 1);
    }
    // The build folder may be closed to others (a home folder): the executable, which
    // needs nothing beside it, is copied where the unprivileged run can reach it.
    const QString program = dir.filePath(QStringLiteral("verimetra-batch"));
    // The copy needs rights for others as well, given on the next line.
    QVERIFY(QFile::copy(QStringLiteral(VERIMETRA_BATCH), program));
    QVERIFY(QFile::setPermissions(program, QFileDevice::Permissions(0x7755)));
    const QString locked = dir.filePath(QStringLiteral("in/b"));
    // No permissions at all: only root could list in/b, and the run as "nobody" cannot.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    // Gives the owner its rights back when the function leaves, even after a failed check, so that
    // QTemporaryDir can remove in/b and its file.
    const auto reopen = qScopeGuard([&locked] {
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    });
    const QStringList common{u"--pixels-per-unit"_qs, u"10"_qs, u"--min-leaf-area"_qs, u"0.05"_qs,
                             u"--recursive"_qs,       u"in"_qs};

    // Started in dir with the relative "in", so imageFile is recorded as "in/…", and the folder
    // itself as "in/b".
    const Run run = runBatch(common, dir.path(), As::Unprivileged, program);
    COMPARE_EXIT(run, 1);
    const QList<ResultRecord> rows = rowsOf(run.out);
    QStringList images;
    for (const ResultRecord& row : rows) {
        images << row.provenance.imageFile + QLatin1Char(':') + QString::number(row.leaf.leaf);
    }
    // The folder takes a row in the place its files would have had, between a's and c's rows, with
    // leaf 0.
    QCOMPARE(images, QStringList({u"in/a/scan-01.png:1"_qs, u"in/a/scan-01.png:2"_qs, u"in/b:0"_qs,
                                  u"in/c/scan-01.png:1"_qs, u"in/c/scan-01.png:2"_qs}));
    QVERIFY2(rows[2].error.startsWith(QStringLiteral("cannot read the folder: ")),
             qPrintable(rows[2].error));
    QVERIFY(std::isnan(rows[2].area));
    QVERIFY2(run.err.contains("verimetra-batch: in/b: cannot read the folder: "),
             run.err.constData());
    // a and c were measured and the folder counts as the one failure.
    QVERIFY(run.err.contains("2 files measured, 1 failed"));

    // The folder is the second entry of three: shard 2/2 holds it alone.
    const Run first =
        runBatch(QStringList{u"--shard=1/2"_qs} + common, dir.path(), As::Unprivileged, program);
    const Run second =
        runBatch(QStringList{u"--shard=2/2"_qs} + common, dir.path(), As::Unprivileged, program);
    COMPARE_EXIT(first, 0);
    QCOMPARE(rowsOf(first.out).size(), 4);
    COMPARE_EXIT(second, 1);
    const QList<ResultRecord> alone = rowsOf(second.out);
    QCOMPARE(alone.size(), 1);
    QCOMPARE(alone[0].provenance.imageFile, QStringLiteral("in/b"));
}

// A file without a leaf keeps its row; a run that finds no file at all says so,
// even when quiet; a file's name is shown on one line, whatever it holds.
void TestBatch::noLeafAndNoFile()
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QVERIFY(QDir().mkpath(empty));
    // Even with -q the "no image files found" line is written. It is the whole of standard error,
    // standard output stays empty with no header, and the status is 1.
    const Run none = runBatch({u"--dpi"_qs, u"300"_qs, u"-q"_qs, empty});
    COMPARE_EXIT(none, 1);
    QCOMPARE(none.err, QByteArray("verimetra-batch: no image files found\n"));
    QCOMPARE(none.out, QByteArray());

    const QString scans = dir.filePath(QStringLiteral("scans"));
    QVERIFY(QDir().mkpath(scans));
    QImage blank(50, 40, QImage::Format_RGB32);
    blank.fill(White);
    writePng(QDir(scans).filePath(QStringLiteral("blank.png")), blank);
    // A file name with a line break in it, and contents that are not a picture.
    QFile broken(QDir(scans).filePath(QStringLiteral("bad\nname.png")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    const Run run = runBatch({u"--pixels-per-unit"_qs, u"10"_qs, scans});
    COMPARE_EXIT(run, 1);
    const QList<ResultRecord> rows = rowsOf(run.out);
    // "bad\nname.png" sorts before "blank.png" ('a' before 'l'), so it gives rows[0].
    QCOMPARE(rows.size(), 2);
    // The file's real name in its row; escaped on standard error.
    QCOMPARE(QFileInfo(rows[0].provenance.imageFile).fileName(), QStringLiteral("bad\nname.png"));
    QVERIFY(!rows[0].error.isEmpty());
    // On standard error the line break is written as a backslash and 'n', so each message stays on
    // one line. The row keeps the name as it is.
    QVERIFY2(run.err.contains("/bad\\nname.png: "), run.err.constData());
    QVERIFY(!run.err.contains("bad\nname"));
    // The blank file: one row, as --whole gives it.
    QCOMPARE(rows[1].name, QStringLiteral("blank"));
    // The blank picture has no leaf: one row as --whole gives it, area 0 and no error, with the
    // whole 50 × 40 region.
    QVERIFY(!rows[1].isLeaf());
    QCOMPARE(rows[1].area, 0.0);
    QVERIFY(rows[1].error.isEmpty());
    QCOMPARE(rows[1].provenance.region, QRect(0, 0, 50, 40));
    // One measured (blank), one failed (the broken file), no leaves; the failure makes the status
    // 1.
    QVERIFY(run.err.contains("1 files measured, 1 failed, 0 leaves"));
}

void TestBatch::usageErrors_data()
{
    // Each case gives the arguments and a piece of the message the parser must give.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");

    QTest::newRow("nothing") << QStringList{} << u"give the scale"_qs;
    QTest::newRow("no scale") << QStringList{u"a.png"_qs} << u"give the scale"_qs;
    QTest::newRow("no path") << QStringList{u"--dpi"_qs, u"300"_qs} << u"at least one"_qs;
    QTest::newRow("two scales") << QStringList{u"--dpi"_qs, u"300"_qs, u"--pixels-per-unit"_qs,
                                               u"10"_qs, u"a.png"_qs}
                                << u"one scale only"_qs;
    QTest::newRow("dpi 0") << QStringList{u"--dpi"_qs, u"0"_qs, u"a.png"_qs} << u"--dpi \"0\""_qs;
    QTest::newRow("dpi with a comma")
        << QStringList{u"--dpi=300,5"_qs, u"a.png"_qs} << u"--dpi \"300,5\""_qs;
    QTest::newRow("pixels per unit below 0")
        << QStringList{u"--pixels-per-unit"_qs, u"-1"_qs, u"a.png"_qs} << u"--pixels-per-unit"_qs;
    // 1e-200 pixels a unit makes one pixel's area (1e-200)⁻² = 1e400 units², beyond a double. The
    // range from 0.001 to 100000000 refuses it.
    QTest::newRow("pixels per unit 1e-200: an infinite area")
        << QStringList{u"--pixels-per-unit"_qs, u"1e-200"_qs, u"a.png"_qs}
        << u"--pixels-per-unit \"1e-200\" is not a number from 0.001 to 100000000"_qs;
    QTest::newRow("pixels per unit 1e300")
        << QStringList{u"--pixels-per-unit=1e300"_qs, u"a.png"_qs} << u"--pixels-per-unit"_qs;
    QTest::newRow("unit m") << QStringList{u"--dpi"_qs, u"300"_qs, u"--unit"_qs, u"m"_qs,
                                           u"a.png"_qs}
                            << u"neither cm nor mm"_qs;
    QTest::newRow("threshold 50") << QStringList{u"--dpi"_qs, u"300"_qs, u"--threshold"_qs,
                                                 u"50"_qs, u"a.png"_qs}
                                  << u"--threshold \"50\""_qs;
    QTest::newRow("leaf colour of two channels")
        << QStringList{u"--dpi"_qs, u"300"_qs, u"--leaf-colour"_qs, u"1,2"_qs, u"a.png"_qs}
        << u"--leaf-colour \"1,2\" is not a colour"_qs;
    QTest::newRow("not-leaf colour 256")
        << QStringList{u"--dpi"_qs, u"300"_qs, u"--not-leaf-colour=256,0,0"_qs, u"a.png"_qs}
        << u"--not-leaf-colour \"256,0,0\""_qs;
    QTest::newRow("colour other than auto")
        << QStringList{u"--dpi"_qs, u"300"_qs, u"--colour"_qs, u"green"_qs, u"a.png"_qs}
        << u"--colour \"green\" is not \"auto\""_qs;
    QTest::newRow("colours file missing") << QStringList{u"--dpi"_qs, u"300"_qs, u"--colours"_qs,
                                                         u"/nonexistent/a.colours"_qs, u"a.png"_qs}
                                          << u"--colours \"/nonexistent/a.colours\""_qs;
    QTest::newRow("threshold and colour")
        << QStringList{u"--dpi"_qs,       u"300"_qs, u"--colour"_qs, u"auto"_qs,
                       u"--threshold"_qs, u"300"_qs, u"a.png"_qs}
        << u"cannot be given with the colour rule"_qs;
    QTest::newRow("reference area and dpi")
        << QStringList{u"--reference-area"_qs, u"4"_qs, u"--dpi"_qs, u"300"_qs, u"a.png"_qs}
        << u"one scale only"_qs;
    QTest::newRow("reference square and pixels per unit")
        << QStringList{u"--pixels-per-unit"_qs, u"10"_qs, u"--reference-square"_qs, u"2"_qs,
                       u"a.png"_qs}
        << u"one scale only"_qs;
    QTest::newRow("reference area and square")
        << QStringList{u"--reference-area"_qs, u"4"_qs, u"--reference-square"_qs, u"2"_qs,
                       u"a.png"_qs}
        << u"one scale only"_qs;
    QTest::newRow("reference area 0") << QStringList{u"--reference-area"_qs, u"0"_qs, u"a.png"_qs}
                                      << u"--reference-area \"0\""_qs;
    QTest::newRow("reference square not a number")
        << QStringList{u"--reference-square=two"_qs, u"a.png"_qs}
        << u"--reference-square \"two\""_qs;
    QTest::newRow("reference of another kind")
        << QStringList{u"--reference-area"_qs, u"4"_qs, u"--reference"_qs, u"middle"_qs,
                       u"a.png"_qs}
        << u"neither largest nor smallest"_qs;
    QTest::newRow("largest with a square's side")
        << QStringList{u"--reference-square"_qs, u"2"_qs, u"--reference"_qs, u"largest"_qs,
                       u"a.png"_qs}
        << u"needs the object's area"_qs;
    // --reference only says which object to use; with no size given there is no scale.
    QTest::newRow("smallest alone")
        << QStringList{u"--reference"_qs, u"smallest"_qs, u"a.png"_qs} << u"give the scale"_qs;
    QTest::newRow("jobs 0") << QStringList{u"--dpi"_qs, u"300"_qs, u"-j"_qs, u"0"_qs, u"a.png"_qs}
                            << u"--jobs \"0\""_qs;
    QTest::newRow("shard 3/2") << QStringList{u"--dpi"_qs, u"300"_qs, u"--shard"_qs, u"3/2"_qs,
                                              u"a.png"_qs}
                               << u"--shard \"3/2\""_qs;
    QTest::newRow("shard 0/2") << QStringList{u"--dpi"_qs, u"300"_qs, u"--shard"_qs, u"0/2"_qs,
                                              u"a.png"_qs}
                               << u"--shard \"0/2\""_qs;
    QTest::newRow("unknown option")
        << QStringList{u"--dpi"_qs, u"300"_qs, u"--fast"_qs, u"a.png"_qs} << u"\"--fast\""_qs;
    // The option name holds a real line break and must come back written as "\n", keeping the
    // message on one line.
    QTest::newRow("line break in an option: shown escaped, on one line")
        << QStringList{u"--dpi"_qs, u"300"_qs, u"--d\npi"_qs, u"a.png"_qs}
        << u"unknown option \"--d\\npi\""_qs;
    QTest::newRow("option twice") << QStringList{u"--dpi"_qs, u"300"_qs, u"--dpi"_qs, u"300"_qs,
                                                 u"a.png"_qs}
                                  << u"given twice"_qs;
    // -o as the last argument has no value to take.
    QTest::newRow("output without a file")
        << QStringList{u"--dpi"_qs, u"300"_qs, u"a.png"_qs, u"-o"_qs} << u"needs a value"_qs;
    QTest::newRow("flag with a value")
        << QStringList{u"--dpi"_qs, u"300"_qs, u"--whole=yes"_qs, u"a.png"_qs}
        << u"takes no value"_qs;
}

void TestBatch::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    // Also as the parser alone gives it.
    const Result<BatchOptions> parsed =
        parseBatchArguments(QStringList{u"verimetra-batch"_qs} + arguments);
    QVERIFY(!parsed.ok());
    QVERIFY2(parsed.error().contains(reason), qPrintable(parsed.error()));

    QTemporaryDir dir;
    // Run in an empty folder where "a.png" does not exist. Since the message equals the parser's,
    // it comes before any file is looked at.
    const Run run = runBatch(arguments, dir.path());
    // Status 2 is kept for usage errors: standard output empty, standard error the program's name,
    // the parser's exact message, then the usage text.
    COMPARE_EXIT(run, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.startsWith("verimetra-batch: " + parsed.error().toUtf8() + "\n"),
             run.err.constData());
    QVERIFY(run.err.contains("Usage: verimetra-batch"));
}

void TestBatch::shardsTogetherMakeTheWholeRun()
{
    QTemporaryDir dir;
    makeFolder(dir.filePath(QStringLiteral("a")), 3);
    makeFolder(dir.filePath(QStringLiteral("a/sub")), 2);
    const QStringList common{u"--pixels-per-unit"_qs, u"10"_qs, u"--recursive"_qs, u"a"_qs};
    // 5 files with 3 rows each, 15 in all: the 4-pixel speck is a leaf under the default minimum
    // at this scale. Files in "a" are listed before "a/sub", so the last row is a/sub/scan-02.png.
    const QList<ResultRecord> whole = rowsOf(runBatch(common, dir.path()).out);
    QCOMPARE(whole.size(), 15); // at 10 pixels a cm, the speck of 4 pixels is a leaf
    QCOMPARE(whole.back().provenance.imageFile, QStringLiteral("a/sub/scan-02.png"));

    QList<ResultRecord> joined;
    for (int k = 1; k <= 3; ++k) {
        // Each of the three shards must succeed alone. Their rows are appended in shard order, not
        // file order.
        const Run shard = runBatch(
            QStringList{u"--shard"_qs, QStringLiteral("%1/3").arg(k)} + common, dir.path());
        COMPARE_EXIT(shard, 0);
        joined += rowsOf(shard.out);
    }
    QCOMPARE(joined.size(), whole.size());
    // Shard k holds files k, k + 3, ...: in file order again, the whole run's rows.
    const auto byFile = [](const ResultRecord& a, const ResultRecord& b) {
        return std::pair(a.provenance.imageFile, a.leaf.leaf) <
               std::pair(b.provenance.imageFile, b.leaf.leaf);
    };
    std::stable_sort(joined.begin(), joined.end(), byFile);
    QList<ResultRecord> sortedWhole = whole;
    std::stable_sort(sortedWhole.begin(), sortedWhole.end(), byFile);
    for (qsizetype i = 0; i < joined.size(); ++i) {
        // Rows are compared whole, only the time of measurement left out.
        QCOMPARE(timeless(joined[i]), timeless(sortedWhole[i]));
    }
}

void TestBatch::jobsDoNotChangeTheRows()
{
    QTemporaryDir dir;
    makeFolder(dir.path(), 9);
    // The first file takes far longer than the others: with 4 jobs its rows are
    // ready last, yet come first.
    QImage big(2400, 1600, QImage::Format_RGB32);
    big.fill(White);
    {
        QPainter painter(&big);
        for (int k = 0; k < 6; ++k) {
            painter.fillRect(QRect(100 + 380 * k, 200 + 150 * k, 250, 300), QColor(Leaf));
        }
    }
    // "scan-00" sorts before scan-01 … scan-09, so the slow file's rows must lead both runs.
    writePng(dir.filePath(QStringLiteral("scan-00.png")), big);
    const QStringList common{u"--pixels-per-unit"_qs, u"10"_qs, u"--min-leaf-area"_qs, u"0"_qs,
                             dir.path()};
    const Run one = runBatch(QStringList{u"-j"_qs, u"1"_qs} + common);
    // The job count attached to the short option, "-j4", is accepted too.
    const Run four = runBatch(QStringList{u"-j4"_qs} + common);
    COMPARE_EXIT(one, 0);
    COMPARE_EXIT(four, 0);
    const QList<ResultRecord> a = rowsOf(one.out);
    const QList<ResultRecord> b = rowsOf(four.out);
    // 6 leaves from the big file plus 9 × 3 rows from the scans (a minimum of 0 keeps each speck).
    QCOMPARE(a.size(), 6 + 27);
    QCOMPARE(a.front().provenance.imageFile, dir.filePath(QStringLiteral("scan-00.png")));
    QCOMPARE(b.size(), a.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        QCOMPARE(timeless(b[i]), timeless(a[i]));
    }
}

// Each worker decodes a JPEG into the memory of its previous picture: the rows of a
// run equal those of every file measured alone.
void TestBatch::jpegsOfOneSizeShareTheirMemory()
{
    QTemporaryDir dir;
    for (int k = 1; k <= 4; ++k) {
        // Fewer leaves in every later file: nothing of an earlier picture may remain.
        QImage picture = scan(k);
        // From k = 3 on, the square is painted over: 2 + 2 + 1 + 1 = 6 rows. A leftover of the
        // square from an earlier decode would show as an extra row.
        if (k > 2) {
            fillRect(picture, QRect(120, 60, 20, 20), White);
        }
        QVERIFY(picture.save(dir.filePath(QStringLiteral("s%1.jpg").arg(k)), "JPEG", 95));
    }
    const QStringList common{u"--pixels-per-unit"_qs, u"10"_qs, u"--min-leaf-area"_qs, u"0.05"_qs};
    // One job, so the single worker decodes the four files in turn.
    const Run all = runBatch(common + QStringList{u"-j"_qs, u"1"_qs, dir.path()});
    COMPARE_EXIT(all, 0);
    QList<ResultRecord> alone;
    for (int k = 1; k <= 4; ++k) {
        // Each file in a process of its own, with nothing decoded before it.
        alone += rowsOf(
            runBatch(common + QStringList{dir.filePath(QStringLiteral("s%1.jpg").arg(k))}).out);
    }
    const QList<ResultRecord> rows = rowsOf(all.out);
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows.size(), alone.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        ResultRecord expected = timeless(alone[i]);
        // The run over the folder records dir's path plus the name, while the single runs record
        // the path as given; only that is made alike.
        expected.provenance.imageFile =
            dir.filePath(QFileInfo(expected.provenance.imageFile).fileName());
        QCOMPARE(timeless(rows[i]), expected);
    }
}

void TestBatch::writesTheFileAtomicallyAndWithoutHeader()
{
    QTemporaryDir dir;
    makeFolder(dir.filePath(QStringLiteral("in")), 2);
    const QString out = dir.filePath(QStringLiteral("leaves.csv"));
    // An older file at the output path, which the run must replace whole.
    QFile old(out);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old\n");
    old.close();

    const Run run = runBatch({u"--pixels-per-unit"_qs, u"10"_qs, u"-o"_qs, out, u"-q"_qs,
                              u"--no-header"_qs, dir.filePath(QStringLiteral("in"))});
    COMPARE_EXIT(run, 0);
    QVERIFY(run.out.isEmpty());
    // -q silences the summary too, so nothing reaches either stream.
    QVERIFY(run.err.isEmpty()); // --quiet: no summary either
    QFile written(out);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // --no-header: the file begins straight with the first row, whose first field is 1.
    QVERIFY(bytes.startsWith("1,scan-01-1,"));
    // The header is put back to parse the rows: 2 files with 3 rows each.
    QCOMPARE(rowsOf(csvHeaderLine() + bytes).size(), 6);
    // Nothing but the file itself is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"leaves.csv"_qs});

    // A file that cannot be written is said before anything is measured.
    const Run refused = runBatch({u"--pixels-per-unit"_qs, u"10"_qs, u"-o"_qs,
                                  dir.filePath(QStringLiteral("no/such/folder/x.csv")),
                                  dir.filePath(QStringLiteral("in"))});
    // A folder that does not exist: status 1 and a "cannot write" message, not a usage error.
    COMPARE_EXIT(refused, 1);
    QVERIFY(refused.err.contains("cannot write"));
}

// "-" is standard output; a pipe (or any file that is not a regular one) is written
// directly, never replaced by a new file.
void TestBatch::writesToAPipeOrStandardOutput()
{
    QTemporaryDir dir;
    makeFolder(dir.filePath(QStringLiteral("in")), 1);
    const QStringList common{u"--pixels-per-unit"_qs, u"10"_qs, u"-q"_qs,
                             dir.filePath(QStringLiteral("in"))};
    const Run dash = runBatch(QStringList{u"-o"_qs, u"-"_qs} + common);
    COMPARE_EXIT(dash, 0);
    QCOMPARE(rowsOf(dash.out).size(), 3);
    // Relative to the test's own working folder, which the child shares because runBatch got no
    // folder.
    QVERIFY(!QFileInfo::exists(QStringLiteral("-")));

    const QString pipe = dir.filePath(QStringLiteral("rows"));
    const QByteArray pipeName = QFile::encodeName(pipe);
    // A named pipe readable and writable by its owner only.
    QCOMPARE(::mkfifo(pipeName.constData(), 0600), 0);
    // Open before the run, without waiting for the writer: the run's rows are read
    // as they come, and the end of the run ends the reading.
    const int reader = ::open(pipeName.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    const auto closeReader = qScopeGuard([reader] { ::close(reader); });
    QProcess process;
    process.start(QStringLiteral(VERIMETRA_BATCH), QStringList{u"-o"_qs, pipe} + common);
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    bool ended = false;
    for (;;) {
        char chunk[4096];
        // A read gives data; 0 while no writer holds the pipe (before the program opens it, or
        // after it closes it); or −1 when a writer holds it but nothing is waiting.
        const ssize_t n = ::read(reader, chunk, sizeof chunk);
        if (n > 0) {
            received.append(chunk, n);
            continue;
        }
        // An empty read is final only once the process has ended. Before that it may just mean the
        // program has not yet opened the pipe.
        if (ended) {
            break; // and nothing is left in the pipe
        }
        // Polls in steps of 20 ms. NotRunning also ends the loop for a program that could not
        // start.
        ended = process.waitForFinished(20) || process.state() == QProcess::NotRunning;
        // Stops the test after two minutes without an end.
        QVERIFY(clock.elapsed() < 120'000);
    }
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(rowsOf(received).size(), 3);
    struct stat status = {};
    QCOMPARE(::stat(pipeName.constData(), &status), 0);
    // The path is still a FIFO: the program wrote into the pipe and did not put a regular file in
    // its place.
    QVERIFY(S_ISFIFO(status.st_mode));
}

void TestBatch::writesPicturesForChecking()
{
    QTemporaryDir dir;
    makeFolder(dir.filePath(QStringLiteral("in")), 2);
    // A picture larger than a picture for checking: reduced to 1600 on its longer side.
    QImage big(3200, 1000, QImage::Format_RGB32);
    big.fill(White);
    fillRect(big, QRect(100, 100, 400, 300), Leaf);
    writePng(dir.filePath(QStringLiteral("in/big.png")), big);
    const QString overlays = dir.filePath(QStringLiteral("checks"));
    const Run run = runBatch({u"--pixels-per-unit"_qs, u"10"_qs, u"--min-leaf-area"_qs, u"0.05"_qs,
                              u"--overlays"_qs, overlays, dir.filePath(QStringLiteral("in"))});
    COMPARE_EXIT(run, 0);
    // Each picture for checking is named after its file's full name with ".png" added.
    QCOMPARE(QDir(overlays).entryList(QDir::Files),
             QStringList({u"big.png.png"_qs, u"scan-01.png.png"_qs, u"scan-02.png.png"_qs}));
    QImageReader reader(QDir(overlays).filePath(QStringLiteral("big.png.png")));
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), QSize(1600, 500));

    // The picture itself, with the leaves outlined in blue and the speck ringed.
    const QImage check(QDir(overlays).filePath(QStringLiteral("scan-01.png.png")));
    // A picture within the limit keeps its own 200 × 100 size.
    QCOMPARE(check.size(), QSize(200, 100));
    int blue = 0;
    int magenta = 0;
    int leaf = 0;
    for (int y = 0; y < check.height(); ++y) {
        for (int x = 0; x < check.width(); ++x) {
            const QRgb p = check.pixel(x, y);
            // Rough bands for the blue outlines, the magenta ring and untouched pixels of exactly
            // the leaf colour.
            blue += qBlue(p) > 150 && qRed(p) < 100 && qGreen(p) < 150 ? 1 : 0;
            magenta += qRed(p) > 150 && qBlue(p) > 150 && qGreen(p) < 100 ? 1 : 0;
            leaf += p == Leaf ? 1 : 0;
        }
    }
    QVERIFY(blue > 100);
    QVERIFY(magenta > 5);
    // Most of the 830 + 400 leaf pixels must still show through inside the outlines.
    QVERIFY(leaf > 400);
}

// Files of one name in two folders: a picture for checking each, named alike in
// every shard. A picture that cannot be written makes the run fail, rows kept.
void TestBatch::picturesForCheckingHaveNamesOfTheirOwn()
{
    QTemporaryDir dir;
    makeFolder(dir.filePath(QStringLiteral("x")), 1);
    makeFolder(dir.filePath(QStringLiteral("y")), 1);
    const QStringList common{u"--pixels-per-unit"_qs, u"10"_qs, u"x"_qs, u"y"_qs};
    const Run run = runBatch(QStringList{u"--overlays"_qs, u"checks"_qs} + common, dir.path());
    // Both files are named scan-01.png. The second, from y, gets "-2" added before ".png".
    COMPARE_EXIT(run, 0);
    QCOMPARE(QDir(dir.filePath(QStringLiteral("checks"))).entryList(QDir::Files),
             QStringList({u"scan-01.png-2.png"_qs, u"scan-01.png.png"_qs}));
    // Shard 2/2 handles only y's file, yet names it "-2" as in the full run, so the pictures of
    // several shards can share one folder.
    const Run second = runBatch(
        QStringList{u"--shard"_qs, u"2/2"_qs, u"--overlays"_qs, u"shard2"_qs} + common, dir.path());
    COMPARE_EXIT(second, 0);
    QCOMPARE(QDir(dir.filePath(QStringLiteral("shard2"))).entryList(QDir::Files),
             QStringList{u"scan-01.png-2.png"_qs});

    // A folder where the first picture should go.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("blocked/scan-01.png.png"))));
    const Run blocked = runBatch(QStringList{u"--overlays"_qs, u"blocked"_qs} + common, dir.path());
    // Status 1 with all 6 rows written. The summary counts the picture that was not written, and
    // the other picture is still written.
    COMPARE_EXIT(blocked, 1);
    QCOMPARE(rowsOf(blocked.out).size(), 6);
    QVERIFY2(blocked.err.contains("cannot write \"blocked/scan-01.png.png\""),
             blocked.err.constData());
    QVERIFY(
        blocked.err.contains("2 files measured, 0 failed, 1 pictures for checking not written"));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("blocked"))).entryList(QDir::Files),
             QStringList{u"scan-01.png-2.png"_qs});
}

// The batch and "Each leaf" of a session, on a picture at the working size (taken at
// its own height, so that the fit does not scale it): the same numbers, bit for bit.
void TestBatch::sameNumbersAsEachLeaf()
{
    // Leaves of several shapes, with anti-aliased edges, holes and specks.
    QImage picture(600, 400, QImage::Format_RGB32);
    // The paper colour; the hole drawn later reuses it.
    picture.fill(qRgb(245, 243, 238));
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(60, 120, 40));
        painter.drawEllipse(QPointF(120, 110), 80, 45);
        painter.drawEllipse(QPointF(400, 90), 40, 70);
        painter.save();
        painter.translate(300, 300);
        painter.rotate(30);
        painter.drawRoundedRect(QRectF(-120, -35, 240, 70), 30, 30);
        painter.restore();
        // Its centre at (560, 380) with a vertical radius of 30 reaches y 410, past the bottom row
        // 399, so this leaf touches the edge.
        painter.drawEllipse(QPointF(560, 380), 50, 30); // at the edge
        painter.setBrush(QColor(245, 243, 238));
        // A hole in the paper's colour, inside the first ellipse.
        painter.drawEllipse(QPointF(110, 105), 12, 9); // a hole
        painter.setBrush(QColor(60, 120, 40));
        // Specks of a few pixels, below the smallest leaf.
        painter.drawEllipse(QPointF(40, 350), 1.5, 1.5); // specks
        painter.drawEllipse(QPointF(500, 200), 2, 2);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plot 7.png"));
    writePng(path, picture);
    const int threshold = 420;
    // 118 pixels drawn as 1 cm: the batch gets the same scale as --pixels-per-unit 118.
    const int linePixels = 118; // the scale line; a known length of 1 cm
    const double minLeafArea = 0.02;

    MeasurementSession session;
    session.takePicture(path, picture);
    // Fitted to the picture's own height, so the working picture is not scaled; the next check
    // proves it.
    session.reset(picture.height());
    QCOMPARE(session.picture().size(), picture.size());
    session.nextSlot();
    session.setUnit(QStringLiteral("cm"));
    ToolChoice line;
    line.scaleLine = true;
    session.setTools(line);
    // The scale line is drawn from (0, 0) to (118, 0), then the tools are put away before
    // converting and measuring with a known length of "1".
    session.pressAt(0, 0);
    session.moveTo(float(linePixels), 0);
    session.release();
    session.setTools(ToolChoice{});
    session.hideOutlines();
    session.convert(threshold);
    QVERIFY(session.measure(QStringLiteral("1")).ok());
    const Result<LeafReport> report = session.splitIntoLeaves(minLeafArea);
    QVERIFY(report.ok());
    // At least four leaves and a speck, so the comparison covers holes, specks and the edge leaf.
    QVERIFY(report.value().split.leaves.size() >= 4);
    QVERIFY(report.value().split.specks >= 1);

    // The same scale, threshold and smallest leaf as the session, passed as text.
    const Run run = runBatch({u"--pixels-per-unit"_qs, QString::number(linePixels),
                              u"--threshold"_qs, QString::number(threshold), u"--min-leaf-area"_qs,
                              QString::number(minLeafArea), path});
    COMPARE_EXIT(run, 0);
    const QList<ResultRecord> rows = rowsOf(run.out);
    const LeafReport& leaves = report.value();
    // One row for each leaf of the session, in the same order.
    QCOMPARE(rows.size(), leaves.split.leaves.size());
    const Provenance how = session.provenance();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ResultRecord& row = rows[i];
        // The file's name without ".png", then "-" and the leaf number from 1.
        QCOMPARE(row.name, QStringLiteral("plot 7-%1").arg(i + 1));
        QVERIFY2(sameBits(row.area, leaves.areas[i]), qPrintable(QString::number(i)));
        QCOMPARE(row.leaf, leaves.values[i]);
        const LeafValues& a = row.leaf;
        const LeafValues& b = leaves.values[i];
        // Each double is checked by its bits as well as by the equality of the whole values.
        for (const auto& [x, y] : {std::pair(a.perimeter, b.perimeter),
                                   {a.length, b.length},
                                   {a.width, b.width},
                                   {a.centroidX, b.centroidX},
                                   {a.centroidY, b.centroidY},
                                   {a.holesArea, b.holesArea},
                                   {a.specksArea, b.specksArea}}) {
            QVERIFY(sameBits(x, y));
        }
        // The provenance of every row must equal the session's: scale, known length, threshold and
        // region.
        QCOMPARE(row.provenance.pixelsPerUnit, how.pixelsPerUnit);
        QCOMPARE(row.provenance.knownLength, how.knownLength);
        QCOMPARE(row.provenance.threshold, how.threshold);
        QCOMPARE(row.provenance.region, how.region);
    }
}

// --split-touching cuts two touching leaves apart; --exclude-edge gives a leaf cut off
// by the picture's edge no row, and says it on the others.
void TestBatch::splitsTouchingLeavesAndLeavesOutTheEdge()
{
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(qRgb(245, 243, 238));
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(60, 120, 40));
        // The first ellipse spans x 70–250 and the second x 238–398. They overlap around x 238–250
        // on y = 150, so the plain run sees one leaf.
        painter.drawEllipse(QPointF(160, 150), 90, 50);
        painter.drawEllipse(QPointF(318, 150), 80, 55);
        // It reaches x 665, past the 640-pixel edge.
        painter.drawEllipse(QPointF(615, 300), 50, 30);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pair.png"));
    writePng(path, picture);
    const QStringList common{u"--pixels-per-unit"_qs, u"50"_qs, u"-q"_qs, path};
    const Run plain = runBatch(common);
    COMPARE_EXIT(plain, 0);
    // Plain: the pair as one leaf plus the edge leaf. --split-touching makes 3. With
    // --exclude-edge added, the edge leaf's row goes, leaving 2.
    QCOMPARE(rowsOf(plain.out).size(), 2);
    const Run split = runBatch(QStringList{u"--split-touching"_qs} + common);
    COMPARE_EXIT(split, 0);
    QCOMPARE(rowsOf(split.out).size(), 3);
    const Run both = runBatch(QStringList{u"--split-touching"_qs, u"--exclude-edge"_qs} + common);
    COMPARE_EXIT(both, 0);
    const QList<ResultRecord> rows = rowsOf(both.out);
    QCOMPARE(rows.size(), 2);
    for (const ResultRecord& row : rows) {
        QVERIFY(!row.leaf.touchesEdge);
        // Each remaining row reports the one edge leaf left out and its area.
        QCOMPARE(row.leaf.edgeLeaves, qint64(1));
        QVERIFY(row.leaf.edgeArea > 0);
    }
    // The two halves of the pair hold the pair's area.
    const double pair = rowsOf(plain.out)[0].area;
    // Row 0 of the plain run is the pair. Splitting loses or adds no pixel, so the two halves add
    // up to it within 1e-9 of it.
    QVERIFY(std::abs(rows[0].area + rows[1].area - pair) < 1e-9 * pair);
}

// The scale from a reference object in each file: flat photographs and ones taken
// at a slant, with their true areas on the plane; a file without a reference or with
// two squares fails with its reason while the others are measured.
void TestBatch::measuresThroughTheReference_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("plane");
    // The level rule midway between the leaves (199) and the paper (549).
    QTest::newRow("--reference-square 2: on the plane")
        << QStringList{u"--reference-square"_qs, u"2"_qs, u"--threshold"_qs, u"374"_qs} << true;
    // With a reference given by its area there is no perspective to correct, so only flat files
    // are expected to measure.
    QTest::newRow("--reference-area 4, by colour")
        << QStringList{u"--reference-area"_qs, u"4"_qs, u"--colour"_qs, u"auto"_qs} << false;
}

void TestBatch::measuresThroughTheReference()
{
    QFETCH(QStringList, options);
    QFETCH(bool, plane);
    QTemporaryDir dir;
    using namespace planephoto;
    const QList<Shape> square{{squarePolygon({30, 30}, 20, 10), Red}};
    struct Made
    {
        QString name;
        Photograph photo;
        bool measurable = false;
    };
    QList<Made> files;
    const Camera flat;
    // A flat file with the red square, measured in both cases.
    files.append({u"a-flat"_qs, photograph(flat, usualLeaves(), square), true});
    // A slanted file only when the reference is a square, since only its side gives the plane.
    if (plane) {
        Camera tilted;
        tilted.tiltDegrees = 25;
        tilted.turnDegrees = 30;
        files.append({u"b-tilted"_qs, photograph(tilted, usualLeaves(), square), true});
    }
    // One file without any reference, and one with a second, blue square: neither can give a
    // scale.
    files.append({u"c-no-reference"_qs, photograph(flat, usualLeaves(), {}), false});
    files.append({u"d-two-squares"_qs,
                  photograph(flat, usualLeaves(),
                             square + QList<Shape>{{squarePolygon({30, 140}, 20, 0), Blue}}),
                  false});
    for (const Made& made : files) {
        // Names starting a, b, c, d keep the files in this order.
        QVERIFY(made.photo.picture.save(dir.filePath(made.name + u".png"_qs)));
    }
    QTemporaryDir checks;
    const Run run = runBatch(options + QStringList{u"--overlays"_qs, checks.path(), dir.path()});
    // The two files without a single reference make the status 1.
    COMPARE_EXIT(run, 1);
    const QList<ResultRecord> rows = rowsOf(run.out);
    // The picture for checking outlines the reference in magenta.
    const QImage overlay(QDir(checks.path()).filePath(u"a-flat.png.png"_qs));
    QVERIFY(!overlay.isNull());
    int magenta = 0;
    for (int y = 0; y < overlay.height(); ++y) {
        for (int x = 0; x < overlay.width(); ++x) {
            const QRgb p = overlay.pixel(x, y);
            magenta += qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) > 200 ? 1 : 0;
        }
    }
    QVERIFY(magenta > 50);
    for (const Made& made : files) {
        QList<ResultRecord> mine;
        for (const ResultRecord& row : rows) {
            // A row belongs to a file when its path contains the file's name.
            if (row.provenance.imageFile.contains(made.name)) {
                mine.append(row);
            }
        }
        if (!made.measurable) {
            // A refused file gets one row whose reason mentions a square, and its name appears on
            // standard error.
            QCOMPARE(mine.size(), 1);
            QVERIFY2(mine[0].error.contains(u"square"_qs), qPrintable(mine[0].error));
            QVERIFY(run.err.contains(made.name.toUtf8()));
            continue;
        }
        // A row a leaf, none on the square.
        QCOMPARE(mine.size(), made.photo.leafAreas.size());
        for (const ResultRecord& row : mine) {
            QVERIFY2(row.error.isEmpty(), qPrintable(row.error));
            // Each row is matched to the made leaf with the nearest centre.
            const auto distance = [&](qsizetype k) {
                return std::hypot(made.photo.leafCentres[k].x() - row.leaf.centroidX,
                                  made.photo.leafCentres[k].y() - row.leaf.centroidY);
            };
            qsizetype best = 0;
            for (qsizetype i = 1; i < made.photo.leafCentres.size(); ++i) {
                if (distance(i) < distance(best)) {
                    best = i;
                }
            }
            // The made area divided by 100 is the truth, and each row must be within 2 % of it.
            const double truth = made.photo.leafAreas[best] / 100;
            QVERIFY2(std::abs(row.area / truth - 1) <= 0.02,
                     qPrintable(u"%1: %2 against %3"_qs.arg(row.name).arg(row.area).arg(truth)));
            QVERIFY(row.provenance.referencePixels > 0);
            QCOMPARE(row.provenance.referenceSide, plane ? 2.0 : 0.0);
            QCOMPARE(row.provenance.referenceArea, plane ? 0.0 : 4.0);
            // Four corners are recorded whether the size given was a side or an area.
            QCOMPARE(row.provenance.referenceCorners.size(), 4);
        }
        if (made.name == u"a-flat"_qs) {
            // In the flat file the scale must be within 0.5 % of 80.
            QCOMPARE_LE(std::abs(mine[0].provenance.pixelsPerUnit / 80 - 1), 0.005);
        }
    }
}

// Makes main without a GUI application. The two test functions defined below are declared in the
// class, so they run like the others.
QTEST_GUILESS_MAIN(TestBatch)
// A made photograph on white paper, measured by colour: every leaf within 2 % of its
// drawn area, the rule in colour_rule, no threshold, each leaf's mean colour.
void TestBatch::measuresByColour()
{
    QTemporaryDir dir;
    const auto made = madephoto::makePhotograph(QSize(1200, 900), madephoto::Backdrop::WhitePaper,
                                                madephoto::usualLeaves());
    const QString path = dir.filePath(u"photo.png"_qs);
    QVERIFY(made.picture.save(path));
    // One pixel a unit: areas are in pixels, the same unit as the made leaves' areas, and objects
    // under 300 pixels are no leaves.
    const Run run = runBatch({u"--pixels-per-unit"_qs, u"1"_qs, u"--colour"_qs, u"auto"_qs,
                              u"--min-leaf-area"_qs, u"300"_qs, path});
    COMPARE_EXIT(run, 0);
    const QList<ResultRecord> rows = rowsOf(run.out);
    // One row for each made leaf.
    QCOMPARE(rows.size(), made.leaves.size());
    for (const ResultRecord& row : rows) {
        QCOMPARE(row.provenance.colourRule, u"auto"_qs);
        // The colour rule is recorded as "auto", and the threshold as the value that means there
        // is none.
        QCOMPARE(row.provenance.threshold, Provenance::NoThreshold);
        const QPointF at(row.leaf.centroidX, row.leaf.centroidY);
        const auto truth = std::find_if(made.leaves.cbegin(), made.leaves.cend(),
                                        [&at](const auto& t) { return t.bounds.contains(at); });
        QVERIFY(truth != made.leaves.cend());
        QVERIFY2(std::abs(row.area / truth->area - 1) <= 0.02, qPrintable(row.name));
        // Green to yellow: more green than blue, seen through the leaf's own pixels.
        QVERIFY(row.leaf.meanGreen > row.leaf.meanBlue + 20);
        QVERIFY(row.leaf.meanRed >= 0);
    }
}

// The colours the window saves, read by --colours: the red-purple leaf taught once is
// measured; the provenance names the file and its SHA-256, and the examples given
// beside it.
void TestBatch::readsTheColoursFile()
{
    QTemporaryDir dir;
    // Two of the usual leaves plus one in red-purple, which "auto" alone does not take for a leaf.
    QList<madephoto::MadeLeaf> leaves = madephoto::usualLeaves().mid(0, 2);
    leaves.append({{0.5, 0.65}, 0.22, 0.10, -15, madephoto::RedPurple, false, false});
    const auto made =
        madephoto::makePhotograph(QSize(1200, 900), madephoto::Backdrop::WhitePaper, leaves);
    const QString path = dir.filePath(u"photo.png"_qs);
    QVERIFY(made.picture.save(path));
    ColourExamples taught;
    // One example of leaf colour: the pixel at the centre of the red-purple leaf.
    taught.leaf.append(made.picture.pixel(made.leaves.last().bounds.center().toPoint()));
    const QString colours = dir.filePath(u"trial.colours"_qs);
    // Saved by the program's own writer, so the batch reads the format the window writes.
    QVERIFY(saveColourFile(colours, taught).ok());
    QFile file(colours);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The hash of the bytes as saved, which the provenance must name.
    const QString sha = QString::fromLatin1(
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());

    const QStringList common{u"--pixels-per-unit"_qs, u"1"_qs, u"--min-leaf-area"_qs, u"300"_qs};
    // Without the taught colour the red-purple leaf is missed: 2 rows.
    const Run untaught = runBatch(common + QStringList{u"--colour"_qs, u"auto"_qs, path});
    COMPARE_EXIT(untaught, 0);
    QCOMPARE(rowsOf(untaught.out).size(), 2);

    // The colours file and a not-leaf example of pure blue together find all 3 leaves.
    const Run run = runBatch(common + QStringList{u"--colours"_qs, colours, u"--not-leaf-colour"_qs,
                                                  u"0,0,255"_qs, path});
    COMPARE_EXIT(run, 0);
    const QList<ResultRecord> rows = rowsOf(run.out);
    QCOMPARE(rows.size(), 3);
    for (const ResultRecord& row : rows) {
        // The rule names the file's path, its SHA-256 in hex and the not-leaf example as
        // "#0000ff".
        QCOMPARE(row.provenance.colourRule,
                 colours + u" sha256:"_qs + sha + u"; not-leaf #0000ff"_qs);
        const QPointF at(row.leaf.centroidX, row.leaf.centroidY);
        const auto truth = std::find_if(made.leaves.cbegin(), made.leaves.cend(),
                                        [&at](const auto& t) { return t.bounds.contains(at); });
        QVERIFY(truth != made.leaves.cend());
        QVERIFY2(std::abs(row.area / truth->area - 1) <= 0.02, qPrintable(row.name));
    }

    // A damaged colours file is a usage error that names its line.
    file.close();
    QFile damaged(colours);
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A valid first line, then a leaf example with only two numbers.
    damaged.write("verimetra colours 1\nleaf 1,2\n");
    damaged.close();
    const Run bad = runBatch(common + QStringList{u"--colours"_qs, colours, path});
    COMPARE_EXIT(bad, 2);
    QVERIFY2(bad.err.contains("line 2"), bad.err.constData());
}

#include "tst_batch.moc"
