/*
 * Builds the table rows for one measurement: a single whole-region row, or one row per leaf named
 * "<name>-<number>", each carrying the same provenance.
 */
#include "records/ResultRows.h"

namespace verimetra {

QString leafRowName(const QString& name, int number)
{
    return name + QLatin1Char('-') + QString::number(number);
}

ResultRecord wholeRow(const QString& name, double area, const Provenance& provenance)
{
    ResultRecord row(name, area);
    row.provenance = provenance;
    return row;
}

QList<ResultRecord> leafRows(const QString& name, const LeafReport& report,
                             const Provenance& provenance)
{
    QList<ResultRecord> rows;
    rows.reserve(report.values.size());
    for (qsizetype i = 0; i < report.values.size(); ++i) {
        // Reads areas[i] beside values[i], so areas must be as long as values; the name "scan" and
        // leaf 3 give "scan-3".
        ResultRecord row(leafRowName(name, report.values[i].leaf), report.areas[i]);
        row.leaf = report.values[i];
        row.provenance = provenance;
        rows.append(row);
    }
    return rows;
}

} // namespace verimetra
