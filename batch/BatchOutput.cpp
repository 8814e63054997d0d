#include "batch/BatchOutput.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <sys/stat.h>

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
    static QString cannotWriteOutput() { return tr("cannot write the standard output"); }
};

// Whether `path` names something other than a regular file (a pipe, a device, a
// socket), through any links: written directly, never replaced by a new file.
bool isSpecialFile(const QString& path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode) &&
           !S_ISDIR(status.st_mode);
}

} // namespace

Outcome BatchOutput::open(const QString& path)
{
    if (path.isEmpty() || path == QLatin1String("-")) {
        return Done{};
    }
    if (isSpecialFile(path)) {
        m_file = std::make_unique<QFile>(path);
        m_atomic = false;
    } else {
        m_file = std::make_unique<QSaveFile>(path);
        m_atomic = true;
    }
    if (!m_file->open(QIODevice::WriteOnly)) {
        const QString why = m_file->errorString();
        m_file.reset();
        return failed(OutputText::cannotWrite(path, why));
    }
    return Done{};
}

void BatchOutput::write(const QByteArray& bytes)
{
    if (m_file) {
        m_file->write(bytes);
    } else {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    }
}

Outcome BatchOutput::finish()
{
    if (!m_file) {
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            return failed(OutputText::cannotWriteOutput());
        }
        return Done{};
    }
    const bool written = m_atomic ? static_cast<QSaveFile*>(m_file.get())->commit()
                                  : m_file->flush() && m_file->error() == QFileDevice::NoError;
    if (!written) {
        return failed(OutputText::cannotWrite(m_file->fileName(), m_file->errorString()));
    }
    if (!m_atomic) {
        m_file->close();
    }
    return Done{};
}

} // namespace verimetra
