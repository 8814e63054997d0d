// A measurement never mixes two fits of the picture: the working picture keeps the
// size its image was fitted to when it was opened, so that the scale line's length
// and the selection drawn on it stay true when the image window's height changes
// before Refresh, a threshold change or "Auto". And an image given on the command
// line is fitted as the same image opened through the dialog.

#include "TestSupport.h"
#include "analysis/Conversion.h"

#include <QLabel>
#include <QMdiArea>
#include <QPainter>
#include <QTemporaryDir>
#include <QWindow>

using namespace verimetra;
using namespace testsupport;

namespace {

// The scan: 1600 x 1200 pixels at 100 pixels a centimetre, white paper, a grey
// ruler across the top, and a black leaf of exactly 600 x 400 pixels, 24 cm², near
// the ruler.
constexpr double PixelsPerCm = 100;
const QRect Leaf(400, 300, 600, 400);
const QRect Ruler(100, 60, 1400, 160);
const double LeafArea = 24.0;
// Drawn in the scan's pixels: the scale line, 10 cm along the ruler; the selection,
// the selection 40 pixels around the leaf (the ruler stays 40 pixels above it).
const QPointF LineFrom(100, 140);
const QPointF LineTo(1100, 140);
const QRectF Enclosed(360, 260, 680, 480);

QImage scan()
{
    QImage image = filled(1600, 1200);
    QPainter painter(&image);
    painter.fillRect(Ruler, QColor(70, 70, 70));
    painter.fillRect(Leaf, Qt::black);
    return image;
}

enum class Start
{
    Dialog,     // "Open Image file"
    CommandLine // verimetra FILE
};

enum class Resize
{
    None,
    MainWindow,  // the main window made lower: the maximised image window follows
    ImageWindow, // the image window itself no longer maximised, and lower
};

struct Measured
{
    double area = 0;
    double pixels = 0;
    QSize picture; // the working picture measured
    QSize fitted;  // the working picture when the image was opened
    int threshold = 0;
};

} // namespace

Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Resize)

class TestSteadyFit : public QObject
{
    Q_OBJECT

private:
    // The steps of the walk-through on the scan: scale line and OK, selection and OK,
    // then (after the window is resized, if so) Refresh, Auto, Convert and the
    // measurement.
    static Measured measure(Start start, Resize resize);

private Q_SLOTS:
    void initTestCase();
    void areaIsTheSameWhateverTheWindowDoes_data();
    void areaIsTheSameWhateverTheWindowDoes();
    void commandLineFileIsFittedAsTheDialogFitsIt();

private:
    Measured m_reference; // opened through the dialog, nothing resized
};

Measured TestSteadyFit::measure(Start start, Resize resize)
{
    Measured result;
    QTemporaryDir recovery; // outlives the window, which removes its copy at the end
    std::unique_ptr<Session> s = start == Start::Dialog
                                     ? std::make_unique<Session>()
                                     : std::make_unique<Session>(Session::NotShown{});
    const QString path = s->write(QStringLiteral("leaves.png"), scan());
    if (start == Start::Dialog) {
        s->open(path);
    } else {
        s->window->startUp(recovery.path(), path);
        [&] { QTRY_VERIFY(s->imageWindow()); }();
    }
    if (!s->imageWindow()) {
        return result;
    }
    // Scan pixels to working-picture pixels, as the fit made at the open scales them.
    const double ratio = s->state().fit.ratio;
    auto onPicture = [ratio](QPointF p) { return p * ratio; };
    const QSize fitted = s->picture().size();

    s->drag(onPicture(LineFrom), onPicture(LineTo));
    s->setText("txtUnit", QStringLiteral("10"));
    s->press("cmdScaleOK");
    s->press("chkRegion");
    s->drag(onPicture(Enclosed.topLeft()), onPicture(Enclosed.bottomRight()));
    s->press("cmdRegionOK");

    const int height = s->imageWindow()->scaleHeight();
    switch (resize) {
    case Resize::None:
        break;
    case Resize::MainWindow:
        s->window->showNormal();
        s->window->resize(1300, 480);
        break;
    case Resize::ImageWindow:
        s->imageWindow()->showNormal();
        s->imageWindow()->resize(500, height / 2);
        break;
    }
    if (resize != Resize::None) {
        [&] { QTRY_VERIFY(s->imageWindow()->scaleHeight() < height * 3 / 4); }();
    }

    s->press("cmdRefresh");
    s->press("cmdAutoThreshold");
    s->press("cmdConvert");
    s->press("cmdMeasure");
    result.area = s->state().lastArea;
    result.pixels = s->state().measurement.blackPixelCount;
    result.picture = s->picture().size();
    result.threshold = child<QLabel>(s->window.get(), "lblThreshold")->text().toInt();
    result.fitted = fitted;
    return result;
}

void TestSteadyFit::initTestCase()
{
    m_reference = measure(Start::Dialog, Resize::None);
    // The walk-through reads the leaf (and nothing of the ruler) to within its edge.
    QVERIFY2(std::abs(m_reference.area - LeafArea) < 0.01 * LeafArea,
             qPrintable(QString::number(m_reference.area, 'g', 10)));
    // "Auto" moved the threshold, so the picture was drawn anew by it too.
    QVERIFY(m_reference.threshold != ThresholdStart);
    qInfo("dialog, not resized: %.6f cm2, %.0f pixels of a %d x %d picture", m_reference.area,
          m_reference.pixels, m_reference.picture.width(), m_reference.picture.height());
}

void TestSteadyFit::areaIsTheSameWhateverTheWindowDoes_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<Resize>("resize");
    QTest::newRow("dialog, main window resized") << Start::Dialog << Resize::MainWindow;
    QTest::newRow("dialog, image window resized") << Start::Dialog << Resize::ImageWindow;
    QTest::newRow("command line, not resized") << Start::CommandLine << Resize::None;
    QTest::newRow("command line, main window resized") << Start::CommandLine << Resize::MainWindow;
    QTest::newRow("command line, image window resized")
        << Start::CommandLine << Resize::ImageWindow;
}

// The same steps give the same pixels and the same area as without any change of
// the window: not close, equal.
void TestSteadyFit::areaIsTheSameWhateverTheWindowDoes()
{
    QFETCH(Start, start);
    QFETCH(Resize, resize);
    const Measured measured = measure(start, resize);
    if (QTest::currentTestFailed()) {
        return;
    }
    qInfo("%s: %.6f cm2, %.0f pixels of a %d x %d picture", QTest::currentDataTag(), measured.area,
          measured.pixels, measured.picture.width(), measured.picture.height());
    QCOMPARE(measured.area, m_reference.area);
    QCOMPARE(measured.pixels, m_reference.pixels);
    QCOMPARE(measured.threshold, m_reference.threshold);
    // The picture measured is the one the scale line and the selection were drawn on.
    QCOMPARE(measured.picture, measured.fitted);
    QCOMPARE(measured.picture, m_reference.picture);
}

// Started with a file, the program opens it once the main window is on the screen,
// maximised: the image window's inner height, and so the fit, are those the dialog
// gets.
void TestSteadyFit::commandLineFileIsFittedAsTheDialogFitsIt()
{
    Session opened;
    const QString path = opened.write(QStringLiteral("leaves.png"), scan());
    opened.open(path);
    QVERIFY(opened.imageWindow());

    QTemporaryDir recovery;
    Session started{Session::NotShown{}};
    QVERIFY(!started.window->isVisible());
    // Nothing is opened before the window is on the screen.
    bool exposedAtOpen = false;
    connect(&started.window->session(), &MeasurementSession::pictureReplaced, this,
            [&started, &exposedAtOpen] {
                exposedAtOpen = started.window->windowHandle()->isExposed();
            });
    started.window->startUp(recovery.path(), path);
    QVERIFY(!started.imageWindow());
    QTRY_VERIFY(started.imageWindow());
    QVERIFY(exposedAtOpen);
    QVERIFY(started.window->isMaximized());
    QVERIFY(started.window->recovery());
    QCOMPARE(started.state().imageFileName, path);
    QCOMPARE(started.imageWindow()->scaleHeight(), opened.imageWindow()->scaleHeight());
    QCOMPARE(started.state().fit.ratio, opened.state().fit.ratio);
    QCOMPARE(started.picture(), opened.picture());
}

QTEST_MAIN(TestSteadyFit)
#include "tst_steadyfit.moc"
