#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace verimetra {

class RecoveryKeeper;
class ResultsModel;

// The questions and messages about the results table's recovery copies.

// Offers back, one after the other, the unsaved rows that runs of the program which
// did not end normally left in `keeper`'s folder: the first restored or kept aside
// as the user answers, any further kept aside; a damaged copy kept aside and said.
void offerLeftOvers(QWidget* parent, RecoveryKeeper& keeper);

// Keeps `results` safe in `folder` from now on: first offers back what runs that did
// not end normally left there (offerLeftOvers()), then writes every change of the
// table to this run's recovery copy. A copy that cannot be written is said once in a
// box and the status line (`status`), and its return in the status line after what
// the change itself says there. The keeper is a child of `parent`.
RecoveryKeeper* keepResultsSafe(QWidget* parent, ResultsModel& results, const QString& folder,
                                const std::function<void(const QString&)>& status);

} // namespace verimetra
