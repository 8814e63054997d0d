#pragma once

#include "analysis/LeafReport.h"
#include "analysis/Provenance.h"
#include "records/ResultRecord.h"

#include <QList>
#include <QString>

namespace verimetra {

// The rows a measurement is recorded as, in the window and in verimetra-batch alike.

// A leaf's row name: "<name>-<number>".
QString leafRowName(const QString& name, int number);

// The whole region's row: every counted pixel.
ResultRecord wholeRow(const QString& name, double area, const Provenance& provenance);

// A row for each leaf of `report`, named by leafRowName(), with its area and values.
QList<ResultRecord> leafRows(const QString& name, const LeafReport& report,
                             const Provenance& provenance);

} // namespace verimetra
