#pragma once

#include "app/MainForm.h"
#include "app/Quitting.h"
#include "app/StepPanels.h"
#include "core/Result.h"
#include "image/ImageWindow.h"
#include "session/SessionState.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSessionManager;

namespace verimetra {

class ColourControls;
class ReferenceControls;
class Quitting;
class ScaleAids;
class DataWindow;
class MeasurementSession;
class RecoveryKeeper;
class ResultsModel;
class Workspace;

// The main window: the title, "Open Image file" and the four numbered step panels
// on the left, the measure button, the leaf name and area and the table buttons
// along the bottom, and the image window in the workspace between them. Its
// handlers carry out each step on the measurement session and the results table.
// Its controls are those of its MainForm.
class MainWindow : public QMainWindow, private MainForm
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    MeasurementSession& session() const { return *m_session; }
    ResultsModel& results() const { return *m_results; }
    ImageWindow* imageWindow() const { return m_imageWindow; }
    DataWindow* dataWindow() const { return m_dataWindow; }

    // Opens the image file at `path` as "Open Image file" does once a file is chosen
    // (a file given on the command line, or dropped on the window).
    void openImageFile(const QString& path);

    // The program's start: shows the window maximised and, once it is on the screen
    // at that size, keeps the results table safe in `recoveryFolder` (startRecovery())
    // and then opens `file`, when one is given. A window manager maximises a window
    // some time after it is asked to: a file opened before would be fitted to the
    // image window of a smaller main window, not as the dialog would fit it.
    void startUp(const QString& recoveryFolder, const QString& file);

    // Keeps the results table safe in `folder` from now on: first offers back the
    // unsaved rows that runs which did not end normally left there, then writes
    // every change of the table to this run's recovery copy. A normal end of the
    // program removes the copy.
    void startRecovery(const QString& folder);
    RecoveryKeeper* recovery() const { return m_recovery; }

    // Why the window is being closed.
    enum class CloseReason
    {
        User = 0,
        System = 1
    };
    // The close request: a user's close is always cancelled and asks the quit question.
    void MDIForm_QueryUnload(bool& cancel, CloseReason reason);

    // The system is ending the session: asks about unsaved results when it may,
    // and lets it go on unless the user says No.
    void commitData(QSessionManager& manager) { m_quitting->commitData(manager); }
    // For a while from now a close comes from the system ending the session and is
    // not asked; sessionResumed() ends that at once.
    void sessionEnding() { m_quitting->sessionEnding(); }
    void sessionResumed() { m_quitting->sessionResumed(); }

Q_SIGNALS:
    // The program is to end now (the last closing notice was dismissed, or the
    // system closed the main window).
    void programEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MDIForm_Load();

    // Image window.
    ImageWindow* createImageWindow();
    void cmdImport_Click();
    void cmdRefresh_Click();
    void cmdPicUnload_Click();
    // The size of the working picture that ResetPicture() draws.
    enum class PictureSize
    {
        FittedToWindow, // an image just opened: fitted to the image window's height
        AsOpened        // the fit made when the image was opened, whatever the window's height
    };
    void ResetPicture(PictureSize size = PictureSize::AsOpened);

    // Analysis.
    void cmdScaleOK_Click();
    void cmdConvert_Click();
    void scrlThreshold_Change();
    void cmdMeasure_Click();
    bool MeasureArea();

    // Aids: the suggested threshold and the scale from the file's resolution.
    void cmdAutoThreshold_Click();
    // A short message in the status line.
    void showStatus(const QString& message);
    // A problem, in a "Verimetra" box.
    void showProblemBox(const QString& message);

    // Results.
    void cmdDataOK_Click();
    void cmdDataFile_Click();

    // Tools.
    void optScale_Click();
    void chkRegion_Click();
    void cmdRegionOK_Click();
    void optBrush_Click();
    void optEraser_Click();
    void optPaintSize_Click();
    void cmdHideTool_Click();
    // The session's tools follow the tool options.
    void pushTools();

    // Quitting.
    void cmdEnd_Click();

    MeasurementSession* m_session = nullptr;
    ResultsModel* m_results = nullptr;
    std::unique_ptr<StepPanels> m_panels;

    QPointer<ImageWindow> m_imageWindow;
    DataWindow* m_dataWindow = nullptr;
    ColourControls* m_colours = nullptr;
    ReferenceControls* m_reference = nullptr;
    Quitting* m_quitting = nullptr;
    RecoveryKeeper* m_recovery = nullptr;

    ScaleAids* m_scaleAids = nullptr;
};

} // namespace verimetra
