#pragma once

#include "analysis/LeafReport.h"
#include "core/Result.h"
#include "imaging/ScanResolution.h"

#include <QString>

namespace verimetra {

// What the steps report to the user, and what the user types for them, as plain
// values: the windows show the texts and pass the numbers on.

// The smallest leaf typed, in `unit` squared: a number in the user's notation or
// with a period, not negative; why it is no size otherwise.
Result<double> readMinLeafArea(const QString& text, const QString& unit);

// What a drawn scale line implies against the resolution its file records.
struct ScaleCheck
{
    QString text;         // empty: nothing to say
    bool warning = false; // more than 2 % from the file's: check the line
};
ScaleCheck checkScaleLine(double lineDpi, const ScanResolution& file);

// What a split found: "3 leaves, 1 speck left out: 0.0012 cm²".
QString leavesFoundText(const LeafReport& report, const QString& unit);

// `unit` squared ("cm²").
QString squared(const QString& unit);

} // namespace verimetra
