// The aids beside the steps, through the real windows: the suggested threshold, the
// scale from the scan's resolution, the resolution a drawn line implies, a scale
// kept for the next image, the unit beside the area and the status line.

#include "BmpResolution.h"
#include "CameraExif.h"
#include "TestSupport.h"
#include "app/SpinnerControl.h"
#include "app/StepFrame.h"
#include "results/DataWindow.h"

#include "analysis/Conversion.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImageWriter>
#include <QLabel>

using namespace verimetra;
using namespace testsupport;

namespace {

// White, `height` high: a dark leaf (level 40 + 90 + 10 = 140) of 60 x 40.
QImage leafPage(int height, int width = 300)
{
    QImage image = filled(width, height);
    for (int y = 30; y < 70; ++y) {
        for (int x = 40; x < 100; ++x) {
            image.setPixel(x, y, qRgb(40, 90, 30));
        }
    }
    return image;
}

// Writes `image` recording `dpi`; a BMP written with a `dpi` of 0 records none.
QString writeScan(Session& s, const QString& name, const QImage& image, double dpi)
{
    QImage copy = image;
    if (dpi > 0) {
        copy.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
        copy.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    }
    const QString path = s.dir.filePath(name);
    QImageWriter writer(path);
    writer.setQuality(100);
    if (!writer.write(copy)) {
        qWarning("could not write %s", qPrintable(path));
    }
    if (dpi == 0 && name.endsWith(QLatin1String(".bmp")) && !clearBmpResolution(path)) {
        qWarning("could not clear the resolution of %s", qPrintable(path));
    }
    return path;
}

QString labelText(Session& s, const char* name)
{
    return child<QLabel>(s.window.get(), name)->text();
}

bool panelOpen(Session& s, const char* name)
{
    return child<StepFrame>(s.window.get(), name)->panelEnabled();
}

} // namespace

class TestAidsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void suggestedThresholdActsAsAUsersChange();
    void scanResolutionConfirmsAsOkDoes();
    void scanResolutionIsOfferedOnlyWhenRecorded();
    void aCamerasResolutionIsNoScale_data();
    void aCamerasResolutionIsNoScale();
    void drawnLineIsCheckedAgainstTheFile_data();
    void drawnLineIsCheckedAgainstTheFile();
    void keptScaleNeedsNoLineForTheNextImage();
    void unitStandsBesideTheArea();
    void noSuggestionIsSaidAndChangesNothing();
    void statusLineSaysWhatHappened();
};

void TestAidsWindow::suggestedThresholdActsAsAUsersChange()
{
    Session s;
    s.openOneToOne(leafPage(s.clientHeight()));
    QVERIFY(!s.enabled("cmdAutoThreshold")); // before the scale, as the threshold
    s.setScale(10);
    QVERIFY(s.enabled("cmdAutoThreshold"));
    s.press("cmdConvert");
    QCOMPARE(s.state().convertedThreshold, ThresholdStart);

    s.press("cmdAutoThreshold");
    // Midway between the leaf's level and the paper's (595).
    QCOMPARE(child<SpinnerControl>(s.window.get(), "scrlThreshold")->value(), 367);
    QCOMPARE(labelText(s, "lblThreshold"), QStringLiteral("367"));
    // The threshold's own reaction ran: the picture was drawn anew from the loaded one.
    QCOMPARE(s.state().convertedThreshold, -1);
    QVERIFY(!s.enabled("cmdMeasure"));
    QCOMPARE(labelText(s, "lblStatus"), QStringLiteral("Suggested threshold: 367"));
    s.press("cmdConvert");
    QCOMPARE(s.state().convertedThreshold, 367);
}

void TestAidsWindow::noSuggestionIsSaidAndChangesNothing()
{
    // Paper alone: any threshold counts all of it or none, so none is suggested.
    Session s;
    s.openOneToOne(filled(300, s.clientHeight()));
    s.setScale(10);
    auto seen = std::make_shared<SeenBox>();
    answerBox(QMessageBox::Ok, seen);
    s.press("cmdAutoThreshold");
    QVERIFY(seen->seen);
    QCOMPARE(seen->title, QStringLiteral("Verimetra"));
    QVERIFY2(seen->text.contains(QStringLiteral("same level")), qPrintable(seen->text));
    QCOMPARE(child<SpinnerControl>(s.window.get(), "scrlThreshold")->value(), ThresholdStart);
    QCOMPARE(labelText(s, "lblStatus"), QStringLiteral("No threshold suggested"));
}

void TestAidsWindow::scanResolutionConfirmsAsOkDoes()
{
    // One picture measured twice: with the file's 300 dpi, and with a drawn line of
    // 300 pixels said to be 2.54 cm.
    Session byFile;
    const int height = byFile.clientHeight();
    byFile.open(writeScan(byFile, QStringLiteral("scan.png"), leafPage(height), 300));
    QCOMPARE(child<QPushButton>(byFile.window.get(), "cmdScaleFromFile")->text(),
             QStringLiteral("Use the scan's resolution (300 dpi)"));
    QVERIFY(byFile.enabled("cmdScaleFromFile"));
    QVERIFY(!panelOpen(byFile, "frameBW"));
    byFile.press("cmdScaleFromFile");
    // The panels move on as after "OK".
    QVERIFY(panelOpen(byFile, "frameSelect"));
    QVERIFY(panelOpen(byFile, "frameBW"));
    QVERIFY(panelOpen(byFile, "framePaint"));
    QVERIFY(!byFile.enabled("cmdScaleOK"));
    byFile.press("cmdConvert");
    byFile.press("cmdMeasure");

    Session byLine;
    byLine.open(writeScan(byLine, QStringLiteral("scan.png"), leafPage(height), 300));
    byLine.setText("txtUnit", QStringLiteral("2.54"));
    byLine.setScale(300);
    byLine.press("cmdConvert");
    byLine.press("cmdMeasure");

    QVERIFY(!byLine.text("txtLeafA").isEmpty());
    QCOMPARE(byFile.text("txtLeafA"), byLine.text("txtLeafA"));
    QVERIFY(std::abs(byFile.state().lastArea - byLine.state().lastArea) <=
            1e-9 * byLine.state().lastArea);
    // The area column's heading says the same unit.
    byFile.press("cmdDataOK");
    byLine.press("cmdDataOK");
    QCOMPARE(byFile.results().headerData(2, Qt::Horizontal).toString(),
             byLine.results().headerData(2, Qt::Horizontal).toString());
    QCOMPARE(byFile.results().unit(), QStringLiteral("cm"));
}

void TestAidsWindow::scanResolutionIsOfferedOnlyWhenRecorded()
{
    Session s;
    QVERIFY(!s.enabled("cmdScaleFromFile")); // no image
    s.open(writeScan(s, QStringLiteral("scan.bmp"), leafPage(100), 0));
    QCOMPARE(child<QPushButton>(s.window.get(), "cmdScaleFromFile")->text(),
             QStringLiteral("Use the scan's resolution"));
    QVERIFY(!s.enabled("cmdScaleFromFile"));
    // A file that records it: offered while the scale may be set, not once the image
    // is closed.
    s.open(writeScan(s, QStringLiteral("scan.png"), leafPage(100), 600));
    QVERIFY(s.enabled("cmdScaleFromFile"));
    // Not while a selection is drawn, which locks the scale panel; again after it.
    s.press("cmdScaleFromFile");
    s.press("chkRegion");
    QVERIFY(!s.enabled("cmdScaleFromFile"));
    s.press("cmdRegionOK");
    QVERIFY(s.enabled("cmdScaleFromFile"));
    s.press("cmdPicUnload");
    QVERIFY(!s.enabled("cmdScaleFromFile"));
}

void TestAidsWindow::aCamerasResolutionIsNoScale_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("exif"); // a TIFF header and directories
    QTest::addColumn<int>("dpi");         // the file's resolution
    QTest::addColumn<QString>("offered"); // the button's caption
    QTest::addColumn<QString>("check");   // on a line of 300 pixels said to be 2.54 cm

    QTest::newRow("a phone's JPEG at 72 dpi")
        << u"photo.jpg"_qs << testsupport::phoneExif() << 72 << u"Use the scan's resolution"_qs
        << u"The line gives 300.0 dpi."_qs;
    QTest::newRow("a phone's PNG at 96 dpi")
        << u"photo.png"_qs << testsupport::phoneExif(false) << 96 << u"Use the scan's resolution"_qs
        << u"The line gives 300.0 dpi."_qs;
    QTest::newRow("a scanner's JPEG at 100 dpi, with its make and model")
        << u"scan.jpg"_qs << testsupport::scannerExif() << 100
        << u"Use the scan's resolution (100 dpi)"_qs
        << u"Check the line: it gives 300.0 dpi, 200% from the file's 100 dpi."_qs;
}

void TestAidsWindow::aCamerasResolutionIsNoScale()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, exif);
    QFETCH(int, dpi);
    QFETCH(QString, offered);
    QFETCH(QString, check);
    Session s;
    const int height = s.clientHeight();
    QImage page = leafPage(height, 400);
    page.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    page.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    const bool jpeg = name.endsWith(QLatin1String(".jpg"));
    QVERIFY(page.save(&buffer, jpeg ? "JPEG" : "PNG", 100));
    bytes = jpeg ? testsupport::jpegWithExif(bytes, exif)
                 : testsupport::pngWithExif(bytes, exif, false);
    const QString path = s.dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    s.open(path);

    auto* fromFile = child<QPushButton>(s.window.get(), "cmdScaleFromFile");
    QCOMPARE(fromFile->text(), offered);
    const bool isScale = offered.contains(QLatin1String("dpi"));
    QCOMPARE(fromFile->isEnabled(), isScale);
    // A click on it sets no scale where it is not offered.
    s.press("cmdScaleFromFile");
    QCOMPARE(panelOpen(s, "frameBW"), isScale);

    // A line is checked against a scanner's resolution only.
    s.press("optScale");
    s.setText("txtUnit", QStringLiteral("2.54"));
    s.drag(QPointF(2, 2), QPointF(302, 2));
    auto* label = child<QLabel>(s.window.get(), "lblScaleCheck");
    QCOMPARE(label->text(), check);
    QCOMPARE(label->palette().color(QPalette::WindowText) == QColor(Qt::red), isScale);
    s.press("cmdScaleOK");
    QVERIFY(panelOpen(s, "frameBW"));
}

void TestAidsWindow::drawnLineIsCheckedAgainstTheFile_data()
{
    QTest::addColumn<int>("pixels"); // of a line said to be 2.54 cm
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("warned");
    QTest::newRow("on the mark") << 300
                                 << QStringLiteral(
                                        "The line gives 300.0 dpi, 0.0% from the file's 300 dpi.")
                                 << false;
    QTest::newRow("1% off") << 303
                            << QStringLiteral(
                                   "The line gives 303.0 dpi, 1.0% from the file's 300 dpi.")
                            << false;
    QTest::newRow("5% off")
        << 285
        << QStringLiteral("Check the line: it gives 285.0 dpi, 5.0% from the file's 300 dpi.")
        << true;
}

void TestAidsWindow::drawnLineIsCheckedAgainstTheFile()
{
    QFETCH(int, pixels);
    QFETCH(QString, said);
    QFETCH(bool, warned);
    Session s;
    const int height = s.clientHeight();
    s.open(writeScan(s, QStringLiteral("scan.png"), leafPage(height, 400), 300));
    QCOMPARE(labelText(s, "lblScaleCheck"), QString());
    s.setText("txtUnit", QStringLiteral("2.54"));
    s.drag(QPointF(2, 2), QPointF(2 + pixels, 2));
    auto* check = child<QLabel>(s.window.get(), "lblScaleCheck");
    QCOMPARE(check->text(), said);
    QCOMPARE(check->palette().color(QPalette::WindowText) == QColor(Qt::red), warned);
    QCOMPARE(labelText(s, "lblStatus"), said);
    // The length typed follows: said as 1 inch it reads 2.54 times less.
    child<QComboBox>(s.window.get(), "cmbUnit")->setEditText(QStringLiteral("in"));
    s.setText("txtUnit", QStringLiteral("1"));
    QVERIFY(check->text().contains(QStringLiteral("%1.0 dpi").arg(pixels)));
    QCOMPARE(labelText(s, "lblStatus"), check->text());
    // The file's resolution takes the line's place, and the check goes with the line.
    s.press("cmdScaleFromFile");
    QCOMPARE(check->text(), QString());
    s.setText("txtUnit", QStringLiteral("2"));
    QCOMPARE(check->text(), QString());
    QCOMPARE(labelText(s, "lblStatus"),
             QStringLiteral("Scale set from the scan's resolution: 300 dpi"));
    // Another image: no line on it yet.
    s.open(writeScan(s, QStringLiteral("next.png"), leafPage(height, 400), 300));
    QCOMPARE(check->text(), QString());
}

void TestAidsWindow::keptScaleNeedsNoLineForTheNextImage()
{
    Session s;
    const int height = s.clientHeight();
    child<QCheckBox>(s.window.get(), "chkKeepScale")->setChecked(true);
    s.open(writeScan(s, QStringLiteral("first.png"), leafPage(height), 300));
    s.setText("txtUnit", QStringLiteral("2"));
    s.setScale(200);
    s.press("cmdConvert");
    s.press("cmdMeasure");
    const QString first = s.text("txtLeafA");
    QCOMPARE(first, QStringLiteral("0.24")); // 2400 pixels at 100 a unit

    // Same size and resolution: the scale step is done at once.
    s.open(writeScan(s, QStringLiteral("second.png"), leafPage(height), 300));
    QVERIFY(panelOpen(s, "frameBW"));
    QVERIFY(!s.enabled("cmdScaleOK"));
    QCOMPARE(labelText(s, "lblStatus"),
             QStringLiteral("Opened second.png with the scale of the image before"));
    s.press("cmdConvert");
    s.press("cmdMeasure");
    QCOMPARE(s.text("txtLeafA"), first);
    // Closed before the next is opened: its scale is still kept.
    s.press("cmdPicUnload");
    s.open(writeScan(s, QStringLiteral("second again.png"), leafPage(height), 300));
    QVERIFY(panelOpen(s, "frameBW"));
    s.press("cmdConvert");
    s.press("cmdMeasure");
    QCOMPARE(s.text("txtLeafA"), first);

    // Another size: the scale is set anew.
    s.open(writeScan(s, QStringLiteral("third.png"), leafPage(height, 301), 300));
    QVERIFY(!panelOpen(s, "frameBW"));
    QCOMPARE(labelText(s, "lblStatus"),
             QStringLiteral("Opened third.png: its size or resolution differs, so the scale is "
                            "set anew"));

    // Not asked to keep: the next image asks for its scale.
    child<QCheckBox>(s.window.get(), "chkKeepScale")->setChecked(false);
    s.setScale(200);
    s.open(writeScan(s, QStringLiteral("fourth.png"), leafPage(height, 301), 300));
    QVERIFY(!panelOpen(s, "frameBW"));
}

void TestAidsWindow::unitStandsBesideTheArea()
{
    Session s;
    s.openOneToOne(leafPage(s.clientHeight()));
    auto* unit = child<QLabel>(s.window.get(), "lblAreaUnit");
    QVERIFY(!unit->isVisible());
    child<QComboBox>(s.window.get(), "cmbUnit")->setEditText(QStringLiteral("mm"));
    s.setScale(10);
    s.press("cmdConvert");
    s.press("cmdMeasure");
    QCOMPARE(s.text("txtLeafA"), QStringLiteral("24")); // the number alone
    QVERIFY(unit->isVisible());
    QCOMPARE(unit->text(), QStringLiteral("mm²"));
    // Under the right end of the box, over none of it.
    auto* area = child<QLineEdit>(s.window.get(), "txtLeafA");
    QCOMPARE(unit->geometry().right(), area->geometry().right());
    QVERIFY(unit->geometry().top() >= area->geometry().bottom());
    QVERIFY(unit->geometry().bottom() < unit->parentWidget()->height());
    s.press("cmdRefresh");
    QVERIFY(!unit->isVisible());
}

void TestAidsWindow::statusLineSaysWhatHappened()
{
    Session s;
    s.openOneToOne(leafPage(s.clientHeight()));
    s.setScale(10);
    s.press("cmdConvert");
    s.press("cmdEachLeaf");
    s.setText("txtLeafName", QStringLiteral("oak 1"));
    s.press("cmdDataOK");
    QCOMPARE(labelText(s, "lblStatus"), QStringLiteral("Recorded row 1: oak 1"));
    s.press("cmdRecordLeaves");
    QCOMPARE(labelText(s, "lblStatus"), QStringLiteral("Recorded 1 leaf as row 2"));

    const QString path = s.dir.filePath(QStringLiteral("results.txt"));
    chooseFile(path);
    click(s.window->dataWindow(), "cmdSave");
    QCOMPARE(labelText(s, "lblStatus"), QStringLiteral("Saved 2 rows to results.txt"));
    chooseFile(s.dir.filePath(QStringLiteral("results.csv")));
    click(s.window->dataWindow(), "cmdExportCsv");
    QCOMPARE(labelText(s, "lblStatus"), QStringLiteral("Saved 2 rows to results.csv"));
    chooseFile(path);
    click(s.window->dataWindow(), "cmdImport");
    QCOMPARE(labelText(s, "lblStatus"), QStringLiteral("Imported 2 rows from results.txt"));
    // A failure says so in its message box, and the status line no longer speaks of
    // the last success as if it were the last word.
    const QString bad = s.dir.filePath(QStringLiteral("bad.txt"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a results file\n");
    file.close();
    answerBox(QMessageBox::Ok);
    chooseFile(bad);
    click(s.window->dataWindow(), "cmdImport");
    QCOMPARE(labelText(s, "lblStatus"),
             QStringLiteral("Nothing imported from bad.txt: the table is as it was"));
    QCOMPARE(s.results().rowCount(), 2);
    answerBox(QMessageBox::Ok);
    chooseFile(s.dir.filePath(QStringLiteral("no such folder/results.txt")));
    click(s.window->dataWindow(), "cmdSave");
    QCOMPARE(labelText(s, "lblStatus"), QStringLiteral("Not saved to results.txt"));
}

QTEST_MAIN(TestAidsWindow)
#include "tst_aidswindow.moc"
