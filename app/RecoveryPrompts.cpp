/*
 * Offers back the results rows that runs which ended abnormally left behind, and ties a
 * RecoveryKeeper's write failures and returns to a box and the status line. keepResultsSafe()
 * makes the keeper as a child of `parent`, connects its two signals, starts it and then calls
 * offerLeftOvers(). That walks keeper.leftOvers() once, in order, and carries a `restored` flag
 * through the loop, so only the first readable copy is asked about. Any later readable copy is set
 * aside under "kept", and an unreadable one under "damaged", with a message each time.
 */
#include "app/RecoveryPrompts.h"

#include "session/RecoveryKeeper.h"
#include "widgets/MessageBoxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QWidget>

namespace verimetra {

namespace {

// Exists only so that tr() looks these strings up in the MainWindow translation context.
class PromptText
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)
};

} // namespace

void offerLeftOvers(QWidget* parent, RecoveryKeeper& keeper)
{
    // Set once the user answers Yes, even when restore() then fails. From then on each further
    // readable copy is kept aside without a question, so the table is never filled from two
    // copies.
    bool restored = false;
    for (const LeftOver& leftOver : keeper.leftOvers()) {
        // An unreadable copy is moved aside under "damaged". The box names where it went or, when
        // the move failed, why.
        if (!leftOver.copy.ok()) {
            const Result<QString> kept = keeper.keepAside(leftOver, QStringLiteral("damaged"));
            showProblem(parent,
                        PromptText::tr("A recovery copy of the results table, left by a run of "
                                       "Verimetra that did not end normally, is damaged: %1.\n\n%2")
                            .arg(leftOver.copy.error(),
                                 kept.ok() ? PromptText::tr("It was kept as \"%1\".")
                                                 .arg(QDir::toNativeSeparators(kept.value()))
                                           : kept.error()));
            continue;
        }
        const RecoveryCopy& copy = leftOver.copy.value();
        // Singular and plural are chosen here: a size of 1 gives "1 unsaved row", and 3 gives "3
        // unsaved rows".
        const QString rows = copy.rows.size() == 1
                                 ? PromptText::tr("1 unsaved row")
                                 : PromptText::tr("%1 unsaved rows").arg(copy.rows.size());
        const QString when = QLocale().toString(copy.written, QLocale::LongFormat);
        if (restored) {
            // The table holds the rows restored first: these are kept for an import.
            const Result<QString> kept = keeper.keepAside(leftOver, QStringLiteral("kept"));
            showProblem(parent,
                        kept.ok()
                            ? PromptText::tr("Another run of Verimetra that did not end normally "
                                             "left %1 on %2. They are kept in \"%3\", where "
                                             "\"Import Data File\" can read them.")
                                  .arg(rows, when, QDir::toNativeSeparators(kept.value()))
                            : kept.error());
            continue;
        }
        // The path in the question comes from asideName() with the same "kept" label that
        // keepAside() is given below when the answer is No.
        const QString question =
            PromptText::tr(
                "Verimetra did not end normally. Its results table held %1 on %2.\n\n"
                "Restore them?\n\nIf you answer No, they are kept in \"%3\", where \"Import "
                "Data File\" can read them.")
                .arg(rows, when,
                     QDir::toNativeSeparators(keeper.asideName(leftOver, QStringLiteral("kept"))));
        if (askYesNo(parent, question)) {
            if (const Outcome back = keeper.restore(leftOver); !back.ok()) {
                showProblem(parent, back.error());
            }
            // Counts as restored even when restore() reported an error, so no later copy is
            // offered into the table.
            restored = true;
        } else if (const Result<QString> kept = keeper.keepAside(leftOver, QStringLiteral("kept"));
                   !kept.ok()) {
            showProblem(parent, kept.error());
        }
    }
}

RecoveryKeeper* keepResultsSafe(QWidget* parent, ResultsModel& results, const QString& folder,
                                const std::function<void(const QString&)>& status)
{
    auto* keeper = new RecoveryKeeper(results, folder, parent);
    // A failed write is said both in the status line and in a box that carries the keeper's
    // reason.
    QObject::connect(
        keeper, &RecoveryKeeper::writeFailed, parent, [parent, status](const QString& reason) {
            status(PromptText::tr("The recovery copy of the results table is not kept"));
            showProblem(parent, PromptText::tr("%1\n\nUntil it can be written, rows "
                                               "that are not saved would be lost if "
                                               "the program ended abnormally. Save "
                                               "the table now and then.")
                                    .arg(reason));
        });
    QObject::connect(keeper, &RecoveryKeeper::writeResumed, parent, [parent, status] {
        // Queued onto `parent`'s event loop, so this status message is shown after whatever the
        // table change that triggered the write puts in the status line.
        QMetaObject::invokeMethod(
            parent,
            [status] {
                status(PromptText::tr("The recovery copy of the results table is kept again"));
            },
            Qt::QueuedConnection);
    });
    // A failed start is shown, but the keeper is still returned and the left-overs are still
    // offered.
    if (const Outcome started = keeper->start(); !started.ok()) {
        showProblem(parent, started.error());
    }
    offerLeftOvers(parent, *keeper);
    return keeper;
}

} // namespace verimetra
