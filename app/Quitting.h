#pragma once

#include <QObject>

class QSessionManager;
class QWidget;

namespace verimetra {

class ClosingNotices;
class ResultsModel;

// Quitting: the question, with the rows no file holds said; the closing notices,
// whose end ends the program; and the system ending the session, whose close is
// not asked.
class Quitting : public QObject
{
    Q_OBJECT

public:
    Quitting(QWidget& window, const ResultsModel& results);

    // "Sure you want to quit?", and what is unsaved; true for Yes.
    bool ask();
    // Hides the window and shows the closing notices.
    void begin();

    // The system is ending the session: asks about unsaved results when it may, and
    // lets it go on unless the user says No.
    void commitData(QSessionManager& manager);
    // For a while from now a close comes from the system ending the session;
    // sessionResumed() ends that at once.
    void sessionEnding();
    void sessionResumed();
    bool sessionIsEnding() const { return m_sessionEnding; }

Q_SIGNALS:
    // The last closing notice was dismissed.
    void ended();

private:
    QWidget& m_window;
    const ResultsModel& m_results;
    ClosingNotices* m_notices = nullptr;
    bool m_sessionEnding = false;
    static constexpr int SessionEndGraceMs = 30'000;
};

} // namespace verimetra
