#pragma once

#include "core/AtomicFile.h"
#include "core/Result.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace verimetra {

// Where verimetra-batch's rows go: standard output ("-" or no path) as they come; a
// pipe, terminal or other device as they come; or a regular file that takes the place
// of an old one only when the run is complete and on the disk (a run that stops, or
// fails, leaves the old file as it was and no half file in its place).
class BatchOutput
{
public:
    Outcome open(const QString& path);
    // After a failure, every later write gives that failure again, and writes nothing.
    Outcome write(const QByteArray& bytes);
    // Puts the file in its place, or says that standard output took every byte.
    Outcome finish();
    // Whether the rows go to standard output.
    bool toStandardOutput() const { return !m_file; }

private:
    std::unique_ptr<AtomicFile> m_file;
    Outcome m_stdout = Done{}; // standard output's first failure
};

} // namespace verimetra
