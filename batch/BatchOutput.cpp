/*
 * Sends the batch table's bytes to one place chosen by open: an AtomicFile for a named path, or
 * file descriptor 1 for an empty path or "-". Writes to a file go through AtomicFile, and finish
 * commits it. Writes to standard output loop over ::write and keep the first failure in m_stdout,
 * which every later write and finish return unchanged.
 */
#include "batch/BatchOutput.h"

#include <QCoreApplication>

#include <cerrno>
#include <unistd.h>

namespace verimetra {

namespace {

class OutputText
{
    Q_DECLARE_TR_FUNCTIONS(BatchOutput)

public:
    static QString cannotWrite(const QString& path, const QString& why)
    {
        return tr("cannot write \"%1\": %2").arg(path, why);
    }
    static QString cannotWriteOutput(const QString& why)
    {
        return tr("cannot write the standard output: %1").arg(why);
    }
};

} // namespace

Outcome BatchOutput::open(const QString& path)
{
    // An empty path and "-" both leave m_file null, so every later call goes to standard output.
    if (path.isEmpty() || path == QLatin1String("-")) {
        return Done{};
    }
    m_file = std::make_unique<AtomicFile>(path);
    if (!m_file->open().ok()) {
        return failed(OutputText::cannotWrite(path, m_file->systemReason()));
    }
    return Done{};
}

Outcome BatchOutput::write(const QByteArray& bytes)
{
    if (m_file) {
        if (!m_file->write(bytes).ok()) {
            return failed(OutputText::cannotWrite(m_file->path(), m_file->systemReason()));
        }
        return Done{};
    }
    // Standard output is written unbuffered, every call checked: rows that do not
    // reach it are said, never lost without a word.
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // A write interrupted by a signal (EINTR) is retried; a write of zero bytes is reported as a
    // full disk (ENOSPC), and any other error keeps its errno.
    while (m_stdout.ok() && left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size_t(left));
        if (written > 0) {
            data += written;
            left -= written;
        } else if (written == 0 || errno != EINTR) {
            m_stdout = failed(
                OutputText::cannotWriteOutput(qt_error_string(written == 0 ? ENOSPC : errno)));
        }
    }
    return m_stdout;
}

Outcome BatchOutput::finish()
{
    if (!m_file) {
        return m_stdout;
    }
    if (!m_file->commit().ok()) {
        return failed(OutputText::cannotWrite(m_file->path(), m_file->systemReason()));
    }
    return Done{};
}

} // namespace verimetra
