/*
 * Drives the reference-object controls against the measurement session. cmdReference_Click() arms
 * m_picking, and the next pictureClicked() spends that arming on one search with
 * findReferenceAt(). cmdReferenceOK_Click() then passes the typed size and the square box to
 * useReference(). syncControls() is the one place where the enabled states and the unit label are
 * derived from the session's reference and the scale panel. It runs at construction and on each
 * change of the square box, the unit, the reference or the panel.
 */
#include "app/ReferenceControls.h"

#include "analysis/LeadingNumber.h"
#include "app/OptionButton.h"
#include "app/StepFrame.h"
#include "session/MeasurementSession.h"
#include "session/StepReports.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace verimetra {

ReferenceControls::ReferenceControls(MeasurementSession& session, const Controls& controls,
                                     QObject* parent)
    : QObject(parent), m_session(session), m_controls(controls)
{
    connect(controls.cmdReference, &QPushButton::clicked, this,
            &ReferenceControls::cmdReference_Click);
    connect(controls.cmdReferenceOK, &QPushButton::clicked, this,
            &ReferenceControls::cmdReferenceOK_Click);
    // Enter in the size box reaches the OK handler even while the button is disabled; the
    // handler's own guard covers that.
    connect(controls.txtReferenceSize, &QLineEdit::returnPressed, this,
            &ReferenceControls::cmdReferenceOK_Click);
    connect(controls.chkReferenceSquare, &QCheckBox::toggled, this,
            &ReferenceControls::syncControls);
    connect(controls.cmbUnit, &QComboBox::currentTextChanged, this,
            &ReferenceControls::syncControls);
    connect(&session, &MeasurementSession::referenceChanged, this,
            &ReferenceControls::syncControls);
    // Open with the scale step, as its other controls.
    connect(controls.frameScale, &StepFrame::panelEnabledChanged, this,
            &ReferenceControls::syncControls);
    syncControls();
}

void ReferenceControls::cmdReference_Click()
{
    m_picking = true;
    // The click that follows finds the object; it draws no scale line.
    m_controls.optScale->setValue(false);
    Q_EMIT status(tr("Click inside the reference object on the picture"));
}

void ReferenceControls::pictureClicked(float x, float y)
{
    // Clicks outside a pick are ignored. The flag is cleared before the search, so after a failed
    // search "Reference…" must be pressed again.
    if (!m_picking) {
        return;
    }
    m_picking = false;
    const Result<ReferenceObject> found = m_session.findReferenceAt(x, y);
    if (!found.ok()) {
        Q_EMIT problem(found.error());
        return;
    }
    const ReferenceObject& object = found.value();
    m_controls.chkReferenceSquare->setChecked(object.square);
    Q_EMIT status(object.square
                      ? tr("Reference found: a square of %1 pixels. Type its side, or its area "
                           "with the square unchecked, and press OK")
                            .arg(std::round(object.pixels))
                      : tr("Reference found: %1 pixels. Type its area and press OK")
                            .arg(std::round(object.pixels)));
    // The focus and the selection put the size box ready for typing, and a new value replaces the
    // old one.
    m_controls.txtReferenceSize->setFocus();
    m_controls.txtReferenceSize->selectAll();
}

void ReferenceControls::cmdReferenceOK_Click()
{
    if (!m_controls.cmdReferenceOK->isEnabled()) {
        return;
    }
    const bool square = m_controls.chkReferenceSquare->isChecked();
    // The size is read with leadingNumber(). Whether it is acceptable is left to useReference(),
    // whose error is emitted as a problem.
    const double size = leadingNumber(m_controls.txtReferenceSize->text());
    if (const Outcome used = m_session.useReference(size, square); !used.ok()) {
        Q_EMIT problem(used.error());
        return;
    }
    Q_EMIT scaleConfirmed();
    const QString unit = m_controls.cmbUnit->currentText();
    // A square's side is reported in the unit itself, and an area in the squared unit.
    Q_EMIT status(square ? tr("Scale and plane set from a square of side %1 %2").arg(size).arg(unit)
                         : tr("Scale set from a reference of %1 %2").arg(size).arg(squared(unit)));
}

void ReferenceControls::syncControls()
{
    const auto& state = m_session.state();
    const bool open = m_controls.frameScale->panelEnabled();
    m_controls.cmdReference->setEnabled(open);
    // Closing the panel abandons a pick that is still waiting for its click.
    if (!open) {
        m_picking = false;
    }
    const bool found = open && state.reference.has_value();
    m_controls.txtReferenceSize->setEnabled(found);
    m_controls.cmdReferenceOK->setEnabled(found);
    // `found` is tested first, so state.reference is dereferenced only when it holds a value. Only
    // a square object lets the perspective box be used.
    m_controls.chkReferenceSquare->setEnabled(found && state.reference->square);
    // A non-square object cannot be taken as a square, so the box is forced off.
    if (found && !state.reference->square) {
        m_controls.chkReferenceSquare->setChecked(false);
    }
    const QString unit = m_controls.cmbUnit->currentText();
    // Checked means a side is typed, so the label shows the unit. Unchecked means an area, so it
    // shows the squared unit.
    m_controls.lblReferenceUnit->setText(
        m_controls.chkReferenceSquare->isChecked() ? unit : squared(unit));
}

} // namespace verimetra
