#pragma once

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

// The scale from a reference object in the window: "Reference…", then a click
// inside the object on the picture finds its outline and shows it; its area (or,
// with "It is a square: correct the perspective", its side) typed in the unit and
// confirmed sets the scale, and with a square the plane that every measurement
// after is taken onto. Confirming completes the scale step, as "OK" does after a
// scale line.
class ReferenceControls : public QObject
{
    Q_OBJECT

public:
    struct Controls
    {
        QPushButton* cmdReference = nullptr;
        QLineEdit* txtReferenceSize = nullptr;
        QLabel* lblReferenceUnit = nullptr;
        QPushButton* cmdReferenceOK = nullptr;
        QCheckBox* chkReferenceSquare = nullptr;
        QComboBox* cmbUnit = nullptr;
        OptionButton* optScale = nullptr;
        StepFrame* frameScale = nullptr;
    };
    ReferenceControls(MeasurementSession& session, const Controls& controls, QObject* parent);

    // A click on the picture at picture pixel (x, y): the reference, after "Reference…".
    void pictureClicked(float x, float y);

Q_SIGNALS:
    // The scale is set: confirm it as "OK" confirms a drawn line.
    void scaleConfirmed();
    void status(const QString& message);
    void problem(const QString& message);

private:
    void cmdReference_Click();
    void cmdReferenceOK_Click();
    // The size's controls follow the object found and the unit.
    void syncControls();

    MeasurementSession& m_session;
    Controls m_controls;
    bool m_picking = false;
};

} // namespace verimetra
