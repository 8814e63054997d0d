/*
 * The main window wires the form's controls to a measurement session, a results model and helper
 * controllers, and sends each click through the session and the step panels. Opening an image
 * reads and checks the file before anything changes, makes the image window on first use, then
 * hands the picture to the session and starts the scale step. Confirming the scale, converting by
 * threshold or by colour, and measuring each finish their step on the panels, and the data button
 * records a row from the last area. Closing goes through a Quitting object, whose ended signal
 * becomes programEnded, which also finishes recovery.
 */
#include "app/MainWindow.h"

#include "analysis/NumberText.h"
#include "app/ColourControls.h"
#include "app/LeafControls.h"
#include "app/OptionButton.h"
#include "app/Quitting.h"
#include "app/RecoveryPrompts.h"
#include "app/ReferenceControls.h"
#include "app/RegionCheckBox.h"
#include "app/ScaleAids.h"
#include "app/SpinnerControl.h"
#include "app/StartUp.h"
#include "app/StepFrame.h"
#include "app/TouchUpActions.h"
#include "app/Workspace.h"
#include "image/PictureSurface.h"
#include "records/ResultRows.h"
#include "results/DataWindow.h"
#include "session/MeasurementSession.h"
#include "session/RecoveryKeeper.h"
#include "session/ResultsModel.h"
#include "session/StepReports.h"
#include "widgets/MessageBoxes.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Resources of a static library must be registered by name, outside any namespace.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace verimetra {

// The session and the results model are children of the window, so Qt deletes them with it.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), m_session(new MeasurementSession(this)),
      m_results(new ResultsModel(this))
{
    // Registered before the window icon below is loaded from the resource path.
    initResources();
    setObjectName(QStringLiteral("mdifrmMain"));
    // A file dropped on the window opens by the same path as one chosen in the dialog.
    openDroppedFiles(this, [this](const QString& path) { openImageFile(path); });
    setWindowTitle(QStringLiteral("VERIMETRA"));
    setWindowIcon(QIcon(QStringLiteral(":/verimetra/icon-48.png")));

    buildForm(this);
    // StepPanels is built from the StepControls part of this form, so buildForm must run first to
    // create those controls.
    m_panels = std::make_unique<StepPanels>(static_cast<const StepControls&>(*this));

    m_dataWindow = new DataWindow(*m_results, this);
    // Quitting's ended signal is passed on as programEnded, which closeEvent also emits.
    m_quitting = new Quitting(*this, *m_results);
    connect(m_quitting, &Quitting::ended, this, &MainWindow::programEnded);

    connect(cmdImport, &QPushButton::clicked, this, &MainWindow::cmdImport_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &MainWindow::cmdRefresh_Click);
    connect(cmdPicUnload, &QPushButton::clicked, this, &MainWindow::cmdPicUnload_Click);
    connect(cmdScaleOK, &QPushButton::clicked, this, &MainWindow::cmdScaleOK_Click);
    connect(cmdConvert, &QPushButton::clicked, this, &MainWindow::cmdConvert_Click);
    connect(scrlThreshold, &QAbstractSlider::valueChanged, this, &MainWindow::scrlThreshold_Change);
    connect(cmdMeasure, &QPushButton::clicked, this, &MainWindow::cmdMeasure_Click);
    connect(cmdDataOK, &QPushButton::clicked, this, &MainWindow::cmdDataOK_Click);
    connect(cmdDataFile, &QPushButton::clicked, this, &MainWindow::cmdDataFile_Click);
    connect(optScale, &OptionButton::selected, this, &MainWindow::optScale_Click);
    connect(chkRegion, &RegionCheckBox::valueChanged, this, &MainWindow::chkRegion_Click);
    connect(cmdRegionOK, &QPushButton::clicked, this, &MainWindow::cmdRegionOK_Click);
    connect(optBrush, &OptionButton::selected, this, &MainWindow::optBrush_Click);
    connect(optEraser, &OptionButton::selected, this, &MainWindow::optEraser_Click);
    connect(optPaintSize, &OptionButton::selected, this, &MainWindow::optPaintSize_Click);
    connect(cmdHideTool, &QPushButton::clicked, this, &MainWindow::cmdHideTool_Click);
    // "Each leaf" measures as "3. Calculate the leaf area" does, whenever that can.
    auto* leaves = new LeafControls(
        *m_session, *m_results,
        {cmdEachLeaf, chkSplitTouching, chkExcludeEdge, txtMinLeaf, lblSpecks, cmdRecordLeaves,
         txtLeafName, cmdMeasure},
        [this] { return MeasureArea() && (m_panels->FinishMeasureStep(), true); }, this);
    // The callback given to LeafControls runs MeasureArea and, only when it succeeds,
    // FinishMeasureStep; the comma expression then yields true, and a failed measure yields false
    // with the step left open.
    connect(leaves, &LeafControls::status, this, &MainWindow::showStatus);
    connect(leaves, &LeafControls::problem, this, &MainWindow::showProblemBox);
    m_colours = new ColourControls(
        *m_session,
        {chkByColour, cmdLeafColour, cmdNotLeafColour, lstColours, cmdClearColours, cmdSaveColours},
        this);
    connect(m_colours, &ColourControls::status, this, &MainWindow::showStatus);
    connect(m_colours, &ColourControls::problem, this, &MainWindow::showProblemBox);
    // Watched so that any change in the measure button's enabled state reorders the tab order (see
    // eventFilter).
    cmdMeasure->installEventFilter(this);
    orderLastControls(this);
    connect(cmdEnd, &QPushButton::clicked, this, &MainWindow::cmdEnd_Click);
    // Any toggle of these four options sends the whole tool choice to the session again, not just
    // the option that changed.
    for (OptionButton* option : {optScale, optPaintSize, optEraser, optBrush}) {
        connect(option, &QAbstractButton::toggled, this, &MainWindow::pushTools);
    }
    // optScale_Click disables the scale OK button; drawing the first point of a scale line enables
    // it again.
    connect(m_session, &MeasurementSession::scaleLineStarted, cmdScaleOK,
            [this] { cmdScaleOK->setEnabled(true); });
    // Parented to the window and not kept in a field; Qt deletes it with the window.
    new TouchUpActions(*m_session, this); // Ctrl+Z and Ctrl+Shift+Z / Ctrl+Y on the strokes

    connect(cmdAutoThreshold, &QPushButton::clicked, this, &MainWindow::cmdAutoThreshold_Click);
    m_scaleAids = new ScaleAids(
        *m_session,
        {cmdScaleFromFile, chkKeepScale, lblScaleCheck, txtUnit, cmbUnit, optScale, frameScale},
        this);
    // Both the file scale and the reference object confirm through cmdScaleOK_Click, so units and
    // the default smallest leaf are set the same way as with the button.
    connect(m_scaleAids, &ScaleAids::scaleConfirmed, this, &MainWindow::cmdScaleOK_Click);
    connect(m_scaleAids, &ScaleAids::status, this, &MainWindow::showStatus);
    connect(m_scaleAids, &ScaleAids::problem, this, &MainWindow::showProblemBox);
    m_reference =
        new ReferenceControls(*m_session,
                              {cmdReference, txtReferenceSize, lblReferenceUnit, cmdReferenceOK,
                               chkReferenceSquare, cmbUnit, optScale, frameScale},
                              this);
    connect(m_reference, &ReferenceControls::scaleConfirmed, this, &MainWindow::cmdScaleOK_Click);
    connect(m_reference, &ReferenceControls::status, this, &MainWindow::showStatus);
    connect(m_reference, &ReferenceControls::problem, this, &MainWindow::showProblemBox);
    // The unit beside the area shows only while there is an area, so clearing txtLeafA hides it.
    connect(txtLeafA, &QLineEdit::textChanged, lblAreaUnit,
            [this](const QString& area) { lblAreaUnit->setVisible(!area.isEmpty()); });
    connect(m_dataWindow, &DataWindow::statusMessage, this, &MainWindow::showStatus);
    // The aids are enabled with the controls they serve.
    scrlThreshold->installEventFilter(this);
    optScale->installEventFilter(this);
    // The filter only sees later changes, so the aid is matched to the slider's state once here.
    cmdAutoThreshold->setEnabled(scrlThreshold->isEnabled());

    // Runs last, after every connection is made, so the unit setup below reaches the connected
    // controls.
    MDIForm_Load();
}

MainWindow::~MainWindow() = default;

void MainWindow::MDIForm_Load()
{
    // The two unit names are set in the session, then read back by index 0 and 1 to fill the
    // combo, so the combo shows the session's own list.
    m_session->setUnitName(0, QStringLiteral("cm"));
    m_session->setUnitName(1, QStringLiteral("mm"));
    const auto& unitNames = m_session->state().unitNames;
    for (int i = 0; i <= 1; ++i) {
        cmbUnit->addItem(unitNames[size_t(i)]);
    }
    cmbUnit->setCurrentIndex(0);
    cmbUnit->setEditText(unitNames[0]);
    // Index 0 is chosen, and its text becomes the session's starting unit before any scale is
    // confirmed.
    m_session->setUnit(cmbUnit->currentText());
    lblMinLeafUnit->setText(squared(cmbUnit->currentText()));
    m_dataWindow->SetUpResultsTable();
    m_panels->ResetStepPanels();
}

// ---------------------------------------------------------------------------
// Image window

ImageWindow* MainWindow::createImageWindow()
{
    // A new image window shows the outlines where they start.
    m_session->resetOutlines();
    auto* window = new ImageWindow(*m_session);
    m_workspace->addSubWindow(window);
    connect(window, &ImageWindow::closeRequested, this, &MainWindow::cmdPicUnload_Click,
            Qt::QueuedConnection);
    m_imageWindow = window;
    // Both colour and reference controls get every press on the picture, with its coordinates;
    // button and modifiers are ignored.
    connect(window->picture2(), &PictureSurface::mouseDown, m_colours,
            [this](Qt::MouseButton, Qt::KeyboardModifiers, float x, float y) {
                m_colours->pictureClicked(x, y);
            });
    connect(window->picture2(), &PictureSurface::mouseDown, m_reference,
            [this](Qt::MouseButton, Qt::KeyboardModifiers, float x, float y) {
                m_reference->pictureClicked(x, y);
            });
    // Shown at once, maximised, so that its inner height is known for the fit.
    window->showMaximisedNow();
    return window;
}

void MainWindow::cmdImport_Click()
{
    const QString& lastImage = m_session->state().imageFileName;
    // With no image opened before, the dialog keeps whatever folder it had.
    if (!lastImage.isEmpty()) {
        m_imageDialog->setDirectory(QFileInfo(lastImage).absolutePath());
    }
    // A cancelled dialog or an empty selection leaves everything unchanged.
    if (m_imageDialog->exec() != QDialog::Accepted || m_imageDialog->selectedFiles().isEmpty()) {
        return; // cancelled: nothing changes
    }
    openImageFile(m_imageDialog->selectedFiles().first());
}

void MainWindow::openImageFile(const QString& path)
{
    // Read the file before anything else changes, so that a file that cannot be
    // opened leaves the leaf name, the picture, the counters and the panels as they
    // were (a window made for it goes again). The fit to the window's height is made
    // while the file is decoded: a new window is shown first, for its height.
    const bool created = !m_imageWindow;
    // created records whether this call made the window, so only a window made for this file is
    // unloaded on failure; an existing window keeps its picture.
    if (created) {
        createImageWindow();
    }
    // The window's inner height is passed so the decoded picture is fitted to it while reading.
    Result<LoadedImage> loaded =
        MeasurementSession::readPicture(path, m_imageWindow->scaleHeight());
    if (!loaded.ok()) {
        if (created) {
            m_imageWindow->unload();
        }
        showProblem(this, loaded.error());
        return;
    }
    // A second check against the decoded size; its failure is handled like a read failure.
    const Outcome fits = MeasurementSession::checkFit(path, loaded.value().picture.size(),
                                                      m_imageWindow->scaleHeight());
    if (!fits.ok()) {
        if (created) {
            m_imageWindow->unload();
        }
        showProblem(this, fits.error());
        return;
    }

    // A new window is loaded and activated; an existing one is just shown maximised again.
    if (created) {
        m_imageWindow->Form_Load();
        m_imageWindow->Form_Activate();
    } else {
        m_imageWindow->showMaximisedNow();
    }
    // The scale of the image before, when it is to be kept, taken before it goes.
    const KeptScale kept = m_scaleAids->scaleToCarry();
    // Taken from the result only after both checks passed.
    LoadedImage image = loaded.take();
    // The session holds the only copy.
    m_session->takePicture(path, std::move(image.picture), image.resolution, image.fitted);
    // The leaf name comes from the session's file title, not from the path given.
    txtLeafName->setText(leafNameOf(m_session->state().imageFileTitle));
    // The fit is made now, once: Refresh, a threshold change and an activation draw the
    // picture anew at this size, so that the scale line, the selection and every
    // position drawn on the picture stay true to it when the window's height changes.
    ResetPicture(PictureSize::FittedToWindow);
    m_session->nextSlot();
    // The scale step starts only now, after the picture is fitted, and the scale aids get the
    // scale taken before the old picture was replaced.
    m_panels->StartScaleStep();
    m_scaleAids->pictureOpened(kept);
}

void MainWindow::ResetPicture(PictureSize size)
{
    // The cleared picture takes the picture surface's window colour as its background.
    if (m_imageWindow) {
        m_session->clearPicture(m_imageWindow->picture2()->palette().color(QPalette::Window));
    }
    txtLeafA->clear();
    // Without an image window only the area text is cleared and the paint step closed.
    if (m_imageWindow) {
        // Only openImageFile asks for a fit; Refresh and threshold changes redraw at the size
        // already fitted.
        if (size == PictureSize::FittedToWindow) {
            m_imageWindow->fitPicture();
        } else {
            m_imageWindow->redrawPicture();
        }
        m_imageWindow->setWindowTitle(m_session->state().imageFileName);
    }
    // Any redraw closes the paint step, so strokes must be redone on the new picture.
    m_panels->ClosePaintStep();
}

void MainWindow::cmdRefresh_Click()
{
    ResetPicture();
}

void MainWindow::cmdPicUnload_Click()
{
    // Told first, while the session still holds the picture that closePicture drops below.
    m_scaleAids->pictureClosing();
    txtLeafA->clear();
    txtLeafName->clear();
    // With no window open, only the texts and panels are reset.
    if (m_imageWindow) {
        m_imageWindow->unload();
        m_session->closePicture();
    }
    m_panels->ResetStepPanels();
}

// ---------------------------------------------------------------------------
// Scale, conversion, measurement

void MainWindow::cmdScaleOK_Click()
{
    // The results model and the session both take the unit from the combo's current text.
    m_results->setUnit(cmbUnit->currentText());
    // Beside the scale: the unit of the values, and of the smallest leaf.
    m_session->setUnit(cmbUnit->currentText());
    lblMinLeafUnit->setText(squared(cmbUnit->currentText()));
    lblAreaUnit->setText(squared(cmbUnit->currentText()));
    // The default smallest leaf is written only when the user has not edited the field and the
    // unit has a default; setText clears the modified flag, so a later unit can replace it again.
    if (!txtMinLeaf->isModified() && !defaultMinLeaf(cmbUnit->currentText()).isEmpty()) {
        txtMinLeaf->setText(defaultMinLeaf(cmbUnit->currentText()));
    }
    // The scale is confirmed only after the units are set, then the scale step is finished.
    m_session->confirmScale();
    m_panels->FinishScaleStep();
}

void MainWindow::cmdAutoThreshold_Click()
{
    // Without a picture the button does nothing.
    if (m_session->picture().isNull()) {
        return;
    }
    const Result<int> suggested = m_session->suggestedThreshold();
    if (!suggested.ok()) {
        // Both the status line and a message box report the failure.
        showStatus(tr("No threshold suggested"));
        showProblem(this, suggested.error());
        return;
    }
    // As a user's change: the threshold's own reaction follows when the value changes.
    scrlThreshold->setValue(suggested.value());
    showStatus(tr("Suggested threshold: %1").arg(suggested.value()));
}

void MainWindow::showProblemBox(const QString& message)
{
    showProblem(this, message);
}

void MainWindow::showStatus(const QString& message)
{
    lblStatus->setText(message);
    // The tooltip repeats the message in full.
    lblStatus->setToolTip(message);
}

void MainWindow::cmdConvert_Click()
{
    if (!m_imageWindow) {
        return;
    }
    // While the colour option is checked, the colour examples decide, and the threshold slider is
    // ignored.
    if (m_colours->byColour()) {
        m_session->convertByColour(m_colours->examples());
    } else {
        m_session->convert(scrlThreshold->value());
    }
    // The converted picture is redrawn before the convert step is finished.
    m_imageWindow->picture2()->refresh();
    m_panels->FinishConvertStep();
}

void MainWindow::scrlThreshold_Change()
{
    // Every value change, including one from the suggested threshold, redraws the picture, which
    // clears the area and closes the paint step.
    lblThreshold->setText(QString::number(scrlThreshold->value()));
    ResetPicture();
}

void MainWindow::cmdMeasure_Click()
{
    // Needs both an image window and a picture in the session.
    if (!m_imageWindow || m_session->picture().isNull()) {
        return;
    }
    if (!MeasureArea()) {
        return;
    }
    m_panels->FinishMeasureStep();
}

bool MainWindow::MeasureArea()
{
    // The known length from the scale aids turns the measured pixels into the area; a failure
    // shows a message and leaves the area text as it was.
    const Result<double> area = m_session->measure(m_scaleAids->knownLength());
    if (!area.ok()) {
        showProblem(this, area.error());
        return false;
    }
    // The shown area is rounded to four decimals.
    txtLeafA->setText(formatForDisplay(roundToFourDecimals(area.value())));
    return true;
}

// ---------------------------------------------------------------------------
// Results

void MainWindow::cmdDataOK_Click()
{
    // With no area shown nothing is recorded, but the button is disabled either way, so each
    // measure records at most one row.
    if (!txtLeafA->text().isEmpty()) {
        // The row keeps the full area of the image measured last, not the rounded text.
        const SessionState& state = m_session->state();
        // The area is read from the session's slot for the current image counter.
        const ResultRecord row = wholeRow(txtLeafName->text(), state.areaSlot(state.imageCounter),
                                          m_session->provenance());
        m_results->record(row);
        // The row number is the count after recording.
        showStatus(tr("Recorded row %1: %2").arg(m_results->rowCount()).arg(row.name));
    }
    cmdDataOK->setEnabled(false);
}

void MainWindow::cmdDataFile_Click()
{
    m_dataWindow->show();
    m_dataWindow->raise();
    m_dataWindow->activateWindow();
}

// ---------------------------------------------------------------------------
// Tools

void MainWindow::pushTools()
{
    m_session->setTools(toolChoice());
}

void MainWindow::optScale_Click()
{
    // Drawing a scale line closes the later frames and disables the scale OK and measure buttons
    // until a line is started.
    m_panels->CloseFrame(frameSelect);
    m_panels->CloseFrame(frameBW);
    m_panels->CloseFrame(framePaint);
    cmdScaleOK->setEnabled(false);
    cmdMeasure->setEnabled(false);
}

void MainWindow::chkRegion_Click()
{
    // Value 1 means a selection is being drawn, 0 none; a value of 2, set by cmdRegionOK_Click,
    // matches neither branch and changes nothing here.
    if (chkRegion->value() == 1) {
        m_session->setRegionMode(RegionMode::Selecting);
        if (m_imageWindow) {
            m_session->showSelectionOutline();
        }
        frameScale->setPanelEnabled(false);
        cmdRegionOK->setEnabled(true);
        m_panels->CloseFrame(frameBW);
        m_panels->CloseFrame(framePaint);
    }
    if (chkRegion->value() == 0) {
        m_session->setRegionMode(RegionMode::None);
        if (m_imageWindow) {
            m_session->hideSelectionOutline();
        }
        frameScale->setPanelEnabled(true);
        cmdRegionOK->setEnabled(false);
        m_panels->OpenFrame(frameBW);
        m_panels->OpenFrame(framePaint);
    }
}

void MainWindow::cmdRegionOK_Click()
{
    // Only a selection in progress becomes confirmed; the scale frame and later frames reopen in
    // every case.
    if (chkRegion->value() == 1) {
        chkRegion->setValue(2);
        m_session->setRegionMode(RegionMode::Confirmed);
    }
    frameScale->setPanelEnabled(true);
    m_panels->OpenFrame(frameBW);
    m_panels->OpenFrame(framePaint);
    cmdRegionOK->setEnabled(false);
}

void MainWindow::optBrush_Click()
{
    if (m_imageWindow) {
        // Choosing a brush shows its outline and blocks measuring until the tool is hidden.
        m_session->setToolOutlineVisible(true);
    }
    cmdMeasure->setEnabled(false);
}

void MainWindow::optEraser_Click()
{
    // The eraser shows the tool outline just as the brush does.
    optBrush_Click();
}

void MainWindow::optPaintSize_Click()
{
    cmdMeasure->setEnabled(false);
}

void MainWindow::cmdHideTool_Click()
{
    if (m_imageWindow) {
        m_session->setToolOutlineVisible(false);
    }
    // Clearing the three options ends painting, and measuring is allowed again.
    optBrush->setValue(false);
    optEraser->setValue(false);
    optPaintSize->setValue(false);
    cmdMeasure->setEnabled(true);
}

// ---------------------------------------------------------------------------
// Quitting

void MainWindow::cmdEnd_Click()
{
    // Begins quitting only if the user agrees; the window closes when Quitting ends.
    if (m_quitting->ask()) {
        m_quitting->begin();
    }
}

void MainWindow::MDIForm_QueryUnload(bool& cancel, CloseReason reason)
{
    // Only a close by the user is asked about; any other reason lets the close go on.
    if (reason != CloseReason::User) {
        return;
    }
    const bool yes = m_quitting->ask();
    // Cancelled even after a yes: the window stays open while Quitting runs, and its end closes
    // the program.
    cancel = true;
    if (!yes) {
        return;
    }
    m_quitting->begin();
}

// ---------------------------------------------------------------------------
// Recovery

void MainWindow::startRecovery(const QString& folder)
{
    // Started once; later calls keep the first keeper and folder.
    if (!m_recovery) {
        m_recovery = keepResultsSafe(this, *m_results, folder,
                                     [this](const QString& message) { showStatus(message); });
        // A normal end leaves nothing behind.
        connect(this, &MainWindow::programEnded, m_recovery, &RecoveryKeeper::finish);
    }
}

void MainWindow::startUp(const QString& recoveryFolder, const QString& file)
{
    // Recovery and the optional file wait until the window is on screen, so an image window is
    // made inside a shown, maximised main window.
    whenOnScreen(this, [this, recoveryFolder, file] {
        startRecovery(recoveryFolder);
        if (!file.isEmpty()) {
            openImageFile(file);
        }
    });
    showMaximized();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Each watched control is checked by pointer and by event type; the event is always passed on.
    if (watched == scrlThreshold && event->type() == QEvent::EnabledChange) {
        cmdAutoThreshold->setEnabled(scrlThreshold->isEnabled());
    }
    if (watched == optScale && event->type() == QEvent::EnabledChange) {
        m_scaleAids->syncScaleFromFile();
    }
    if (watched == cmdMeasure && event->type() == QEvent::EnabledChange) {
        orderLastControls(this);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    bool cancel = false;
    // While Quitting reports the session ending, the close counts as System, so it is not asked
    // again and is accepted.
    MDIForm_QueryUnload(cancel,
                        m_quitting->sessionIsEnding() ? CloseReason::System : CloseReason::User);
    if (cancel) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT programEnded();
}

} // namespace verimetra
