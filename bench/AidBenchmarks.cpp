/*
 * Times the suggested threshold on a 7016 x 4960 picture against a reference pass that only reads
 * every pixel, and files both in the summary's threshold section, where the suggestion may take at
 * most twice the reference's time. The suggestion benchmark also draws twelve anti-aliased
 * ellipses of known area, converts and counts them at the suggested threshold and at
 * ThresholdStart, and reports each area's error in percent. Both benchmarks report manual time
 * through timeEachPass and are kept alive by DoNotOptimize or by counters.
 */
#include "AidBenchmarks.h"

#include "BenchPictures.h"
#include "Summary.h"

#include "analysis/AreaMeasurement.h"
#include "analysis/Conversion.h"
#include "analysis/ThresholdSuggestion.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>

namespace verimetra::bench {

namespace {

// Minimum time in seconds that Google Benchmark spends on each of the two benchmarks.
constexpr double PassMinTime = 0.1;
// Section number that puts the reference row and the suggestion row together in the summary.
constexpr int ThresholdSection = 50;
const QSize Scan(7016, 4960);

// The reference: reads every pixel scan line by scan line and folds it into a sum,
// nothing written. Vectorised like the program's passes.
__attribute__((target_clones("avx2", "default"))) std::uint64_t sumRow(const std::uint32_t* row,
                                                                       int count)
{
    std::uint64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        // Only the lowest byte of each 32-bit pixel is added, so every pixel is loaded but little
        // arithmetic is done per pixel.
        sum += row[i] & 0xFFu;
    }
    return sum;
}

std::uint64_t readPass(const QImage& picture)
{
    std::uint64_t sum = 0;
    for (int y = 0; y < picture.height(); ++y) {
        // Each scan line is read as 32-bit words, which assumes the picture stores 4 bytes a
        // pixel.
        sum += sumRow(reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y)),
                      picture.width());
    }
    return sum;
}

void readFloor(benchmark::State& state)
{
    const QImage& picture = unconvertedPicture(Scan);
    std::uint64_t sum = 0;
    timeEachPass(
        state, [] {}, [&] { sum = readPass(picture); });
    // Using the sum keeps the compiler from dropping the read pass as dead code.
    benchmark::DoNotOptimize(sum);
}

// Twelve leaves drawn anti-aliased (ellipses, so that their true area is known) on
// paper, at 300 dpi on A4.
QImage ellipsePage(double& trueArea)
{
    QImage page(2480, 3508, QImage::Format_RGB32);
    page.fill(QColor(238, 240, 233));
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 120, 40));
    trueArea = 0;
    for (int i = 0; i < 12; ++i) {
        // For i = 0 the axes are 120 and 54, giving an area of about 20358 pixels. For i = 11 they
        // are 380.7 and 171.3. The fractional offsets move each centre off the pixel grid, so the
        // edges are really anti-aliased.
        const double a = 120 + 23.7 * i;
        const double b = 0.45 * a;
        const QPointF centre(400 + 830 * (i % 3) + 0.31 * i, 300 + 760 * (i / 3) + 0.17 * i);
        painter.drawEllipse(centre, a, b);
        trueArea += std::numbers::pi * a * b;
    }
    painter.end();
    return page;
}

void suggest(benchmark::State& state)
{
    const QImage& picture = unconvertedPicture(Scan);
    const PixelSpan whole{0, 0, Scan.width() - 1, Scan.height() - 1};
    int threshold = 0;
    timeEachPass(
        state, [] {}, [&] { threshold = suggestThreshold(picture, whole).value(); });
    state.counters["threshold"] = threshold;

    // The area at the suggested threshold against the true area, and at the fixed 300.
    double trueArea = 0;
    const QImage page = ellipsePage(trueArea);
    const RegionBounds bounds{0, 0, double(page.width()), double(page.height())};
    const RegionBounds counted{0, 0, double(page.width() - 1), double(page.height() - 1)};
    auto areaAt = [&](int t) {
        // Each call works on a fresh copy, so both thresholds start from the same unconverted
        // page.
        QImage work = page.copy();
        convertToBlackAndWhite(work, bounds, t);
        return double(countAndMarkBlack(work, counted));
    };
    const int suggested =
        suggestThreshold(page, PixelSpan{0, 0, page.width() - 1, page.height() - 1}).value();
    state.counters["leaves_threshold"] = suggested;
    // A count of 101000 pixels against a true area of 100000 gives +1.0.
    state.counters["leaves_error_pct"] = (areaAt(suggested) - trueArea) / trueArea * 100;
    state.counters["leaves_error_pct_at_300"] =
        (areaAt(ThresholdStart) - trueArea) / trueArea * 100;
}

} // namespace

// The floor row has no goal of its own. The suggestion row is held to at most 2.0 times the
// floor's time.
void registerAidBenchmarks()
{
    const std::string floor = "read_floor/7016x4960";
    const std::string name = "suggest_threshold/7016x4960";
    benchmark::RegisterBenchmark(floor.c_str(), readFloor)
        ->UseManualTime()
        ->MinTime(PassMinTime)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name.c_str(), suggest)
        ->UseManualTime()
        ->MinTime(PassMinTime)
        ->Unit(benchmark::kMillisecond);
    SummaryRow reference;
    reference.benchmark = floor;
    reference.operation = "floor: read every pixel, nothing written";
    reference.size = "7016 x 4960";
    reference.section = ThresholdSection;
    addSummaryRow(reference);
    SummaryRow row;
    row.benchmark = name;
    row.operation = "suggested threshold: level histogram + Otsu + modes";
    row.size = "7016 x 4960";
    row.goal = GoalKind::TimesReference;
    row.limit = 2.0;
    row.reference = floor;
    row.referenceLabel = "read pass";
    row.section = ThresholdSection;
    addSummaryRow(row);
}

} // namespace verimetra::bench
