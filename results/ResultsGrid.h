#pragma once

#include <QTableView>

namespace verimetra {

class GridLook;
class ResultsModel;

// The results grid: a view of the results model, which holds every cell. Its rows
// are counted as a grid of text cells: row 0 the headings, row r (1 and on) the
// model's row r - 1, column 0 (the numbers) drawn as headings too; one current cell
// at a time can be read.
class ResultsGrid : public QTableView
{
    Q_OBJECT

public:
    explicit ResultsGrid(QWidget* parent = nullptr);
    ~ResultsGrid() override;

    // Shows `results` from now on.
    void showResults(const ResultsModel* results);

    // The headings' row and the model's rows.
    int rows() const;
    int columnCount() const;

    // Makes a row or column current; false (and nothing changes) when it does not exist.
    bool setRow(int row);
    bool setCol(int column);
    int row() const { return m_row; }
    int col() const { return m_col; }

    // The text of the current cell, and the full value it shows (the area of a data row).
    QString text() const;
    double value() const;
    // The text and the alignment of any cell.
    QString cellText(int row, int column) const;
    Qt::Alignment cellAlignment(int row, int column) const;

    void setColWidth(int column, int twips);
    // Code 2 places the text at the left and the bottom of each cell of the column.
    void setColAlignment(int column, int code);

private:
    QVariant cellData(int row, int column, int role) const;

    int m_row = 0;
    int m_col = 0;
    GridLook* m_look = nullptr;
};

} // namespace verimetra
