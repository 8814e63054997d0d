#include "app/Quitting.h"

#include "app/ClosingNotices.h"
#include "session/ResultsModel.h"
#include "widgets/MessageBoxes.h"

#include <QSessionManager>
#include <QTimer>
#include <QWidget>

namespace verimetra {

Quitting::Quitting(QWidget& window, const ResultsModel& results)
    : QObject(&window), m_window(window), m_results(results), m_notices(new ClosingNotices(this))
{
    connect(m_notices, &ClosingNotices::ended, this, &Quitting::ended);
}

bool Quitting::ask()
{
    QString question = QStringLiteral("Sure you want to quit?");
    if (m_results.hasUnsavedRows()) {
        const int rowCount = m_results.rowCount();
        const QString rows =
            rowCount == 1 ? tr("its 1 row has") : tr("its %1 rows have").arg(rowCount);
        question +=
            tr("\n\nThe results table has unsaved changes: %1 not been saved to a file.").arg(rows);
    }
    return askYesNo(&m_window, question);
}

void Quitting::begin()
{
    m_notices->start();
    m_window.hide();
}

void Quitting::commitData(QSessionManager& manager)
{
    // The session is ending: results that were never saved are worth one question.
    if (m_results.hasUnsavedRows() && manager.allowsInteraction()) {
        const bool yes = ask();
        manager.release();
        if (!yes) {
            manager.cancel();
            return;
        }
    }
    sessionEnding();
}

void Quitting::sessionEnding()
{
    m_sessionEnding = true;
    // Should the end of the session be cancelled elsewhere, a later close by the
    // user must ask again.
    QTimer::singleShot(SessionEndGraceMs, this, &Quitting::sessionResumed);
}

void Quitting::sessionResumed()
{
    m_sessionEnding = false;
}

} // namespace verimetra
