#pragma once

#include "core/Result.h"
#include "records/ResultRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace verimetra {

// The CSV file keeps everything a row holds, for R, pandas or a spreadsheet (RFC
// 4180): a header line naming the columns, then one line a record in table order,
// every line ended by CR LF, UTF-8 without a byte order mark. The columns, shared
// by Export CSV and verimetra-batch (scripts rely on the names):
//   number,name,image,leaf,area,unit,holes_area,filled_area,holes_percent,
//   perimeter,length,width,circularity,solidity,aspect_ratio,centroid_x,centroid_y,
//   touches_edge,specks,specks_area,edge_leaves,edge_area,
//   pixels_per_unit,known_length,threshold,region_left,region_top,region_right,
//   region_bottom,measured_width,measured_height,measured_at,program_version,error
// number is the row's place, 1 for the first. error is empty but on a row of the
// batch command for a file that could not be read or measured: such a row gives the
// image and the reason, and no area (an area of NaN is written empty) and no values.
// Only a row with an error is read without an area (its area is then NaN). A leaf's values are
// empty on other rows, and how a row was measured on rows that do not know it; the threshold is
// empty when the region was not converted, the region when there is none. The
// region's sides are its inclusive pixel columns and rows of the picture measured,
// whose size measured_width and measured_height give (rows written before they
// were kept have none). Numbers are the
// shortest text that reads back to the same double, with '.' as the decimal point;
// touches_edge is yes or no; measured_at is ISO 8601 with milliseconds and the
// offset from UTC ("2026-12-11T16:30:00.123+01:00", "Z" for UTC). A field is quoted
// when it holds a comma, a double quote, CR or LF, or begins or ends with a blank;
// a quote inside is written doubled.
QByteArray writeCsvFile(const QList<ResultRecord>& records);

// The pieces of writeCsvFile(), for a writer that streams its rows: the header line,
// and one record numbered `number` appended to `out`.
QByteArray csvHeaderLine();
void appendCsvRecord(QByteArray& out, qsizetype number, const ResultRecord& record);

// Reads what writeCsvFile() writes and what R, pandas and spreadsheets write when
// they save it again: a byte order mark, LF or CR line ends, any field quoted,
// columns in any order, columns of their own (an index column without a name),
// NA for a missing value, 1.0 for a whole number, TRUE and FALSE for yes and no, no
// line end after the last record, empty lines at the end; older files that call the
// image column "image_file". Only "name" and "area" must be there; a missing
// column reads as empty fields, and rows are numbered afresh. A row is a leaf's when its leaf field
// is not empty, and it has a measurement's details when its measured_at field is not empty;
// otherwise those columns are not read. Either all records or the reason with the 1-based line
// where the first bad record starts (1 for the header line), never both.
Result<QList<ResultRecord>> readCsvFile(const QByteArray& bytes);

// True when the bytes begin, after a byte order mark, with a CSV header line that
// names the columns "name" and "area". A classic results file's first line is a
// record, such as "name",3.5, and never does.
bool isCsvFile(const QByteArray& bytes);

// Writes the CSV file through a temporary file that replaces the old one only
// when everything is written: a failed export leaves the old file as it was.
// The reason names the file.
Outcome exportCsvFile(const QString& path, const QList<ResultRecord>& records);

} // namespace verimetra
