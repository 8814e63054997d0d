#pragma once

#include <QObject>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace verimetra {

class MeasurementSession;
class ResultsModel;

// "Each leaf" and "Record leaves" with the smallest leaf and the line that says
// what was found: the leaves panel's controls, wired to the session and the table.
// "Each leaf" measures through `measureStep`, as "3. Calculate the leaf area"
// does, then splits; it is enabled whenever that button is.
class LeafControls : public QObject
{
    Q_OBJECT

public:
    struct Controls
    {
        QPushButton* cmdEachLeaf = nullptr;
        QCheckBox* chkSplitTouching = nullptr;
        QCheckBox* chkExcludeEdge = nullptr;
        QLineEdit* txtMinLeaf = nullptr;
        QLabel* lblSpecks = nullptr;
        QPushButton* cmdRecordLeaves = nullptr;
        QLineEdit* txtLeafName = nullptr;
        QPushButton* cmdMeasure = nullptr;
    };
    LeafControls(MeasurementSession& session, ResultsModel& results, const Controls& controls,
                 std::function<bool()> measureStep, QObject* parent);

Q_SIGNALS:
    void status(const QString& message);
    void problem(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cmdEachLeaf_Click();
    // What the last split found, and whether its leaves can be recorded; nothing
    // once the picture has changed since.
    void showLeaves();
    void cmdRecordLeaves_Click();

    MeasurementSession& m_session;
    ResultsModel& m_results;
    Controls m_controls;
    std::function<bool()> m_measureStep;
};

} // namespace verimetra
