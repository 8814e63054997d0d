// Walks through one measurement of samples/leaves-white.jpg in the real program,
// then through the other samples (every leaf at once, leaves by colour, touching
// leaves cut apart), and saves a screenshot of the screen after each step, for the
// README.
// Run under an X server (Xvfb) with the xcb platform:
//   verimetra-tour <samples folder> <output folder>

#include "PlanePhotograph.h"
#include "TestSupport.h"
#include "app/MainWindow.h"

#include <QAbstractSlider>
#include <QDir>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

using namespace testsupport;

namespace {

void settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QTest::qWait(25);
    }
}

void shoot(const QString& folder, const char* name)
{
    settle();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    shot.save(QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png")));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        qWarning("usage: verimetra-tour <samples folder> <output folder>");
        return 2;
    }
    // Absolute: the file dialog takes a relative name from the folder it last showed.
    const QString samples = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);

    verimetra::MainWindow window;
    window.showMaximized();
    // Without a window manager nothing maximises; fill the screen by hand.
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    shoot(out, "01-start");

    auto* w = &window;
    auto press = [w](const char* name) { child<QAbstractButton>(w, name)->click(); };

    chooseFile(QDir(samples).filePath(QStringLiteral("leaves-white.jpg")));
    press("cmdImport");
    shoot(out, "02-open");

    // The sample is 1400 x 1000 pixels; the working picture is fitted to the window.
    verimetra::PictureSurface* picture = window.imageWindow()->picture2();
    const double r = window.session().state().fit.ratio;
    auto at = [r](double x, double y) { return QPointF(x * r, y * r); };
    // Along the ruler from its 0 mark to its 20 cm mark.
    sendMouse(picture, QEvent::MouseButtonPress, at(79.5, 884));
    sendMouse(picture, QEvent::MouseMove, at(700, 884));
    sendMouse(picture, QEvent::MouseMove, at(1260.6, 884));
    sendMouse(picture, QEvent::MouseButtonRelease, at(1260.6, 884));
    child<QLineEdit>(w, "txtUnit")->setText(QStringLiteral("20"));
    shoot(out, "03-scale");

    // The loupe while the line's end is put on the 20 cm mark: a second drag, held.
    sendMouse(picture, QEvent::MouseButtonPress, at(79.5, 884));
    sendMouse(picture, QEvent::MouseMove, at(900, 884));
    sendMouse(picture, QEvent::MouseMove, at(1260.6, 884));
    shoot(out, "10-loupe");
    sendMouse(picture, QEvent::MouseButtonRelease, at(1260.6, 884));

    press("cmdScaleOK");
    child<QAbstractButton>(w, "chkRegion")->click();
    sendMouse(picture, QEvent::MouseButtonPress, at(172, 222));
    sendMouse(picture, QEvent::MouseMove, at(540, 872));
    sendMouse(picture, QEvent::MouseButtonRelease, at(540, 872));
    shoot(out, "04-select");

    press("cmdRegionOK");
    // The veins are pale: a higher threshold keeps them in the leaf.
    child<QAbstractSlider>(w, "scrlThreshold")->setValue(450);
    press("cmdConvert");
    shoot(out, "05-convert");

    press("cmdMeasure");
    shoot(out, "06-measure");

    // The picture's last rows and its right part: the image window scrolls to them.
    QScrollArea* view = window.imageWindow()->scrollArea();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    shoot(out, "11-bottom-edge");
    view->verticalScrollBar()->setValue(0);
    view->horizontalScrollBar()->setValue(0);

    child<QLineEdit>(w, "txtLeafName")->setText(QStringLiteral("ovate leaf"));
    press("cmdDataOK");
    press("cmdDataFile");
    window.dataWindow()->move(window.width() - window.dataWindow()->width() - 40, 120);
    shoot(out, "07-table");
    press("cmdHide");

    // Every leaf of a scan at once: 24 small leaves in rows.
    chooseFile(QDir(samples).filePath(QStringLiteral("small-leaves.png")));
    press("cmdImport");
    const double s = window.session().state().fit.ratio;
    auto on = [s](double x, double y) { return QPointF(x * s, y * s); };
    child<QAbstractButton>(w, "optScale")->click();
    sendMouse(picture, QEvent::MouseButtonPress, on(79.5, 884));
    sendMouse(picture, QEvent::MouseMove, on(1260.6, 884));
    sendMouse(picture, QEvent::MouseButtonRelease, on(1260.6, 884));
    press("cmdScaleOK");
    // The selection leaves the ruler out.
    child<QAbstractButton>(w, "chkRegion")->click();
    sendMouse(picture, QEvent::MouseButtonPress, on(4, 4));
    sendMouse(picture, QEvent::MouseMove, on(1396, 850));
    sendMouse(picture, QEvent::MouseButtonRelease, on(1396, 850));
    press("cmdRegionOK");
    press("cmdConvert");
    press("cmdEachLeaf");
    shoot(out, "08-each-leaf");

    child<QLineEdit>(w, "txtLeafName")->setText(QStringLiteral("plot 7"));
    press("cmdRecordLeaves");
    press("cmdDataFile");
    window.dataWindow()->resize(window.width() * 3 / 4, window.dataWindow()->height());
    window.dataWindow()->move(window.width() / 4 - 40, 120);
    shoot(out, "09-leaves-table");
    press("cmdHide");

    // A photograph, told by colour: leaves on soil, shadows, a ruler, a label and a
    // red square; the scale from the file's resolution.
    chooseFile(QDir(samples).filePath(QStringLiteral("leaves-photo-soil.png")));
    press("cmdImport");
    press("cmdScaleFromFile");
    child<QAbstractButton>(w, "chkByColour")->click();
    press("cmdConvert");
    press("cmdEachLeaf");
    shoot(out, "12-by-colour");

    // Touching leaves cut apart: a pair and a row of three, at the suggested threshold;
    // the selection leaves the ruler out.
    chooseFile(QDir(samples).filePath(QStringLiteral("touching-leaves.png")));
    press("cmdImport");
    const double t = window.session().state().fit.ratio;
    auto onTouching = [t](double x, double y) { return QPointF(x * t, y * t); };
    press("cmdScaleFromFile");
    child<QAbstractButton>(w, "chkByColour")->click(); // back to the threshold
    child<QAbstractButton>(w, "chkRegion")->click();
    sendMouse(picture, QEvent::MouseButtonPress, onTouching(4, 4));
    sendMouse(picture, QEvent::MouseMove, onTouching(1396, 850));
    sendMouse(picture, QEvent::MouseButtonRelease, onTouching(1396, 850));
    press("cmdRegionOK");
    press("cmdAutoThreshold");
    press("cmdConvert");
    child<QAbstractButton>(w, "chkSplitTouching")->click();
    press("cmdEachLeaf");
    // The leaves lie across the middle of the picture, which is wider than the window.
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
    view->verticalScrollBar()->setValue(0);
    shoot(out, "13-split-touching");

    // A photograph taken 20 degrees off the vertical, measured through its 2 cm
    // square: "Reference…", a click inside the square, its side, the plane.
    QTemporaryDir drawn;
    planephoto::Camera camera;
    camera.picture = QSize(2400, 1800);
    camera.pixelsPerMm = 9;
    camera.tiltDegrees = 20;
    camera.turnDegrees = 15;
    const planephoto::Photograph tilted =
        planephoto::photograph(camera, planephoto::usualLeaves(),
                               {{planephoto::squarePolygon({30, 30}, 20, 10), planephoto::Red}});
    const QString tiltedPath = drawn.filePath(QStringLiteral("leaves-at-a-slant.png"));
    tilted.picture.save(tiltedPath);
    chooseFile(tiltedPath);
    press("cmdImport");
    child<QAbstractButton>(w, "chkSplitTouching")->click(); // as it was
    press("cmdReference");
    const double fit = window.session().state().fit.ratio;
    const QPointF square = planephoto::mapPoint(tilted.planeToPicture, {30, 30}) * fit;
    picture = window.imageWindow()->picture2();
    sendMouse(picture, QEvent::MouseButtonPress, square);
    sendMouse(picture, QEvent::MouseButtonRelease, square);
    child<QLineEdit>(w, "txtReferenceSize")->setText(QStringLiteral("2"));
    press("cmdReferenceOK");
    press("cmdAutoThreshold");
    press("cmdConvert");
    press("cmdEachLeaf");
    shoot(out, "14-reference-square");
    return 0;
}
