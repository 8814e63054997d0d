#pragma once

#include "analysis/ColourRule.h"

#include <QObject>

class QCheckBox;
class QListWidget;
class QPushButton;
class QWidget;

namespace verimetra {

class MeasurementSession;

// Telling leaves by colour in the window: "By colour", and the examples taught by
// clicking the picture after "Leaf colour" or "Not leaf", listed with a swatch
// each, cleared, or saved for verimetra-batch (--colours).
class ColourControls : public QObject
{
    Q_OBJECT

public:
    struct Controls
    {
        QCheckBox* chkByColour = nullptr;
        QPushButton* cmdLeafColour = nullptr;
        QPushButton* cmdNotLeafColour = nullptr;
        QListWidget* lstColours = nullptr;
        QPushButton* cmdClearColours = nullptr;
        QPushButton* cmdSaveColours = nullptr;
    };
    ColourControls(MeasurementSession& session, const Controls& controls, QWidget* parent);

    bool byColour() const;
    const ColourExamples& examples() const { return m_examples; }

    // A click on the picture at picture pixel (x, y): an example after "Leaf colour"
    // or "Not leaf", of the loaded picture's colour there.
    void pictureClicked(float x, float y);

Q_SIGNALS:
    void status(const QString& message);
    void problem(const QString& message);

private:
    enum class Picking
    {
        None,
        Leaf,
        NotLeaf,
    };
    void pick(Picking what);
    void showExamples();
    void cmdSaveColours_Click();

    MeasurementSession& m_session;
    Controls m_controls;
    QWidget* m_parent = nullptr;
    Picking m_picking = Picking::None;
    ColourExamples m_examples;
};

} // namespace verimetra
