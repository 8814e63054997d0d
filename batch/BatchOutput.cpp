#include "batch/BatchOutput.h"

#include <QCoreApplication>

#include <cstdio>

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

} // namespace

Outcome BatchOutput::open(const QString& path)
{
    if (path.isEmpty()) {
        return Done{};
    }
    m_file = std::make_unique<QSaveFile>(path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        return failed(OutputText::cannotWrite(path, m_file->errorString()));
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
    if (!m_file->commit()) {
        return failed(OutputText::cannotWrite(m_file->fileName(), m_file->errorString()));
    }
    return Done{};
}

} // namespace verimetra
