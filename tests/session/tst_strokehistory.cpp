// Taking touch-up strokes back and making them again, on the session alone: exact
// pixels back, one step per stroke, what forgets the steps, and what an undo does to
// the last count and its leaves.

#include "analysis/ColourValue.h"
#include "analysis/Conversion.h"
#include "imaging/PixelAccess.h"
#include "imaging/ReplacedPixels.h"
#include "session/MeasurementSession.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>

using namespace verimetra;

namespace {

// 120 x 80, light, with a dark leaf of 40 x 30 at (30, 20).
QImage scan()
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(qRgb(235, 235, 230));
    for (int y = 20; y < 50; ++y) {
        for (int x = 30; x < 70; ++x) {
            image.setPixel(x, y, qRgb(30, 80, 25));
        }
    }
    return image;
}

ToolChoice tool(bool ToolChoice::*which)
{
    ToolChoice tools;
    tools.*which = true;
    tools.eraserColour = colour::White;
    tools.brushColour = colour::Black;
    return tools;
}

void stroke(MeasurementSession& session, std::initializer_list<QPointF> positions)
{
    auto at = positions.begin();
    session.pressAt(float(at->x()), float(at->y()));
    for (++at; at != positions.end(); ++at) {
        session.moveTo(float(at->x()), float(at->y()));
    }
    session.release();
}

// Whether every pixel that differs lies within `area`, and `area` within the strokes'
// reach (no stroke here spans more than 81 x 61 pixels): what a view repaints.
bool changesWithin(const QImage& before, const QImage& after, const QRect& area)
{
    if (area.width() > 81 || area.height() > 61) {
        return false;
    }
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y) && !area.contains(x, y)) {
                return false;
            }
        }
    }
    return true;
}

// The scan shown 1:1 and converted: black leaf on white.
void converted(MeasurementSession& session)
{
    session.hideOutlines(); // as a new image window does
    session.takePicture(QStringLiteral("scan.png"), scan());
    session.reset(80);
    session.convert(ThresholdStart);
}

} // namespace

class TestStrokeHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void undoAndRedoGiveBackExactPixels();
    void oneStepPerStrokeAndOnlyWhatItReplaced();
    void strokeThatChangesNothingIsNoStep();
    void newStrokeDropsWhatCouldBeMadeAgain();
    void undoDuringAStrokeTakesItBack();
    void drawingThePictureAnewForgetsTheSteps_data();
    void drawingThePictureAnewForgetsTheSteps();
    void undoAfterAMeasurementIsATouchUp();
    void byteLimitDropsTheOldestSteps();
};

void TestStrokeHistory::undoAndRedoGiveBackExactPixels()
{
    MeasurementSession session;
    converted(session);
    QList<QImage> states{session.picture()};
    // An eraser stroke across the leaf, a brush stroke that overlaps it, a second
    // eraser stroke over both, and a brush stroke that turns back on itself.
    session.setTools(tool(&ToolChoice::eraser));
    stroke(session, {{20, 25}, {35, 27}, {60, 30}});
    states.append(session.picture());
    session.setTools(tool(&ToolChoice::brush));
    stroke(session, {{50, 10}, {52, 40}});
    states.append(session.picture());
    session.setTools(tool(&ToolChoice::eraser));
    stroke(session, {{40, 40}, {90, 45}});
    states.append(session.picture());
    session.setTools(tool(&ToolChoice::brush));
    stroke(session, {{70, 45}, {50, 35}, {30, 30}, {60, 20}, {35, 48}});
    states.append(session.picture());
    QCOMPARE(session.history().undoCount(), size_t(4));

    QSignalSpy changed(&session, &MeasurementSession::pictureChanged);
    for (int step = 3; step >= 0; --step) {
        QVERIFY(session.undo());
        QCOMPARE(session.picture(), states[step]);
        QVERIFY(changesWithin(states[step + 1], states[step], changed.last().at(0).toRect()));
    }
    QVERIFY(!session.undo());
    QCOMPARE(session.picture(), states[0]);
    for (int step = 1; step <= 4; ++step) {
        QVERIFY(session.redo());
        QCOMPARE(session.picture(), states[step]);
        QVERIFY(changesWithin(states[step - 1], states[step], changed.last().at(0).toRect()));
    }
    QVERIFY(!session.redo());
    QCOMPARE(changed.count(), 8);
}

void TestStrokeHistory::oneStepPerStrokeAndOnlyWhatItReplaced()
{
    MeasurementSession session;
    converted(session);
    session.setTools(tool(&ToolChoice::eraser));
    // Ten stamps from (30, 20) to (39, 20): 31 rows of 41 pixels, all on the leaf
    // (rows 20 to 50; row 50 is white already and replaced by nothing).
    session.pressAt(30, 20);
    for (int x = 31; x < 40; ++x) {
        session.moveTo(float(x), 20);
    }
    session.release();
    QCOMPARE(session.history().undoCount(), size_t(1));
    // 30 rows of 40 black pixels were replaced; the stamps' white pixels were not.
    // Kept as one run per row: 4 bytes a pixel, 12 a run, a little bookkeeping.
    const size_t bytes = session.history().bytes();
    QVERIFY2(bytes >= 30 * 40 * 4 + 30 * 12, qPrintable(QString::number(bytes)));
    QVERIFY2(bytes <= 30 * 40 * 4 + 30 * 12 + 256, qPrintable(QString::number(bytes)));
}

void TestStrokeHistory::strokeThatChangesNothingIsNoStep()
{
    MeasurementSession session;
    converted(session);
    session.setTools(tool(&ToolChoice::brush));
    stroke(session, {{100, 10}, {100, 30}});
    const QImage painted = session.picture();
    QVERIFY(session.undo());
    // The eraser over white only: nothing replaced, so no step, and the stroke
    // taken back can still be made again.
    session.setTools(tool(&ToolChoice::eraser));
    stroke(session, {{80, 5}, {81, 5}});
    QCOMPARE(session.history().undoCount(), size_t(0));
    QVERIFY(session.history().canRedo());
    QVERIFY(session.redo());
    QCOMPARE(session.picture(), painted);
}

void TestStrokeHistory::newStrokeDropsWhatCouldBeMadeAgain()
{
    MeasurementSession session;
    converted(session);
    session.setTools(tool(&ToolChoice::brush));
    stroke(session, {{90, 5}});
    stroke(session, {{90, 45}});
    QVERIFY(session.undo());
    QVERIFY(session.history().canRedo());
    stroke(session, {{5, 5}});
    QVERIFY(!session.history().canRedo());
    QVERIFY(!session.redo());
    QCOMPARE(session.history().undoCount(), size_t(2));
}

void TestStrokeHistory::undoDuringAStrokeTakesItBack()
{
    MeasurementSession session;
    converted(session);
    const QImage before = session.picture();
    session.setTools(tool(&ToolChoice::brush));
    session.pressAt(80, 5);
    session.moveTo(85, 10);
    QVERIFY(session.undo());
    QCOMPARE(session.picture(), before);
    QVERIFY(!session.state().paint.dragging);
    // The rest of the drag paints nothing; the stroke can be made again.
    session.moveTo(80, 40);
    session.release();
    QCOMPARE(session.picture(), before);
    QVERIFY(session.redo());
    QCOMPARE(pointAt(session.picture(), 85, 10), colour::Black);
    QCOMPARE(pointAt(session.picture(), 80, 45), colour::White);
    // Redo while a stroke is drawn does nothing; its undo takes the stroke back.
    QVERIFY(session.undo());
    session.pressAt(100, 60);
    QVERIFY(!session.redo());
    session.release();
    QCOMPARE(pointAt(session.picture(), 100, 60), colour::Black);
    QVERIFY(!session.history().canRedo());
}

void TestStrokeHistory::drawingThePictureAnewForgetsTheSteps_data()
{
    QTest::addColumn<std::function<void(MeasurementSession&)>>("anew");
    // Refresh and a threshold change both clear the picture, then fit it again.
    QTest::newRow("refresh") << std::function<void(MeasurementSession&)>([](MeasurementSession& s) {
        s.clearPicture(Qt::white);
        s.reset(80);
    });
    QTest::newRow("cleared, no fit") << std::function<void(MeasurementSession&)>(
        [](MeasurementSession& s) { s.clearPicture(Qt::white); });
    QTest::newRow("fit alone") << std::function<void(MeasurementSession&)>(
        [](MeasurementSession& s) { s.reset(80); });
    QTest::newRow("another picture")
        << std::function<void(MeasurementSession&)>([](MeasurementSession& s) {
               s.takePicture(QStringLiteral("other.png"), scan().mirrored(true, false));
               s.reset(80);
           });
    QTest::newRow("closed") << std::function<void(MeasurementSession&)>(
        [](MeasurementSession& s) { s.closePicture(); });
}

void TestStrokeHistory::drawingThePictureAnewForgetsTheSteps()
{
    QFETCH(std::function<void(MeasurementSession&)>, anew);
    MeasurementSession session;
    converted(session);
    session.setTools(tool(&ToolChoice::brush));
    stroke(session, {{90, 5}});
    stroke(session, {{90, 45}});
    QVERIFY(session.undo());
    anew(session);
    QVERIFY(!session.history().canUndo());
    QVERIFY(!session.history().canRedo());
    QCOMPARE(session.history().bytes(), size_t(0));
    const QImage drawn = session.picture();
    QVERIFY(!session.undo());
    QVERIFY(!session.redo());
    QCOMPARE(session.picture(), drawn);
}

void TestStrokeHistory::undoAfterAMeasurementIsATouchUp()
{
    MeasurementSession session;
    converted(session);
    session.setTools(tool(&ToolChoice::scaleLine));
    stroke(session, {{0, 70}, {10, 70}});
    // A brush stroke adds a square of 11 x 11 pixels beside the leaf.
    ToolChoice brush = tool(&ToolChoice::brush);
    session.setTools(brush);
    session.setTools(tool(&ToolChoice::toolSize));
    stroke(session, {{0, 0}, {10, 10}});
    session.setTools(brush);
    stroke(session, {{100, 60}});
    QVERIFY(session.measure(QStringLiteral("1")).ok());
    QCOMPARE(session.state().measurement.blackPixelCount, double(40 * 30 + 11 * 11));
    QVERIFY(session.splitIntoLeaves(0).ok());
    QVERIFY(session.leaves());

    QSignalSpy leaves(&session, &MeasurementSession::leavesChanged);
    QVERIFY(session.undo());
    // The stroke's pixels are white again, the leaf stays marked red, and the count
    // and its leaves no longer describe the picture.
    QCOMPARE(pointAt(session.picture(), 105, 65), colour::White);
    QCOMPARE(pointAt(session.picture(), 40, 30), colour::Red);
    QCOMPARE(leaves.count(), 1);
    QVERIFY(!session.leaves());
    QVERIFY(!session.splitIntoLeaves(0).ok());
}

void TestStrokeHistory::byteLimitDropsTheOldestSteps()
{
    MeasurementSession session;
    converted(session);
    session.setTools(tool(&ToolChoice::brush));
    QCOMPARE(session.history().byteLimit(), StrokeHistory::DefaultByteLimit);
    for (int x : {70, 75, 80, 85}) {
        stroke(session, {{float(x), 0}, {float(x), 50}});
    }
    QCOMPARE(session.history().undoCount(), size_t(4));

    // A limit that holds about two of these strokes: the two oldest go.
    StrokeHistory history;
    QImage picture(100, 100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    std::vector<QImage> states;
    for (int step = 0; step < 4; ++step) {
        history.beginStroke();
        stamp(picture, float(step * 20), 0, 9, 99, colour::Black, history.recording());
        QVERIFY(history.endStroke());
        states.push_back(picture);
    }
    const size_t oneStep = history.bytes() / 4;
    history.setByteLimit(2 * oneStep + oneStep / 2);
    QCOMPARE(history.undoCount(), size_t(2));
    QVERIFY(history.bytes() <= history.byteLimit());
    QVERIFY(!history.undo(picture).isEmpty());
    QCOMPARE(picture, states[2]);
    QVERIFY(!history.undo(picture).isEmpty());
    QCOMPARE(picture, states[1]);
    QVERIFY(history.undo(picture).isEmpty());

    // The newest step is kept even when it alone passes the limit.
    history.setByteLimit(1);
    history.beginStroke();
    stamp(picture, 0, 0, 99, 99, colour::White, history.recording());
    QVERIFY(history.endStroke());
    QCOMPARE(history.undoCount(), size_t(1));
    QCOMPARE(history.redoCount(), size_t(0));
    QVERIFY(!history.undo(picture).isEmpty());
    QCOMPARE(picture, states[1]);
}

QTEST_GUILESS_MAIN(TestStrokeHistory)
#include "tst_strokehistory.moc"
