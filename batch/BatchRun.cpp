/*
 * Runs verimetra-batch over its files: findBatchFiles expands the PATHs into a list with overlay
 * names that do not clash, shardOf keeps this shard's part, and exec measures it. Worker threads
 * claim indices from an atomic counter, measure each file or turn a folder error into a failed
 * result, write the overlays themselves, and put results into a map under a mutex. The calling
 * thread waits on a condition variable, writes each file's rows strictly in index order through
 * BatchOutput, and drives the progress line; m_console keeps the threads' standard-error lines
 * from mixing.
 */
#include "batch/BatchRun.h"

#include "batch/BatchOutput.h"
#include "core/AtomicFile.h"
#include "records/CsvFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace verimetra {

Q_LOGGING_CATEGORY(lcBatch, "verimetra.batch", QtInfoMsg)

namespace {

class RunText
{
    Q_DECLARE_TR_FUNCTIONS(BatchRun)

public:
    static QString cannotMakeFolder(const QString& path)
    {
        return tr("cannot make the folder \"%1\"").arg(path);
    }
    static QString cannotWrite(const QString& path, const QString& why)
    {
        return tr("cannot write \"%1\": %2").arg(path, why);
    }
    static QString noFiles() { return tr("no image files found"); }
    static QString cannotReadFolder(const QString& why)
    {
        return tr("cannot read the folder: %1").arg(why);
    }
};

constexpr const char* Program = "verimetra-batch";

// Writes a picture for checking whole or not at all: a run that stops or a disk that
// fills leaves no half picture. Gives why it could not, or nothing.
QString writeOverlay(const QString& path, const QImage& picture)
{
    QDir().mkpath(QFileInfo(path).path());
    // The PNG is encoded fully in memory first, so an encoding failure returns before any file is
    // opened.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture)) {
        return writer.errorString();
    }
    AtomicFile file(path);
    if (!file.open().ok() || !file.write(png).ok() || !file.commit().ok()) {
        return file.systemReason();
    }
    return QString();
}

// Seconds on the steady clock, whose epoch is unspecified, so only differences between two calls
// mean anything.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The names a folder's images end with.
bool hasImageSuffix(const QString& name)
{
    static const QStringList suffixes{
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"),
        QStringLiteral("png"), QStringLiteral("tif"),  QStringLiteral("tiff"),
        QStringLiteral("bmp"), QStringLiteral("webp"), QStringLiteral("gif")};
    // suffix() is the text after the last dot, so "a.tar.png" matches and a name with no dot never
    // does; letter case is ignored, so "PHOTO.JPG" counts.
    return suffixes.contains(QFileInfo(name).suffix(), Qt::CaseInsensitive);
}

QString durationText(double seconds)
{
    // Rounds to whole seconds, then gives h:mm:ss from an hour up and m:ss below; e.g. 3725 s
    // gives "1:02:05" and 65.4 s gives "1:05".
    const auto s = static_cast<long long>(std::llround(seconds));
    if (s >= 3600) {
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// A file or unreadable folder found in a PATH's folder, by its path within it.
struct FolderEntry
{
    QString relative;
    QString error;
};

// Why a folder cannot be listed, or nothing when it can.
QString folderProblem(const QString& path)
{
    // Opens and closes the folder only to learn errno, because QDir's listing would give an empty
    // list here with no reason.
    DIR* folder = ::opendir(QFile::encodeName(path).constData());
    if (!folder) {
        return RunText::cannotReadFolder(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ::closedir(folder);
    return {};
}

// The images of `root`/`relative` (and with `recursive` those of its subfolders, not
// following links to folders), or the folder's own problem.
void listFolder(const QString& root, const QString& relative, bool recursive,
                std::vector<FolderEntry>& entries)
{
    // An empty relative path stands for the PATH itself, whose problem is then recorded under an
    // empty relative name.
    const QString path = relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
    if (const QString problem = folderProblem(path); !problem.isEmpty()) {
        entries.push_back({relative, problem});
        return;
    }
    // Dot entries are left out, and without QDir::Hidden hidden files and folders are skipped as
    // well.
    const QFileInfoList infos =
        QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : infos) {
        const QString inside =
            relative.isEmpty() ? info.fileName() : relative + QLatin1Char('/') + info.fileName();
        if (info.isDir()) {
            // Links to folders are not followed, which also keeps a link loop from recursing
            // without end; without recursive, subfolders are skipped.
            if (recursive && !info.isSymLink()) {
                listFolder(root, inside, recursive, entries);
            }
        } else if (hasImageSuffix(info.fileName())) {
            entries.push_back({inside, {}});
        }
    }
}

QByteArray numberText(double value)
{
    // One decimal and a '.' point in every locale, e.g. 12.345 gives "12.3"; the summary's numbers
    // depend on this.
    return QByteArray::number(value, 'f', 1);
}

} // namespace

std::vector<FoundFile> findBatchFiles(const BatchOptions& options)
{
    std::vector<FoundFile> found;
    for (const QString& path : options.paths) {
        const QFileInfo info(path);
        // Anything that is not a folder, including a path that does not exist, is listed as a
        // file.
        if (!info.isDir()) {
            // overlayName starts as the file's name, and is replaced by its PNG name below.
            found.push_back({{path, path}, info.fileName(), {}});
            continue;
        }
        std::vector<FolderEntry> entries;
        listFolder(path, QString(), options.recursive, entries);
        // QString's < compares UTF-16 code units, so the order is case-sensitive: "B.png" comes
        // before "a.png", and each subfolder's files fall among the others by their full relative
        // path.
        std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
            return a.relative < b.relative;
        });
        for (const FolderEntry& entry : entries) {
            // An empty relative path is the PATH's own folder problem, kept under the PATH as
            // given.
            const QString joined = entry.relative.isEmpty()
                                       ? path
                                       : QDir::cleanPath(path + QLatin1Char('/') + entry.relative);
            found.push_back({{joined, joined}, entry.relative, entry.error});
        }
    }
    // Until here overlayName holds the name to start from.
    QSet<QString> taken;
    // Names are given over the whole list before sharding; folder errors get none.
    for (FoundFile& file : found) {
        if (!file.error.isEmpty()) {
            file.overlayName.clear();
            continue;
        }
        const QString start = file.overlayName;
        QString name = start + QStringLiteral(".png");
        // Names that differ only in letter case count as taken; e.g. "A.jpg" and "a.jpg" become
        // "A.jpg.png" and "a.jpg-2.png".
        for (int n = 2; taken.contains(name.toCaseFolded()); ++n) {
            name = start + QStringLiteral("-%1.png").arg(n);
        }
        taken.insert(name.toCaseFolded());
        file.overlayName = name;
    }
    return found;
}

std::vector<FoundFile> shardOf(std::vector<FoundFile> files, const BatchOptions& options)
{
    if (options.shardCount <= 1) {
        return files;
    }
    std::vector<FoundFile> shard;
    // Takes every shardCount-th file from index shardIndex - 1; e.g. 7 files with --shard 2/3
    // gives indices 1 and 4, the 2nd and 5th files.
    for (size_t i = size_t(options.shardIndex - 1); i < files.size();
         i += size_t(options.shardCount)) {
        shard.push_back(std::move(files[i]));
    }
    return shard;
}

BatchRun::BatchRun(BatchOptions options) : m_options(std::move(options)) {}

void BatchRun::showProgress(size_t done, size_t total, bool last)
{
    const double t = now();
    const std::lock_guard lock(m_console);
    // Updates come at most every 0.2 s, except the last, which is always drawn so that the final
    // count shows.
    if (!m_progress || (!last && t - m_shown < 0.2)) {
        return;
    }
    m_shown = t;
    const double seconds = t - m_started;
    // E.g. 50 files done in 10 s gives 5 files/s, and for 200 files 150 / 5 = 30 s left, shown
    // "0:30"; without a rate the time left is "?".
    const double rate = seconds > 0 ? double(done) / seconds : 0;
    const QString left = rate > 0 ? durationText(double(total - done) / rate) : QStringLiteral("?");
    // "\r" goes back to the line's start and ESC[K erases it, so each update overwrites the one
    // before.
    std::fprintf(stderr, "\r\033[K%zu/%zu files, %s files/s, %s left", done, total,
                 numberText(rate).constData(), left.toLocal8Bit().constData());
    std::fflush(stderr);
    m_progressShown = true;
}

void BatchRun::clearProgress()
{
    // Takes no lock itself: printError and exec call it while holding m_console.
    if (m_progressShown) {
        std::fputs("\r\033[K", stderr);
        m_progressShown = false;
    }
}

void BatchRun::printError(const QString& text)
{
    const std::lock_guard lock(m_console);
    clearProgress();
    std::fprintf(stderr, "%s: %s\n", Program, text.toLocal8Bit().constData());
}

int BatchRun::exec()
{
    // Started before the files are listed, so the listing's time counts in the rate and the total.
    m_started = now();
    const std::vector<FoundFile> all = findBatchFiles(m_options);
    if (all.empty()) {
        // Said even with --quiet: nothing was measured, and a script should know why.
        printError(RunText::noFiles());
        return 1;
    }
    // An empty shard still runs: the header is written, no worker starts, and the summary reports
    // zero files.
    const std::vector<FoundFile> files = shardOf(all, m_options);
    const bool overlays = !m_options.overlays.isEmpty();

    BatchOutput output;
    if (const Outcome opened = output.open(m_options.output); !opened.ok()) {
        printError(opened.error());
        return 1;
    }
    // No progress line among rows written to the same terminal.
    m_progress = !m_options.quiet && isatty(fileno(stderr)) &&
                 !(output.toStandardOutput() && isatty(fileno(stdout)));
    // The overlay folder is made before any worker starts, so a failure ends the run before any
    // file is measured.
    if (overlays && !QDir().mkpath(m_options.overlays)) {
        printError(RunText::cannotMakeFolder(m_options.overlays));
        return 1;
    }
    // The first write that fails ends the run: nothing more could be kept.
    Outcome outputState = m_options.header ? output.write(csvHeaderLine()) : Outcome(Done{});
    if (!outputState.ok()) {
        printError(outputState.error());
        return 1;
    }

    // Each worker measures one file at a time and keeps only that file's picture
    // (the next one is decoded into its memory). The rows wait, by their file's
    // place, until every file before has been written.
    const int jobs = std::max(1, m_options.jobs > 0 ? m_options.jobs : QThread::idealThreadCount());
    // Workers on every core leave no core for a second thread of one file's count.
    const size_t workerCount = std::min(size_t(jobs), files.size());
    m_options.countThreads = workerCount > 1 ? CountThreads::CallerOnly : CountThreads::MayAddOne;
    std::mutex mutex;
    std::condition_variable ready;
    std::map<size_t, FileMeasurement> done;
    // Each next++ claims an index no other worker gets; setting next to files.size() stops further
    // claims.
    std::atomic<size_t> next{0};
    std::atomic<size_t> unwrittenOverlays{0};
    auto work = [&] {
        QImage buffer;
        QImage colours; // the memory for each file's colours, kept for its leaves
        for (size_t i = next++; i < files.size(); i = next++) {
            const FoundFile& found = files[i];
            const double start = now();
            FileMeasurement measured =
                found.error.isEmpty()
                    ? measureBatchFile(found.file, m_options, overlays, buffer, &colours)
                    : failedBatchFile(found.file, found.error);
            qCDebug(lcBatch) << found.file.path << "measured in" << (now() - start) * 1e3 << "ms";
            // The worker writes and frees the overlay, so the map of finished results holds rows,
            // not pictures.
            if (!measured.overlay.isNull()) {
                const QString path = QDir(m_options.overlays).filePath(found.overlayName);
                if (const QString why = writeOverlay(path, measured.overlay); !why.isEmpty()) {
                    ++unwrittenOverlays;
                    printError(RunText::cannotWrite(printableText(path), why));
                }
                measured.overlay = QImage();
            }
            // The mutex guards done; notify_one wakes the writing loop, the only thread that waits
            // on ready.
            const std::lock_guard lock(mutex);
            done.emplace(i, std::move(measured));
            ready.notify_one();
        }
    };
    std::vector<std::thread> workers;
    for (size_t w = 0; w < workerCount; ++w) {
        workers.emplace_back(work);
    }

    qsizetype rows = 0;
    size_t written = 0;
    size_t failedFiles = 0;
    qint64 leaves = 0;
    QByteArray bytes;
    while (written < files.size() && outputState.ok()) {
        std::unique_lock lock(mutex);
        // The 250 ms timeout wakes the loop even when no file is finished, so the progress line's
        // rate and time left keep changing.
        ready.wait_for(lock, std::chrono::milliseconds(250),
                       [&] { return done.count(written) != 0; });
        // Writes every finished file in a row of indices; results after a gap wait in the map
        // until the earlier file arrives.
        while (done.count(written) != 0) {
            const FileMeasurement measured = std::move(done[written]);
            done.erase(written);
            // The mutex is released while printing and writing, so workers can keep adding
            // results.
            lock.unlock();
            if (!measured.error.isEmpty()) {
                ++failedFiles;
                printError(printableText(files[written].file.image) + QStringLiteral(": ") +
                           measured.error);
            }
            leaves += measured.leaves;
            bytes.clear();
            for (const ResultRecord& row : measured.rows) {
                // Row numbers run from 1 across the whole table, not per file.
                appendCsvRecord(bytes, ++rows, row);
            }
            outputState = output.write(bytes);
            ++written;
            if (!outputState.ok()) {
                // The workers take no new file; those they hold are finished.
                next = files.size();
                lock.lock();
                break;
            }
            lock.lock();
        }
        lock.unlock();
        showProgress(written, files.size(), written == files.size());
    }
    // Joined after the loop, so workers still holding a file after a failed write finish it before
    // the output is finished.
    for (std::thread& worker : workers) {
        worker.join();
    }
    {
        const std::lock_guard lock(m_console);
        clearProgress();
    }
    // The file is committed only when every write succeeded; after a failed write that failure is
    // reported instead.
    if (const Outcome finished = outputState.ok() ? output.finish() : outputState; !finished.ok()) {
        printError(finished.error());
        return 1;
    }
    const double seconds = now() - m_started;
    const size_t unwritten = unwrittenOverlays;
    if (!m_options.quiet) {
        // The summary is a line of the command's own, not translated, and its numbers
        // are written alike in every locale: scripts read it.
        QByteArray summary = QByteArray(Program) + ": " +
                             QByteArray::number(files.size() - failedFiles) + " files measured, " +
                             QByteArray::number(failedFiles) + " failed, ";
        if (unwritten > 0) {
            summary += QByteArray::number(unwritten) + " pictures for checking not written, ";
        }
        // With whole, the count is rows minus failed files; otherwise it is the leaves summed from
        // every file.
        summary += QByteArray::number(m_options.whole ? rows - qsizetype(failedFiles) : leaves) +
                   (m_options.whole ? " rows" : " leaves") + " in " + numberText(seconds) + " s (" +
                   numberText(seconds > 0 ? double(files.size()) / seconds : 0.0) + " files/s)\n";
        std::fputs(summary.constData(), stderr);
    }
    // A failed file or an unwritten overlay gives 1 even though the table itself was written.
    return failedFiles == 0 && unwritten == 0 ? 0 : 1;
}

} // namespace verimetra
