/*
 * Keeps the scale-step aids in step with the picture and the typed values. It holds three pieces
 * of state: the known length parsed from txtUnit, whether a scale line was drawn on the loaded
 * picture, and the scale stashed when the last picture closed. The main window calls
 * pictureClosing() on a close, scaleToCarry() before an open and pictureOpened() after it.
 * showScaleCheck() redraws the line check, and echoes it to the status line, whenever a line is
 * drawn, the length or unit is typed, or a picture comes or goes.
 */
#include "app/ScaleAids.h"

#include "app/OptionButton.h"
#include "app/StepFrame.h"
#include "session/MeasurementSession.h"
#include "session/StepReports.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace verimetra {

ScaleAids::ScaleAids(MeasurementSession& session, const Controls& controls, QObject* parent)
    : QObject(parent), m_session(session), m_controls(controls),
      m_knownLength(controls.txtUnit->text())
{
    connect(controls.cmdScaleFromFile, &QPushButton::clicked, this,
            &ScaleAids::cmdScaleFromFile_Click);
    // Offered only while the scale panel takes input (a selection being drawn locks it).
    connect(controls.frameScale, &StepFrame::panelEnabledChanged, this,
            &ScaleAids::syncScaleFromFile);
    connect(&session, &MeasurementSession::scaleLineDrawn, this, [this] {
        m_lineDrawnHere = true;
        showScaleCheck();
    });
    connect(controls.txtUnit, &QLineEdit::textChanged, this, [this](const QString& typed) {
        m_knownLength = KnownLength(typed);
        showScaleCheck();
    });
    connect(controls.cmbUnit, &QComboBox::currentTextChanged, this, &ScaleAids::showScaleCheck);
}

KeptScale ScaleAids::scaleToCarry()
{
    KeptScale kept;
    // Returns a default KeptScale when keeping is off. With a picture loaded it returns that
    // picture's scale, and with none it returns the one stashed at the last close.
    if (m_controls.chkKeepScale->isChecked()) {
        kept = m_session.loadedPicture().isNull() ? m_closedScale
                                                  : m_session.scaleToKeep(m_knownLength);
    }
    // Cleared on every call, so a stashed scale is carried to one opened picture at most.
    m_closedScale = KeptScale{};
    return kept;
}

void ScaleAids::pictureClosing()
{
    // A scale is stashed only when a picture is actually loaded.
    if (m_controls.chkKeepScale->isChecked() && !m_session.loadedPicture().isNull()) {
        m_closedScale = m_session.scaleToKeep(m_knownLength);
    }
    // A line drawn on the picture being closed no longer counts.
    m_lineDrawnHere = false;
    showScaleCheck();
}

void ScaleAids::pictureOpened(const KeptScale& kept)
{
    m_lineDrawnHere = false;
    showScaleCheck();
    syncScaleFromFile();
    // carryScale() may refuse the kept scale, and then the status says it is set anew. An invalid
    // KeptScale gives no message at all.
    if (kept.isValid() && m_session.carryScale(kept)) {
        m_controls.cmbUnit->setEditText(kept.unit);
        Q_EMIT scaleConfirmed();
        Q_EMIT status(tr("Opened %1 with the scale of the image before")
                          .arg(m_session.state().imageFileTitle));
    } else if (kept.isValid()) {
        Q_EMIT status(tr("Opened %1: its size or resolution differs, so the scale is set anew")
                          .arg(m_session.state().imageFileTitle));
    }
}

void ScaleAids::cmdScaleFromFile_Click()
{
    if (const Outcome set = m_session.useFileResolution(m_controls.cmbUnit->currentText());
        !set.ok()) {
        Q_EMIT problem(set.error());
        return;
    }
    // Confirmed as "OK" confirms a drawn line. A line drawn before no longer counts,
    // nor does its check.
    Q_EMIT scaleConfirmed();
    m_lineDrawnHere = false;
    showScaleCheck();
    // Six significant digits, so 299.99999 shows as "300".
    Q_EMIT status(tr("Scale set from the scan's resolution: %1 dpi")
                      .arg(QString::number(m_session.state().resolution.dpiX, 'g', 6)));
}

void ScaleAids::syncScaleFromFile()
{
    const ScanResolution& resolution = m_session.state().resolution;
    // Offered only when a picture is loaded and its file's resolution reports a scale.
    const bool offered = !m_session.loadedPicture().isNull() && resolution.isScale();
    m_controls.cmdScaleFromFile->setText(
        offered
            ? tr("Use the scan's resolution (%1 dpi)").arg(QString::number(resolution.dpiX, 'g', 6))
            : tr("Use the scan's resolution"));
    // Enabled only when the offer stands, the scale option is enabled and the scale panel takes
    // input.
    m_controls.cmdScaleFromFile->setEnabled(offered && m_controls.optScale->isEnabled() &&
                                            m_controls.frameScale->panelEnabled());
}

void ScaleAids::showScaleCheck()
{
    // 0 is passed when no line has been drawn on the loaded picture or no picture is loaded.
    const double lineDpi =
        m_lineDrawnHere && !m_session.loadedPicture().isNull()
            ? m_session.lineResolution(m_knownLength, m_controls.cmbUnit->currentText())
            : 0;
    const ScaleCheck check = checkScaleLine(lineDpi, m_session.state().resolution);
    QLabel* label = m_controls.lblScaleCheck;
    QPalette palette = label->palette();
    // Red on a warning; otherwise the default text colour, so that a red left from an earlier
    // check is reset.
    palette.setColor(QPalette::WindowText,
                     check.warning ? QColor(Qt::red) : QPalette().color(QPalette::WindowText));
    label->setPalette(palette);
    label->setText(check.text);
    // Said in the status line too, which is in sight while the line is drawn, and
    // said again as the known length or the unit is typed.
    if (!check.text.isEmpty()) {
        Q_EMIT status(check.text);
    }
}

} // namespace verimetra
