/*
 * Builds a synthetic tilted photograph, saves it as a JPEG in the given folder and registers one
 * benchmark that times the batch measurement of that file alternately with a fixed scale and with
 * a reference square. registerReferenceBenchmarks must run before the benchmark does, because it
 * sets the shared photo path that optionsOf and measureByTurns read. The benchmark body stores
 * both medians through recordTime, and the two summary rows added at registration let printSummary
 * judge the square run against the fixed one.
 */
#include "ReferenceBenchmarks.h"

#include "BenchPictures.h"
#include "PlanePhotograph.h"
#include "Summary.h"

#include "batch/BatchMeasure.h"
#include "batch/BatchOptions.h"

#include <QDir>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace verimetra::bench {

namespace {

// The table's section for these rows, after the batch's.
constexpr int ReferenceSection = 80;

// A function-local static shared by registration and the benchmark body; it stays empty until
// registerReferenceBenchmarks assigns it.
QString& photoPath()
{
    static QString path;
    return path;
}

// Taken by value so sorting leaves the caller's vector alone; for even counts it picks the upper
// middle, e.g. {3,1,4,2} sorts to {1,2,3,4} and index 4/2=2 gives 3; empty input gives 0.
double medianOf(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::optional<BatchOptions> optionsOf(benchmark::State& state, const QStringList& arguments)
{
    // A program name is prepended so the list reads like argv, and the photo path is appended as
    // the file to measure.
    const Result<BatchOptions> options = parseBatchArguments(
        QStringList{QStringLiteral("verimetra-batch")} + arguments + QStringList{photoPath()});
    if (!options.ok()) {
        // A parse failure marks the benchmark skipped with the parser's message instead of running
        // it.
        state.SkipWithError(qPrintable(options.error()));
        return std::nullopt;
    }
    return options.value();
}

// The file measured as verimetra-batch measures it, decoding included, with a fixed
// scale and with the reference square by turns in each iteration, so that both see
// the same load on the machine; each keeps its pictures' memory from run to run.
// The iteration's time is the reference's; the fixed scale's is recorded as
// `name`#fixed.
void measureByTurns(benchmark::State& state, const std::string& name, const QStringList& fixed,
                    const QStringList& reference)
{
    const std::optional<BatchOptions> fixedOptions = optionsOf(state, fixed);
    const std::optional<BatchOptions> referenceOptions = optionsOf(state, reference);
    // Both option sets are parsed before any timing, so a bad argument stops the benchmark before
    // its first iteration.
    if (!fixedOptions || !referenceOptions) {
        return;
    }
    const BatchFile file{photoPath(), photoPath()};
    QImage buffer;
    QImage colours;
    std::vector<double> fixedTimes;
    std::vector<double> referenceTimes;
    // Only the measureBatchFile call is timed; -1 marks a failure that has already been reported
    // to the state.
    const auto once = [&](const BatchOptions& options) {
        const Clock::time_point start = Clock::now();
        const FileMeasurement measured = measureBatchFile(file, options, false, buffer, &colours);
        const double seconds = secondsBetween(start, Clock::now());
        if (!measured.error.isEmpty()) {
            state.SkipWithError(qPrintable(measured.error));
            return -1.0;
        }
        // Using the row count keeps the measurement's result observed.
        benchmark::DoNotOptimize(measured.rows.size());
        return seconds;
    };
    for (auto _ : state) {
        const double plain = once(*fixedOptions);
        const double withReference = once(*referenceOptions);
        if (plain < 0 || withReference < 0) {
            // Leaving here skips recordTime, and the reporter drops errored runs, so neither
            // summary row finds a time.
            return;
        }
        // With manual time the reported time is the reference run's alone, so the fixed run does
        // not inflate it.
        state.SetIterationTime(withReference);
        fixedTimes.push_back(plain);
        referenceTimes.push_back(withReference);
    }
    // These medians later replace the reported mean in printSummary.
    recordTime(name + "#fixed", medianOf(fixedTimes));
    recordTime(name, medianOf(referenceTimes));
}

} // namespace

bool registerReferenceBenchmarks(const QString& folder)
{
    planephoto::Camera camera;
    camera.picture = QSize(4000, 3000);
    camera.pixelsPerMm = 14;
    camera.tiltDegrees = 20;
    camera.turnDegrees = 25;
    const planephoto::Photograph photo =
        planephoto::photograph(camera, planephoto::usualLeaves(),
                               {{planephoto::squarePolygon({30, 30}, 20, 10), planephoto::Red}});
    // Set before registration because the lambda reads it only when the benchmark runs.
    photoPath() = QDir(folder).filePath(QStringLiteral("tilted-photo.jpg"));
    QImageWriter writer(photoPath(), "jpeg");
    writer.setQuality(92);
    // On a failed write nothing is registered and the caller gets false.
    if (!writer.write(photo.picture)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(photoPath()),
                     qPrintable(writer.errorString()));
        return false;
    }
    const std::string size = "one 12 MP JPEG photograph, 20 degrees off the vertical";
    const std::string name = "reference/file-reference-square";
    const QStringList level{QStringLiteral("--threshold"), QStringLiteral("374")};
    const QStringList fixed =
        QStringList{QStringLiteral("--pixels-per-unit"), QStringLiteral("140")} + level;
    const QStringList square =
        QStringList{QStringLiteral("--reference-square"), QStringLiteral("2")} + level;
    // The lambda captures by value because these locals end when this function returns; exactly
    // ten iterations, reported in milliseconds.
    benchmark::RegisterBenchmark(
        name.c_str(),
        [name, fixed, square](benchmark::State& s) { measureByTurns(s, name, fixed, square); })
        ->UseManualTime()
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond);
    // Only the second row has a goal: its time over name#fixed must be at most 1.1, e.g. fixed 200
    // ms and square 215 ms gives 1.075, which is met.
    addSummaryRow(SummaryRow{name + "#fixed",
                             "verimetra-batch, one file, --pixels-per-unit (every leaf)", size, "",
                             GoalKind::None, 0, "", "", ReferenceSection});
    // Finding the reference and the plane: at most a tenth of the file's time.
    addSummaryRow(SummaryRow{name, "the same with --reference-square 2 (square, corners, plane)",
                             size, "", GoalKind::TimesReference, 1.1, name + "#fixed",
                             "the file with a fixed scale", ReferenceSection});
    return true;
}

} // namespace verimetra::bench
