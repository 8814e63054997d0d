#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <memory>

namespace verimetra {

// Where verimetra-batch's rows go: standard output ("-" or no path) as they come; a
// pipe, terminal or other device as they come; or a regular file that takes the place
// of an old one only when the run is complete (a run that stops leaves no half file
// in its place).
class BatchOutput
{
public:
    Outcome open(const QString& path);
    void write(const QByteArray& bytes);
    // Flushes what was written, or puts the file in its place.
    Outcome finish();
    // Whether the rows go to standard output.
    bool toStandardOutput() const { return !m_file; }

private:
    std::unique_ptr<QFileDevice> m_file;
    bool m_atomic = false; // m_file is a QSaveFile
};

} // namespace verimetra
