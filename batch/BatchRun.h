#pragma once

#include "batch/BatchMeasure.h"
#include "batch/BatchOptions.h"

#include <QString>

#include <vector>

namespace verimetra {

// One file to measure, as found from the command line's PATHs.
struct FoundFile
{
    BatchFile file;
    QString overlayName; // the picture for checking, relative to the overlays folder
};

// The files of the PATHs in the order given, each folder's images (by their names'
// endings) sorted by their paths within it, then only the shard's: files K, K + N...
// A PATH that is not a folder is taken as a file, whatever its name.
std::vector<FoundFile> findBatchFiles(const BatchOptions& options);

// A run of verimetra-batch: the files measured by `jobs` workers, each holding one
// picture at a time, and their rows written in file order as soon as every file
// before them is done; failed files listed on standard error; a progress line on a
// terminal and a summary at the end. Gives the exit status: 0 when every file was
// measured, 1 otherwise.
class BatchRun
{
public:
    explicit BatchRun(BatchOptions options);
    int exec();

private:
    void showProgress(size_t done, size_t total, bool last);

    BatchOptions m_options;
    bool m_progress = false;
    double m_started = 0; // seconds on the steady clock
    double m_shown = 0;
};

} // namespace verimetra
