// The main window driven offscreen: its start-up state, the step panels and their
// transitions along a measurement, and the ways of quitting.

#include "TestSupport.h"
#include "app/MainWindow.h"
#include "app/OptionButton.h"
#include "app/RegionCheckBox.h"
#include "app/StepFrame.h"
#include "image/ImageWindow.h"
#include "results/DataWindow.h"
#include "results/ResultsGrid.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace verimetra;
using namespace testsupport;

// Each test slot gets its own maximized MainWindow from init, and cleanup destroys it, so no panel
// state, results row or open image passes from one test to the next; image files go into a
// temporary directory that lasts as long as the test object.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Made anew before every test and reset after it; every helper below looks controls up under
    // this window.
    std::unique_ptr<MainWindow> m_window;
    // Holds the image files the tests open; QTemporaryDir removes it with its contents when the
    // test object is destroyed.
    QTemporaryDir m_dir;

    // QImage::save picks the format from the suffix of name, so "square.png" is written as PNG;
    // the full path is returned for openImage.
    QString writeImage(const QString& name, const QImage& image)
    {
        const QString path = m_dir.filePath(name);
        image.save(path);
        return path;
    }
    // The path is handed to chooseFile before cmdImport is clicked, the same order every file
    // dialog in these tests uses.
    void openImage(const QString& path)
    {
        chooseFile(path);
        click(m_window.get(), "cmdImport");
    }
    // Reads a StepFrame's panel flag. closedPanelTakesNoInputButKeepsItsLook shows this flag can
    // be off while the controls inside still report enabled, so the tests check panel and enabled
    // separately.
    bool panel(const char* name) { return child<StepFrame>(m_window.get(), name)->panelEnabled(); }
    // QWidget::isEnabled is also false when any parent is disabled, so this reports the whole
    // chain up to the window, not only the control's own flag.
    bool enabled(const char* name) { return child(m_window.get(), name)->isEnabled(); }
    // Only usable with an image open: startUpWindow shows imageWindow() is null until one is
    // opened.
    QWidget* picture2() { return child(m_window->imageWindow(), "Picture2"); }

private Q_SLOTS:
    // Waiting for the window to be exposed makes the geometry and layout real before tests click
    // at points or compare rectangles.
    void init()
    {
        m_window = std::make_unique<MainWindow>();
        m_window->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Destroying the window here keeps its boxes, notices and spies from reaching the next test.
    void cleanup() { m_window.reset(); }

    void startUpControls_data();
    void startUpControls();
    void startUpWindow();
    void transitionsAlongAMeasurement();
    void closedPanelTakesNoInputButKeepsItsLook();
    void tabReachesTheUsableControlsInOrder();
    void lowScreenKeepsTheBottomStrip();
    void addedControlsInSightOnALaptopScreen();
    void quitNoLeavesEverything();
    void quitYesShowsNoticesThenEnds();
    void closeRequestAsksAndIsCancelled();
    void systemCloseDoesNotAsk();
    void cancelledSessionEndAsksAgain();
};

// One row per control, named after its objectName. ownEnabled is what isEnabled reports at
// start-up, so a control inside a closed panel counts as disabled even if its own flag is set.
void TestMainWindow::startUpControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ownEnabled");

    // The text is read as UTF-8 and the name as Latin-1, because object names are plain ASCII.
    auto row = [](const char* name, const char* text, bool on) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(text) << on;
    };
    row("Label3", "Verimetra", true);
    row("cmdImport", "Open Image file", true);
    row("lblUnit", "Unit of measurement:", false);
    row("txtUnit", "1", false);
    row("cmbUnit", "cm", false);
    row("optScale", "Draw the scale line", false);
    row("cmdScaleOK", "OK", false);
    row("chkRegion", "Enclose the leaf with selection tool", false);
    row("cmdRegionOK", "OK", false);
    row("lblSetThreshold", "Set threshold:", false);
    row("lblThreshold", "300", false);
    row("cmdConvert", "Convert", false);
    row("cmdRefresh", "Refresh", false);
    row("optPaintSize", "Change Eraser/Brush tool size", false);
    row("optEraser", "Eraser:", false);
    row("optBrush", "Brush:", false);
    row("cmdHideTool", "Hide tool", false);
    row("cmdMeasure", "3. Calculate the leaf area", false);
    row("Text2", "Leaf image name:", true);
    row("txtLeafName", "", true);
    row("Text1", "Leaf area:", true);
    row("txtLeafA", "", true);
    row("cmdDataOK", "Record Value", true);
    row("cmdDataFile", "Data Table", true);
    row("cmdPicUnload", "Close Image", true);
    row("cmdEnd", "EXIT", true);
}

// How the shown text is read depends on the widget's kind. A widget of none of the four kinds
// leaves shown empty, which matches only an empty expected text. Any button must also start
// unchecked.
void TestMainWindow::startUpControls()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, ownEnabled);
    QWidget* control = m_window->findChild<QWidget*>(name);
    QVERIFY(control);
    QString shown;
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        shown = button->text();
        QVERIFY2(!button->isChecked(), "no option or box is selected at start-up");
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        shown = label->text();
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        shown = edit->text();
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        shown = combo->currentText();
    }
    QCOMPARE(shown, text);
    QCOMPARE(control->isEnabled(), ownEnabled);
    // isVisible is true only when every parent is shown too, which the maximized window from init
    // provides.
    QVERIFY(control->isVisible());
}

// The window's own settings, the unit list, the threshold slider, the session's zeroed state and
// the hidden data table, all checked before any image is opened.
void TestMainWindow::startUpWindow()
{
    QCOMPARE(m_window->objectName(), QStringLiteral("mdifrmMain"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("VERIMETRA"));
    QVERIFY(m_window->windowState() & Qt::WindowMaximized);
    QVERIFY(!m_window->windowIcon().isNull());
    // All four step panels start closed; transitionsAlongAMeasurement shows which ones opening an
    // image turns on.
    for (const char* frame : {"frameScale", "frameSelect", "frameBW", "framePaint"}) {
        QVERIFY2(!panel(frame), frame);
    }
    auto* unit = child<QComboBox>(m_window.get(), "cmbUnit");
    QCOMPARE(unit->count(), 2);
    QCOMPARE(unit->itemText(0), QStringLiteral("cm"));
    QCOMPARE(unit->itemText(1), QStringLiteral("mm"));
    // Editable, so a unit other than the two listed can be typed into the box.
    QVERIFY(unit->isEditable());
    auto* threshold = child<QAbstractSlider>(m_window.get(), "scrlThreshold");
    // The threshold starts at 300, halfway along its 100 to 500 range.
    QCOMPARE(threshold->value(), 300);
    QCOMPARE(threshold->minimum(), 100);
    QCOMPARE(threshold->maximum(), 500);
    QCOMPARE(threshold->singleStep(), 10);
    QCOMPARE(threshold->pageStep(), 1);

    // Nothing recorded, no image counted, no scale line drawn and no region chosen yet.
    const SessionState& s = m_window->session().state();
    QCOMPARE(m_window->results().rowCount(), 0);
    QCOMPARE(s.imageCounter, 0);
    QCOMPARE(s.scaleLine.length, 0.0);
    const RegionBounds& region = s.selection.region;
    QCOMPARE(region.left + region.top + region.right + region.bottom, 0.0);
    QCOMPARE(s.selection.mode, RegionMode::None);
    QCOMPARE(s.unitNames[0], QStringLiteral("cm"));
    QCOMPARE(s.unitNames[1], QStringLiteral("mm"));

    // No image window exists until an image is opened, while the data window already exists but
    // stays hidden until cmdDataFile shows it.
    QVERIFY(!m_window->imageWindow());
    DataWindow* data = m_window->dataWindow();
    QVERIFY(data && data->isHidden());
    QCOMPARE(data->objectName(), QStringLiteral("frmData"));
    ResultsGrid* grid = data->grid();
    // A single row, holding only the three headings below.
    QCOMPARE(grid->rows(), 1);
    const QStringList headings{QStringLiteral("No."), QStringLiteral("File name"),
                               QStringLiteral("Area")};
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(grid->cellText(0, c), headings[c]);
    }
    // Integer division: 800 / 15 = 53 pixels and 3000 / 15 = 200 pixels.
    QCOMPARE(grid->columnWidth(0), 800 / 15);
    QCOMPARE(grid->columnWidth(1), 3000 / 15);
    QCOMPARE(grid->cellAlignment(0, 2), Qt::AlignLeft | Qt::AlignBottom);
}

void TestMainWindow::transitionsAlongAMeasurement()
{
    // A dark square on white: something to convert and measure.
    QImage image = filled(40, 30);
    // A 10 x 10 square covering pixels 10 to 19 in both directions of a 40 x 30 white image, so
    // converting leaves something to measure.
    for (int y = 10; y < 20; ++y) {
        for (int x = 10; x < 20; ++x) {
            image.setPixel(x, y, qRgb(20, 60, 20));
        }
    }
    // Opening the image starts the scale step, checked next.
    openImage(writeImage(QStringLiteral("square.png"), image));
    QVERIFY(m_window->imageWindow());

    // StartScaleStep: the scale panel open with the scale-line mode on, the rest closed.
    QVERIFY(panel("frameScale"));
    QVERIFY(child<OptionButton>(m_window.get(), "optScale")->isChecked());
    for (const char* name : {"lblUnit", "txtUnit", "cmbUnit", "optScale"}) {
        QVERIFY2(enabled(name), name);
    }
    QVERIFY(!enabled("cmdScaleOK"));
    QVERIFY(!panel("frameSelect") && !enabled("chkRegion") && !enabled("cmdRegionOK"));
    QVERIFY(!panel("frameBW") && !enabled("cmdConvert"));
    QVERIFY(!panel("framePaint") && !enabled("optBrush"));
    QVERIFY(!enabled("cmdMeasure"));

    // A press in scale-line mode enables the scale's OK at once.
    QTest::mousePress(picture2(), Qt::LeftButton, {}, QPoint(5, 5));
    // The OK is enabled on the press itself, before any move or release.
    QVERIFY(enabled("cmdScaleOK"));
    QTest::mouseMove(picture2(), QPoint(25, 5));
    QTest::mouseRelease(picture2(), Qt::LeftButton, {}, QPoint(25, 5));
    // The line runs from (5, 5) to (25, 5), so its length is 25 - 5 = 20 pixels.
    QCOMPARE(m_window->session().state().scaleLine.length, 20.0);

    // FinishScaleStep.
    click(m_window.get(), "cmdScaleOK");
    // Confirming the scale turns scale-line mode off and opens the three later panels, while the
    // scale panel itself stays open.
    QVERIFY(!child<OptionButton>(m_window.get(), "optScale")->isChecked());
    QVERIFY(panel("frameSelect") && enabled("chkRegion") && !enabled("cmdRegionOK"));
    QVERIFY(panel("frameBW") && enabled("cmdConvert") && enabled("scrlThreshold"));
    QVERIFY(panel("framePaint") && enabled("optBrush") && enabled("cmdHideTool"));
    QVERIFY(!enabled("cmdScaleOK"));
    QVERIFY(panel("frameScale"));

    // FinishConvertStep, then FinishMeasureStep.
    click(m_window.get(), "cmdConvert");
    // Converting keeps the paint panel open and makes measuring possible.
    QVERIFY(panel("framePaint") && enabled("cmdMeasure"));
    click(m_window.get(), "cmdMeasure");
    // Measuring closes the paint panel and moves on to recording.
    QVERIFY(!panel("framePaint") && !enabled("optBrush"));
    QVERIFY(!enabled("cmdMeasure"));
    QVERIFY(enabled("cmdDataOK"));
    QVERIFY(!child<QLineEdit>(m_window.get(), "txtLeafA")->text().isEmpty());

    // Recording disables the button whether or not it records.
    click(m_window.get(), "cmdDataOK");
    // Exactly one row after this single record.
    QVERIFY(!enabled("cmdDataOK"));
    QCOMPARE(m_window->results().rowCount(), 1);

    // Refresh applies ClosePaintStep and empties the area.
    click(m_window.get(), "cmdConvert");
    // Converting again first re-enables the measure button, so Refresh's effect on it can be seen.
    QVERIFY(enabled("cmdMeasure"));
    click(m_window.get(), "cmdRefresh");
    QVERIFY(!panel("framePaint") && !enabled("cmdMeasure"));
    QVERIFY(child<QLineEdit>(m_window.get(), "txtLeafA")->text().isEmpty());

    // Choosing the scale line again closes the panels after it.
    click(m_window.get(), "optScale");
    // Picking scale-line mode again closes all three panels after the scale step.
    QVERIFY(child<OptionButton>(m_window.get(), "optScale")->isChecked());
    QVERIFY(!panel("frameSelect") && !panel("frameBW") && !panel("framePaint"));
    QVERIFY(!enabled("cmdScaleOK") && !enabled("cmdMeasure"));

    // Close Image: ResetStepPanels.
    click(m_window.get(), "cmdPicUnload");
    // Closing the image resets every step panel, as at start-up, and removes the image window.
    for (const char* frame : {"frameScale", "frameSelect", "frameBW", "framePaint"}) {
        QVERIFY2(!panel(frame), frame);
    }
    QVERIFY(!enabled("optScale") && !enabled("cmdScaleOK") && !enabled("cmdMeasure"));
    QVERIFY(!m_window->imageWindow());
}

void TestMainWindow::closedPanelTakesNoInputButKeepsItsLook()
{
    // A press and release at one point, then OK, completes the scale step so the selection box can
    // be used.
    openImage(writeImage(QStringLiteral("plain.png"), filled(20, 20)));
    QTest::mousePress(picture2(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseRelease(picture2(), Qt::LeftButton, {}, QPoint(2, 2));
    click(m_window.get(), "cmdScaleOK");

    // Checking the box clears only the panel flag of the scale panel.
    auto* box = child<RegionCheckBox>(m_window.get(), "chkRegion");
    // Clicked near the left edge at mid-height, as a user clicks a box.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    // One click sets the box's value to 1.
    QCOMPARE(box->value(), 1);
    QVERIFY(!panel("frameScale"));
    // The scale controls still report enabled even though their panel no longer takes input.
    QVERIFY2(enabled("optScale") && enabled("txtUnit"), "the controls keep their look");

    auto* option = child<OptionButton>(m_window.get(), "optScale");
    // A click on the option in a closed panel leaves it unchecked.
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
    QVERIFY(!option->isChecked());
    auto* unit = child<QLineEdit>(m_window.get(), "txtUnit");
    QTest::mouseClick(unit, Qt::LeftButton);
    unit->setFocus();
    // Neither a typed key nor a committed input method string changes the text; both ways of
    // entering text are tried because a closed panel has to block each of them.
    QTest::keyClicks(unit, QStringLiteral("5"));
    QCOMPARE(unit->text(), QStringLiteral("1"));
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("7"));
    QApplication::sendEvent(unit, &composed);
    QCOMPARE(unit->text(), QStringLiteral("1"));

    // Confirming the selection makes them usable again.
    click(m_window.get(), "cmdRegionOK");
    // Confirming the region reopens the scale panel, and typing reaches the field again.
    QVERIFY(panel("frameScale"));
    QTest::keyClicks(unit, QStringLiteral("5"));
    QVERIFY(unit->text().contains(QLatin1Char('5')));
}

// Tab order with no image open, and then with one open.
void TestMainWindow::tabReachesTheUsableControlsInOrder()
{
    // Records the focused widget's name and presses Tab, steps times over. When nothing has the
    // focus it records an empty name and sends the Tab to the window.
    auto order = [this](int steps) {
        QStringList names;
        for (int i = 0; i < steps; ++i) {
            QWidget* focus = QApplication::focusWidget();
            names << (focus ? focus->objectName() : QString());
            QTest::keyClick(focus ? focus : m_window.get(), Qt::Key_Tab);
        }
        return names.join(QLatin1Char(' '));
    };
    // Focus goes only to widgets of the active window, so the window is made active before the
    // focus is set.
    QApplication::setActiveWindow(m_window.get());
    child(m_window.get(), "cmdImport")->setFocus();
    // The area can be selected and copied, so it takes the focus too. The leaves
    // panel's options, the smallest leaf, telling by colour and keeping the scale come
    // after "EXIT"; "Each leaf", "Record leaves", clearing and saving colours (none
    // taught) and the scan's resolution are not usable yet.
    QCOMPARE(order(16), QStringLiteral("cmdImport txtLeafName txtLeafA cmdDataOK cmdDataFile "
                                       "cmdPicUnload cmdEnd chkSplitTouching chkExcludeEdge "
                                       "txtMinLeaf chkByColour cmdLeafColour cmdNotLeafColour "
                                       "lstColours chkKeepScale cmdImport"));

    // With an image open the scale step's controls come in between, in their order.
    openImage(writeImage(QStringLiteral("plain.png"), filled(20, 20)));
    QApplication::setActiveWindow(m_window.get());
    child(m_window.get(), "cmdImport")->setFocus();
    // Only the first four names are compared; with an image open the scale step's controls come
    // straight after cmdImport.
    QCOMPARE(order(5).section(QLatin1Char(' '), 0, 3),
             QStringLiteral("cmdImport txtUnit cmbUnit optScale"));
    // Space on a focused button presses it.
    auto* refresh = child<QPushButton>(m_window.get(), "cmdDataFile");
    refresh->setFocus();
    // Space on the focused data-table button opens the data window.
    QTest::keyClick(refresh, Qt::Key_Space);
    QVERIFY(m_window->dataWindow()->isVisible());
}

void TestMainWindow::quitNoLeavesEverything()
{
    openImage(writeImage(QStringLiteral("plain.png"), filled(20, 20)));
    // Taken before quitting, so the picture can be compared after the answer is No.
    const QImage before = picture2()->property("picture").value<QImage>();
    auto seen = std::make_shared<SeenBox>();
    // The answer is set up before the click, because the question box appears during cmdEnd.
    answerBox(QMessageBox::No, seen);
    click(m_window.get(), "cmdEnd");
    QVERIFY(seen->seen);
    QCOMPARE(seen->title, QStringLiteral("Verimetra"));
    QCOMPARE(seen->text, QStringLiteral("Sure you want to quit?"));
    QCOMPARE(seen->icon, QMessageBox::Information);
    QCOMPARE(seen->defaultButton, QMessageBox::Yes);
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->imageWindow());
    QCOMPARE(picture2()->property("picture").value<QImage>(), before);
    QVERIFY(panel("frameScale"));
    // The leaf name filled in from plain.png, without its suffix, is still there.
    QCOMPARE(child<QLineEdit>(m_window.get(), "txtLeafName")->text(), QStringLiteral("plain"));
}

void TestMainWindow::quitYesShowsNoticesThenEnds()
{
    // Counts programEnded, which comes only after both notices have been closed.
    QSignalSpy ended(m_window.get(), &MainWindow::programEnded);
    click(m_window.get(), "cmdDataFile");
    // Yes hides the main window, while the data window opened just before stays on screen.
    answerBox(QMessageBox::Yes);
    click(m_window.get(), "cmdEnd");
    QVERIFY(!m_window->isVisible());
    QVERIFY2(m_window->dataWindow()->isVisible(), "the results window stays on screen");

    // Looks among the visible top-level widgets for one with the given object name; the cast gives
    // null if that widget is not a QMessageBox.
    auto notice = [](const char* name) -> QMessageBox* {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String(name) && w->isVisible()) {
                return qobject_cast<QMessageBox*>(w);
            }
        }
        return nullptr;
    };
    // QTRY_VERIFY waits, since the notice comes up through the event loop. The order is thanks,
    // then about, and the count goes 0, 0, 1 only when the last OK is clicked.
    QTRY_VERIFY(notice("noticeThanks"));
    QVERIFY(!notice("noticeThanks")->isModal());
    QCOMPARE(ended.count(), 0);
    notice("noticeThanks")->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(notice("noticeAbout"));
    QVERIFY(notice("noticeAbout")->text().contains(QStringLiteral("MIT")));
    QCOMPARE(ended.count(), 0);
    notice("noticeAbout")->button(QMessageBox::Ok)->click();
    QCOMPARE(ended.count(), 1);
}

// A close request asks first; No keeps the window, and Yes hides it while still refusing the
// close.
void TestMainWindow::closeRequestAsksAndIsCancelled()
{
    QSignalSpy ended(m_window.get(), &MainWindow::programEnded);
    auto seen = std::make_shared<SeenBox>();
    answerBox(QMessageBox::No, seen);
    QVERIFY(!m_window->close());
    QVERIFY(seen->seen);
    QCOMPARE(seen->text, QStringLiteral("Sure you want to quit?"));
    QVERIFY(m_window->isVisible());

    answerBox(QMessageBox::Yes);
    // No notice is answered here, so programEnded is not emitted.
    QVERIFY2(!m_window->close(), "Yes also cancels the close: the window is hidden instead");
    QVERIFY(!m_window->isVisible());
    QCOMPARE(ended.count(), 0);
}

// After sessionEnding, a close goes through without any box and emits programEnded exactly once.
void TestMainWindow::systemCloseDoesNotAsk()
{
    QSignalSpy ended(m_window.get(), &MainWindow::programEnded);
    m_window->sessionEnding();
    QVERIFY(m_window->close());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(ended.count(), 1);
}

void TestMainWindow::cancelledSessionEndAsksAgain()
{
    // sessionResumed withdraws the earlier sessionEnding, so the next close asks again.
    m_window->sessionEnding();
    m_window->sessionResumed(); // the end of the session was called off
    auto seen = std::make_shared<SeenBox>();
    answerBox(QMessageBox::No, seen);
    QVERIFY(!m_window->close());
    QVERIFY(seen->seen);
    QVERIFY(m_window->isVisible());
}

// The two slots defined below are declared in the class, so QTEST_MAIN still runs them.
QTEST_MAIN(TestMainWindow)
// On a screen too low for the left column, the column scrolls and the bottom strip
// stays in the window.
void TestMainWindow::lowScreenKeepsTheBottomStrip()
{
    // A maximized window cannot be resized to 480, so it is made normal first.
    m_window->showNormal();
    m_window->resize(1300, 480);
    // QTRY_COMPARE because the resize takes effect through the event loop.
    QTRY_COMPARE(m_window->height(), 480);
    for (const char* name : {"cmdMeasure", "cmdDataOK", "cmdEnd"}) {
        QWidget* control = child(m_window.get(), name);
        // The control's own rectangle moved to window coordinates by mapping its top-left corner.
        const QRect inWindow(control->mapTo(m_window.get(), QPoint(0, 0)), control->size());
        QVERIFY2(m_window->rect().contains(inWindow), name);
    }
    auto* column = m_window->findChild<QScrollArea*>(QStringLiteral("Toolbar2Column"));
    QVERIFY(column);
    // With 480 pixels the column is taller than its room, so the scroll bar has to appear.
    QTRY_VERIFY(column->verticalScrollBar()->isVisible());
    // Tab after "EXIT" goes on to the leaves panel, in sight beside the image window.
    QApplication::setActiveWindow(m_window.get());
    QWidget* exit = child(m_window.get(), "cmdEnd");
    exit->setFocus();
    // One Tab from EXIT reaches chkSplitTouching, which must also lie inside the window.
    QTest::keyClick(exit, Qt::Key_Tab);
    QWidget* smallest = child(m_window.get(), "chkSplitTouching");
    QCOMPARE(QApplication::focusWidget(), smallest);
    QVERIFY(m_window->rect().contains(
        QRect(smallest->mapTo(m_window.get(), QPoint(0, 0)), smallest->size())));
    // A control of the column below the fold is scrolled to when it takes the focus.
    QWidget* hideTool = child(m_window.get(), "cmdHideTool");
    // A disabled widget cannot take the focus, and Hide tool and its panel are disabled with no
    // image open, so both are enabled by hand first.
    hideTool->parentWidget()->setEnabled(true);
    hideTool->setEnabled(true);
    hideTool->setFocus();
    // Taking the focus scrolls the column down, which moves the scroll bar value above 0.
    QTRY_VERIFY(column->verticalScrollBar()->value() > 0);
}

// On a 1366 x 768 screen every control added beside the steps is in sight without
// scrolling, and none covers another.
void TestMainWindow::addedControlsInSightOnALaptopScreen()
{
    m_window->showNormal();
    // 1366 x 738 is a 1366 x 768 screen less 30 pixels.
    m_window->resize(1366, 738); // the screen less a panel of the desktop
    QTRY_COMPARE(m_window->size(), QSize(1366, 738));
    // Nineteen controls, each checked for being cut off, for a cut-off caption and for overlap
    // with every control before it.
    const char* added[] = {
        "chkSplitTouching", "chkExcludeEdge",   "chkByColour",     "cmdLeafColour",
        "cmdNotLeafColour", "lstColours",       "cmdClearColours", "cmdSaveColours",
        "cmdEachLeaf",      "lblMinLeaf",       "txtMinLeaf",      "lblMinLeafUnit",
        "lblSpecks",        "cmdRecordLeaves",  "lblScaleCheck",   "cmdScaleFromFile",
        "chkKeepScale",     "cmdAutoThreshold", "lblAreaUnit"};
    // Window rectangles of the controls already checked, in the order of added, so places[i]
    // belongs to added[i].
    QList<QRect> places;
    for (const char* name : added) {
        QWidget* control = child(m_window.get(), name);
        // Whole inside each widget it lies in, up to the window: no scroll area or
        // panel cuts any of it off.
        QRect rect = control->rect();
        // Climbs from the control to the window, shifting the rectangle by each widget's position
        // and checking it lies inside that widget's parent. For example, a control at (5, 5) in a
        // panel at (100, 200) becomes (105, 205) after two steps.
        for (QWidget* w = control; w != m_window.get(); w = w->parentWidget()) {
            rect.translate(w->pos());
            QVERIFY2(w->parentWidget()->rect().contains(rect),
                     qPrintable(QStringLiteral("%1 is cut off by %2")
                                    .arg(QLatin1String(name), w->parentWidget()->objectName())));
        }
        const QRect inWindow = rect;
        // A caption is never cut off either.
        const int room = qobject_cast<QCheckBox*>(control) ? control->sizeHint().width()
                         : qobject_cast<QPushButton*>(control)
                             ? control->fontMetrics().horizontalAdvance(
                                   static_cast<QPushButton*>(control)->text()) +
                                   4
                             : 0;
        QVERIFY2(control->width() >= room,
                 qPrintable(QStringLiteral("%1's caption is cut off").arg(QLatin1String(name))));
        // Each pair is compared once: for 19 controls that is 19 * 18 / 2 = 171 checks.
        for (qsizetype i = 0; i < places.size(); ++i) {
            QVERIFY2(!places[i].intersects(inWindow),
                     qPrintable(QStringLiteral("%1 covers %2")
                                    .arg(QLatin1String(name), QLatin1String(added[i]))));
        }
        places.append(inWindow);
    }
}

#include "tst_mainwindow.moc"
