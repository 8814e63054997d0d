/*
 * Wires the leaves panel to the session and the results table. "Each leaf" reads the smallest
 * leaf, runs the measuring step it was given, and only when that succeeds asks the session to
 * split with the two check boxes' options. The session's leavesChanged signal drives showLeaves,
 * which enables recording and shows what was found. "Record leaves" adds the rows and disables
 * itself until the leaves change again. An event filter on the measure button keeps "Each leaf"
 * enabled exactly when that button is.
 */
#include "app/LeafControls.h"

#include "records/ResultRows.h"
#include "session/MeasurementSession.h"
#include "session/ResultsModel.h"
#include "session/StepReports.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace verimetra {

LeafControls::LeafControls(MeasurementSession& session, ResultsModel& results,
                           const Controls& controls, std::function<bool()> measureStep,
                           QObject* parent)
    : QObject(parent), m_session(session), m_results(results), m_controls(controls),
      m_measureStep(std::move(measureStep))
{
    connect(controls.cmdEachLeaf, &QPushButton::clicked, this, &LeafControls::cmdEachLeaf_Click);
    connect(controls.cmdRecordLeaves, &QPushButton::clicked, this,
            &LeafControls::cmdRecordLeaves_Click);
    connect(&session, &MeasurementSession::leavesChanged, this, &LeafControls::showLeaves);
    // The filter catches later changes of the measure button's enabled state; the next line copies
    // the state it has now.
    controls.cmdMeasure->installEventFilter(this);
    controls.cmdEachLeaf->setEnabled(controls.cmdMeasure->isEnabled());
}

bool LeafControls::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_controls.cmdMeasure && event->type() == QEvent::EnabledChange) {
        m_controls.cmdEachLeaf->setEnabled(m_controls.cmdMeasure->isEnabled());
    }
    // Passed on, never swallowed: the measure button itself still sees the change.
    return QObject::eventFilter(watched, event);
}

void LeafControls::cmdEachLeaf_Click()
{
    if (m_session.picture().isNull()) {
        return;
    }
    // A smallest leaf that is no size stops the click before anything changes.
    const Result<double> minLeafArea =
        readMinLeafArea(m_controls.txtMinLeaf->text(), m_session.state().unit);
    if (!minLeafArea.ok()) {
        Q_EMIT problem(minLeafArea.error());
        // The focus goes back to the box so the user can correct the value at once.
        m_controls.txtMinLeaf->setFocus();
        return;
    }
    // A failed measurement stops here, before any split.
    if (!m_measureStep()) {
        return;
    }
    SplitOptions options;
    options.splitTouching = m_controls.chkSplitTouching->isChecked();
    options.excludeEdge = m_controls.chkExcludeEdge->isChecked();
    if (const Result<LeafReport> report = m_session.splitIntoLeaves(minLeafArea.value(), options);
        !report.ok()) {
        Q_EMIT problem(report.error());
    }
}

void LeafControls::showLeaves()
{
    const LeafReport* leaves = m_session.leaves();
    // Record is enabled only while a split exists and found at least one leaf.
    m_controls.cmdRecordLeaves->setEnabled(leaves && !leaves->split.leaves.isEmpty());
    if (!leaves) {
        m_controls.lblSpecks->clear();
        return;
    }
    m_controls.lblSpecks->setText(
        leavesFoundText(*leaves, m_session.state().measurement.scale.unit));
}

void LeafControls::cmdRecordLeaves_Click()
{
    const LeafReport* leaves = m_session.leaves();
    if (leaves) {
        m_results.recordAll(
            leafRows(m_controls.txtLeafName->text(), *leaves, m_session.provenance()));
    }
    if (leaves && !leaves->split.leaves.isEmpty()) {
        const qsizetype count = leaves->split.leaves.size();
        // The recorded rows are taken as the table's last ones: 3 leaves with 10 rows in the table
        // after recording gives "rows 8 to 10".
        const int last = m_results.rowCount();
        Q_EMIT status(count == 1 ? tr("Recorded 1 leaf as row %1").arg(last)
                                 : tr("Recorded %1 leaves as rows %2 to %3")
                                       .arg(count)
                                       .arg(last - count + 1)
                                       .arg(last));
    }
    // Each split is recorded once.
    m_controls.cmdRecordLeaves->setEnabled(false);
}

} // namespace verimetra
