#include "batch/BatchRun.h"

#include "batch/BatchOutput.h"
#include "results/CsvFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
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
};

constexpr const char* Program = "verimetra-batch";

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void printError(const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", Program, text.toLocal8Bit().constData());
}

// The names a folder's images end with.
bool hasImageSuffix(const QString& name)
{
    static const QStringList suffixes{
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"),
        QStringLiteral("png"), QStringLiteral("tif"),  QStringLiteral("tiff"),
        QStringLiteral("bmp"), QStringLiteral("webp"), QStringLiteral("gif")};
    return suffixes.contains(QFileInfo(name).suffix(), Qt::CaseInsensitive);
}

QString durationText(double seconds)
{
    const auto s = static_cast<long long>(std::llround(seconds));
    if (s >= 3600) {
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

std::vector<FoundFile> findBatchFiles(const BatchOptions& options)
{
    std::vector<FoundFile> found;
    for (const QString& path : options.paths) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            found.push_back({{path, path}, info.fileName() + QStringLiteral(".png")});
            continue;
        }
        const QDir folder(info.absoluteFilePath());
        QStringList relative;
        QDirIterator it(path, QDir::Files | QDir::NoDotAndDotDot,
                        options.recursive ? QDirIterator::Subdirectories
                                          : QDirIterator::NoIteratorFlags);
        while (it.hasNext()) {
            const QString file = it.next();
            if (hasImageSuffix(file)) {
                relative << folder.relativeFilePath(QFileInfo(file).absoluteFilePath());
            }
        }
        std::sort(relative.begin(), relative.end());
        for (const QString& r : relative) {
            const QString joined = QDir::cleanPath(path + QLatin1Char('/') + r);
            found.push_back({{joined, joined}, r + QStringLiteral(".png")});
        }
    }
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

BatchRun::BatchRun(BatchOptions options) : m_options(std::move(options)) {}

void BatchRun::showProgress(size_t done, size_t total, bool last)
{
    const double t = now();
    if (!m_progress || (!last && t - m_shown < 0.2)) {
        return;
    }
    m_shown = t;
    const double seconds = t - m_started;
    const double rate = seconds > 0 ? double(done) / seconds : 0;
    const QString left = rate > 0 ? durationText(double(total - done) / rate) : QStringLiteral("?");
    std::fprintf(stderr, "\r\033[K%zu/%zu files, %.1f files/s, %s left", done, total, rate,
                 left.toLocal8Bit().constData());
    std::fflush(stderr);
}

int BatchRun::exec()
{
    m_started = now();
    m_progress = !m_options.quiet && isatty(fileno(stderr));
    const std::vector<FoundFile> files = findBatchFiles(m_options);
    const bool overlays = !m_options.overlays.isEmpty();

    BatchOutput output;
    if (const Outcome opened = output.open(m_options.output); !opened.ok()) {
        printError(opened.error());
        return 1;
    }
    if (overlays && !QDir().mkpath(m_options.overlays)) {
        printError(RunText::cannotMakeFolder(m_options.overlays));
        return 1;
    }
    if (m_options.header) {
        output.write(csvHeaderLine());
    }

    // Each worker measures one file at a time and keeps only that file's picture
    // (the next one is decoded into its memory). The rows wait, by their file's
    // place, until every file before has been written.
    const int jobs = std::max(1, m_options.jobs > 0 ? m_options.jobs : QThread::idealThreadCount());
    std::mutex mutex;
    std::condition_variable ready;
    std::map<size_t, FileMeasurement> done;
    std::atomic<size_t> next{0};
    auto work = [&] {
        QImage buffer;
        for (size_t i = next++; i < files.size(); i = next++) {
            const FoundFile& found = files[i];
            const double start = now();
            FileMeasurement measured = measureBatchFile(found.file, m_options, overlays, buffer);
            qCDebug(lcBatch) << found.file.path << "measured in" << (now() - start) * 1e3 << "ms";
            if (!measured.overlay.isNull()) {
                const QString path = QDir(m_options.overlays).filePath(found.overlayName);
                QDir().mkpath(QFileInfo(path).path());
                QImageWriter writer(path, "png");
                if (!writer.write(measured.overlay)) {
                    const std::lock_guard lock(mutex);
                    printError(RunText::cannotWrite(path, writer.errorString()));
                }
                measured.overlay = QImage();
            }
            const std::lock_guard lock(mutex);
            done.emplace(i, std::move(measured));
            ready.notify_one();
        }
    };
    std::vector<std::thread> workers;
    for (size_t w = 0; w < std::min(size_t(jobs), files.size()); ++w) {
        workers.emplace_back(work);
    }

    qsizetype rows = 0;
    size_t written = 0;
    size_t failedFiles = 0;
    qint64 leaves = 0;
    QByteArray bytes;
    while (written < files.size()) {
        std::unique_lock lock(mutex);
        ready.wait_for(lock, std::chrono::milliseconds(250),
                       [&] { return done.count(written) != 0; });
        while (done.count(written) != 0) {
            const FileMeasurement measured = std::move(done[written]);
            done.erase(written);
            lock.unlock();
            if (!measured.error.isEmpty()) {
                ++failedFiles;
                if (m_progress) {
                    std::fputs("\r\033[K", stderr);
                }
                printError(files[written].file.image + QStringLiteral(": ") + measured.error);
            }
            leaves += measured.leaves;
            bytes.clear();
            for (const ResultRecord& row : measured.rows) {
                appendCsvRecord(bytes, ++rows, row);
            }
            output.write(bytes);
            ++written;
            lock.lock();
        }
        lock.unlock();
        showProgress(written, files.size(), written == files.size());
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (m_progress) {
        std::fputs("\r\033[K", stderr);
    }
    if (const Outcome finished = output.finish(); !finished.ok()) {
        printError(finished.error());
        return 1;
    }
    const double seconds = now() - m_started;
    if (!m_options.quiet) {
        if (files.empty()) {
            printError(RunText::noFiles());
        }
        // The summary is a line of the command's own, not translated: scripts read it.
        std::fprintf(
            stderr, "%s: %zu files measured, %zu failed, %lld %s in %.1f s (%.1f files/s)\n",
            Program, files.size() - failedFiles, failedFiles,
            static_cast<long long>(m_options.whole ? rows - qsizetype(failedFiles) : leaves),
            m_options.whole ? "rows" : "leaves", seconds,
            seconds > 0 ? double(files.size()) / seconds : 0.0);
    }
    return failedFiles == 0 ? 0 : 1;
}

} // namespace verimetra
