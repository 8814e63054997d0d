// Touch-up strokes taken back and made again in the real windows: brush and eraser
// strokes made with the mouse, then Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y pressed.

#include "TestSupport.h"
#include "analysis/ColourValue.h"

#include <QAbstractSlider>

using namespace verimetra;
using namespace testsupport;

namespace {

int colourAt(const QImage& image, int x, int y)
{
    return toColourValue(image.pixel(x, y));
}

// A light scan with a dark leaf of 60 x 40 at (40, 40), shown 1:1 and converted.
void convertedLeaf(Session& s)
{
    QImage scan = filled(200, s.clientHeight(), QColor(235, 235, 230));
    for (int y = 40; y < 80; ++y) {
        for (int x = 40; x < 100; ++x) {
            scan.setPixel(x, y, qRgb(30, 80, 25));
        }
    }
    s.openOneToOne(scan);
    s.setScale(10);
    s.press("cmdConvert");
    QApplication::setActiveWindow(s.window.get());
}

// A stroke with the mouse through `positions`, from press to release.
void stroke(Session& s, const char* tool, std::initializer_list<QPoint> positions)
{
    click(s.window.get(), tool);
    QWidget* picture = s.picture2();
    auto at = positions.begin();
    QTest::mousePress(picture, Qt::LeftButton, {}, *at);
    for (++at; at != positions.end(); ++at) {
        QTest::mouseMove(picture, *at);
    }
    QTest::mouseRelease(picture, Qt::LeftButton, {}, *std::prev(positions.end()));
}

void keys(Session& s, const QKeySequence& keys)
{
    QWidget* focus = QApplication::focusWidget();
    QTest::keySequence(focus ? focus : s.window.get(), keys);
}

const QKeySequence Undo(Qt::CTRL | Qt::Key_Z);

} // namespace

class TestTouchUp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysTakeStrokesBackAndMakeThemAgain_data();
    void keysTakeStrokesBackAndMakeThemAgain();
    void undoWhileTheButtonIsHeld();
    void drawingThePictureAnewForgetsTheStrokes_data();
    void drawingThePictureAnewForgetsTheStrokes();
    void textBoxesKeepTheirOwnUndo();
};

void TestTouchUp::keysTakeStrokesBackAndMakeThemAgain_data()
{
    QTest::addColumn<QKeySequence>("redo");
    QTest::newRow("Ctrl+Shift+Z") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    QTest::newRow("Ctrl+Y") << QKeySequence(Qt::CTRL | Qt::Key_Y);
}

void TestTouchUp::keysTakeStrokesBackAndMakeThemAgain()
{
    QFETCH(QKeySequence, redo);
    Session s;
    convertedLeaf(s);
    QList<QImage> states{s.picture()};
    // A wrong eraser stroke through the leaf, a brush stroke beside it, another
    // eraser stroke over both.
    stroke(s, "optEraser", {{30, 50}, {50, 52}, {80, 55}});
    QCOMPARE(colourAt(s.picture(), 70, 60), colour::White);
    states.append(s.picture());
    stroke(s, "optBrush", {{120, 100}, {130, 110}});
    QCOMPARE(colourAt(s.picture(), 140, 120), colour::Black);
    states.append(s.picture());
    stroke(s, "optEraser", {{110, 90}, {60, 60}});
    states.append(s.picture());
    QVERIFY(states[3] != states[2]);

    for (int step = 2; step >= 0; --step) {
        keys(s, Undo);
        QCOMPARE(s.picture(), states[step]);
    }
    keys(s, Undo); // nothing more to take back
    QCOMPARE(s.picture(), states[0]);
    for (int step = 1; step <= 3; ++step) {
        keys(s, redo);
        QCOMPARE(s.picture(), states[step]);
    }
    keys(s, redo);
    QCOMPARE(s.picture(), states[3]);

    // A new stroke after an undo: what was taken back cannot be made again.
    keys(s, Undo);
    stroke(s, "optBrush", {{10, 200}});
    const QImage latest = s.picture();
    keys(s, redo);
    QCOMPARE(s.picture(), latest);
    keys(s, Undo);
    QCOMPARE(s.picture(), states[2]);
}

void TestTouchUp::undoWhileTheButtonIsHeld()
{
    Session s;
    convertedLeaf(s);
    const QImage before = s.picture();
    click(s.window.get(), "optBrush");
    QWidget* picture = s.picture2();
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(120, 100));
    QTest::mouseMove(picture, QPoint(125, 110));
    QVERIFY(s.picture() != before);
    keys(s, Undo);
    QCOMPARE(s.picture(), before);
    // The rest of the drag paints nothing.
    QTest::mouseMove(picture, QPoint(150, 150));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(150, 150));
    QCOMPARE(s.picture(), before);
}

void TestTouchUp::drawingThePictureAnewForgetsTheStrokes_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Refresh") << QStringLiteral("refresh");
    QTest::newRow("threshold change") << QStringLiteral("threshold");
    QTest::newRow("another image") << QStringLiteral("open");
}

void TestTouchUp::drawingThePictureAnewForgetsTheStrokes()
{
    QFETCH(QString, how);
    Session s;
    convertedLeaf(s);
    stroke(s, "optBrush", {{120, 100}, {130, 110}});
    stroke(s, "optEraser", {{50, 50}});
    keys(s, Undo);
    if (how == QLatin1String("refresh")) {
        s.press("cmdRefresh");
    } else if (how == QLatin1String("threshold")) {
        child<QAbstractSlider>(s.window.get(), "scrlThreshold")->setValue(310);
    } else {
        s.openOneToOne(filled(200, s.clientHeight(), Qt::white), QStringLiteral("next.png"));
    }
    QApplication::setActiveWindow(s.window.get());
    const QImage anew = s.picture();
    keys(s, Undo);
    QCOMPARE(s.picture(), anew);
    keys(s, QKeySequence(Qt::CTRL | Qt::Key_Y));
    QCOMPARE(s.picture(), anew);
}

void TestTouchUp::textBoxesKeepTheirOwnUndo()
{
    Session s;
    convertedLeaf(s);
    stroke(s, "optBrush", {{120, 100}});
    const QImage painted = s.picture();
    auto* name = child<QLineEdit>(s.window.get(), "txtLeafName");
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("x"));
    keys(s, Undo);
    QCOMPARE(name->text(), QStringLiteral("leaf"));
    QCOMPARE(s.picture(), painted);
    // A click on the picture, the tool put away, gives the keys back to the picture.
    s.press("cmdHideTool");
    QTest::mouseClick(s.picture2(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(QApplication::focusWidget(), s.picture2());
    keys(s, Undo);
    QCOMPARE(colourAt(s.picture(), 130, 110), colour::White);
}

QTEST_MAIN(TestTouchUp)
#include "tst_touchup.moc"
