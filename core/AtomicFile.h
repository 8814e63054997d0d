#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QString>

namespace verimetra {

// A file that is written whole or not at all. The bytes go to a new file beside
// the target; commit() puts them on the disk (fsync), puts the new file in the
// target's place with one rename, and puts the rename on the disk too (fsync of
// the folder). Until commit() has done all of that, the target keeps its old
// content byte for byte, or stays absent; a file that is not committed leaves
// nothing behind. Every system call is checked, short writes and interruptions
// included, and a failure gives the system's own reason ("No space left on
// device"), naming the target.
//
// A target that is not a regular file (a pipe, a terminal, a device) cannot be
// replaced: it is written directly, as the bytes come, and commit() only says
// whether every byte went.
class AtomicFile
{
public:
    explicit AtomicFile(QString path);
    ~AtomicFile(); // discards what was not committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The target's path, as given.
    const QString& path() const { return m_path; }
    // Whether the target is written directly (it is not a regular file).
    bool direct() const { return m_direct; }

    Outcome open();
    // Appends bytes. After a failure, every later write and commit() give that
    // failure again.
    Outcome write(const char* data, qsizetype size);
    Outcome write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    Outcome commit();
    // Removes the new file, if any; the target stays as it was.
    void discard();
    // After a failure, the system's reason alone, without the file's name.
    const QString& systemReason() const { return m_systemReason; }
    // Whether the target holds the new content: after commit(), also when the
    // folder could not be synced (the rename may then not survive a power cut).
    bool replaced() const { return m_replaced; }

private:
    enum class Stage
    {
        Writing,
        Saving,
        Syncing // after the rename
    };
    Outcome fail(int error, Stage stage);

    QString m_path;   // as given
    QString m_target; // the file replaced: the path, or a link's target
    QString m_temporary;
    int m_fd = -1;
    bool m_direct = false;
    Failure m_failure;
    QString m_systemReason;
    bool m_replaced = false;
    bool m_failed = false;
};

// Writes `bytes` to `path` with an AtomicFile.
Outcome saveAtomically(const QString& path, const QByteArray& bytes);

} // namespace verimetra
