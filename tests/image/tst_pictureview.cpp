// Seeing the working picture: the image window scrolls to every pixel of it, and the
// mouse tools land on the pixels under the pointer wherever the window is scrolled.

#include "TestSupport.h"
#include "analysis/ColourValue.h"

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

} // namespace

class TestPictureView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyPixelWithinReach_data();
    void everyPixelWithinReach();
    void fitAndPlaceStayAsTheyWere();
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

QTEST_MAIN(TestPictureView)
#include "tst_pictureview.moc"
