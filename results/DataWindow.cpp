/*
 * Builds the "Data Table" window around a ResultsGrid that shows the ResultsModel, with five
 * buttons wired to their handlers in the constructor. Save, export and import each take a path
 * from one shared QFileDialog, call the model, and report through the statusMessage signal,
 * showing a problem box on failure. Import and clear first ask whether unsaved rows may be
 * dropped. Closing never destroys the window: closeEvent and Back to Mainform both only hide it.
 */
#include "results/DataWindow.h"

#include "results/ResultsGrid.h"
#include "session/ResultsModel.h"
#include "widgets/FormBuilding.h"
#include "widgets/MessageBoxes.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace verimetra {

namespace {
QPushButton* makeNamedButton(const char* name, const QString& caption, QWidget* parent)
{
    QPushButton* button = makeButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}
} // namespace

DataWindow::DataWindow(ResultsModel& results, QWidget* parent)
    : QWidget(parent, Qt::Window), m_results(results), m_grid(new ResultsGrid(this)),
      m_import(makeNamedButton("cmdImport", QStringLiteral("Import Data File"), this)),
      m_save(makeNamedButton("cmdSave", QStringLiteral("Save File"), this)),
      m_exportCsv(makeNamedButton("cmdExportCsv", QStringLiteral("Export CSV…"), this)),
      m_clear(makeNamedButton("cmdClear", QStringLiteral("Clear Data"), this)),
      m_hide(makeNamedButton("cmdHide", QStringLiteral("Back to Mainform"), this)),
      m_dialog(new QFileDialog(this))
{
    setObjectName(QStringLiteral("frmData"));
    setWindowTitle(QStringLiteral("Data Table"));
    setWindowIcon(QIcon(QStringLiteral(":/verimetra/icon-48.png")));
    setFont(tableFont());
    // The grid reads the model through its proxy; the window keeps no copy of the rows.
    m_grid->showResults(&m_results);

    m_dialog->setObjectName(QStringLiteral("CommonDialog1"));
    // Qt's own dialog everywhere, so that it behaves the same on every desktop.
    m_dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Saving writes over an existing file without the dialog asking first.
    m_dialog->setOption(QFileDialog::DontConfirmOverwrite);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 24, 16, 16);
    layout->addWidget(m_grid, 1);
    auto* buttons = new QHBoxLayout;
    m_exportCsv->setToolTip(tr("Writes every row with all its values and how it was measured, "
                               "for R, pandas or a spreadsheet"));
    for (QPushButton* button : {m_import, m_save, m_exportCsv, m_clear, m_hide}) {
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    // Sizes are given in twips and turned into pixels by fromTwips.
    resize(fromTwips(7440), fromTwips(4980));
    // Tab moves through grid, Save, Back to Mainform, Import, Clear and Export CSV, which differs
    // from the buttons' left-to-right order.
    setTabOrder(m_grid, m_save);
    setTabOrder(m_save, m_hide);
    setTabOrder(m_hide, m_import);
    setTabOrder(m_import, m_clear);
    setTabOrder(m_clear, m_exportCsv);

    connect(m_save, &QPushButton::clicked, this, &DataWindow::cmdSave_Click);
    connect(m_exportCsv, &QPushButton::clicked, this, &DataWindow::cmdExportCsv_Click);
    connect(m_import, &QPushButton::clicked, this, &DataWindow::cmdImport_Click);
    connect(m_clear, &QPushButton::clicked, this, &DataWindow::cmdClear_Click);
    connect(m_hide, &QPushButton::clicked, this, &DataWindow::cmdHide_Click);
}

void DataWindow::SetUpResultsTable()
{
    // Widths are in twips; every column from 4 on, however many the model has, gets 2200.
    m_grid->setColWidth(0, 800);
    m_grid->setColWidth(1, 3000);
    m_grid->setColWidth(2, 3000);
    // A leaf's values, beside the whole picture's columns.
    m_grid->setColWidth(3, 800);
    for (int column = 4; column < m_grid->columnCount(); ++column) {
        m_grid->setColWidth(column, 2200);
    }
    // Code 2 aligns columns 2 and 0 to the left and bottom; ResultsGrid ignores a column that does
    // not exist.
    m_grid->setColAlignment(2, 2);
    m_grid->setColAlignment(0, 2);
    m_results.setUpTable();
}

QList<ResultRecord> DataWindow::records() const
{
    return m_results.records();
}

QString DataWindow::askFileName(FileUse use)
{
    // Save and ExportCsv both open the dialog for saving and accept any file name; only Import
    // requires an existing file.
    const bool forSaving = use != FileUse::Import;
    switch (use) {
    case FileUse::Save:
        m_dialog->setNameFilter(QStringLiteral("text(*.txt)"));
        // With no default suffix, a Save name is kept as typed, while ExportCsv below appends csv
        // to a name that has none.
        m_dialog->setDefaultSuffix(QString());
        break;
    case FileUse::Import:
        // A CSV file made by "Export CSV…", and a recovery copy kept aside, can be
        // imported too.
        m_dialog->setNameFilters({QStringLiteral("text(*.txt)"), QStringLiteral("CSV (*.csv)"),
                                  QStringLiteral("Recovery copies (*.recovery)")});
        m_dialog->setDefaultSuffix(QString());
        break;
    case FileUse::ExportCsv:
        m_dialog->setNameFilter(QStringLiteral("CSV (*.csv)"));
        m_dialog->setDefaultSuffix(QStringLiteral("csv"));
        break;
    }
    m_dialog->setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    m_dialog->setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A cancelled dialog, or one accepted with no file, yields an empty path, which every caller
    // treats as doing nothing.
    if (m_dialog->exec() != QDialog::Accepted) {
        return {};
    }
    const QStringList chosen = m_dialog->selectedFiles();
    if (chosen.isEmpty()) {
        return {};
    }
    // The shared dialog offers the name chosen last at its next use.
    m_dialog->selectFile(chosen.first());
    return chosen.first();
}

QString DataWindow::savedText(const QString& path, int rows)
{
    const QString name = QFileInfo(path).fileName();
    // rows is the count passed in; the callers pass the table's whole row count after a save or an
    // export.
    return rows == 1 ? tr("Saved 1 row to %1").arg(name)
                     : tr("Saved %1 rows to %2").arg(rows).arg(name);
}

QString DataWindow::notSavedText(const QString& path)
{
    return tr("Not saved to %1").arg(QFileInfo(path).fileName());
}

void DataWindow::cmdSave_Click()
{
    const QString path = askFileName(FileUse::Save);
    if (path.isEmpty()) {
        return;
    }
    if (const Outcome saved = m_results.save(path); !saved.ok()) {
        // The line must not go on saying that an earlier save was the last word.
        Q_EMIT statusMessage(notSavedText(path));
        showProblem(this, saved.error());
        return;
    }
    Q_EMIT statusMessage(savedText(path, m_results.rowCount()));
}

void DataWindow::cmdExportCsv_Click()
{
    const QString path = askFileName(FileUse::ExportCsv);
    if (path.isEmpty()) {
        return;
    }
    if (const Outcome written = m_results.exportCsv(path); !written.ok()) {
        Q_EMIT statusMessage(notSavedText(path));
        showProblem(this, written.error());
        return;
    }
    Q_EMIT statusMessage(savedText(path, m_results.rowCount()));
}

bool DataWindow::mayDiscardUnsavedRows(const QString& what)
{
    // With no unsaved rows the action goes ahead without a question. With 3 unsaved rows the
    // question ends "Discard the table's 3 unsaved rows?".
    const int unsaved = m_results.unsavedRowCount();
    if (unsaved == 0) {
        return true;
    }
    const QString rows = unsaved == 1 ? tr("the table's 1 unsaved row")
                                      : tr("the table's %1 unsaved rows").arg(unsaved);
    return askToDiscard(this, tr("%1\n\nDiscard %2?").arg(what, rows));
}

void DataWindow::cmdImport_Click()
{
    // Asked before a file is chosen: whether the rows may go decides whether to look
    // for one at all.
    if (!mayDiscardUnsavedRows(tr("Importing a data file replaces every row of the results "
                                  "table."))) {
        return;
    }
    const QString path = askFileName(FileUse::Import);
    if (path.isEmpty()) {
        return;
    }
    // The status message is emitted before the modal problem box is shown.
    if (const Outcome imported = m_results.importFile(path); !imported.ok()) {
        Q_EMIT statusMessage(
            tr("Nothing imported from %1: the table is as it was").arg(QFileInfo(path).fileName()));
        showProblem(this, imported.error());
        return;
    }
    // The file's rows take the place of the table's.
    const int added = m_results.rowCount();
    // added is the file's row count because the import replaced the table: a one-row file reads
    // "Imported 1 row from x.csv".
    Q_EMIT statusMessage(
        added == 1 ? tr("Imported 1 row from %1").arg(QFileInfo(path).fileName())
                   : tr("Imported %1 rows from %2").arg(added).arg(QFileInfo(path).fileName()));
}

void DataWindow::cmdClear_Click()
{
    if (!mayDiscardUnsavedRows(tr("Clear Data empties the results table."))) {
        return;
    }
    // Reached only when there were no unsaved rows or the user agreed to discard them.
    m_results.clear();
}

void DataWindow::cmdHide_Click()
{
    hide();
}

void DataWindow::closeEvent(QCloseEvent* event)
{
    // The table lives as long as the program: its close button hides it.
    event->ignore();
    hide();
}

} // namespace verimetra
