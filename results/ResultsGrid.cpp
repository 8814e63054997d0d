/*
 * Shows the ResultsModel through GridLook, an identity proxy that changes only how cells look:
 * per-column alignment, button colours, no selection for column 0, and heading alignment.
 * ResultsGrid adds text-grid addressing on top, where row 0 is the headings and row r is the
 * model's row r - 1. One current cell is set by setRow and setCol and read by text and value.
 */
#include "results/ResultsGrid.h"

#include "session/ResultsModel.h"
#include "widgets/FormBuilding.h"

#include <QHeaderView>
#include <QIdentityProxyModel>

namespace verimetra {

// How the grid draws the model's cells, without a copy of them: each column's
// alignment, the headings' and the number column's colours.
class GridLook : public QIdentityProxyModel
{
public:
    explicit GridLook(QWidget* view) : QIdentityProxyModel(view), m_view(view) {}

    Qt::Alignment alignment(int column) const
    {
        // A column that is unset or beyond the list gives an empty alignment, which stands for
        // left and vertically centred; an alignment therefore cannot be set to none.
        const Qt::Alignment set = m_alignments.value(column);
        return set ? set : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

    void setAlignment(int column, Qt::Alignment alignment)
    {
        if (m_alignments.size() <= column) {
            m_alignments.resize(column + 1);
        }
        m_alignments[column] = alignment;
        // Both signals make the view redraw the heading and every cell of the column with the new
        // alignment; with no rows, only the heading is announced.
        Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
        if (rowCount() > 0) {
            Q_EMIT dataChanged(index(0, column), index(rowCount() - 1, column));
        }
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(alignment(index.column()));
        }
        if (index.column() == 0 && role == Qt::BackgroundRole) {
            // Column 0 takes the button colours of the view the proxy was made for, so it follows
            // that view's palette.
            return m_view->palette().brush(QPalette::Button);
        }
        if (index.column() == 0 && role == Qt::ForegroundRole) {
            return m_view->palette().brush(QPalette::ButtonText);
        }
        return QIdentityProxyModel::data(index, role);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // The number column is a heading: it cannot be selected.
        return index.column() == 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(alignment(section));
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

private:
    QWidget* m_view;
    QList<Qt::Alignment> m_alignments;
};

ResultsGrid::ResultsGrid(QWidget* parent) : QTableView(parent), m_look(new GridLook(this))
{
    setObjectName(QStringLiteral("fxgrdData"));
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setWordWrap(false);
    setFont(tableFont());
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setFixedHeight(fontMetrics().height() + 6);
    setModel(m_look);
}

ResultsGrid::~ResultsGrid() = default;

void ResultsGrid::showResults(const ResultsModel* results)
{
    // The look only adds how cells are drawn: the model is read, never written.
    m_look->setSourceModel(const_cast<ResultsModel*>(results));
}

int ResultsGrid::rows() const
{
    // One more than the model's rows, for the heading row: a model of 5 rows gives rows() 6 and
    // valid setRow values 0 to 5.
    return m_look->rowCount() + 1;
}

int ResultsGrid::columnCount() const
{
    return m_look->columnCount();
}

bool ResultsGrid::setRow(int row)
{
    if (row < 0 || row >= rows()) {
        return false;
    }
    m_row = row;
    return true;
}

bool ResultsGrid::setCol(int column)
{
    if (column < 0 || column >= columnCount()) {
        return false;
    }
    m_col = column;
    return true;
}

QVariant ResultsGrid::cellData(int row, int column, int role) const
{
    if (row == 0) {
        return m_look->headerData(column, Qt::Horizontal, role);
    }
    // Row 0 reads the column's horizontal heading; row r reads model row r - 1 through the proxy,
    // so its alignment and colours apply.
    return m_look->index(row - 1, column).data(role);
}

QString ResultsGrid::text() const
{
    return cellText(m_row, m_col);
}

double ResultsGrid::value() const
{
    // The heading row has no value and gives 0; a data row reads ResultsModel::AreaRole, the full
    // area rather than the text shown.
    return m_row > 0 ? cellData(m_row, m_col, ResultsModel::AreaRole).toDouble() : 0.0;
}

QString ResultsGrid::cellText(int row, int column) const
{
    return cellData(row, column, Qt::DisplayRole).toString();
}

Qt::Alignment ResultsGrid::cellAlignment(int row, int column) const
{
    return cellData(row, column, Qt::TextAlignmentRole).value<Qt::Alignment>();
}

void ResultsGrid::setColWidth(int column, int twips)
{
    setColumnWidth(column, fromTwips(twips));
}

void ResultsGrid::setColAlignment(int column, int code)
{
    if (column < 0 || column >= columnCount()) {
        return;
    }
    // Any code other than 2 stores an empty alignment, which alignment() reads as left and
    // vertically centred; setColAlignment(2, 0) undoes an earlier code 2.
    m_look->setAlignment(column, code == 2 ? Qt::Alignment(Qt::AlignLeft | Qt::AlignBottom)
                                           : Qt::Alignment());
}

} // namespace verimetra
