/*
 * The results table as a Qt table model: a list of rows, twenty column headings and a count of
 * unsaved rows. Each change, whether recording, clearing, replacing rows, naming a unit, saving,
 * exporting or importing, ends in announceChange(), which emits tableChanged except while
 * restore() runs, so a listener such as the recovery copy sees each change once it is whole.
 * data() fills only the first three columns for whole-picture rows and every column for leaf rows.
 * save() and exportCsv() write through an atomic file and set the unsaved count to zero only when
 * the write succeeds.
 */
#include "session/ResultsModel.h"

#include "analysis/NumberText.h"
#include "core/AtomicFile.h"
#include "records/CsvFile.h"
#include "records/DataFile.h"

namespace verimetra {

namespace {
// A leaf's values are shown to four decimals, as the area after a measurement; the
// row keeps them in full, and the CSV export writes them so.
QString shortly(double value)
{
    return formatForDisplay(roundToFourDecimals(value));
}
} // namespace

ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    // isValid() rules out a negative row; a row past the end gives an empty value.
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const ResultRecord& row = m_rows.at(index.row());
    const auto column = static_cast<Column>(index.column());
    // AreaRole gives the unrounded number, and only for the Area column; every other column is
    // empty under that role.
    if (role == AreaRole && column == Column::Area) {
        return row.area;
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (column) {
    case Column::Number:
        // The number is not stored: it is the row's place, so it changes when rows are replaced.
        return QString::number(index.row() + 1);
    case Column::Name:
        return row.name;
    case Column::Area:
        return formatForDisplay(row.area);
    default:
        break;
    }
    // Rows of whole pictures leave every leaf column blank.
    if (!row.isLeaf()) {
        return QString();
    }
    const LeafValues& leaf = row.leaf;
    switch (column) {
    case Column::Leaf:
        return QString::number(leaf.leaf);
    case Column::HolesArea:
        return shortly(leaf.holesArea);
    case Column::FilledArea:
        return shortly(leaf.filledArea);
    case Column::HolesPercent:
        return shortly(leaf.holesPercent);
    case Column::Perimeter:
        return shortly(leaf.perimeter);
    case Column::Length:
        return shortly(leaf.length);
    case Column::Width:
        return shortly(leaf.width);
    case Column::Circularity:
        return shortly(leaf.circularity);
    case Column::Solidity:
        return shortly(leaf.solidity);
    case Column::AspectRatio:
        return shortly(leaf.aspectRatio);
    case Column::CentroidX:
        return shortly(leaf.centroidX);
    case Column::CentroidY:
        return shortly(leaf.centroidY);
    case Column::AtEdge:
        return leaf.touchesEdge ? tr("yes") : tr("no");
    case Column::Specks:
        return QString::number(leaf.specks);
    case Column::SpecksArea:
        return shortly(leaf.specksArea);
    case Column::EdgeLeaves:
        return QString::number(leaf.edgeLeaves);
    case Column::EdgeArea:
        return shortly(leaf.edgeArea);
    default:
        break;
    }
    return {};
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount) {
        return {};
    }
    // Headings are empty until setUpTable() or setUnit() fills them.
    return m_headings[section];
}

void ResultsModel::setUpTable()
{
    m_headings[int(Column::Number)] = tr("No.");
    m_headings[int(Column::Name)] = tr("File name");
    m_headings[int(Column::Area)] = tr("Area");
    m_unit.clear();
    nameColumns(QString());
    // Headings are announced before the rows are reset, and the table change is announced last,
    // once both are done.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    beginResetModel();
    m_rows.clear();
    endResetModel();
    m_unsavedRows = 0;
    announceChange();
}

void ResultsModel::setUnit(const QString& unit)
{
    // For example, the unit "cm" gives "Area  (cm^2)".
    m_headings[int(Column::Area)] = tr("Area  (%1^2)").arg(unit);
    m_unit = unit;
    nameColumns(unit);
    // The range starts at Area because nameColumns() also renames every leaf heading; No. and File
    // name stay as they were.
    Q_EMIT headerDataChanged(Qt::Horizontal, int(Column::Area), ColumnCount - 1);
    announceChange();
}

// The headings of a leaf's values, with the unit once it is known.
void ResultsModel::nameColumns(const QString& unit)
{
    // For example, with "mm" the headings read "Perimeter  (mm)" and "Holes area  (mm^2)";
    // centroids stay in px, and ratios and counts have no unit.
    const QString length = unit.isEmpty() ? QString() : tr("  (%1)").arg(unit);
    const QString area = unit.isEmpty() ? QString() : tr("  (%1^2)").arg(unit);
    m_headings[int(Column::Leaf)] = tr("Leaf");
    m_headings[int(Column::HolesArea)] = tr("Holes area") + area;
    m_headings[int(Column::FilledArea)] = tr("Filled area") + area;
    m_headings[int(Column::HolesPercent)] = tr("Holes %");
    m_headings[int(Column::Perimeter)] = tr("Perimeter") + length;
    m_headings[int(Column::Length)] = tr("Length") + length;
    m_headings[int(Column::Width)] = tr("Width") + length;
    m_headings[int(Column::Circularity)] = tr("Circularity");
    m_headings[int(Column::Solidity)] = tr("Solidity");
    m_headings[int(Column::AspectRatio)] = tr("Aspect ratio");
    m_headings[int(Column::CentroidX)] = tr("Centroid x  (px)");
    m_headings[int(Column::CentroidY)] = tr("Centroid y  (px)");
    m_headings[int(Column::AtEdge)] = tr("At the edge");
    m_headings[int(Column::Specks)] = tr("Specks left out");
    m_headings[int(Column::SpecksArea)] = tr("Specks area") + area;
    m_headings[int(Column::EdgeLeaves)] = tr("Left out at the edge");
    m_headings[int(Column::EdgeArea)] = tr("Edge area") + area;
}

int ResultsModel::record(const QString& name, double area)
{
    return record(ResultRecord(name, area));
}

int ResultsModel::record(const ResultRecord& row)
{
    return recordAll({row});
}

int ResultsModel::recordAll(const QList<ResultRecord>& rows)
{
    const auto first = static_cast<int>(m_rows.size());
    // An empty list adds nothing and emits nothing, yet still gives the number the next row would
    // get: 4 for a table of 3 rows.
    if (rows.isEmpty()) {
        return first + 1;
    }
    // For example, 3 rows plus 2 new ones inserts places 3 to 4 and gives 4.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    m_rows.append(rows);
    endInsertRows();
    m_unsavedRows += static_cast<int>(rows.size());
    announceChange();
    return first + 1;
}

void ResultsModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
    m_unsavedRows = 0;
    announceChange();
}

void ResultsModel::setRecords(const QList<ResultRecord>& records)
{
    beginResetModel();
    m_rows = records;
    endResetModel();
    // The rows of a table that held unsaved ones are all unsaved; otherwise none is.
    if (m_unsavedRows > 0) {
        // For example, 2 of 5 rows unsaved, then replaced by 8 rows, gives 8 unsaved; a count of 0
        // stays 0.
        m_unsavedRows = static_cast<int>(m_rows.size());
    }
    announceChange();
}

void ResultsModel::restore(const QList<ResultRecord>& rows, const QString& unit, bool unsaved)
{
    // One change, announced once it is whole.
    m_restoring = true;
    if (unit.isEmpty()) {
        // An empty unit resets the headings and clears the rows; setRecords() then fills them.
        setUpTable();
    } else {
        setUnit(unit);
    }
    setRecords(rows);
    // This replaces whatever count setRecords() left.
    m_unsavedRows = unsaved ? static_cast<int>(rows.size()) : 0;
    m_restoring = false;
    announceChange();
}

void ResultsModel::markChanged()
{
    m_unsavedRows = static_cast<int>(m_rows.size());
    announceChange();
}

void ResultsModel::announceChange()
{
    if (!m_restoring) {
        Q_EMIT tableChanged();
    }
}

QList<ResultRecord> ResultsModel::records() const
{
    return m_rows;
}

bool ResultsModel::hasUnsavedRows() const
{
    return unsavedRowCount() > 0;
}

int ResultsModel::unsavedRowCount() const
{
    // An empty table never reports unsaved rows, whatever the counter holds.
    return m_rows.isEmpty() ? 0 : m_unsavedRows;
}

namespace {

// Writes a file of the table whole or not at all; the failure says what became of
// the file: `notWritten` when it was left as it was.
Outcome writeTableFile(const QString& path, const QByteArray& bytes, const QString& notWritten)
{
    // Open, write and commit each run only when the step before succeeded.
    AtomicFile file(path);
    Outcome done = file.open();
    if (done.ok()) {
        done = file.write(bytes);
    }
    if (done.ok()) {
        done = file.commit();
    }
    if (done.ok()) {
        return Done{};
    }
    // When replaced() reports that the target was already replaced, the message says the table
    // stays unsaved; otherwise `notWritten` says the earlier file is untouched.
    return failed(
        QStringLiteral("%1.\n\n%2")
            .arg(done.error(),
                 file.replaced()
                     ? ResultsModel::tr("The table stays marked as not saved: save it again.")
                     : notWritten));
}

} // namespace

Outcome ResultsModel::save(const QString& path)
{
    if (Outcome saved = writeTableFile(path, writeDataFile(records()),
                                       tr("The results were not saved. An earlier file of that "
                                          "name was left as it was."));
        !saved.ok()) {
        return saved;
    }
    // Only a successful write clears the count; on failure it stays as it was.
    m_unsavedRows = 0;
    announceChange();
    return Done{};
}

Outcome ResultsModel::exportCsv(const QString& path)
{
    if (Outcome written = writeTableFile(path, writeCsvFile(m_rows),
                                         tr("The CSV file was not written. An earlier file of "
                                            "that name was left as it was."));
        !written.ok()) {
        return written;
    }
    // The CSV file keeps every row whole: nothing is left unsaved.
    m_unsavedRows = 0;
    announceChange();
    return Done{};
}

Outcome ResultsModel::importFile(const QString& path)
{
    // On failure the table is untouched, and the line the error was found on is passed along.
    const Result<QList<ResultRecord>> contents = loadDataFile(path);
    if (!contents.ok()) {
        return failed(
            tr("%1\n\nNothing was imported: the table is unchanged.").arg(contents.error()),
            contents.errorLine());
    }
    // The count is set to zero first so that setRecords() keeps it at zero; left at 3, for
    // example, it would make every imported row unsaved.
    m_unsavedRows = 0;
    setRecords(contents.value());
    return Done{};
}

} // namespace verimetra
