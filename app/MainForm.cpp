/*
 * Builds the main window's widgets and keeps them as members: the left column of numbered steps,
 * the bottom strip, the workspace between them, a leaves and colours panel on the right, the
 * status line and a reusable image file dialog. Most controls sit at fixed design positions
 * through place(), with sizes through fromTwips; the right panel uses box layouts instead, so
 * controls added there find room. Both side columns are scroll areas that follow the keyboard
 * focus, so a low screen still shows the bottom strip. toolChoice and orderLastControls read or
 * link the built controls, so both need buildForm to have run first.
 */
#include "app/MainForm.h"

#include "analysis/ColourValue.h"
#include "analysis/Conversion.h"
#include "analysis/LengthUnits.h"
#include "app/OptionButton.h"
#include "app/RegionCheckBox.h"
#include "app/SpinnerControl.h"
#include "app/StepFrame.h"
#include "app/Workspace.h"
#include "widgets/FormBuilding.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace verimetra {

namespace {

// The text boxes of the bottom strip: dark red bold text.
QLineEdit* makeStripBox(const char* text, QWidget* holder, bool caption)
{
    auto* box = new QLineEdit(QLatin1String(text), holder);
    QFont font = captionFont();
    font.setBold(true);
    box->setFont(font);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, QColor(192, 0, 0));
    // A caption is made to read as a label: read-only, frameless, never focused and on the
    // window's colour; the other boxes stay editable, with the same dark red bold text.
    if (caption) {
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        box->setReadOnly(true);
        box->setFrame(false);
        box->setFocusPolicy(Qt::NoFocus);
        box->setTextMargins(0, 0, 0, 0);
        // Shows the start of a caption that is longer than its box.
        box->setCursorPosition(0);
    }
    box->setPalette(palette);
    return box;
}

void setBackground(QLabel* label, const QColor& colour)
{
    // Without auto fill a label does not paint its Window colour, and the swatch would show its
    // parent's colour instead.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, colour);
    label->setPalette(palette);
}

} // namespace

// The smallest-leaf box's starting text for a unit, from defaultMinLeafArea.
QString defaultMinLeaf(const QString& unit)
{
    const double area = defaultMinLeafArea(unit);
    // A default of zero or less leaves the box empty; otherwise the C locale writes it, so the
    // decimal separator is a point whatever the user's locale.
    return area > 0 ? QLocale::c().toString(area) : QString();
}

void MainForm::buildForm(QMainWindow* window)
{
    auto* central = new QWidget(window);
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);
    // No margins and no spacing: the parts meet edge to edge.
    grid->setSpacing(0);

    // The left column's content: its width fixed, its height at least the design height, which the
    // scroll area below relies on.
    auto* toolbar2 = new QWidget(central);
    toolbar2->setObjectName(QStringLiteral("Toolbar2"));
    toolbar2->setFixedWidth(fromTwips(4545));
    toolbar2->setMinimumHeight(fromTwips(11520));
    // buildToolbar2 places the steps, then buildScaleAids adds to the same widget in the room
    // between the title and "Open Image file".
    buildToolbar2(toolbar2);
    buildScaleAids(toolbar2);

    auto* toolbar1 = new QWidget(central);
    toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    // The bottom strip keeps a fixed height and at least its design width.
    toolbar1->setFixedHeight(fromTwips(690));
    toolbar1->setMinimumWidth(fromTwips(19000));
    buildToolbar1(toolbar1);

    m_workspace = new Workspace(central);
    m_workspace->setObjectName(QStringLiteral("mdiArea"));

    // The bottom strip runs the whole width; the left column sits above it.
    // The left column scrolls when the screen is too low for it, so that the bottom
    // strip stays on the screen.
    auto* column = new QScrollArea(central);
    column->setObjectName(QStringLiteral("Toolbar2Column"));
    column->setFrameShape(QFrame::NoFrame);
    column->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With a resizable widget, toolbar2 grows to fill the area's height when the screen is taller
    // than it needs.
    column->setWidgetResizable(true);
    column->setWidget(toolbar2);
    // Widened by a scroll bar's breadth, so a vertical bar that appears on a low screen covers no
    // control and no horizontal scrolling is ever needed.
    column->setFixedWidth(toolbar2->width() +
                          window->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // A minimum of zero lets the grid shrink the column below toolbar2's height, which is what
    // makes it scroll.
    column->setMinimumHeight(0);
    column->setFocusPolicy(Qt::NoFocus); // its controls take the focus, and scroll it
    // The column is the connection's context, so the connection ends with the column; any control
    // inside it that takes the focus, by Tab for example, is scrolled into view.
    QObject::connect(qApp, &QApplication::focusChanged, column, [column](QWidget*, QWidget* now) {
        if (now && column->widget()->isAncestorOf(now)) {
            column->ensureWidgetVisible(now);
        }
    });
    // Row 0 holds the left column, the workspace and the leaves panel; row 1 is the bottom strip
    // across all three columns.
    grid->addWidget(column, 0, 0);
    grid->addWidget(m_workspace, 0, 1);
    grid->addWidget(buildLeavesPanel(central), 0, 2);
    grid->addWidget(toolbar1, 1, 0, 1, 3);
    window->setCentralWidget(central);
    buildStatusLine(window);

    // One file dialog for images, kept and reused; Qt's own dialog rather than the platform's,
    // opening one existing file.
    m_imageDialog = new QFileDialog(window);
    m_imageDialog->setObjectName(QStringLiteral("CommonDialog1"));
    m_imageDialog->setOption(QFileDialog::DontUseNativeDialog);
    m_imageDialog->setFileMode(QFileDialog::ExistingFile);
    m_imageDialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Until the window is maximised: the whole left column where the screen allows.
    const int natural =
        toolbar2->minimumHeight() + toolbar1->height() + window->statusBar()->sizeHint().height();
    const int available =
        window->screen() ? window->screen()->availableGeometry().height() : natural;
    window->resize(window->sizeHint().width(), std::min(natural, available));
}

void MainForm::buildToolbar2(QWidget* bar)
{
    bar->setFont(captionFont());
    // Shared by the step frames' captions and "Open Image file".
    const QFont frameCaption = fontOf("Arial Narrow", 15.75, true);

    Label3 = place(new QLabel(QStringLiteral("Verimetra"), bar), "Label3", 0, 120, 4455, 1095);
    Label3->setFont(fontOf("Comic Sans MS", 39.75, true));
    Label3->setAlignment(Qt::AlignCenter);
    QPalette titlePalette = Label3->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::red);
    Label3->setPalette(titlePalette);

    cmdImport =
        place(makeButton("Open Image file", bar, frameCaption), "cmdImport", 240, 2280, 3975, 615);

    frameScale = place(new StepFrame(QStringLiteral("1. Set measurement scale"), bar), "frameScale",
                       240, 3120, 3975, 2535);
    frameScale->setFont(frameCaption);
    lblUnit = place(new QLabel(QStringLiteral("Unit of measurement:"), frameScale), "lblUnit", 240,
                    480, 1695, 615);
    lblUnit->setWordWrap(true);
    lblUnit->setFont(captionFont());
    txtUnit = place(new QLineEdit(QStringLiteral("1"), frameScale), "txtUnit", 2040, 600, 615, 405);
    txtUnit->setAlignment(Qt::AlignCenter);
    txtUnit->setFont(captionFont());
    cmbUnit = place(new QComboBox(frameScale), "cmbUnit", 2640, 600, 855, 405);
    // Editable for any unit name, but a typed name is never added to the list.
    cmbUnit->setEditable(true);
    cmbUnit->setInsertPolicy(QComboBox::NoInsert);
    cmbUnit->setFont(fontOf("Times New Roman", 12));
    optScale = place(new OptionButton(QStringLiteral("Draw the scale line"), frameScale),
                     "optScale", 240, 1200, 2535, 405);
    optScale->setFont(captionFont());
    cmdScaleOK = place(makeButton("OK", frameScale, fontOf("Times New Roman", 12)), "cmdScaleOK",
                       3000, 1200, 735, 375);
    // The scale from an object of known size: clicked on the picture, its size typed.
    cmdReference =
        place(makeButton(tr("Reference…"), frameScale), "cmdReference", 240, 1740, 1335, 375);
    cmdReference->setFont(fontOf("Arial", 9));
    cmdReference->setToolTip(tr("Then click inside an object of known size on the picture: "
                                "a reference square or another object"));
    txtReferenceSize = place(new QLineEdit(frameScale), "txtReferenceSize", 1680, 1740, 855, 375);
    txtReferenceSize->setAlignment(Qt::AlignCenter);
    txtReferenceSize->setFont(fontOf("Arial", 9));
    txtReferenceSize->setToolTip(tr("The reference's area in the unit squared, or the side of "
                                    "the square in the unit"));
    lblReferenceUnit = place(new QLabel(frameScale), "lblReferenceUnit", 2580, 1740, 375, 375);
    lblReferenceUnit->setFont(fontOf("Arial", 9));
    cmdReferenceOK = place(makeButton("OK", frameScale, fontOf("Times New Roman", 12)),
                           "cmdReferenceOK", 3000, 1740, 735, 375);
    chkReferenceSquare =
        place(new QCheckBox(tr("It is a square: correct the perspective"), frameScale),
              "chkReferenceSquare", 240, 2160, 3615, 300);
    chkReferenceSquare->setFont(fontOf("Arial", 9));
    // The reference's size, its OK and the square check start disabled; only "Reference…" is
    // usable at first.
    for (QWidget* w :
         {static_cast<QWidget*>(txtReferenceSize), static_cast<QWidget*>(cmdReferenceOK),
          static_cast<QWidget*>(chkReferenceSquare)}) {
        w->setEnabled(false);
    }

    frameSelect = place(new StepFrame(QString(), bar), "frameSelect", 240, 5760, 3975, 975);
    // The selection step's frame has no caption: the check box's text names the step.
    chkRegion = place(
        new RegionCheckBox(QStringLiteral("Enclose the leaf with selection tool"), frameSelect),
        "chkRegion", 240, 210, 2700, 675);
    chkRegion->setFont(captionFont());
    cmdRegionOK = place(makeButton("OK", frameSelect, fontOf("Times New Roman", 12)), "cmdRegionOK",
                        3000, 360, 735, 405);

    frameBW = place(new StepFrame(QStringLiteral("2. Convert the image to B/W"), bar), "frameBW",
                    240, 6960, 3975, 1815);
    frameBW->setFont(frameCaption);
    lblSetThreshold = place(new QLabel(QStringLiteral("Set threshold:"), frameBW),
                            "lblSetThreshold", 240, 600, 1815, 375);
    lblSetThreshold->setFont(captionFont());
    // Starts at ThresholdStart, the same value the spinner below starts at, so label and spinner
    // agree before any change.
    lblThreshold = place(new QLabel(QString::number(ThresholdStart), frameBW), "lblThreshold", 1920,
                         600, 735, 375);
    lblThreshold->setFont(captionFont());
    lblThreshold->setAlignment(Qt::AlignCenter);
    lblThreshold->setFrameShape(QFrame::Box);
    setBackground(lblThreshold, Qt::white);
    // Black text on a white box whatever the theme, so the threshold reads the same everywhere.
    QPalette thresholdPalette = lblThreshold->palette();
    thresholdPalette.setColor(QPalette::WindowText, Qt::black);
    lblThreshold->setPalette(thresholdPalette);
    scrlThreshold = place(new SpinnerControl(frameBW), "scrlThreshold", 2640, 600, 495, 375);
    scrlThreshold->setRange(ThresholdMinimum, ThresholdMaximum);
    scrlThreshold->setValue(ThresholdStart);
    scrlThreshold->setSingleStep(10); // the arrows
    scrlThreshold->setPageStep(1);    // Page Up and Page Down fine-tune
    cmdConvert = place(makeButton("Convert", frameBW, fontOf("Times New Roman", 15.75)),
                       "cmdConvert", 240, 1200, 1455, 495);
    cmdRefresh = place(makeButton("Refresh", frameBW, fontOf("Times New Roman", 15.75)),
                       "cmdRefresh", 2280, 1200, 1455, 495);
    cmdAutoThreshold = place(makeButton("Auto", frameBW, fontOf("Arial", 9)), "cmdAutoThreshold",
                             3180, 600, 615, 375);
    cmdAutoThreshold->setToolTip(
        tr("Suggests a threshold from the levels of the pixels in the region (Otsu's method): "
           "where a pixel half leaf and half background falls"));

    framePaint = place(new StepFrame(QStringLiteral("2.1 Eraser/brush tool"), bar), "framePaint",
                       240, 9000, 3975, 1575);
    framePaint->setFont(fontOf("Arial", 12));
    optPaintSize =
        place(new OptionButton(QStringLiteral("Change Eraser/Brush tool size"), framePaint),
              "optPaintSize", 120, 360, 3735, 285);
    optEraser = place(new OptionButton(QStringLiteral("Eraser:"), framePaint), "optEraser", 120,
                      720, 1215, 375);
    // Label4 and Label6 are swatches, not captions: empty boxed labels coloured as their tools.
    Label4 = place(new QLabel(framePaint), "Label4", 1440, 720, 495, 255);
    Label4->setFrameShape(QFrame::Box);
    // The eraser paints the colour of window backgrounds, as the swatch shows it.
    setBackground(Label4, bar->palette().color(QPalette::Base));
    optBrush = place(new OptionButton(QStringLiteral("Brush:"), framePaint), "optBrush", 120, 1080,
                     1215, 375);
    Label6 = place(new QLabel(framePaint), "Label6", 1440, 1080, 495, 255);
    Label6->setFrameShape(QFrame::Box);
    // The brush swatch is black; toolChoice reads both swatches back as the tools' colours.
    setBackground(Label6, Qt::black);
    cmdHideTool = place(makeButton("Hide tool", framePaint), "cmdHideTool", 2280, 840, 1455, 495);
    for (OptionButton* option : {optPaintSize, optEraser, optBrush}) {
        option->setFont(captionFont());
    }
    OptionButton::makeGroup({optPaintSize, optEraser, optBrush});

    // Frame captions are black whatever the theme.
    for (StepFrame* frame : {frameScale, frameSelect, frameBW, framePaint}) {
        QPalette framePalette = frame->palette();
        framePalette.setColor(QPalette::WindowText, Qt::black);
        frame->setPalette(framePalette);
    }
}

void MainForm::buildToolbar1(QWidget* bar)
{
    bar->setFont(captionFont());
    cmdMeasure =
        place(makeButton("3. Calculate the leaf area", bar, fontOf("Arial Narrow", 15.75, true)),
              "cmdMeasure", 240, 0, 3975, 615);
    // Text2 and Text1 are captions; txtLeafName and txtLeafA are the strip's real boxes.
    Text2 = place(makeStripBox("Leaf image name:", bar, true), "Text2", 4560, 120, 2175, 375);
    txtLeafName = place(makeStripBox("", bar, false), "txtLeafName", 6840, 120, 2415, 450);
    Text1 = place(makeStripBox("Leaf area:", bar, true), "Text1", 9600, 120, 1335, 390);
    txtLeafA = place(makeStripBox("", bar, false), "txtLeafA", 11040, 120, 1215, 405);
    // The area is written by the program, never typed.
    txtLeafA->setReadOnly(true);
    // The unit stands under the right end of the area's box, in the strip's last
    // pixels: the box's text stays the number alone, and has all of its width.
    lblAreaUnit = place(new QLabel(bar), "lblAreaUnit", 11040, 525, 1215, 165);
    lblAreaUnit->setFont(fontOf("Arial", 8, true));
    QPalette unitPalette = lblAreaUnit->palette();
    unitPalette.setColor(QPalette::WindowText, QColor(192, 0, 0)); // as the area's text
    lblAreaUnit->setPalette(unitPalette);
    lblAreaUnit->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblAreaUnit->setContentsMargins(0, 0, 0, 0);
    lblAreaUnit->hide();
    cmdDataOK = place(makeButton("Record Value", bar), "cmdDataOK", 12360, 120, 1815, 450);
    cmdDataFile = place(makeButton("Data Table", bar), "cmdDataFile", 14280, 120, 1455, 450);
    cmdPicUnload = place(makeButton("Close Image", bar), "cmdPicUnload", 15840, 120, 1815, 450);
    cmdEnd = place(makeButton("EXIT", bar, fontOf("Times New Roman", 15.75)), "cmdEnd", 17760, 120,
                   1095, 450);
}

void MainForm::buildScaleAids(QWidget* bar)
{
    // Between the title and "Open Image file", in sight on any screen, next to the
    // scale panel they serve.
    cmdScaleFromFile = place(makeButton("Use the scan's resolution", bar), "cmdScaleFromFile", 240,
                             1260, 3975, 435);
    cmdScaleFromFile->setToolTip(
        tr("Sets the scale from the resolution the image file records, without a line"));
    // Starts disabled, as the reference's size and OK do.
    cmdScaleFromFile->setEnabled(false);
    chkKeepScale = place(new QCheckBox(tr("Keep the scale for the next image of this size"), bar),
                         "chkKeepScale", 240, 1740, 3975, 375);
    chkKeepScale->setFont(fontOf("Arial", 9));
    chkKeepScale->setToolTip(tr("The next image of the same pixel size and resolution takes "
                                "this scale without a line drawn again"));
}

void MainForm::buildStatusLine(QMainWindow* window)
{
    // The window's status bar, under the bottom strip: in sight whatever the window's
    // size, and where desktop programs say what they did.
    lblStatus = new QLabel(window);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setFont(fontOf("Arial", 9));
    // Plain text, so a message with markup characters shows as written.
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A long message is cut at the window's edge (its tool tip has it whole), never
    // widens the window.
    lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    window->statusBar()->setObjectName(QStringLiteral("statusBar"));
    window->statusBar()->setSizeGripEnabled(false);
    // A stretch of 1 gives the label the status bar's spare width.
    window->statusBar()->addWidget(lblStatus, 1);
}

QWidget* MainForm::buildLeavesPanel(QWidget* holder)
{
    // Beside the image window, in sight on any screen: each leaf, and the check of
    // the scale line. Laid out by the panel, not at design positions: what measuring
    // adds finds its room here.
    auto* panel = new QWidget(holder);
    panel->setObjectName(QStringLiteral("LeavesPanel"));
    panel->setFont(captionFont());
    auto* column = new QVBoxLayout(panel);

    // Placed by the panel's layout, not by place(), so it has no design position.
    cmdEachLeaf = makeButton("Each leaf", panel, fontOf("Arial Narrow", 12, true));
    cmdEachLeaf->setObjectName(QStringLiteral("cmdEachLeaf"));
    cmdEachLeaf->setToolTip(tr("Calculates the leaf area, then splits it into leaves: each "
                               "leaf's area, holes, perimeter, length and width"));
    column->addWidget(cmdEachLeaf);
    chkSplitTouching = new QCheckBox(tr("Split touching leaves"), panel);
    chkSplitTouching->setObjectName(QStringLiteral("chkSplitTouching"));
    chkSplitTouching->setToolTip(tr("Cuts leaves that touch apart where they meet; a single "
                                    "leaf, lobed, waisted, holed or with a stalk, stays whole"));
    column->addWidget(chkSplitTouching);
    chkExcludeEdge = new QCheckBox(tr("Leave out leaves at the edge"), panel);
    chkExcludeEdge->setObjectName(QStringLiteral("chkExcludeEdge"));
    chkExcludeEdge->setToolTip(tr("Leaves that reach the region's edge (a scanner's dark strips, "
                                  "leaves cut off) get no row; their number and area are said"));
    column->addWidget(chkExcludeEdge);
    for (QCheckBox* option : {chkSplitTouching, chkExcludeEdge}) {
        option->setFont(fontOf("Arial", 9));
    }

    // The smallest-leaf row: caption, box, unit and a stretch that keeps the three to the left.
    auto* smallestRow = new QHBoxLayout;
    lblMinLeaf = new QLabel(tr("Smallest:"), panel);
    lblMinLeaf->setObjectName(QStringLiteral("lblMinLeaf"));
    // Starts with the default for centimetres, or empty where there is none; its unit label starts
    // empty.
    txtMinLeaf = new QLineEdit(defaultMinLeaf(QStringLiteral("cm")), panel);
    txtMinLeaf->setObjectName(QStringLiteral("txtMinLeaf"));
    txtMinLeaf->setAlignment(Qt::AlignCenter);
    // Capped at a third of the panel's width.
    txtMinLeaf->setMaximumWidth(fromTwips(1100));
    txtMinLeaf->setToolTip(tr("Sets of counted pixels smaller than this, in the unit squared, "
                              "are specks: they count in the leaf area but are no leaves"));
    lblMinLeaf->setBuddy(txtMinLeaf);
    lblMinLeafUnit = new QLabel(panel);
    lblMinLeafUnit->setObjectName(QStringLiteral("lblMinLeafUnit"));
    smallestRow->addWidget(lblMinLeaf);
    smallestRow->addWidget(txtMinLeaf);
    smallestRow->addWidget(lblMinLeafUnit);
    smallestRow->addStretch(1);
    column->addLayout(smallestRow);

    // Left empty here; it is for what a split found.
    lblSpecks = new QLabel(panel);
    lblSpecks->setObjectName(QStringLiteral("lblSpecks"));
    lblSpecks->setFont(fontOf("Arial", 9));
    lblSpecks->setWordWrap(true);
    column->addWidget(lblSpecks);

    cmdRecordLeaves = makeButton("Record leaves", panel);
    cmdRecordLeaves->setObjectName(QStringLiteral("cmdRecordLeaves"));
    cmdRecordLeaves->setToolTip(tr("Records every leaf as a row of its own"));
    // Starts disabled: there is nothing to record before a split.
    cmdRecordLeaves->setEnabled(false);
    column->addWidget(cmdRecordLeaves);

    // The scale line's check; the status line says it too.
    lblScaleCheck = new QLabel(panel);
    lblScaleCheck->setObjectName(QStringLiteral("lblScaleCheck"));
    lblScaleCheck->setFont(fontOf("Arial", 9));
    lblScaleCheck->setWordWrap(true);
    lblScaleCheck->setTextFormat(Qt::PlainText);
    column->addSpacing(fromTwips(240));
    column->addWidget(lblScaleCheck);
    // The colour controls join the same column before the closing stretch, which keeps everything
    // packed at the top.
    buildColourControls(panel, column);
    column->addStretch(1);

    // A fixed width, read back below to size the scroll area.
    panel->setFixedWidth(fromTwips(3300));
    // On a low screen the panel scrolls, as the left column does, and never makes
    // the window taller than the screen.
    auto* scroller = new QScrollArea(holder);
    scroller->setObjectName(QStringLiteral("LeavesPanelColumn"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setWidgetResizable(true);
    scroller->setWidget(panel);
    // As with the left column: a scroll bar's breadth more, so a vertical bar covers nothing.
    scroller->setFixedWidth(panel->width() +
                            scroller->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    scroller->setMinimumHeight(0);
    scroller->setFocusPolicy(Qt::NoFocus); // its controls take the focus, and scroll it
    // Scrolls a focused control of the panel into view, for as long as the scroller lives.
    QObject::connect(qApp, &QApplication::focusChanged, scroller,
                     [scroller](QWidget*, QWidget* now) {
                         if (now && scroller->widget()->isAncestorOf(now)) {
                             scroller->ensureWidgetVisible(now);
                         }
                     });
    return scroller;
}

void MainForm::buildColourControls(QWidget* panel, QBoxLayout* column)
{
    // The conversion's colour rule. The left column has no room beside the threshold,
    // so it is here, in sight beside the picture it is taught on.
    chkByColour = new QCheckBox(tr("By colour"), panel);
    chkByColour->setObjectName(QStringLiteral("chkByColour"));
    chkByColour->setToolTip(tr("\"Convert\" tells leaf pixels by their colour (green to yellow, "
                               "and the colours taught below), not by the threshold"));
    cmdLeafColour = makeButton("Leaf colour", panel);
    cmdLeafColour->setObjectName(QStringLiteral("cmdLeafColour"));
    cmdLeafColour->setToolTip(tr("Then click the picture on a leaf's colour"));
    cmdNotLeafColour = makeButton("Not leaf", panel);
    cmdNotLeafColour->setObjectName(QStringLiteral("cmdNotLeafColour"));
    cmdNotLeafColour->setToolTip(tr("Then click the picture on a colour that is not leaf"));
    // ColourControls fills this list with one swatch item for each taught colour.
    lstColours = new QListWidget(panel);
    lstColours->setObjectName(QStringLiteral("lstColours"));
    // A capped height, so a long list of examples scrolls inside the list rather than lengthening
    // the panel.
    lstColours->setMaximumHeight(fromTwips(1500));
    cmdClearColours = makeButton("Clear", panel);
    cmdClearColours->setObjectName(QStringLiteral("cmdClearColours"));
    cmdSaveColours = makeButton(tr("Save colours…"), panel);
    cmdSaveColours->setObjectName(QStringLiteral("cmdSaveColours"));
    cmdSaveColours->setToolTip(tr("Saves the colours for verimetra-batch --colours"));
    auto* teach = new QHBoxLayout;
    teach->addWidget(cmdLeafColour);
    teach->addWidget(cmdNotLeafColour);
    auto* keep = new QHBoxLayout;
    // One under the other: side by side, "Save colours…" has no room for its caption.
    keep->setDirection(QBoxLayout::TopToBottom);
    keep->addWidget(cmdClearColours);
    keep->addWidget(cmdSaveColours);
    // A gap before the colour controls, as before the scale check.
    column->addSpacing(fromTwips(240));
    column->addWidget(chkByColour);
    column->addLayout(teach);
    column->addWidget(lstColours);
    column->addLayout(keep);
}

ToolChoice MainForm::toolChoice() const
{
    const auto colourOf = [](const QWidget* swatch) {
        // Each swatch's colour is its background role's palette colour, the one setBackground set:
        // the Base colour for the eraser, black for the brush.
        return toColourValue(swatch->palette().color(swatch->backgroundRole()).rgb());
    };
    // A fresh ToolChoice, filled from the widgets as they stand now.
    ToolChoice tools;
    tools.scaleLine = optScale->value();
    tools.toolSize = optPaintSize->value();
    tools.eraser = optEraser->value();
    tools.brush = optBrush->value();
    tools.eraserColour = colourOf(Label4);
    tools.brushColour = colourOf(Label6);
    return tools;
}

void MainForm::orderLastControls(QWidget* window)
{
    // The leaf controls, the colour controls and then the scale aids come last in the
    // tab order, after "EXIT".
    window->setTabOrder(cmdEnd, cmdEachLeaf);
    window->setTabOrder(cmdEachLeaf, chkSplitTouching);
    window->setTabOrder(chkSplitTouching, chkExcludeEdge);
    window->setTabOrder(chkExcludeEdge, txtMinLeaf);
    window->setTabOrder(txtMinLeaf, cmdRecordLeaves);
    window->setTabOrder(cmdRecordLeaves, chkByColour);
    window->setTabOrder(chkByColour, cmdLeafColour);
    window->setTabOrder(cmdLeafColour, cmdNotLeafColour);
    window->setTabOrder(cmdNotLeafColour, lstColours);
    window->setTabOrder(lstColours, cmdClearColours);
    window->setTabOrder(cmdClearColours, cmdSaveColours);
    window->setTabOrder(cmdSaveColours, cmdScaleFromFile);
    window->setTabOrder(cmdScaleFromFile, chkKeepScale);
}

} // namespace verimetra
