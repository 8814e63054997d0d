#pragma once

#include "analysis/LeadingNumber.h"
#include "session/SessionState.h"

#include <QObject>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace verimetra {

class MeasurementSession;
class OptionButton;
class StepFrame;

// The aids of the scale step: "Use the scan's resolution", "Keep the scale for the
// next image of this size", and the check of a drawn line against the file's
// resolution. The main window tells it when a picture comes and goes; it confirms
// the scale through scaleConfirmed(), as "OK" would. It reads the known length.
class ScaleAids : public QObject
{
    Q_OBJECT

public:
    struct Controls
    {
        QPushButton* cmdScaleFromFile = nullptr;
        QCheckBox* chkKeepScale = nullptr;
        QLabel* lblScaleCheck = nullptr;
        QLineEdit* txtUnit = nullptr;
        QComboBox* cmbUnit = nullptr;
        OptionButton* optScale = nullptr;
        StepFrame* frameScale = nullptr;
    };
    ScaleAids(MeasurementSession& session, const Controls& controls, QObject* parent);

    // The scale to carry to the picture about to be opened, when it is kept: the
    // current picture's, or that of the picture closed last.
    KeptScale scaleToCarry();
    // The picture was closed; its scale is kept when asked for.
    void pictureClosing();
    // A picture was opened (after scaleToCarry()): the offer and the check follow it,
    // and `kept` is set on it when it fits.
    void pictureOpened(const KeptScale& kept);
    // The offer of the file's resolution follows the scale step and the file.
    void syncScaleFromFile();
    // The known length, read from its box once each time it is typed.
    const KnownLength& knownLength() const { return m_knownLength; }

Q_SIGNALS:
    // The scale is set: confirm it as "OK" confirms a drawn line.
    void scaleConfirmed();
    void status(const QString& message);
    void problem(const QString& message);

private:
    void cmdScaleFromFile_Click();
    // What the drawn scale line implies against the file's own resolution.
    void showScaleCheck();

    MeasurementSession& m_session;
    Controls m_controls;
    KnownLength m_knownLength;
    bool m_lineDrawnHere = false; // a scale line was drawn on the picture loaded
    KeptScale m_closedScale;      // the scale of the picture closed last, when it is kept
};

} // namespace verimetra
