// Fuzzes the reading of verimetra-batch's arguments. The bytes are the arguments,
// separated by NUL bytes, each taken as UTF-8. Besides crashes, undefined behaviour
// and hangs, it checks that:
// - a refusal gives one line of reason;
// - what is accepted is usable: a scale, at least one path, a unit of cm or mm, a
//   threshold within the spinner's range, a smallest leaf of 0 or more, jobs and a
//   shard within their bounds;
// - the options written back as arguments, in one canonical form, read as the same
//   options.

#include "analysis/Conversion.h"
#include "batch/BatchOptions.h"
#include "fuzz/LeakRoots.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using verimetra::BatchOptions;

// Prints the broken property and each argument in brackets, so empty arguments show as [], then
// aborts so the fuzzer records the input as a crash.
void check(bool condition, const char* what, const QStringList& arguments)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_batchoptions: property violated: %s\narguments:", what);
        for (const QString& argument : arguments) {
            std::fprintf(stderr, " [%s]", argument.toUtf8().constData());
        }
        std::fputc('\n', stderr);
        std::abort();
    }
}

QString number(double value)
{
    // Seventeen significant digits let any finite double read back to the same value (0.1 is
    // written as 0.10000000000000001), which the exact comparisons in same() need.
    return QString::number(value, 'g', 17);
}

// The options as arguments: every value attached with '=', the paths after "--".
QStringList canonical(const BatchOptions& o)
{
    QStringList a{QStringLiteral("verimetra-batch")};
    // Only the chosen scale's value is written, and same() compares only that value, so leftover
    // values of other scales cannot break the round trip.
    switch (o.scale) {
    case BatchOptions::Scale::Dpi:
        a << QStringLiteral("--dpi=") + number(o.dpi);
        break;
    case BatchOptions::Scale::DpiFromFile:
        a << QStringLiteral("--dpi=auto");
        break;
    case BatchOptions::Scale::PixelsPerUnit:
        a << QStringLiteral("--pixels-per-unit=") + number(o.pixelsPerUnit);
        break;
    case BatchOptions::Scale::Reference:
        // A known side wins over a known area; with a side, no --reference kind is written.
        if (o.reference.knownSide > 0) {
            a << QStringLiteral("--reference-square=") + number(o.reference.knownSide);
        } else {
            a << QStringLiteral("--reference-area=") + number(o.reference.knownArea);
            // Kinds other than Largest and Smallest get no --reference flag, so the reread relies
            // on the parser's default kind matching them.
            if (o.reference.kind == verimetra::ReferenceKind::Largest) {
                a << QStringLiteral("--reference=largest");
            } else if (o.reference.kind == verimetra::ReferenceKind::Smallest) {
                a << QStringLiteral("--reference=smallest");
            }
        }
        break;
    }
    a << QStringLiteral("--unit=") + o.unit;
    a << (o.autoThreshold ? QStringLiteral("--threshold=auto")
                          : QStringLiteral("--threshold=") + QString::number(o.threshold));
    a << QStringLiteral("--min-leaf-area=") + number(o.minLeafArea);
    if (o.whole) {
        a << QStringLiteral("--whole");
    }
    if (!o.output.isEmpty()) {
        a << QStringLiteral("--output=") + o.output;
    }
    if (!o.header) {
        a << QStringLiteral("--no-header");
    }
    if (!o.overlays.isEmpty()) {
        a << QStringLiteral("--overlays=") + o.overlays;
    }
    if (o.recursive) {
        a << QStringLiteral("-r");
    }
    // A jobs of 0 writes no -j, so the round trip holds only if the parser leaves jobs at 0
    // without one.
    if (o.jobs > 0) {
        a << QStringLiteral("-j%1").arg(o.jobs);
    }
    // The shard is always written, even 1/1, so the reread never depends on the parser's default
    // shard.
    a << QStringLiteral("--shard=%1/%2").arg(o.shardIndex).arg(o.shardCount);
    if (o.quiet) {
        a << QStringLiteral("--quiet");
    }
    // The "--" ends the options, so a path such as "-r" or "--quiet" reads back as a path and not
    // as an option.
    a << QStringLiteral("--") << o.paths;
    return a;
}

bool same(const BatchOptions& x, const BatchOptions& y)
{
    // Each of these is true when x's scale is another, so only the active scale's value counts;
    // scale equality itself is checked below.
    const bool dpi = x.scale != BatchOptions::Scale::Dpi || x.dpi == y.dpi;
    const bool ppu =
        x.scale != BatchOptions::Scale::PixelsPerUnit || x.pixelsPerUnit == y.pixelsPerUnit;
    const bool reference =
        x.scale != BatchOptions::Scale::Reference ||
        (x.reference.kind == y.reference.kind && x.reference.knownArea == y.reference.knownArea &&
         x.reference.knownSide == y.reference.knownSide);
    // The threshold is compared only when it is not automatic, since an automatic threshold's
    // number is never written by canonical().
    return x.action == y.action && x.paths == y.paths && x.recursive == y.recursive &&
           x.scale == y.scale && dpi && ppu && reference && x.unit == y.unit &&
           x.autoThreshold == y.autoThreshold && (x.autoThreshold || x.threshold == y.threshold) &&
           x.minLeafArea == y.minLeafArea && x.whole == y.whole && x.output == y.output &&
           x.header == y.header && x.overlays == y.overlays && x.jobs == y.jobs &&
           x.shardIndex == y.shardIndex && x.shardCount == y.shardCount && x.quiet == y.quiet;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const KeepMainThreadRootsAtEnd keepRoots;
    QStringList arguments{QStringLiteral("verimetra-batch")};
    // fromRawData does not copy, so bytes stays valid only during this call, while data is alive.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // For nonempty input, n NUL bytes give n + 1 arguments; "a\0\0b" gives "a", "" and "b", and a
    // trailing NUL adds an empty last argument.
    if (!bytes.isEmpty()) {
        for (const QByteArray& part : bytes.split('\0')) {
            arguments << QString::fromUtf8(part);
        }
    }
    const verimetra::Result<BatchOptions> parsed = verimetra::parseBatchArguments(arguments);
    // A refusal ends the run once its reason is checked, as there are no options to test.
    if (!parsed.ok()) {
        check(!parsed.error().isEmpty() && !parsed.error().contains(u'\n'),
              "a refusal without one line of reason", arguments);
        return 0;
    }
    const BatchOptions& o = parsed.value();
    // Only a run carries options worth checking; other actions stop here.
    if (o.action != BatchOptions::Action::Run) {
        return 0;
    }
    check(!o.paths.isEmpty(), "no path", arguments);
    check(o.unit == QLatin1String("cm") || o.unit == QLatin1String("mm"), "a unit", arguments);
    check(o.autoThreshold || (o.threshold >= verimetra::ThresholdMinimum &&
                              o.threshold <= verimetra::ThresholdMaximum),
          "a threshold out of range", arguments);
    check(std::isfinite(o.minLeafArea) && o.minLeafArea >= 0, "a smallest leaf", arguments);
    // A jobs of 0 is allowed, and canonical() then writes no -j.
    check(o.jobs >= 0 && o.jobs <= 1024, "jobs out of range", arguments);
    check(o.shardIndex >= 1 && o.shardIndex <= o.shardCount, "a shard out of range", arguments);
    check(o.scale != BatchOptions::Scale::Dpi || (o.dpi >= 1 && o.dpi <= 1e6), "a resolution",
          arguments);
    check(o.scale != BatchOptions::Scale::PixelsPerUnit ||
              (std::isfinite(o.pixelsPerUnit) && o.pixelsPerUnit > 0),
          "pixels per unit", arguments);
    // The reference must carry a positive finite side or area, since canonical() writes one of the
    // two.
    check(o.scale != BatchOptions::Scale::Reference ||
              (o.reference.isSet() &&
               ((std::isfinite(o.reference.knownSide) && o.reference.knownSide > 0) ||
                (std::isfinite(o.reference.knownArea) && o.reference.knownArea > 0))),
          "a reference without its size", arguments);

    // The accepted options are written in the canonical form and parsed again; the reread must be
    // accepted and equal to o under same().
    const QStringList again = canonical(o);
    const verimetra::Result<BatchOptions> reread = verimetra::parseBatchArguments(again);
    check(reread.ok(), "the canonical arguments are refused", again);
    check(same(reread.value(), o), "the canonical arguments read otherwise", again);
    return 0;
}
