#include "BatchBenchmarks.h"

#include "BenchPictures.h"
#include "Summary.h"
#include "TurboJpegReference.h"

#include "analysis/Conversion.h"
#include "analysis/LeafSplit.h"
#include "analysis/LeafUnits.h"
#include "analysis/ThresholdSuggestion.h"
#include "batch/BatchMeasure.h"
#include "imaging/ImageLoader.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace verimetra::bench {

namespace {

constexpr int BatchSection = 70;
constexpr int StageSection = 71;

constexpr int ScanCount = 24;
const QSize A4At300(3508, 2480);
constexpr int Dpi = 300;
constexpr int JpegQuality = 90;
constexpr int Jobs = 2;

struct BatchFolder
{
    QString path;
    QStringList files;
};

BatchFolder& batchFolder()
{
    static BatchFolder folder;
    return folder;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Every file decoded as Qt's reader does it with nothing around it, by `threads`
// threads taking the next file in turn; false when one could not be read. With
// `reuse`, each thread decodes into the picture it decoded last (as the batch does).
bool decodeAll(const QStringList& files, int threads, bool reuse, double& seconds)
{
    std::atomic<qsizetype> next{0};
    std::atomic<bool> ok{true};
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            QImage kept;
            for (qsizetype i = next++; i < files.size(); i = next++) {
                QImage image = reuse ? std::move(kept) : QImage();
                QImageReader reader(files[i]);
                reader.setAutoTransform(true);
                if (!reader.read(&image)) {
                    ok = false;
                }
                benchmark::DoNotOptimize(image.constBits());
                kept = std::move(image);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    seconds = secondsBetween(start, Clock::now());
    return ok;
}

// Every file decoded by TurboJPEG alone (decodeWithTurboJpeg), by `threads` threads
// taking the next file in turn, each into the picture it decoded last; false when one
// could not be decoded.
bool decodeAllWithTurboJpeg(const QStringList& files, int threads, double& seconds)
{
    std::atomic<qsizetype> next{0};
    std::atomic<bool> ok{true};
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            QImage picture;
            for (qsizetype i = next++; i < files.size(); i = next++) {
                if (!decodeWithTurboJpeg(files[i], picture)) {
                    ok = false;
                }
                benchmark::DoNotOptimize(picture.constBits());
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    seconds = secondsBetween(start, Clock::now());
    return ok;
}

// The peak resident size of process `pid` so far (VmHWM of /proc/<pid>/status), in
// bytes; 0 once it has ended.
double residentPeak(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024.0;
        }
    }
    return 0;
}

// Runs verimetra-batch as a process of its own, its rows thrown away; gives its wall
// time and its peak resident memory; false unless it ended with 0.
//
// The peak is the high-water mark of the process's own memory, read every 2 ms while
// it runs (it only grows, so what is missed is at most the growth of its last 2 ms).
// The kernel's accounting at exit (wait4's ru_maxrss) would not do: a process started
// from this one inherits, through exec, this one's peak, pictures and all.
bool runBatch(const QStringList& arguments, double& seconds, double& peakBytes)
{
    std::vector<std::string> words{VERIMETRA_BATCH};
    for (const QString& argument : arguments) {
        words.push_back(argument.toStdString());
    }
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    peakBytes = 0;
    while (true) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) {
            break;
        }
        if (ended < 0) {
            return false;
        }
        peakBytes = std::max(peakBytes, residentPeak(child));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    seconds = secondsBetween(start, Clock::now());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// verimetra-batch -j 2 over the folder with `options`, and decoding the same files
// alone on 2 threads, by TurboJPEG and (with `qtDecodes`) by Qt's reader, by turns
// before and after the batch in every iteration so that all see the same load.
void batchAgainstDecoding(benchmark::State& state, const std::string& name,
                          const QStringList& options, bool qtDecodes)
{
    const BatchFolder& folder = batchFolder();
    const QStringList arguments =
        QStringList{QStringLiteral("-j"), QString::number(Jobs), QStringLiteral("-q"),
                    QStringLiteral("--dpi"), QStringLiteral("auto")} +
        options + QStringList{folder.path};
    std::vector<double> batches;
    std::vector<double> turbos;
    std::vector<double> decodes;
    std::vector<double> reusingDecodes;
    double peak = 0;
    bool decodeFirst = true;
    for (auto _ : state) {
        double batch = 0;
        double turbo = 0;
        double decode = 0;
        double reusing = 0;
        double bytes = 0;
        const auto decodeAlone = [&] {
            return decodeAllWithTurboJpeg(folder.files, Jobs, turbo) &&
                   (!qtDecodes || (decodeAll(folder.files, Jobs, false, decode) &&
                                   decodeAll(folder.files, Jobs, true, reusing)));
        };
        bool ok = true;
        if (decodeFirst) {
            ok = decodeAlone();
        }
        ok = ok && runBatch(arguments, batch, bytes);
        if (!decodeFirst) {
            ok = ok && decodeAlone();
        }
        decodeFirst = !decodeFirst;
        if (!ok) {
            state.SkipWithError("verimetra-batch or a decode failed");
            return;
        }
        state.SetIterationTime(batch);
        batches.push_back(batch);
        turbos.push_back(turbo);
        decodes.push_back(decode);
        reusingDecodes.push_back(reusing);
        peak = std::max(peak, bytes);
    }
    const double files = double(folder.files.size());
    const double batch = medianOf(batches) / files;
    const double turbo = medianOf(turbos) / files;
    recordTime(name, batch);
    recordTime(name + "#turbo", turbo);
    recordTime(name + "#peak", peak);
    state.counters["batch_files_per_s"] = 1 / batch;
    state.counters["turbo_files_per_s"] = 1 / turbo;
    state.counters["rate_share_turbo"] = turbo / batch;
    state.counters["peak_MB"] = peak / 1e6;
    if (qtDecodes) {
        const double decode = medianOf(decodes) / files;
        recordTime(name + "#decode", decode);
        recordTime(name + "#reuse", medianOf(reusingDecodes) / files);
        state.counters["decode_files_per_s"] = 1 / decode;
        state.counters["rate_share"] = decode / batch;
    }
}

// One file through the batch's stages on one thread, each timed: read, the suggested
// threshold (only for --threshold auto), conversion and count, split into leaves.
void stages(benchmark::State& state, const std::string& name, int stage)
{
    const BatchFolder& folder = batchFolder();
    std::vector<double> times;
    qsizetype next = 0;
    for (auto _ : state) {
        const QString& path = folder.files[next++ % folder.files.size()];
        Result<LoadedImage> loaded = loadImage(path);
        if (!loaded.ok()) {
            state.SkipWithError("loadImage failed");
            return;
        }
        QImage& picture = loaded.value().picture;
        const PixelSpan span{0, 0, picture.width() - 1, picture.height() - 1};
        const Clock::time_point start = Clock::now();
        if (stage == 1) {
            benchmark::DoNotOptimize(suggestThreshold(picture, span).value());
        }
        const Clock::time_point converted = Clock::now();
        benchmark::DoNotOptimize(convertCountAndMark(picture, span, 300));
        const Clock::time_point split = Clock::now();
        PixelScale scale;
        scale.areaPerPixel = (2.54 / Dpi) * (2.54 / Dpi);
        scale.lengthPerPixel = 2.54 / Dpi;
        const LeafSplit leaves = splitLeaves(picture, span, minLeafPixels(0.01, scale));
        benchmark::DoNotOptimize(leaves.leaves.size());
        const Clock::time_point end = Clock::now();
        const double seconds = stage == 0   ? secondsBetween(converted, split)
                               : stage == 1 ? secondsBetween(start, converted)
                                            : secondsBetween(split, end);
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    recordTime(name, medianOf(times));
}

// TurboJPEG alone on one file, for the stages' table: the reference of the read.
void turboStage(benchmark::State& state, const std::string& name)
{
    const BatchFolder& folder = batchFolder();
    std::vector<double> times;
    qsizetype next = 0;
    for (auto _ : state) {
        const QString& path = folder.files[next++ % folder.files.size()];
        QImage picture; // a new one, as loadImage(path) makes
        const Clock::time_point start = Clock::now();
        const bool ok = decodeWithTurboJpeg(path, picture);
        const double seconds = secondsBetween(start, Clock::now());
        if (!ok) {
            state.SkipWithError("TurboJPEG cannot decode a scan");
            return;
        }
        benchmark::DoNotOptimize(picture.constBits());
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    recordTime(name, medianOf(times));
}

// The time of a read on its own, for the stages' table; with `countLevels`, the level
// histogram of --threshold auto counted as the picture is decoded.
void readStage(benchmark::State& state, const std::string& name, bool countLevels)
{
    const BatchFolder& folder = batchFolder();
    std::vector<double> times;
    qsizetype next = 0;
    for (auto _ : state) {
        const QString& path = folder.files[next++ % folder.files.size()];
        const Clock::time_point start = Clock::now();
        Result<LoadedImage> loaded = loadImage(path, QImage(), countLevels);
        const double seconds = secondsBetween(start, Clock::now());
        if (!loaded.ok()) {
            state.SkipWithError("loadImage failed");
            return;
        }
        benchmark::DoNotOptimize(loaded.value().picture.constBits());
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    recordTime(name, medianOf(times));
}

} // namespace

bool registerBatchBenchmarks(const QString& folder)
{
    BatchFolder& batch = batchFolder();
    batch.path = QDir(folder).filePath(QStringLiteral("batch-scans"));
    if (!QDir().mkpath(batch.path)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(batch.path));
        return false;
    }
    const Clock::time_point made = Clock::now();
    qint64 bytes = 0;
    for (int k = 1; k <= ScanCount; ++k) {
        QImage scan = makeLeafPicture(A4At300, std::uint32_t(100 + k));
        const int perMetre = int(std::lround(Dpi / 0.0254));
        scan.setDotsPerMeterX(perMetre);
        scan.setDotsPerMeterY(perMetre);
        const QString path =
            QDir(batch.path).filePath(QStringLiteral("scan-%1.jpg").arg(k, 3, 10, QChar(u'0')));
        QImageWriter writer(path, "jpeg");
        writer.setQuality(JpegQuality);
        if (!writer.write(scan)) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path),
                         qPrintable(writer.errorString()));
            return false;
        }
        bytes += QFileInfo(path).size();
        batch.files << path;
    }
    std::printf("batch folder: %d A4 scans at %d dpi (%d x %d JPEG, quality %d, resolution "
                "recorded), %.1f MB in all, made in %.1f s\n",
                ScanCount, Dpi, A4At300.width(), A4At300.height(), JpegQuality, double(bytes) / 1e6,
                secondsBetween(made, Clock::now()));
    std::fflush(stdout);

    const std::string size = std::to_string(ScanCount) + " A4 300 dpi JPEG scans, per file";
    const std::string j2 = "batch/verimetra-batch-j2";
    benchmark::RegisterBenchmark(
        j2.c_str(), [j2](benchmark::State& s) { batchAgainstDecoding(s, j2, QStringList(), true); })
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    addSummaryRow(SummaryRow{j2 + "#turbo",
                             "decode alone on 2 threads (TurboJPEG: tjDecompress2 into BGRX)", size,
                             "", GoalKind::None, 0, "", "", BatchSection});
    addSummaryRow(SummaryRow{j2 + "#decode", "decode alone on 2 threads (QImageReader::read)", size,
                             "", GoalKind::ShowReference, 0, j2 + "#turbo",
                             "TurboJPEG on 2 threads", BatchSection});
    addSummaryRow(SummaryRow{j2 + "#reuse", "decode alone on 2 threads, each into its last picture",
                             size, "", GoalKind::ShowReference, 0, j2 + "#decode",
                             "decode on 2 threads", BatchSection});
    // At least 80 % of decoding's files per second: at most 1.25 times its time a file.
    addSummaryRow(SummaryRow{j2, "verimetra-batch -j 2 --dpi auto (every leaf, CSV)", size, "",
                             GoalKind::TimesReference, 1.25, j2 + "#decode", "decode on 2 threads",
                             BatchSection});
    // Two pictures decoded at once, each with a mask of a byte a pixel, and 100 MB.
    const double picture = double(A4At300.width()) * A4At300.height() * (4 + 1);
    addSummaryRow(SummaryRow{j2 + "#peak", "verimetra-batch -j 2: peak resident memory",
                             "2 x (picture + mask) + 100 MB", "", GoalKind::BytesUnder,
                             2 * picture + 100e6, "", "", BatchSection});

    // The batch as it is run for every leaf with the suggested threshold, against
    // TurboJPEG's own decoding of the same files: at least 0.6 times its files per
    // second, at most 1 / 0.6 times its time a file.
    const std::string automatic = "batch/verimetra-batch-j2-threshold-auto";
    benchmark::RegisterBenchmark(
        automatic.c_str(),
        [automatic](benchmark::State& s) {
            batchAgainstDecoding(s, automatic,
                                 {QStringLiteral("--threshold"), QStringLiteral("auto")}, false);
        })
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    addSummaryRow(SummaryRow{automatic + "#turbo",
                             "decode alone on 2 threads (TurboJPEG: tjDecompress2 into BGRX)", size,
                             "", GoalKind::None, 0, "", "", BatchSection});
    addSummaryRow(SummaryRow{automatic,
                             "verimetra-batch -j 2 --dpi auto --threshold auto (every leaf, CSV)",
                             size, "", GoalKind::TimesReference, 1 / 0.6, automatic + "#turbo",
                             "TurboJPEG on 2 threads", BatchSection});
    addSummaryRow(SummaryRow{automatic + "#peak",
                             "verimetra-batch -j 2 --threshold auto: peak resident memory",
                             "2 x (picture + mask) + 100 MB", "", GoalKind::BytesUnder,
                             2 * picture + 100e6, "", "", BatchSection});

    // The batch by colour against the same batch by level: at least 0.8 times its
    // files per second, at most 1.25 times its time a file.
    const std::string colour = "batch/verimetra-batch-j2-colour-auto";
    benchmark::RegisterBenchmark(
        colour.c_str(),
        [colour](benchmark::State& s) {
            batchAgainstDecoding(s, colour, {QStringLiteral("--colour"), QStringLiteral("auto")},
                                 false);
        })
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    addSummaryRow(
        SummaryRow{colour, "verimetra-batch -j 2 --dpi auto --colour auto (every leaf, CSV)", size,
                   "", GoalKind::TimesReference, 1.25, j2, "the batch by level", BatchSection});
    addSummaryRow(SummaryRow{colour + "#peak",
                             "verimetra-batch -j 2 --colour auto: peak resident memory",
                             "2 x (picture + mask) + 100 MB", "", GoalKind::BytesUnder,
                             2 * picture + 100e6, "", "", BatchSection});

    const std::string turbo = "batch/stage/turbo_decode";
    benchmark::RegisterBenchmark(turbo.c_str(),
                                 [turbo](benchmark::State& s) { turboStage(s, turbo); })
        ->UseManualTime()
        ->Iterations(8)
        ->Unit(benchmark::kMillisecond);
    addSummaryRow(SummaryRow{turbo, "TurboJPEG alone (file read, tjDecompress2 into BGRX)",
                             "one A4 300 dpi JPEG", "", GoalKind::None, 0, "", "", StageSection});
    const std::string read = "batch/stage/read";
    benchmark::RegisterBenchmark(read.c_str(),
                                 [read](benchmark::State& s) { readStage(s, read, false); })
        ->UseManualTime()
        ->Iterations(8)
        ->Unit(benchmark::kMillisecond);
    addSummaryRow(SummaryRow{read, "batch stage: loadImage (checks, decode, resolution)",
                             "one A4 300 dpi JPEG", "", GoalKind::ShowReference, 0, turbo,
                             "TurboJPEG alone", StageSection});
    const std::string readLevels = "batch/stage/read_count_levels";
    benchmark::RegisterBenchmark(
        readLevels.c_str(), [readLevels](benchmark::State& s) { readStage(s, readLevels, true); })
        ->UseManualTime()
        ->Iterations(8)
        ->Unit(benchmark::kMillisecond);
    addSummaryRow(SummaryRow{readLevels,
                             "batch stage: loadImage counting the level histogram as it decodes "
                             "(--threshold auto)",
                             "one A4 300 dpi JPEG", "", GoalKind::ShowReference, 0, turbo,
                             "TurboJPEG alone", StageSection});
    const char* stageNames[] = {"convert_count", "suggest_threshold", "split"};
    const char* stageLabels[] = {"batch stage: conversion and count in one pass",
                                 "batch stage: suggested threshold from the picture (not the "
                                 "batch's way since the histogram is counted while decoding)",
                                 "batch stage: split into leaves with their values"};
    for (int stage = 0; stage < 3; ++stage) {
        const std::string name = std::string("batch/stage/") + stageNames[stage];
        benchmark::RegisterBenchmark(name.c_str(),
                                     [name, stage](benchmark::State& s) { stages(s, name, stage); })
            ->UseManualTime()
            ->Iterations(8)
            ->Unit(benchmark::kMillisecond);
        addSummaryRow(SummaryRow{name, stageLabels[stage], "one A4 300 dpi picture", "",
                                 GoalKind::None, 0, "", "", StageSection});
    }
    return true;
}

} // namespace verimetra::bench
