// verimetra-batch: every leaf of every image file, measured as "Each leaf" measures
// it, as CSV rows. Runs without any display. See batchUsageText() and the README.

#include "batch/BatchMeasure.h"
#include "batch/BatchOptions.h"
#include "image/ImageLoader.h"
#include "results/CsvFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace verimetra;

namespace {

using Clock = std::chrono::steady_clock;

// Prefix of every error message and of the closing summary line on standard error.
constexpr const char* Program = "verimetra-batch";

// The names a folder's images end with; a file named on the command line is
// measured whatever its name (the loader tells the format by the contents).
bool hasImageSuffix(const QString& name)
{
    // Built once. The comparison ignores case and looks only at the text after the last dot, so
    // "Leaf.JPG" matches and "a.png.bak" does not.
    static const QStringList suffixes{
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"),
        QStringLiteral("png"), QStringLiteral("tif"),  QStringLiteral("tiff"),
        QStringLiteral("bmp"), QStringLiteral("webp"), QStringLiteral("gif")};
    return suffixes.contains(QFileInfo(name).suffix(), Qt::CaseInsensitive);
}

// Pairs what measureBatchFile is given with the path its overlay PNG gets under the overlays
// folder.
struct FoundFile
{
    BatchFile file;
    QString overlayName; // relative to the overlays folder
};

// The files of the PATHs in the order given, each folder's images sorted by their
// paths within it.
std::vector<FoundFile> findFiles(const BatchOptions& options)
{
    std::vector<FoundFile> found;
    for (const QString& path : options.paths) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            // A path that is not a folder is taken as one file, whatever its suffix. Its overlay
            // is named by the file name alone, so "/scans/a.jpg" gives "a.jpg.png".
            found.push_back({{path, path}, info.fileName() + QStringLiteral(".png")});
            continue;
        }
        // The absolute path is kept so that the iterator's files can be made relative to it.
        const QDir folder(info.absoluteFilePath());
        QStringList relative;
        QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        options.recursive ? QDirIterator::Subdirectories
                                          : QDirIterator::NoIteratorFlags);
        while (it.hasNext()) {
            const QString file = it.next();
            if (hasImageSuffix(file) && !QFileInfo(file).fileName().startsWith(u'.')) {
                relative << folder.relativeFilePath(QFileInfo(file).absoluteFilePath());
            }
        }
        // Sorting makes the order independent of the directory listing. QString compares UTF-16
        // code units, so "B.jpg" comes before "a.jpg".
        std::sort(relative.begin(), relative.end());
        for (const QString& r : relative) {
            // cleanPath removes the doubled slash of "scans/" + "/" + "a.jpg". The overlay keeps
            // the file's subfolder path.
            const QString joined = QDir::cleanPath(path + QLatin1Char('/') + r);
            found.push_back({{joined, joined}, r + QStringLiteral(".png")});
        }
    }
    // shardIndex counts from 1. With 3 shards, shard 2 keeps the files at places 1, 4, 7 and so on
    // of the full sorted list, so runs over the same PATHs split it without overlap.
    if (options.shardCount > 1) {
        std::vector<FoundFile> shard;
        for (size_t i = size_t(options.shardIndex - 1); i < found.size();
             i += size_t(options.shardCount)) {
            shard.push_back(found[i]);
        }
        found.swap(shard);
    }
    return found;
}

void printError(const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", Program, text.toLocal8Bit().constData());
}

QString durationText(double seconds)
{
    // Seconds are rounded first, so 3725.4 gives "1:02:05" and 59.6 gives "1:00". Minutes under an
    // hour are not padded, so 125 gives "2:05".
    const auto s = static_cast<long long>(std::lround(seconds));
    if (s >= 3600) {
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Where the rows go: standard output as they come, or a file that takes the place
// of the old one only when the run is complete.
class RowSink
{
public:
    // An empty path means standard output, and nothing is opened. Otherwise QSaveFile writes to a
    // temporary file.
    Outcome open(const QString& path)
    {
        if (path.isEmpty()) {
            return Done{};
        }
        m_file.emplace(path);
        if (!m_file->open(QIODevice::WriteOnly)) {
            return failed(
                QStringLiteral("cannot write \"%1\": %2").arg(path, m_file->errorString()));
        }
        return Done{};
    }
    // Errors are not checked here. commit() reports a failed QSaveFile write, and ferror() in
    // finish() catches a failed stdout write.
    void write(const QByteArray& bytes)
    {
        if (m_file) {
            m_file->write(bytes);
        } else {
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        }
    }
    // Called once, after the last row. Without a successful commit, QSaveFile discards its
    // temporary file and the old file stays.
    Outcome finish()
    {
        if (!m_file) {
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
                return failed(QStringLiteral("cannot write the standard output"));
            }
            return Done{};
        }
        if (!m_file->commit()) {
            return failed(QStringLiteral("cannot write \"%1\": %2")
                              .arg(m_file->fileName(), m_file->errorString()));
        }
        return Done{};
    }

private:
    std::optional<QSaveFile> m_file;
};

// Returns 1 when the output or the overlays folder cannot be made, when finishing the output
// fails, or when any file failed. Otherwise it returns 0.
int run(const BatchOptions& options)
{
    const Clock::time_point start = Clock::now();
    const std::vector<FoundFile> files = findFiles(options);
    // The progress line redraws itself with a carriage return and an erase sequence, so it is
    // shown only on a terminal.
    const bool progress = !options.quiet && isatty(fileno(stderr));

    RowSink sink;
    if (const Outcome opened = sink.open(options.output); !opened.ok()) {
        printError(opened.error());
        return 1;
    }
    // Made before any worker starts, so a folder that cannot be made stops the run before anything
    // is measured.
    if (!options.overlays.isEmpty() && !QDir().mkpath(options.overlays)) {
        printError(QStringLiteral("cannot make the folder \"%1\"").arg(options.overlays));
        return 1;
    }
    if (options.header) {
        sink.write(csvHeaderLine());
    }

    // At most `jobs` files are read and measured at once: each worker holds one
    // picture. Their rows wait, by the file's place, until every file before has
    // been written.
    const int jobs = std::max(1, options.jobs > 0 ? options.jobs : QThread::idealThreadCount());
    std::mutex mutex;
    std::condition_variable ready;
    // Finished measurements, keyed by the file's place, waiting until every earlier file has been
    // written.
    std::map<size_t, FileMeasurement> done;
    // The place of the next file to hand out, shared by the workers without the lock.
    std::atomic<size_t> next{0};
    auto work = [&] {
        QImage buffer; // this worker's picture: the next one is decoded into its memory
        while (true) {
            // Each place goes to exactly one worker. A worker stops once the places run past the
            // end.
            const size_t i = next.fetch_add(1);
            if (i >= files.size()) {
                return;
            }
            const FoundFile& found = files[i];
            FileMeasurement measured =
                measureBatchFile(found.file, options, !options.overlays.isEmpty(), buffer);
            if (!measured.overlay.isNull()) {
                const QString path = QDir(options.overlays).filePath(found.overlayName);
                // Recursive scans give overlay names with subfolders, so those are made here.
                QDir().mkpath(QFileInfo(path).path());
                QImageWriter writer(path, "png");
                // A failed overlay write is reported but does not count the file as failed. The
                // lock keeps the message from mixing with other error lines.
                if (!writer.write(measured.overlay)) {
                    const std::lock_guard lock(mutex);
                    printError(
                        QStringLiteral("cannot write \"%1\": %2").arg(path, writer.errorString()));
                }
                // The overlay is dropped before the measurement is handed over, so waiting results
                // hold no pictures.
                measured.overlay = QImage();
            }
            const std::lock_guard lock(mutex);
            done.emplace(i, std::move(measured));
            ready.notify_one();
        }
    };
    std::vector<std::thread> workers;
    // No more workers than files. With no files, no thread starts and the loop below is skipped.
    for (int w = 0; w < std::min<qsizetype>(jobs, qsizetype(files.size())); ++w) {
        workers.emplace_back(work);
    }

    qsizetype rowNumber = 0;
    size_t written = 0;
    size_t failedFiles = 0;
    qint64 leaves = 0;
    Clock::time_point lastProgress = start;
    QByteArray bytes;
    // Rows are written strictly in file order. If files 2 and 3 finish before 1, they wait in done
    // until 1 arrives, and then all three are written in one pass.
    while (written < files.size()) {
        std::unique_lock lock(mutex);
        // The 250 ms timeout lets the progress line refresh while a slow file is still being
        // measured.
        ready.wait_for(lock, std::chrono::milliseconds(250),
                       [&] { return done.count(written) != 0; });
        while (done.count(written) != 0) {
            FileMeasurement measured = std::move(done[written]);
            done.erase(written);
            // A failed file still adds whatever leaves and rows its measurement carries.
            if (!measured.error.isEmpty()) {
                ++failedFiles;
                if (progress) {
                    // The progress line is cleared so that the error message starts at the line's
                    // beginning.
                    std::fputs("\r\033[K", stderr);
                }
                printError(files[written].file.image + QStringLiteral(": ") + measured.error);
            }
            leaves += measured.leaves;
            bytes.clear();
            for (const ResultRecord& row : measured.rows) {
                // Row numbers run from 1 across all files, in output order.
                appendCsvRecord(bytes, ++rowNumber, row);
            }
            // The lock is released during the write, so workers can hand in results meanwhile.
            // bytes is touched only by this thread.
            lock.unlock();
            sink.write(bytes);
            lock.lock();
            ++written;
        }
        lock.unlock();
        const Clock::time_point now = Clock::now();
        // The progress line is redrawn at most every 200 ms, and once more when the last file is
        // written.
        if (progress &&
            (now - lastProgress > std::chrono::milliseconds(200) || written == files.size())) {
            lastProgress = now;
            const double seconds = std::chrono::duration<double>(now - start).count();
            // Example: 30 of 120 files written in 15 s gives 2 files/s and "0:45" left. Before the
            // first file is written, the time left shows "?".
            const double rate = seconds > 0 ? double(written) / seconds : 0;
            const QString left = rate > 0 ? durationText(double(files.size() - written) / rate)
                                          : QStringLiteral("?");
            std::fprintf(stderr, "\r\033[K%zu/%zu files, %.1f files/s, %s left", written,
                         files.size(), rate, left.toLocal8Bit().constData());
            std::fflush(stderr);
        }
    }
    // Every place has been handed out by now, so each worker is returning.
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (progress) {
        std::fputs("\r\033[K", stderr);
    }
    // Committed only after the workers have joined. A failure here gives 1 even when every file
    // was measured.
    if (const Outcome finished = sink.finish(); !finished.ok()) {
        printError(finished.error());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!options.quiet) {
        std::fprintf(stderr,
                     "%s: %zu files measured, %zu failed, %lld %s in %.1f s (%.1f files/s)\n",
                     Program, files.size() - failedFiles, failedFiles,
                     static_cast<long long>(options.whole ? qint64(rowNumber) - qint64(failedFiles)
                                                          : leaves),
                     options.whole ? "rows" : "leaves", seconds,
                     seconds > 0 ? double(files.size()) / seconds : 0.0);
        // No files is reported only when not quiet, and the exit status stays 0.
        if (files.empty()) {
            printError(QStringLiteral("no image files found"));
        }
    }
    return failedFiles == 0 ? 0 : 1;
}

// Decoded from the local 8-bit encoding, with the program name kept first as the parser receives
// it.
QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

} // namespace

int main(int argc, char* argv[])
{
    // Arguments are parsed before QCoreApplication exists. Bad arguments exit with 2 and print the
    // usage on standard error, while help and version go to standard output with 0.
    const Result<BatchOptions> parsed = parseBatchArguments(argumentsOf(argc, argv));
    if (!parsed.ok()) {
        printError(parsed.error());
        std::fputs("\n", stderr);
        std::fputs(batchUsageText().toLocal8Bit().constData(), stderr);
        return 2;
    }
    const BatchOptions& options = parsed.value();
    if (options.action == BatchOptions::Action::Help) {
        std::fputs(batchUsageText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (options.action == BatchOptions::Action::Version) {
        std::fputs(batchVersionText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    // The image format plugins are found through the application; no display is used.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("verimetra-batch"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VERIMETRA_VERSION));
    return run(options);
}
