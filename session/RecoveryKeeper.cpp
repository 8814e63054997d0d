/*
 * Keeps a copy of the results table on disk for this run and finds the copies that earlier runs
 * left behind. The constructor only picks a unique path. start() makes the folder, locks the copy
 * and ties the table's tableChanged signal to write(). write() rewrites the copy whole, or removes
 * it once no row is unsaved. leftOvers() locks each copy whose owner has ended and keeps that lock
 * in m_held until restore() or keepAside() releases it through letGo(). finish() removes this
 * run's copy and drops every lock it holds.
 */
#include "session/RecoveryKeeper.h"

#include "core/FileReading.h"

#include "records/DataFile.h"
#include "records/FileText.h"
#include "session/ResultsModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace verimetra {

// Messages at info level and above are shown by default; write() reports failures as warnings and
// a recovered write as info.
Q_LOGGING_CATEGORY(lcRecovery, "verimetra.recovery", QtInfoMsg)

namespace {

// This run's copy is "table-<unique id>.recovery", locked by the same name and ".lock".
const QString CopyPrefix = QStringLiteral("table-");
const QString CopySuffix = QStringLiteral(".recovery");
const QString LockSuffix = QStringLiteral(".lock");

// A recovery copy is a results table and a few header lines: no larger than a
// results file can be.
constexpr qint64 MaxCopyBytes = MaxDataFileBytes + 64 * 1024;

Result<RecoveryCopy> readCopy(const QString& path)
{
    // The size is checked again below, so a read that returned more than the limit still fails
    // rather than being parsed.
    Result<QByteArray> read = readFileBytes(path, MaxCopyBytes);
    if (!read.ok()) {
        return read.failure();
    }
    const QByteArray bytes = read.take();
    if (bytes.size() > MaxCopyBytes) {
        return failed(RecoveryKeeper::tr("it is larger than a results table can be"));
    }
    // A parse failure is returned as it is and becomes the damage reason of the LeftOver.
    return readRecoveryFile(bytes);
}

} // namespace

// The path is fixed here from a fresh UUID, so runs that share the folder never write the same
// copy; nothing touches the disk until start().
RecoveryKeeper::RecoveryKeeper(ResultsModel& results, QString folder, QObject* parent)
    : QObject(parent), m_results(results), m_folder(std::move(folder)),
      m_path(QDir(m_folder).filePath(
          CopyPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces) + CopySuffix))
{
}

// Ending without finish() is ending abnormally: the copy stays for the next run.
RecoveryKeeper::~RecoveryKeeper() = default;

QString RecoveryKeeper::defaultFolder()
{
    // The folder is only named here; start() creates it.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("recovery"));
}

Outcome RecoveryKeeper::start()
{
    if (!QDir().mkpath(m_folder)) {
        return failed(tr("Cannot make the folder \"%1\" for the recovery copy of the results "
                         "table.")
                          .arg(QDir::toNativeSeparators(m_folder)));
    }
    // The lock sits beside the copy, at the copy's path plus ".lock"; leftOvers() builds the same
    // name from a copy's path to tell whether that copy's run is still alive.
    m_lock = std::make_unique<QLockFile>(m_path + LockSuffix);
    // With a stale time of 0, age never makes a lock stale, so a lock can only be taken over from
    // an owner that has ended.
    m_lock->setStaleLockTime(0);
    // tryLock(0) does not wait; on failure the lock object is dropped and m_started stays false,
    // so write() does nothing.
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return failed(tr("Cannot lock the recovery copy \"%1\" of the results table.")
                          .arg(QDir::toNativeSeparators(m_path)));
    }
    m_started = true;
    // The table is connected only once the lock is held; the immediate write() brings the copy in
    // line with the table as it is now.
    connect(&m_results, &ResultsModel::tableChanged, this, &RecoveryKeeper::write);
    write();
    return Done{};
}

void RecoveryKeeper::write()
{
    // Changes before start() or after finish() are ignored.
    if (!m_started) {
        return;
    }
    Outcome written = Done{};
    if (!m_results.hasUnsavedRows()) {
        // Nothing to lose: no copy.
        if (QFile::exists(m_path) && !QFile::remove(m_path)) {
            written = failed(tr("Cannot remove the recovery copy \"%1\".")
                                 .arg(QDir::toNativeSeparators(m_path)));
        }
    } else {
        RecoveryCopy copy;
        copy.rows = m_results.records();
        copy.unit = m_results.unit();
        copy.unsaved = true;
        copy.written = QDateTime::currentDateTime();
        // The copy is marked unsaved; leftOvers() offers a readable copy only when it has this
        // mark and holds rows.
        written = saveAtomically(m_path, writeRecoveryFile(copy));
    }
    // std::exchange stores the new flag and returns the old one, so the signals fire only on a
    // change of state: fail, fail, succeed gives one writeFailed on the first write and one
    // writeResumed on the third.
    const bool failedBefore = std::exchange(m_lastWriteFailed, !written.ok());
    if (!written.ok()) {
        qCWarning(lcRecovery) << written.error();
        if (!failedBefore) {
            Q_EMIT writeFailed(written.error());
        }
    } else if (failedBefore) {
        qCInfo(lcRecovery) << "the recovery copy is written again";
        Q_EMIT writeResumed();
    }
}

void RecoveryKeeper::finish()
{
    if (m_started) {
        // The table is disconnected before the copy is removed, so a later change cannot write the
        // copy again.
        disconnect(&m_results, &ResultsModel::tableChanged, this, &RecoveryKeeper::write);
        QFile::remove(m_path);
        m_lock->unlock();
        m_lock.reset();
        m_started = false;
    }
    // This runs even when start() never ran: destroying each held QLockFile releases its lock.
    m_held.clear(); // unlocks them
}

QList<LeftOver> RecoveryKeeper::leftOvers()
{
    QList<LeftOver> found;
    const QDir folder(m_folder);
    const QFileInfoList files = folder.entryInfoList(
        {CopyPrefix + QStringLiteral("*") + CopySuffix}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo& file : files) {
        const QString path = file.absoluteFilePath();
        // This skips the run's own copy and copies held from an earlier call, so calling this
        // twice never offers the same copy twice.
        if (path == QFileInfo(m_path).absoluteFilePath() || m_held.count(path) > 0) {
            continue;
        }
        // A lock that can be taken belongs to no running program: its run ended
        // without removing the copy.
        auto lock = std::make_unique<QLockFile>(path + LockSuffix);
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0)) {
            continue;
        }
        // A copy that cannot be read is still offered, carrying its failure.
        LeftOver leftOver{path, readCopy(path)};
        if (leftOver.copy.ok() &&
            (!leftOver.copy.value().unsaved || leftOver.copy.value().rows.isEmpty())) {
            // Saved rows, or none: there is nothing to recover.
            QFile::remove(path);
            continue; // the lock goes with `lock`
        }
        // Moving the lock into m_held keeps other runs away from the copy until letGo() or
        // finish().
        m_held[path] = std::move(lock);
        found.append(leftOver);
    }
    return found;
}

Outcome RecoveryKeeper::restore(const LeftOver& leftOver)
{
    // A damaged copy cannot be restored, and its lock stays held.
    if (!leftOver.copy.ok()) {
        return failed(leftOver.copy.error());
    }
    const RecoveryCopy& copy = leftOver.copy.value();
    m_results.restore(copy.rows, copy.unit, true);
    // m_lastWriteFailed holds the outcome of the latest write(), which the table's change from
    // restore() sets off through the connection made in start().
    if (!m_started || m_lastWriteFailed) {
        // The rows are only in memory: the old copy stays where it is.
        return failed(
            tr("The rows were restored, but the recovery copy \"%1\" could not be "
               "written: the old copy \"%2\" is kept.")
                .arg(QDir::toNativeSeparators(m_path), QDir::toNativeSeparators(leftOver.path)));
    }
    // The old file goes, and its lock is released, only once this run's copy holds the rows.
    QFile::remove(leftOver.path);
    letGo(leftOver.path);
    return Done{};
}

QString RecoveryKeeper::asideName(const LeftOver& leftOver, const QString& kind) const
{
    // A readable copy is named by the time it was written; a damaged one by the time its file was
    // last modified.
    const QDateTime when = leftOver.copy.ok() ? leftOver.copy.value().written
                                              : QFileInfo(leftOver.path).lastModified();
    const QString stem = QStringLiteral("results-%1-%2")
                             .arg(kind, when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
    // The name has the form results-<kind>-<date>_<time>.recovery; on a clash, n starts at 2,
    // giving ...-2.recovery, then ...-3.recovery.
    QString target = QDir(m_folder).filePath(stem + CopySuffix);
    for (int n = 2; QFile::exists(target); ++n) {
        target = QDir(m_folder).filePath(stem + QStringLiteral("-%1").arg(n) + CopySuffix);
    }
    return target;
}

Result<QString> RecoveryKeeper::keepAside(const LeftOver& leftOver, const QString& kind)
{
    const QString target = asideName(leftOver, kind);
    // The target comes from asideName(), which checks that no file of that name exists.
    if (!QFile::rename(leftOver.path, target)) {
        return failed(tr("Cannot rename the recovery copy \"%1\".")
                          .arg(QDir::toNativeSeparators(leftOver.path)));
    }
    // The lock is released only after a successful rename; on failure the copy stays held.
    letGo(leftOver.path);
    return target;
}

void RecoveryKeeper::letGo(const QString& path)
{
    // A path that is not held is ignored.
    const auto held = m_held.find(path);
    if (held != m_held.end()) {
        held->second->unlock(); // removes the lock file
        m_held.erase(held);
    }
}

} // namespace verimetra
