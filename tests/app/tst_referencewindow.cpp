// The scale from a reference object through the real windows: "Reference…", a
// click inside the object on the picture, its outline shown, its size typed and
// confirmed; with a square of known side every measurement after is on the plane of
// the leaves. Made photographs, flat and taken at a slant, with exact truth.

#include "PlanePhotograph.h"
#include "TestSupport.h"
#include "image/ReferenceOverlay.h"

#include <QCheckBox>
#include <QLabel>

using namespace verimetra;
using namespace testsupport;

namespace {

struct Scene
{
    planephoto::Photograph photo;
    QPointF squareCentre; // pixels
    double pixelsPerCm = 0;
};

// The usual leaves with a red square of 2 cm at (30, 30) mm, through a camera turned
// by `tilt`, drawn for a picture `height` pixels high.
Scene makeScene(int height, double tilt)
{
    planephoto::Camera camera;
    camera.tiltDegrees = tilt;
    camera.turnDegrees = 20;
    camera.picture = QSize(height * 5 / 4, height);
    camera.pixelsPerMm = height / 190.0;
    Scene scene;
    scene.photo =
        planephoto::photograph(camera, planephoto::usualLeaves(),
                               {{planephoto::squarePolygon({30, 30}, 20, 10), planephoto::Red}});
    scene.squareCentre = planephoto::mapPoint(scene.photo.planeToPicture, {30, 30});
    scene.pixelsPerCm = camera.pixelsPerMm * 10;
    return scene;
}

void clickPicture(Session& s, QPointF at)
{
    sendMouse(s.picture2(), QEvent::MouseButtonPress, at);
    sendMouse(s.picture2(), QEvent::MouseButtonRelease, at);
}

void typeSize(Session& s, const QString& text)
{
    auto* box = child<QLineEdit>(s.window.get(), "txtReferenceSize");
    box->selectAll();
    QTest::keyClicks(box, text);
}

// Each made leaf's relative error, matched to the nearest leaf found.
QList<double> leafErrors(const planephoto::Photograph& photo, const LeafReport& report)
{
    QList<double> errors;
    for (qsizetype i = 0; i < photo.leafAreas.size(); ++i) {
        qsizetype best = -1;
        double nearest = 1e300;
        for (qsizetype j = 0; j < report.values.size(); ++j) {
            const double d = std::hypot(report.values[j].centroidX - photo.leafCentres[i].x(),
                                        report.values[j].centroidY - photo.leafCentres[i].y());
            if (d < nearest) {
                nearest = d;
                best = j;
            }
        }
        errors.append(best < 0 ? 1.0 : report.areas[best] / (photo.leafAreas[i] / 100) - 1);
    }
    return errors;
}

} // namespace

class TestReferenceWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void measuresThroughTheReference_data();
    void measuresThroughTheReference();
    void aClickBesideAnyObjectFindsNone();
    void aScaleLineTakesThePlaceOfTheReference();
};

void TestReferenceWindow::measuresThroughTheReference_data()
{
    QTest::addColumn<double>("tilt");
    QTest::addColumn<bool>("square");
    QTest::addColumn<QString>("size");
    QTest::addColumn<double>("largestError");
    QTest::newRow("flat, its area") << 0.0 << false << QStringLiteral("4") << 0.02;
    QTest::newRow("flat, its side") << 0.0 << true << QStringLiteral("2") << 0.02;
    QTest::newRow("20 degrees, its side: on the plane")
        << 20.0 << true << QStringLiteral("2") << 0.02;
}

void TestReferenceWindow::measuresThroughTheReference()
{
    QFETCH(double, tilt);
    QFETCH(bool, square);
    QFETCH(QString, size);
    QFETCH(double, largestError);
    Session s;
    const Scene scene = makeScene(s.clientHeight(), tilt);
    s.openOneToOne(scene.photo.picture);
    QCOMPARE(child<QPushButton>(s.window.get(), "cmdReference")->text(),
             QStringLiteral("Reference…"));
    QCOMPARE(child<QCheckBox>(s.window.get(), "chkReferenceSquare")->text(),
             QStringLiteral("It is a square: correct the perspective"));
    QVERIFY(!s.enabled("txtReferenceSize"));

    // "Reference…", then a click inside the square: its outline is shown, its corners
    // marked; the click draws no scale line.
    s.press("cmdReference");
    clickPicture(s, scene.squareCentre);
    const ReferenceOverlay* overlay = s.picture2()->reference();
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->outline().size(), 4);
    QVERIFY(overlay->outline().boundingRect().contains(scene.squareCentre));
    QCOMPARE(s.state().scaleLine.length, 0.0);
    auto* squareBox = child<QCheckBox>(s.window.get(), "chkReferenceSquare");
    QVERIFY(squareBox->isEnabled());
    QVERIFY(squareBox->isChecked());
    QVERIFY(s.enabled("txtReferenceSize"));
    QVERIFY(!s.enabled("cmdConvert"));

    if (!square) {
        QTest::mouseClick(squareBox, Qt::LeftButton, {}, QPoint(6, squareBox->height() / 2));
        QVERIFY(!squareBox->isChecked());
    }
    QCOMPARE(child<QLabel>(s.window.get(), "lblReferenceUnit")->text(),
             square ? QStringLiteral("cm") : QStringLiteral("cm²"));
    // Typed, confirmed with Return: the scale step is done, as "OK" does it.
    typeSize(s, size);
    QTest::keyClick(child<QLineEdit>(s.window.get(), "txtReferenceSize"), Qt::Key_Return);
    QVERIFY(s.state().scaleConfirmed);
    QVERIFY(s.enabled("cmdConvert"));
    QCOMPARE(s.state().plane.has_value(), square);

    // The threshold midway between leaf and paper, converted, each leaf.
    s.press("cmdAutoThreshold");
    s.press("cmdConvert");
    s.setText("txtMinLeaf", QStringLiteral("0.05"));
    s.press("cmdEachLeaf");
    const LeafReport* leaves = s.window->session().leaves();
    QVERIFY(leaves);
    // Five leaves; the square is none of them.
    QCOMPARE(leaves->values.size(), 5);
    for (const LeafValues& v : leaves->values) {
        QVERIFY(
            !overlay->outline().containsPoint(QPointF(v.centroidX, v.centroidY), Qt::OddEvenFill));
    }
    double largest = 0;
    for (const double e : leafErrors(scene.photo, *leaves)) {
        largest = std::max(largest, std::abs(e));
    }
    QVERIFY2(largest <= largestError, qPrintable(QString::number(largest)));
    // The leaf area is the leaves' on the plane, the square left out; the provenance
    // says what the reference was.
    double truth = 0;
    for (const double a : scene.photo.leafAreas) {
        truth += a / 100;
    }
    QCOMPARE_LE(std::abs(s.state().lastArea / truth - 1), largestError);
    const Provenance how = s.window->session().provenance();
    QVERIFY(how.referencePixels > 0);
    QCOMPARE(how.referenceSide, square ? 2.0 : 0.0);
    QCOMPARE(how.referenceArea, square ? 0.0 : 4.0);
    if (tilt == 0) {
        QCOMPARE_LE(std::abs(how.pixelsPerUnit / scene.pixelsPerCm - 1), 0.005);
    }
}

void TestReferenceWindow::aClickBesideAnyObjectFindsNone()
{
    Session s;
    const Scene scene = makeScene(s.clientHeight(), 0);
    s.openOneToOne(scene.photo.picture);
    s.press("cmdReference");
    auto seen = std::make_shared<SeenBox>();
    answerBox(QMessageBox::Ok, seen);
    clickPicture(s, QPointF(3, s.picture().height() - 3));
    QTRY_VERIFY(seen->seen);
    QCOMPARE(seen->title, QStringLiteral("Verimetra"));
    QVERIFY2(seen->text.contains(QStringLiteral("No reference object")), qPrintable(seen->text));
    QVERIFY(!s.picture2()->reference()->isVisible());
    QVERIFY(!s.enabled("txtReferenceSize"));
    QVERIFY(!s.enabled("cmdReferenceOK"));

    // A leaf is an object, but no square: its area can be typed, not its side.
    s.press("cmdReference");
    clickPicture(s, scene.photo.leafCentres[3]);
    QVERIFY(s.picture2()->reference()->isVisible());
    QVERIFY(!s.enabled("chkReferenceSquare"));
    QVERIFY(s.enabled("cmdReferenceOK"));
    // A size of 0 is refused with a message; the scale step stays open.
    typeSize(s, QStringLiteral("0"));
    auto refused = std::make_shared<SeenBox>();
    answerBox(QMessageBox::Ok, refused);
    s.press("cmdReferenceOK");
    QTRY_VERIFY(refused->seen);
    QVERIFY(!s.state().scaleConfirmed);
    // A click without "Reference…" before it finds nothing new.
    const QPolygonF before = s.picture2()->reference()->outline();
    clickPicture(s, scene.squareCentre);
    QCOMPARE(s.picture2()->reference()->outline(), before);
}

void TestReferenceWindow::aScaleLineTakesThePlaceOfTheReference()
{
    Session s;
    const Scene scene = makeScene(s.clientHeight(), 20);
    s.openOneToOne(scene.photo.picture);
    s.press("cmdReference");
    clickPicture(s, scene.squareCentre);
    typeSize(s, QStringLiteral("2"));
    s.press("cmdReferenceOK");
    QVERIFY(s.state().plane);
    // "Draw the scale line" again, a line drawn and confirmed: the line's scale, flat.
    auto* optScale = child<QAbstractButton>(s.window.get(), "optScale");
    QTest::mouseClick(optScale, Qt::LeftButton, {}, QPoint(6, optScale->height() / 2));
    s.setScale(100);
    QVERIFY(!s.state().plane);
    QVERIFY(!s.state().reference);
    QVERIFY(!s.picture2()->reference()->isVisible());
    s.press("cmdConvert");
    s.press("cmdMeasure");
    QCOMPARE(s.window->session().provenance().referencePixels, 0.0);
}

QTEST_MAIN(TestReferenceWindow)
#include "tst_referencewindow.moc"
