// A whole measurement through the real windows: scale, conversion, count, the
// area shown and the row recorded, with the faults of recording mended.

#include "TestSupport.h"
#include "analysis/ColourValue.h"
#include "analysis/NumberText.h"
#include "app/StepFrame.h"

#include <QComboBox>
#include <QFile>
#include <QPainter>

using namespace verimetra;
using namespace testsupport;

namespace {

// A white page of the window's height with a black block of w x h pixels at (10, 10).
QImage pageWithBlock(int height, int w, int h)
{
    // The block covers columns 10 to 9+w and rows 10 to 9+h, so it has exactly w*h black pixels.
    // For example, 17 x 21 gives the 357 pixels that the locale test expects.
    QImage image = filled(200, height);
    for (int y = 10; y < 10 + h; ++y) {
        for (int x = 10; x < 10 + w; ++x) {
            image.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    return image;
}

// Each pixel adds the bool result of the comparison, so the count runs from 0 to width*height. It
// compares the colour value that the measurement works with, not the raw QRgb.
int countColour(const QImage& image, int colourValue)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += toColourValue(image.pixel(x, y)) == colourValue;
        }
    }
    return n;
}

// Area of n pixels as the measurement computes it, in the same order of operations.
double expectedArea(const QImage& picture, double line, double known, double n)
{
    // The area of one pixel reduces to (known/line)^2. With a scale line of 10 pixels and a known
    // length of 1, each pixel is 0.01 square units, so 357 pixels give 3.57. With a known length
    // of 2, each pixel is 0.04, which is four times the first case.
    const double heightReal = double(picture.height()) / line * known;
    const double widthReal = double(picture.width()) / line * known;
    return widthReal * heightReal / (double(picture.width()) * double(picture.height())) * n;
}

} // namespace

// Each slot builds its own Session, so no window state carries from one test to the next. Only the
// default locale has to be reset, which cleanup does.
class TestMeasurement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function. It restores the C locale so that the German locale set for
    // the comma test cannot change how later tests format or parse numbers.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void wholeRoadFromImageFileToTable();
    void headerNamesTheUnit_data();
    void headerNamesTheUnit();
    void knownLengthTwoQuadruplesTheArea();
    void commaLocaleShowsAComma();
    void regionWithoutBlackGivesZero();
    void recordingAtStartUpAddsNothing();
    void numberingRestartsAfterClear();
    void recordedAreaIsTheMeasuredOne();
    void hidingTheTableKeepsItsRows();
    void zeroLengthScaleIsRefused();
    void overlargeKnownLengthIsRefused();
};

void TestMeasurement::wholeRoadFromImageFileToTable()
{
    Session s;
    // The page is made as tall as the client area, and the test then checks that the opened
    // picture keeps its 300 x h size, so scan pixels and measured pixels match one to one.
    const int h = s.clientHeight();
    // A leaf-green ellipse on a scanner-white page, saved as a JPEG like a real scan.
    QImage scan = filled(300, h, QColor(250, 250, 247));
    {
        QPainter painter(&scan);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(50, 110, 40));
        painter.drawEllipse(QRectF(40, 60, 180, 120));
    }
    const QString path = s.dir.filePath(QStringLiteral("oak leaf 3.jpg"));
    QVERIFY(scan.save(path, "JPEG", 92));
    s.open(path);
    QCOMPARE(s.text("txtLeafName"), QStringLiteral("oak leaf 3"));
    QCOMPARE(s.picture().size(), QSize(300, h));

    // A known length of 2 and unit index 1 make the header read mm^2, which shows that index 1 of
    // cmbUnit is mm.
    s.setText("txtUnit", QStringLiteral("2"));
    child<QComboBox>(s.window.get(), "cmbUnit")->setCurrentIndex(1);
    s.setScale(100);
    QCOMPARE(s.cell(0, 2), QStringLiteral("Area  (mm^2)"));
    s.press("cmdConvert");
    const int black = countColour(s.picture(), colour::Black);
    // JPEG compression blurs the ellipse's edge, so the count can only be bounded. The ideal is
    // pi/4*180*120, about 16965 pixels.
    QVERIFY(black > 15000 && black < 18000); // about pi/4 * 180 * 120
    s.press("cmdMeasure");
    // Measuring repaints each black pixel red. The converted page holds only black and white, so
    // the red and white counts together cover all 300*h pixels.
    QCOMPARE(countColour(s.picture(), colour::Red), black);
    QCOMPARE(countColour(s.picture(), colour::White), 300 * h - black);
    QVERIFY(!child(s.imageWindow(), "lblWait")->isVisible());

    // With a line of 100 pixels and a known length of 2, each pixel is (2/100)^2 = 0.0004 mm^2, so
    // about 16965 pixels give about 6.79 mm^2.
    const double area = expectedArea(s.picture(), 100, 2, black);
    QCOMPARE(s.state().measurement.steps.measuredArea, area);
    QCOMPARE(s.state().measurement.blackPixelCount, double(black));
    // The text box shows the area rounded to four decimals. The grid cell and the cell's numeric
    // value checked below keep the unrounded area.
    QCOMPARE(s.text("txtLeafA"), formatForDisplay(roundToFourDecimals(area)));

    s.press("cmdDataOK");
    // Row 0 is the header, so the first recorded measurement becomes row 1 with number 1, the name
    // taken from the file's base name, and the area.
    QCOMPARE(s.grid()->rows(), 2);
    QCOMPARE(s.cell(1, 0), QStringLiteral("1"));
    QCOMPARE(s.cell(1, 1), QStringLiteral("oak leaf 3"));
    QCOMPARE(s.cell(1, 2), formatForDisplay(area));
    s.grid()->setRow(1);
    s.grid()->setCol(2);
    QCOMPARE(s.grid()->value(), area);
}

void TestMeasurement::headerNamesTheUnit_data()
{
    // The unit is free text in the editable combo box. The header is built as "Area  (" + unit +
    // "^2)", with two spaces, even when the unit is empty.
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("header");
    QTest::newRow("cm") << "cm"
                        << "Area  (cm^2)";
    QTest::newRow("mm") << "mm"
                        << "Area  (mm^2)";
    QTest::newRow("typed") << "inch"
                           << "Area  (inch^2)";
    QTest::newRow("empty") << ""
                           << "Area  (^2)";
}

void TestMeasurement::headerNamesTheUnit()
{
    QFETCH(QString, unit);
    QFETCH(QString, header);
    Session s;
    s.open(s.write(QStringLiteral("page.png"), filled(20, 20)));
    child<QComboBox>(s.window.get(), "cmbUnit")->setEditText(unit);
    s.setScale(10);
    QCOMPARE(s.cell(0, 2), header);
}

// Area grows with the square of the known length: 2 gives four times the area and 10 gives one
// hundred times. The text "10 cm" is therefore read by its leading number.
void TestMeasurement::knownLengthTwoQuadruplesTheArea()
{
    Session s;
    s.openOneToOne(pageWithBlock(s.clientHeight(), 17, 21));
    s.setScale(10);
    s.press("cmdConvert");
    s.press("cmdMeasure");
    const double once = s.state().measurement.steps.measuredArea;
    s.setText("txtUnit", QStringLiteral("2"));
    s.press("cmdConvert"); // the red marks turn black again at 300
    s.press("cmdMeasure");
    QCOMPARE(s.state().measurement.steps.measuredArea, 4 * once);
    s.setText("txtUnit", QStringLiteral("10 cm"));
    s.press("cmdConvert");
    s.press("cmdMeasure");
    QCOMPARE(s.state().measurement.steps.measuredArea, 100 * once);
}

void TestMeasurement::commaLocaleShowsAComma()
{
    // With 357 pixels at a scale of 10 and a known length of 1, the area is 3.57. Under the German
    // locale it must appear with a comma, both in the text box and in the grid cell, and no dot
    // may appear anywhere in the cell.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Session s;
    s.openOneToOne(pageWithBlock(s.clientHeight(), 17, 21)); // 357 pixels
    s.setScale(10);
    s.press("cmdConvert");
    s.press("cmdMeasure");
    QCOMPARE(s.text("txtLeafA"), QStringLiteral("3,57"));
    s.press("cmdDataOK");
    QVERIFY(s.cell(1, 2).startsWith(QStringLiteral("3,57")));
    QVERIFY(!s.cell(1, 2).contains(QLatin1Char('.')));
}

// A page with no black pixels measures 0, shown as "0", and the first image's area slot holds 0.0.
void TestMeasurement::regionWithoutBlackGivesZero()
{
    Session s;
    s.open(s.write(QStringLiteral("white.png"), filled(30, 30)));
    s.setScale(10);
    s.press("cmdConvert");
    s.press("cmdMeasure");
    QCOMPARE(s.text("txtLeafA"), QStringLiteral("0"));
    QCOMPARE(s.state().areaSlot(1), 0.0);
}

// With nothing measured, recording leaves the model empty and the grid with only its header row,
// and the record button stays disabled.
void TestMeasurement::recordingAtStartUpAddsNothing()
{
    Session s;
    s.press("cmdDataOK");
    QCOMPARE(s.results().rowCount(), 0);
    QCOMPARE(s.grid()->rows(), 1);
    QVERIFY(!s.enabled("cmdDataOK"));
}

// Two recordings of the same image are numbered 1 and 2. After Clear, the grid keeps only its
// header, which still names the default cm unit, and numbering starts again at 1.
void TestMeasurement::numberingRestartsAfterClear()
{
    Session s;
    s.openOneToOne(pageWithBlock(s.clientHeight(), 5, 5));
    s.setScale(10);
    for (int i = 0; i < 2; ++i) {
        s.press("cmdConvert");
        s.press("cmdMeasure");
        s.press("cmdDataOK");
    }
    QCOMPARE(s.cell(1, 0), QStringLiteral("1"));
    QCOMPARE(s.cell(2, 0), QStringLiteral("2"));
    answerBox(QMessageBox::Yes); // the two unsaved rows may go
    click(s.window->dataWindow(), "cmdClear");
    QCOMPARE(s.grid()->rows(), 1);
    QCOMPARE(s.cell(0, 2), QStringLiteral("Area  (cm^2)"));
    s.press("cmdConvert");
    s.press("cmdMeasure");
    s.press("cmdDataOK");
    QCOMPARE(s.cell(1, 0), QStringLiteral("1"));
    QCOMPARE(s.results().rowCount(), 1);
}

void TestMeasurement::recordedAreaIsTheMeasuredOne()
{
    Session s;
    // Reads the numeric value of the area column in the given row by moving the grid's current
    // cell there.
    auto rowArea = [&s](int row) {
        s.grid()->setRow(row);
        s.grid()->setCol(2);
        return s.grid()->value();
    };
    auto measure = [&s](int size) {
        s.openOneToOne(pageWithBlock(s.clientHeight(), size, size),
                       QStringLiteral("block%1.png").arg(size));
        s.setScale(10);
        s.press("cmdConvert");
        s.press("cmdMeasure");
        return s.state().lastArea;
    };
    // Measured and recorded, then Close Image: the next image restarts its slots.
    const double first = measure(4);
    s.press("cmdDataOK");
    s.press("cmdPicUnload");
    const double second = measure(6);
    s.press("cmdDataOK");
    QCOMPARE(rowArea(1), first);
    QCOMPARE(rowArea(2), second);
    // A 6 x 6 block at a scale of 10 and a known length of 1 is 36 pixels * 0.01 = 0.36.
    QCOMPARE(second, 0.36);

    // An image measured but not recorded does not shift the next row.
    measure(8);
    const double fourth = measure(3);
    s.press("cmdDataOK");
    QCOMPARE(rowArea(3), fourth);

    // After Clear Data the numbering restarts, the areas stay right.
    answerBox(QMessageBox::Yes); // the unsaved rows may go
    click(s.window->dataWindow(), "cmdClear");
    const double fifth = measure(7);
    s.press("cmdDataOK");
    QCOMPARE(rowArea(1), fifth);

    // After an import the new row follows the imported ones with its own area.
    const QString file = s.dir.filePath(QStringLiteral("old.txt"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Three quoted name,area lines with CRLF endings. After the import the table holds exactly
    // these three rows; the unsaved measured row is dropped once the box is answered Yes.
    out.write("\"a\",1.5\r\n\"b\",2.5\r\n\"c\",3.5\r\n");
    out.close();
    answerBox(QMessageBox::Yes);
    chooseFile(file);
    click(s.window->dataWindow(), "cmdImport");
    QCOMPARE(s.results().rowCount(), 3);
    const double sixth = measure(9);
    s.press("cmdDataOK");
    // The new row is numbered 4, following the three imported rows, while imported row 2 keeps its
    // 2.5.
    QCOMPARE(s.cell(4, 0), QStringLiteral("4"));
    QCOMPARE(rowArea(4), sixth);
    QCOMPARE(rowArea(2), 2.5);
}

void TestMeasurement::hidingTheTableKeepsItsRows()
{
    Session s;
    s.openOneToOne(pageWithBlock(s.clientHeight(), 5, 5));
    s.setScale(10);
    s.press("cmdConvert");
    s.press("cmdMeasure");
    s.press("cmdDataOK");
    DataWindow* table = s.window->dataWindow();
    s.press("cmdDataFile");
    QVERIFY(table->isVisible());
    s.press("cmdDataFile");
    // Pressing the button twice does not create a second table window; the one DataWindow is
    // reused.
    QCOMPARE(s.window->findChildren<DataWindow*>().size(), 1);
    click(table, "cmdHide");
    QVERIFY(!table->isVisible());
    s.press("cmdDataFile");
    QVERIFY(table->isVisible());
    // Closing only hides the window, so the row recorded before it is still there: a 5 x 5 block
    // at a scale of 10 gives 25 * 0.01 = 0.25.
    table->close();
    QVERIFY2(!table->isVisible(), "its close button hides it");
    s.press("cmdDataFile");
    QCOMPARE(s.cell(1, 1), QStringLiteral("leaf"));
    QCOMPARE(s.cell(1, 2), QStringLiteral("0.25"));
}

void TestMeasurement::zeroLengthScaleIsRefused()
{
    Session s;
    s.openOneToOne(pageWithBlock(s.clientHeight(), 5, 5));
    // Dragging from a point to itself makes a scale line of length 0. That would divide by zero in
    // the area formula, so the measurement must refuse it, leave the picture and the step controls
    // as they were, and show no area.
    s.drag(QPointF(30, 30), QPointF(30, 30));
    QCOMPARE(s.state().scaleLine.length, 0.0);
    s.press("cmdScaleOK");
    s.press("cmdConvert");
    const QImage converted = s.picture();
    auto seen = std::make_shared<SeenBox>();
    answerBox(QMessageBox::Ok, seen);
    s.press("cmdMeasure");
    QVERIFY(seen->seen);
    QCOMPARE(seen->title, QStringLiteral("Verimetra"));
    QVERIFY(seen->text.contains(QStringLiteral("scale line")));
    QCOMPARE(s.picture(), converted);
    QVERIFY(s.enabled("cmdMeasure"));
    QVERIFY(child<StepFrame>(s.window.get(), "framePaint")->panelEnabled());
    QVERIFY(s.text("txtLeafA").isEmpty());
}

void TestMeasurement::overlargeKnownLengthIsRefused()
{
    Session s;
    s.openOneToOne(pageWithBlock(s.clientHeight(), 5, 5));
    // Each pixel's area would be (1E300/10)^2 = 1E598, far beyond the largest double (about
    // 1.8E308). The measurement therefore refuses, quotes the typed length in its message, and
    // leaves the converted picture untouched.
    s.setText("txtUnit", QStringLiteral("1E300"));
    s.setScale(10);
    s.press("cmdConvert");
    const QImage converted = s.picture();
    auto seen = std::make_shared<SeenBox>();
    answerBox(QMessageBox::Ok, seen);
    s.press("cmdMeasure");
    QVERIFY(seen->seen);
    QVERIFY(seen->text.contains(QStringLiteral("1E300")));
    QCOMPARE(s.picture(), converted);
    QVERIFY(s.text("txtLeafA").isEmpty());
    QVERIFY(s.enabled("cmdMeasure"));
}

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestMeasurement)
#include "tst_measurement.moc"
