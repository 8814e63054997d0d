#pragma once

#include "batch/BatchMeasure.h"
#include "batch/BatchOptions.h"

#include <QString>

#include <mutex>
#include <vector>

namespace verimetra {

// One file to measure, as found from the command line's PATHs; or a folder that
// could not be read, which takes a file's place in the list and in the table.
struct FoundFile
{
    BatchFile file;
    QString overlayName; // the picture for checking, relative to the overlays folder
    QString error;       // why a folder could not be read; empty for a file
};

// Every file of the PATHs in the order given, each folder's images (by their names'
// endings) sorted by their paths within it; a folder that cannot be read is an entry
// with its reason. A PATH that is not a folder is taken as a file, whatever its name.
// Each file's picture for checking has a name of its own (its path within the folder
// and ".png"; "-2", "-3"... before ".png" for a name already taken, letter case
// aside), decided from the whole list so that every shard names it alike.
std::vector<FoundFile> findBatchFiles(const BatchOptions& options);

// The shard's files of the whole list: files K, K + N, K + 2N... (1-based).
std::vector<FoundFile> shardOf(std::vector<FoundFile> files, const BatchOptions& options);

// A run of verimetra-batch: the files measured by `jobs` workers, each holding one
// picture at a time, and their rows written in file order as soon as every file
// before them is done; failed files listed on standard error; a progress line on a
// terminal and a summary at the end. Gives the exit status: 0 when every file was
// measured and every picture for checking written, 1 otherwise.
class BatchRun
{
public:
    explicit BatchRun(BatchOptions options);
    int exec();

private:
    void showProgress(size_t done, size_t total, bool last);
    // A line on standard error, from any thread, after the progress line is cleared.
    void printError(const QString& text);
    void clearProgress();

    BatchOptions m_options;
    std::mutex m_console;
    bool m_progress = false;      // a progress line is wanted
    bool m_progressShown = false; // and one stands on the terminal now
    double m_started = 0;         // seconds on the steady clock
    double m_shown = 0;
};

} // namespace verimetra
