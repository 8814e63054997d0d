// Seeing the working picture: the image window scrolls to every pixel of it, and the
// mouse tools land on the pixels under the pointer wherever the window is scrolled.

#include "TestSupport.h"
#include "analysis/ColourValue.h"
#include "image/Loupe.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

using namespace verimetra;
using namespace testsupport;

namespace {

int colourAt(const QImage& image, int x, int y)
{
    return toColourValue(image.pixel(x, y));
}

// A loaded picture whose every pixel tells where it is.
QImage numbered(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y, qRgb(x & 255, y & 255, (x >> 8) * 16 + (y >> 8)));
        }
    }
    return image;
}

} // namespace

class TestPictureView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyPixelWithinReach_data();
    void everyPixelWithinReach();
    void fitAndPlaceStayAsTheyWere();
    void dragPastTheEdgeScrolls();
    void loupeWhileDrawing_data();
    void loupeWhileDrawing();
    void noLoupeForOtherTools();
};

void TestPictureView::everyPixelWithinReach_data()
{
    // How far along each scroll bar the window is scrolled (0 to 1), and the pixel
    // of the working picture pressed on with the brush, from its bottom right corner.
    QTest::addColumn<double>("alongX");
    QTest::addColumn<double>("alongY");
    QTest::addColumn<QPoint>("fromCorner");
    QTest::newRow("bottom right corner") << 1.0 << 1.0 << QPoint(5, 5);
    QTest::newRow("last row") << 0.0 << 1.0 << QPoint(-1, 1);
    QTest::newRow("halfway across") << 0.5 << 1.0 << QPoint(-2, 40);
}

void TestPictureView::everyPixelWithinReach()
{
    QFETCH(double, alongX);
    QFETCH(double, alongY);
    QFETCH(QPoint, fromCorner);
    Session s;
    const int h = s.clientHeight();
    // Four times as wide as high: wider than the window, and as high as its inside,
    // so that its last rows lie below the inner edge.
    const int w = 4 * h;
    s.openOneToOne(filled(w, h));
    s.setScale(10);
    s.press("cmdConvert");
    click(s.window.get(), "optPaintSize");
    s.drag(QPointF(0, 0), QPointF(2, 2)); // a 3 x 3 stamp
    click(s.window.get(), "optBrush");

    QScrollArea* area = s.imageWindow()->scrollArea();
    QScrollBar* across = area->horizontalScrollBar();
    QScrollBar* down = area->verticalScrollBar();
    QVERIFY(across->maximum() > 0);
    QVERIFY(down->maximum() > 0);
    across->setValue(qRound(alongX * across->maximum()));
    down->setValue(qRound(alongY * down->maximum()));

    // The pixel to press on: from the corner, or halfway across what is in view.
    QPoint target(w - fromCorner.x(), h - fromCorner.y());
    if (fromCorner.x() <= 0) {
        const QPoint middle =
            s.picture2()->mapFrom(area->viewport(), area->viewport()->rect().center());
        target.setX(middle.x());
    }
    // It is in view, and the mouse pressed there (through the window, as a user's
    // press comes) reaches the picture at that pixel.
    const QPoint inView = s.picture2()->mapTo(area->viewport(), target);
    QVERIFY2(area->viewport()->rect().contains(inView), "scrolled into view");
    const QPoint inWindow = s.picture2()->mapTo(s.window.get(), target);
    QCOMPARE(s.window->childAt(inWindow), s.picture2());
    QWindow* window = s.window->windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow);
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow);

    const QImage after = s.picture();
    QCOMPARE(after.size(), QSize(w, h));
    QCOMPARE(colourAt(after, target.x(), target.y()), colour::Black);
    QCOMPARE(colourAt(after, target.x() - 1, target.y()), colour::White);
    QCOMPARE(colourAt(after, target.x(), target.y() - 1), colour::White);
    const QPoint last(std::min(target.x() + 2, w - 1), std::min(target.y() + 2, h - 1));
    QCOMPARE(colourAt(after, last.x(), last.y()), colour::Black);
}

void TestPictureView::fitAndPlaceStayAsTheyWere()
{
    Session s;
    const int h = s.clientHeight();
    s.open(s.write(QStringLiteral("wide.png"), filled(6 * h, 2 * h, Qt::gray)));
    // Fitted to the inner height, scroll bars or not; placed at (24, 8).
    QCOMPARE(s.picture().size(), QSize(3 * h, h));
    QCOMPARE(s.picture2()->pos(), QPoint(24, 8));
    QCOMPARE(s.imageWindow()->scaleHeight(), h);
    // Scrolled to the end, the picture's edges come into view with the same margin.
    QScrollArea* area = s.imageWindow()->scrollArea();
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    const QPoint corner =
        s.picture2()->mapTo(area->viewport(), QPoint(s.picture().width(), s.picture().height()));
    QCOMPARE(area->viewport()->width() - corner.x(), 24);
    QCOMPARE(area->viewport()->height() - corner.y(), 8);
    // Another image fits as before.
    s.open(s.write(QStringLiteral("small.png"), filled(30, 20, Qt::gray)));
    QCOMPARE(s.picture().height(), h);
}

void TestPictureView::dragPastTheEdgeScrolls()
{
    Session s;
    const int h = s.clientHeight();
    s.openOneToOne(filled(4 * h, h));
    s.setScale(10);
    s.press("cmdConvert");
    click(s.window.get(), "optBrush");
    QScrollArea* area = s.imageWindow()->scrollArea();
    QCOMPARE(area->verticalScrollBar()->value(), 0);
    QCOMPARE(area->horizontalScrollBar()->value(), 0);
    // A stroke dragged down past the view's bottom edge, then right past its right edge.
    QWidget* p = s.picture2();
    const int right = p->mapFrom(area->viewport(), QPoint(area->viewport()->width(), 0)).x();
    QTest::mousePress(p, Qt::LeftButton, {}, QPoint(100, h - 60));
    QTest::mouseMove(p, QPoint(100, h - 1));
    QTest::mouseMove(p, QPoint(right + 40, h - 1));
    // The view follows: the pointer's pixel is in view.
    const QRect view = area->viewport()->rect();
    QVERIFY(view.contains(p->mapTo(area->viewport(), QPoint(right + 40, h - 1))));
    QVERIFY(area->verticalScrollBar()->value() > 0);
    QVERIFY(area->horizontalScrollBar()->value() > 0);
    QTest::mouseRelease(p, Qt::LeftButton, {}, QPoint(right + 40, h - 1));
    // Moves without a button held scroll nothing.
    area->horizontalScrollBar()->setValue(0);
    QTest::mouseMove(p, QPoint(right + 80, 10));
    QCOMPARE(area->horizontalScrollBar()->value(), 0);
    QCOMPARE(colourAt(s.picture(), right + 40, h - 1), colour::Black);
}

void TestPictureView::loupeWhileDrawing_data()
{
    QTest::addColumn<bool>("selection");
    QTest::addColumn<int>("reduction"); // loaded pixels per working pixel
    QTest::newRow("scale line, reduced scan") << false << 3;
    QTest::newRow("selection, reduced scan") << true << 3;
    QTest::newRow("scale line, small picture") << false << 1;
}

void TestPictureView::loupeWhileDrawing()
{
    QFETCH(bool, selection);
    QFETCH(int, reduction);
    Session s;
    const int h = s.clientHeight();
    const QImage loaded = numbered(reduction * h, reduction * h);
    s.open(s.write(QStringLiteral("ruler.png"), loaded));
    QCOMPARE(s.picture().height(), h);
    if (selection) {
        s.setScale(10);
        click(s.window.get(), "chkRegion");
    }
    auto* loupe = child<Loupe>(s.imageWindow(), "picLoupe");
    QVERIFY(loupe);
    QVERIFY(!loupe->isVisible());

    QWidget* p = s.picture2();
    QTest::mousePress(p, Qt::LeftButton, {}, QPoint(40, 50));
    QVERIFY(loupe->isVisible());
    const QPoint at(h / 2 + 7, h / 3 + 5);
    QTest::mouseMove(p, at);
    QVERIFY(loupe->isVisible());
    // Shown for the tool of this row alone.
    QCOMPARE(s.state().scaleLine.drawing, !selection);
    QCOMPARE(s.state().selection.dragging, selection);

    // At least four times the working picture's size, from the loaded pixels: the
    // middle shows the loaded pixel under the pointer, and each loaded pixel takes
    // `scale` view pixels.
    const int scale = loupe->scale();
    QVERIFY(scale >= 4.0 / reduction);
    QVERIFY(scale >= 2);
    const QImage view = loupe->view();
    const int middle = Loupe::Side / 2;
    const QPoint under(at.x() * reduction, at.y() * reduction);
    QCOMPARE(view.pixel(middle, middle), loaded.pixel(under));
    for (const QPoint step : {QPoint(3, 0), QPoint(-5, 2), QPoint(7, -6)}) {
        const QPoint inView = QPoint(middle, middle) + step * scale;
        QCOMPARE(view.pixel(inView), loaded.pixel(under + step));
    }
    // What is painted is that view, beside the pointer and not over it.
    const QImage shown = loupe->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint off(middle + 5 * scale, middle + 4 * scale);
    QCOMPARE(shown.pixel(off), view.pixel(off));
    QScrollArea* area = s.imageWindow()->scrollArea();
    QVERIFY(!loupe->geometry().contains(p->mapTo(area->viewport(), at)));
    QVERIFY(area->viewport()->rect().contains(loupe->geometry()));

    QTest::mouseRelease(p, Qt::LeftButton, {}, at);
    QVERIFY(!loupe->isVisible());
    // The tools did what they always do.
    if (selection) {
        QCOMPARE(s.state().selection.region.right, double(at.x()));
    } else {
        QCOMPARE(s.state().scaleLine.drawn.to.x, float(at.x()));
    }
}

void TestPictureView::noLoupeForOtherTools()
{
    Session s;
    s.openOneToOne(filled(100, s.clientHeight()));
    s.setScale(10);
    s.press("cmdConvert");
    click(s.window.get(), "optEraser");
    auto* loupe = child<Loupe>(s.imageWindow(), "picLoupe");
    QTest::mousePress(s.picture2(), Qt::LeftButton, {}, QPoint(40, 50));
    QTest::mouseMove(s.picture2(), QPoint(45, 55));
    QVERIFY(!loupe->isVisible());
    QTest::mouseRelease(s.picture2(), Qt::LeftButton, {}, QPoint(45, 55));
    QVERIFY(!loupe->isVisible());
}

QTEST_MAIN(TestPictureView)
#include "tst_pictureview.moc"
