#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <memory>

namespace verimetra {

// Where verimetra-batch's rows go: standard output as they come, or a file that takes
// the place of an old one only when the run is complete (a run that stops leaves no
// half file in its place).
class BatchOutput
{
public:
    // An empty path: standard output.
    Outcome open(const QString& path);
    void write(const QByteArray& bytes);
    // Flushes standard output, or puts the file in its place.
    Outcome finish();

private:
    std::unique_ptr<QSaveFile> m_file;
};

} // namespace verimetra
