#pragma once

#include "analysis/LeafValues.h"
#include "analysis/Provenance.h"

#include <QString>
#include <utility>

namespace verimetra {

// One row of the results table. The classic results file keeps the name and the
// area; the CSV export keeps everything.
struct ResultRecord
{
    ResultRecord() = default;
    ResultRecord(QString name, double area) : name(std::move(name)), area(area) {}

    QString name;
    double area = 0;       // unit^2, the full value; NaN only on a row with an error
    LeafValues leaf;       // only a leaf's row has them
    Provenance provenance; // none for rows read from a classic file
    QString error;         // why a batch row's file was not measured (its area is
                           // then NaN); empty otherwise

    bool isLeaf() const { return leaf.leaf > 0; }
    bool hasProvenance() const { return provenance.measuredAt.isValid(); }
    bool operator==(const ResultRecord&) const = default;
};

} // namespace verimetra
