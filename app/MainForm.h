#pragma once

#include "app/StepPanels.h"
#include "session/MeasurementSession.h"

#include <QCoreApplication>
#include <QString>

class QBoxLayout;
class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QMainWindow;
class QPushButton;
class QWidget;

namespace verimetra {

class Workspace;

// The main window's controls, each at its place: the title, "Open Image file", the
// scale aids and the four numbered step panels in the left column; the measure
// button, the leaf name and area and the table buttons along the bottom strip; the
// workspace for the image window between them; the leaves panel beside it and the
// status line under everything. The main window wires them.
class MainForm : public StepControls
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

protected:
    // Builds every control of `window` and lays them out.
    void buildForm(QMainWindow* window);
    // The tools the tool options choose, with the colours of their swatches.
    ToolChoice toolChoice() const;
    // The controls beside the steps come after the bottom strip in the tab order.
    void orderLastControls(QWidget* window);

    Workspace* m_workspace = nullptr;
    QFileDialog* m_imageDialog = nullptr; // "CommonDialog1", for "Open Image file"

    // Toolbar2, besides the step controls.
    QLabel* Label3 = nullptr;
    QPushButton* cmdImport = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label6 = nullptr;

    // Toolbar1, besides the step controls.
    QLineEdit* Text2 = nullptr;
    QLineEdit* txtLeafName = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* txtLeafA = nullptr;
    QPushButton* cmdDataFile = nullptr;
    QPushButton* cmdPicUnload = nullptr;
    QPushButton* cmdEnd = nullptr;

    // The leaves panel.
    QPushButton* cmdEachLeaf = nullptr;
    QCheckBox* chkSplitTouching = nullptr;
    QCheckBox* chkExcludeEdge = nullptr;
    QLabel* lblMinLeaf = nullptr;
    QLineEdit* txtMinLeaf = nullptr;
    QLabel* lblMinLeafUnit = nullptr;
    QLabel* lblSpecks = nullptr;
    QPushButton* cmdRecordLeaves = nullptr;
    QLabel* lblScaleCheck = nullptr;
    // Telling leaves by colour: "Convert" by colour while checked, and the examples.
    QCheckBox* chkByColour = nullptr;
    QPushButton* cmdLeafColour = nullptr;
    QPushButton* cmdNotLeafColour = nullptr;
    QListWidget* lstColours = nullptr;
    QPushButton* cmdClearColours = nullptr;
    QPushButton* cmdSaveColours = nullptr;

    // Aids beside the steps.
    QPushButton* cmdAutoThreshold = nullptr;
    QPushButton* cmdScaleFromFile = nullptr;
    QCheckBox* chkKeepScale = nullptr;
    QPushButton* cmdReference = nullptr;
    QLineEdit* txtReferenceSize = nullptr;
    QLabel* lblReferenceUnit = nullptr;
    QPushButton* cmdReferenceOK = nullptr;
    QCheckBox* chkReferenceSquare = nullptr;
    QLabel* lblAreaUnit = nullptr;
    QLabel* lblStatus = nullptr;

private:
    void buildToolbar2(QWidget* bar);
    void buildToolbar1(QWidget* bar);
    void buildScaleAids(QWidget* bar);
    void buildStatusLine(QMainWindow* window);
    QWidget* buildLeavesPanel(QWidget* holder);
    void buildColourControls(QWidget* panel, QBoxLayout* column);
};

// The smallest leaf offered by default for `unit`, as text; empty for none.
QString defaultMinLeaf(const QString& unit);

} // namespace verimetra
