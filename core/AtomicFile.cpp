#include "core/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace verimetra {

namespace {

class WritingText
{
    Q_DECLARE_TR_FUNCTIONS(AtomicFile)

public:
    static QString cannotSave(const QString& path, const QString& why)
    {
        return tr("Cannot save \"%1\": %2").arg(QDir::toNativeSeparators(path), why);
    }
    static QString cannotWrite(const QString& path, const QString& why)
    {
        return tr("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(path), why);
    }
    static QString notSynced(const QString& path, const QString& why)
    {
        return tr("\"%1\" was written, but the system could not make sure that it is on the "
                  "disk: %2")
            .arg(QDir::toNativeSeparators(path), why);
    }
};

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// close() that is not retried: Linux frees the descriptor even when it reports EINTR.
int closeOnce(int fd)
{
    const int result = ::close(fd);
    return result == 0 || errno == EINTR ? 0 : -1;
}

// fsync(), where a file or folder that cannot be synced at all (EINVAL, EROFS: a
// special file system) counts as synced: there is nothing more to do for it.
bool syncedToDisk(int fd)
{
    int result = 0;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 || errno == EINVAL || errno == EROFS;
}

} // namespace

AtomicFile::AtomicFile(QString path) : m_path(std::move(path)) {}

AtomicFile::~AtomicFile()
{
    discard();
}

Outcome AtomicFile::fail(int error, Stage stage)
{
    if (!m_failed) {
        m_systemReason = qt_error_string(error);
        m_failure =
            failed(stage == Stage::Writing  ? WritingText::cannotWrite(m_path, m_systemReason)
                   : stage == Stage::Saving ? WritingText::cannotSave(m_path, m_systemReason)
                                            : WritingText::notSynced(m_path, m_systemReason));
        m_failed = true;
    }
    discard();
    return m_failure;
}

Outcome AtomicFile::open()
{
    const QByteArray given = encoded(m_path);
    struct stat status = {};
    const bool exists = ::stat(given.constData(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) {
        return fail(EISDIR, Stage::Saving);
    }
    if (exists && !S_ISREG(status.st_mode)) {
        // A pipe or a device takes the bytes as they come: nothing to replace.
        m_direct = true;
        do {
            m_fd = ::open(given.constData(), O_WRONLY | O_CLOEXEC);
        } while (m_fd < 0 && errno == EINTR);
        return m_fd < 0 ? fail(errno, Stage::Saving) : Outcome(Done{});
    }

    // A link is followed: the file it points to is replaced, the link stays.
    m_target = m_path;
    if (exists) {
        const QString canonical = QFileInfo(m_path).canonicalFilePath();
        if (!canonical.isEmpty()) {
            m_target = canonical;
        }
    }
    // The new file lies beside the target, so that the rename stays on one file
    // system; a name of the longest length leaves no room for it, and fails.
    const QByteArray target = encoded(m_target);
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QByteArray candidate =
            target + '.' +
            QByteArray::number(QRandomGenerator::global()->generate() & 0xffffff, 36);
        // 0666 less the umask, as a new file gets; an old file's mode is kept below.
        m_fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_temporary = QFile::decodeName(candidate);
        } else if (errno != EEXIST && errno != EINTR) {
            return fail(errno, Stage::Saving);
        }
    }
    if (m_fd < 0) {
        return fail(EEXIST, Stage::Saving);
    }
    if (exists && ::fchmod(m_fd, status.st_mode & 07777) != 0) {
        return fail(errno, Stage::Saving);
    }
    return Done{};
}

Outcome AtomicFile::write(const char* data, qsizetype size)
{
    if (m_failed) {
        return m_failure;
    }
    if (m_fd < 0) {
        return fail(EBADF, Stage::Writing);
    }
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno, Stage::Writing);
        }
        if (written == 0) {
            // No error, yet no progress: no room.
            return fail(ENOSPC, Stage::Writing);
        }
        data += written;
        size -= written;
    }
    return Done{};
}

Outcome AtomicFile::commit()
{
    if (m_failed) {
        return m_failure;
    }
    if (m_fd < 0) {
        return fail(EBADF, Stage::Saving);
    }
    if (m_direct) {
        const int fd = std::exchange(m_fd, -1);
        if (closeOnce(fd) != 0) {
            return fail(errno, Stage::Writing);
        }
        m_replaced = true;
        return Done{};
    }
    // The bytes are on the disk before the new file takes the old one's place: a
    // power cut after the rename finds the whole new file, never an empty one.
    if (!syncedToDisk(m_fd)) {
        return fail(errno, Stage::Saving);
    }
    const int fd = std::exchange(m_fd, -1);
    if (closeOnce(fd) != 0) {
        return fail(errno, Stage::Saving);
    }
    const QByteArray temporary = encoded(m_temporary);
    if (::rename(temporary.constData(), encoded(m_target).constData()) != 0) {
        return fail(errno, Stage::Saving);
    }
    m_temporary.clear();
    m_replaced = true;
    // The rename is on the disk too once the folder is synced.
    const QByteArray folder = encoded(QFileInfo(m_target).absolutePath());
    int folderFd = -1;
    do {
        folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (folderFd < 0 && errno == EINTR);
    if (folderFd < 0) {
        return fail(errno, Stage::Syncing);
    }
    const bool synced = syncedToDisk(folderFd);
    const int syncError = errno;
    if (!synced) {
        closeOnce(folderFd);
        return fail(syncError, Stage::Syncing);
    }
    if (closeOnce(folderFd) != 0) {
        return fail(errno, Stage::Syncing);
    }
    return Done{};
}

void AtomicFile::discard()
{
    if (m_fd >= 0) {
        closeOnce(std::exchange(m_fd, -1));
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(encoded(m_temporary).constData());
        m_temporary.clear();
    }
}

Outcome saveAtomically(const QString& path, const QByteArray& bytes)
{
    AtomicFile file(path);
    if (Outcome opened = file.open(); !opened.ok()) {
        return opened;
    }
    if (Outcome written = file.write(bytes); !written.ok()) {
        return written;
    }
    return file.commit();
}

} // namespace verimetra
