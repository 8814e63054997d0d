/*
 * Keeps summary rows and extra recorded times in two function-local tables, collects each
 * benchmark's mean time per iteration while runs are reported, and prints a Markdown table judging
 * each row against its goal. Registration code adds rows, benchmark bodies call recordTime,
 * CollectingReporter fills its map as runs finish, and printSummary then merges the reported and
 * recorded times. Rows with no time are left out of the table entirely, and only rows whose goal
 * could be evaluated count toward the tally.
 */
#include "Summary.h"

#include <algorithm>
#include <cmath>

namespace verimetra::bench {

namespace {

// Created on first use, so calls from other files during static registration do not depend on
// initialisation order.
std::vector<SummaryRow>& rows()
{
    static std::vector<SummaryRow> r;
    return r;
}

std::map<std::string, double>& recorded()
{
    static std::map<std::string, double> r;
    return r;
}

// %.*f takes the decimals from the argument; snprintf truncates anything past 63 characters.
std::string formatNumber(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Three significant figures.
std::string formatScaled(double value, const char* unit)
{
    // 123.4 gives "123", 12.345 gives "12.3" and 1.234 gives "1.23"; values under 1 still get two
    // decimals, e.g. 0.5 gives "0.50".
    const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : 2;
    return formatNumber(value, decimals) + " " + unit;
}

std::optional<double> lookup(const std::map<std::string, double>& times, const std::string& name)
{
    // An empty name means the row has no floor or reference, so the caller shows "-".
    if (name.empty()) {
        return std::nullopt;
    }
    const auto it = times.find(name);
    if (it == times.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string goalText(const SummaryRow& row)
{
    switch (row.goal) {
    case GoalKind::None:
    case GoalKind::ShowReference:
        return "-";
    case GoalKind::TimesFloor:
        return "<= " + formatNumber(row.limit, 1) + " x floor";
    case GoalKind::TimesReference:
        // One decimal when the limit has no hundredths: 1.5 gives "1.5", 1.25 gives "1.25".
        return "<= " +
               formatNumber(row.limit, row.limit * 10 == std::round(row.limit * 10) ? 1 : 2) +
               " x " + row.referenceLabel;
    case GoalKind::Under:
        return "< " + formatSeconds(row.limit);
    case GoalKind::BytesUnder:
        return "<= " + formatScaled(row.limit / 1e6, "MB");
    }
    // Reached only for values outside the listed enumerators.
    return "-";
}

} // namespace

void addSummaryRow(SummaryRow row)
{
    rows().push_back(std::move(row));
}

void recordTime(const std::string& benchmark, double seconds)
{
    // A second record under the same name overwrites the first.
    recorded()[benchmark] = seconds;
}

std::optional<double> recordedTime(const std::string& benchmark)
{
    return lookup(recorded(), benchmark);
}

void CollectingReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        // Only successful per-iteration runs are kept, not aggregates; the value is accumulated
        // real time over iterations, keyed by function name, before the console output runs.
        if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
            m_times[run.run_name.function_name] =
                run.real_accumulated_time / double(run.iterations);
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

std::string formatSeconds(double seconds)
{
    // 0.0005 s gives "500 us", 0.25 s gives "250 ms", 2 s gives "2.00 s".
    if (seconds < 1e-3) {
        return formatScaled(seconds * 1e6, "us");
    }
    if (seconds < 1) {
        return formatScaled(seconds * 1e3, "ms");
    }
    return formatScaled(seconds, "s");
}

void printSummary(const std::map<std::string, double>& reported, std::FILE* out)
{
    // A benchmark's own recorded time (the median, for the few-iteration ones) takes
    // the place of the mean that was reported; the references recorded beside them
    // ("name#decode") are added.
    std::map<std::string, double> times = reported;
    for (const auto& [name, seconds] : recorded()) {
        // For "x#fixed" the prefix is "x"; a name without '#' gives npos, so the whole name
        // matches and its own median replaces the reported mean. Recorded times whose base
        // benchmark was never reported are dropped.
        const std::string::size_type mark = name.find('#');
        if (times.count(name.substr(0, mark)) != 0) {
            times[name] = seconds;
        }
    }

    std::vector<const SummaryRow*> ordered;
    for (const SummaryRow& row : rows()) {
        ordered.push_back(&row);
    }
    // Stable, so rows within one section keep the order in which they were added.
    std::stable_sort(ordered.begin(), ordered.end(), [](const SummaryRow* a, const SummaryRow* b) {
        return a->section < b->section;
    });

    int goals = 0;
    int met = 0;
    std::vector<std::string> missed;
    std::fprintf(out,
                 "\n| operation | size | time | ratio to floor | goal | against goal | met? |\n");
    std::fprintf(out, "|---|---|---|---|---|---|---|\n");
    for (const SummaryRow* row : ordered) {
        // A row whose benchmark has no time is neither printed nor counted.
        const std::optional<double> time = lookup(times, row->benchmark);
        if (!time) {
            continue;
        }
        const std::optional<double> floor = lookup(times, row->floorBenchmark);
        const std::string ratio = floor ? formatNumber(*time / *floor, 2) : "-";

        std::string against = "-";
        std::string verdict = "-";
        bool judged = false;
        bool ok = false;
        switch (row->goal) {
        case GoalKind::None:
            break;
        case GoalKind::TimesFloor:
            if (floor) {
                const double r = *time / *floor;
                against = formatNumber(r, 2) + " x floor";
                judged = true;
                ok = r <= row->limit;
            }
            break;
        case GoalKind::TimesReference:
            if (const std::optional<double> ref = lookup(times, row->reference)) {
                const double r = *time / *ref;
                against = formatNumber(r, 2) + " x " + row->referenceLabel + " (" +
                          formatSeconds(*ref) + ")";
                judged = true;
                ok = r <= row->limit;
            }
            break;
        // Shows the ratio but never judges it, so it adds nothing to the tally.
        case GoalKind::ShowReference:
            if (const std::optional<double> ref = lookup(times, row->reference)) {
                against = formatNumber(*time / *ref, 2) + " x " + row->referenceLabel;
            }
            break;
        case GoalKind::Under:
            // Strictly below the limit, in seconds.
            against = formatSeconds(*time);
            judged = true;
            ok = *time < row->limit;
            break;
        case GoalKind::BytesUnder:
            // For these rows the stored value is a byte count, shown in MB and compared in bytes.
            against = formatScaled(*time / 1e6, "MB");
            judged = true;
            ok = *time <= row->limit;
            break;
        }
        // A TimesFloor or TimesReference row whose floor or reference is missing stays unjudged
        // and shows "-".
        if (judged) {
            ++goals;
            met += ok ? 1 : 0;
            verdict = ok ? "yes" : "NO";
            if (!ok) {
                missed.push_back(row->operation + " (" + row->size + ")");
            }
        }
        std::fprintf(out, "| %s | %s | %s | %s | %s | %s | %s |\n", row->operation.c_str(),
                     row->size.c_str(),
                     (row->goal == GoalKind::BytesUnder ? formatScaled(*time / 1e6, "MB")
                                                        : formatSeconds(*time))
                         .c_str(),
                     ratio.c_str(), goalText(*row).c_str(), against.c_str(), verdict.c_str());
    }
    std::fputs(
        "\nTimes: the mean per iteration; for the passes, of the call alone, each "
        "started with the\npicture restored and the CPU caches emptied. Decoding, "
        "loading, opening and fitting: the\nmedian iteration. Ratio to floor: the time "
        "over the floor pass of the same size. Loading\nand opening are judged against "
        "the median of decodes of the same file run in the same\niterations (by turns "
        "before and after), so that both see the same load on the machine. verimetra-batch: the\n"
        "median run's time over its files (files per second is its inverse), against "
        "the median\nof decoding the same files on 2 threads in the same iterations; "
        "its peak memory is the\nlargest resident size the kernel accounted for it.\n",
        out);
    // Counts only judged rows, so the total can be lower than the number of printed rows.
    std::fprintf(out, "\nGoals met: %d of %d.\n", met, goals);
    for (const std::string& m : missed) {
        std::fprintf(out, "  missed: %s\n", m.c_str());
    }
}

} // namespace verimetra::bench
