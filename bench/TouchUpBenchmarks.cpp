#include "TouchUpBenchmarks.h"

#include "BenchPictures.h"
#include "Summary.h"

#include "analysis/ColourValue.h"
#include "image/Loupe.h"
#include "imaging/Magnifier.h"
#include "imaging/PixelAccess.h"
#include "session/StrokeHistory.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <iterator>
#include <string>

namespace verimetra::bench {

namespace {

// Sections of the summary table, after those of the pixels and the files.
constexpr int StrokeSection = 60;
constexpr int StrokeRecordedSection = 61;
constexpr int UndoSection = 62;
constexpr int LoupeSection = 63;

// A stroke as a user drags it: the press and 40 moves 3 pixels apart, diagonally
// across the leaves, with the outline at its start-up size (a 31 x 31 stamp). Every
// stroke paints the other colour than the one before, so that each one replaces
// every black or white pixel it passes, the most a record has to keep.
constexpr int StrokeMoves = 40;
constexpr int StrokeStep = 3;
constexpr float StrokeOutline = 30;
const QSize WorkingSize(1400, 1050);
const QSize ScanSize(7016, 4960);

std::string key(QSize size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

std::string label(QSize size)
{
    return std::to_string(size.width()) + " x " + std::to_string(size.height());
}

// One stroke's stamps, starting at `start`; each records into `replaced` if given.
void strokeFrom(QImage& picture, QPoint start, int colourValue, ReplacedPixels* replaced)
{
    for (int i = 0; i <= StrokeMoves; ++i) {
        const QPoint at = start + QPoint(i * StrokeStep, i * StrokeStep / 2);
        QRect changed = stamp(picture, float(at.x()), float(at.y()), StrokeOutline, StrokeOutline,
                              colourValue, replaced);
        benchmark::DoNotOptimize(changed);
    }
}

// Where the strokes start: a few places on the leaves, in turn.
QPoint strokeStart(std::size_t i)
{
    static const QPoint starts[] = {{300, 250}, {700, 300}, {500, 600}, {900, 550}, {250, 700}};
    return starts[i % std::size(starts)];
}

void strokePlain(benchmark::State& state)
{
    QImage work = convertedPicture(WorkingSize).copy();
    std::size_t i = 0;
    for (auto _ : state) {
        strokeFrom(work, strokeStart(i / 2), (i & 1) ? colour::White : colour::Black, nullptr);
        ++i;
    }
}

void strokeRecorded(benchmark::State& state)
{
    QImage work = convertedPicture(WorkingSize).copy();
    StrokeHistory history;
    std::size_t i = 0;
    std::size_t pixels = 0;
    for (auto _ : state) {
        history.beginStroke();
        strokeFrom(work, strokeStart(i / 2), (i & 1) ? colour::White : colour::Black,
                   history.recording());
        pixels = history.recording()->pixelCount();
        history.endStroke();
        ++i;
    }
    state.counters["replaced_pixels"] = double(pixels);
    state.counters["steps_kept"] = double(history.undoCount());
    state.counters["bytes_per_step"] =
        history.undoCount() > 0 ? double(history.bytes()) / double(history.undoCount()) : 0;
}

void undoStroke(benchmark::State& state)
{
    QImage work = convertedPicture(WorkingSize).copy();
    StrokeHistory history;
    history.beginStroke();
    strokeFrom(work, strokeStart(0), colour::Black, history.recording());
    const std::size_t pixels = history.recording()->pixelCount();
    if (!history.endStroke()) {
        state.SkipWithError("the stroke replaced no pixel");
        return;
    }
    state.counters["replaced_pixels"] = double(pixels);
    // Undo and redo in turn: each is the same swap of the stroke's pixels.
    bool undo = true;
    for (auto _ : state) {
        QRect changed = undo ? history.undo(work) : history.redo(work);
        benchmark::DoNotOptimize(changed);
        undo = !undo;
    }
}

// One step of the pointer while a scale line is drawn: the view around the new
// point made from the loaded scan, and the loupe painted with it.
void loupeUpdate(benchmark::State& state)
{
    const QImage& loaded = unconvertedPicture(ScanSize);
    QWidget room;
    room.resize(800, 600);
    Loupe loupe(&room);
    room.show();
    QCoreApplication::processEvents();
    // The scan fitted to a window 1000 pixels high.
    const int scale = loupeScale(1000.0 / ScanSize.height());
    std::size_t i = 0;
    for (auto _ : state) {
        const double t = double(i % 1000) / 1000.0;
        const QPointF centre(200 + t * (ScanSize.width() - 400),
                             150 + t * (ScanSize.height() - 300));
        loupe.showAround(loaded, centre, scale, QPoint(300 + int(i % 7), 300));
        loupe.repaint();
        ++i;
    }
    QCoreApplication::processEvents();
    state.counters["scale"] = scale;
}

void addRow(const std::string& name, const std::string& operation, QSize size, int section,
            GoalKind goal, double limit, const std::string& reference = {},
            const std::string& referenceLabel = {})
{
    SummaryRow row;
    row.benchmark = name;
    row.operation = operation;
    row.size = label(size);
    row.goal = goal;
    row.limit = limit;
    row.reference = reference;
    row.referenceLabel = referenceLabel;
    row.section = section;
    addSummaryRow(std::move(row));
}

} // namespace

void registerTouchUpBenchmarks()
{
    const std::string k = key(WorkingSize);
    const std::string plain = "stroke/" + k;
    benchmark::RegisterBenchmark(plain.c_str(), strokePlain)->Unit(benchmark::kMicrosecond);
    addRow(plain, "brush stroke, 41 stamps 31 x 31, without undo record", WorkingSize,
           StrokeSection, GoalKind::None, 0);
    const std::string recorded = "stroke_with_undo/" + k;
    benchmark::RegisterBenchmark(recorded.c_str(), strokeRecorded)->Unit(benchmark::kMicrosecond);
    addRow(recorded, "the same stroke with its undo record (kept in the history)", WorkingSize,
           StrokeRecordedSection, GoalKind::TimesReference, 2.0, plain, "stroke");
    const std::string undo = "undo_stroke/" + k;
    benchmark::RegisterBenchmark(undo.c_str(), undoStroke)->Unit(benchmark::kMicrosecond);
    addRow(undo, "undo of that stroke", WorkingSize, UndoSection, GoalKind::Under, 1e-3);
    const std::string loupe = "loupe/" + key(ScanSize);
    benchmark::RegisterBenchmark(loupe.c_str(), loupeUpdate)->Unit(benchmark::kMicrosecond);
    addRow(loupe, "loupe update: view from the loaded scan + paint", ScanSize, LoupeSection,
           GoalKind::Under, 2e-3);
}

} // namespace verimetra::bench
