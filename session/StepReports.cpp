/*
 * Builds the text that the measuring steps show. It reads the smallest leaf area that the user
 * typed, compares the dpi that the scale line gives with the resolution recorded in the file, and
 * sums up the leaves, specks and edge leaves that a split found.
 */
#include "session/StepReports.h"

#include "analysis/NumberText.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>

namespace verimetra {

namespace {

class ReportText
{
    // Puts these strings in the MainWindow translation context.
    Q_DECLARE_TR_FUNCTIONS(MainWindow)
};

} // namespace

Result<double> readMinLeafArea(const QString& text, const QString& unit)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // The user's locale is tried first and the C locale second, so both the locale's decimal sign
    // and a dot are accepted.
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok) {
        value = QLocale::c().toDouble(trimmed, &ok);
    }
    // NaN, infinity and negative values are refused; 0 is accepted.
    if (!ok || !std::isfinite(value) || value < 0) {
        return failed(ReportText::tr("The smallest leaf \"%1\" is not a size.\n\nType the area "
                                     "below which a set of counted pixels is a speck and not a "
                                     "leaf, in %2, for example %3.")
                          .arg(text, unit, QLocale().toString(0.01)));
    }
    return value;
}

ScaleCheck checkScaleLine(double lineDpi, const ScanResolution& file)
{
    ScaleCheck check;
    // Written as !(x > 0) so that NaN also gives an empty check.
    if (!(lineDpi > 0)) {
        return check;
    }
    const QString line = QString::number(lineDpi, 'f', 1);
    // A camera's resolution is no scale to check the line against.
    if (!file.isScale()) {
        check.text = ReportText::tr("The line gives %1 dpi.").arg(line);
        return check;
    }
    // This is the gap as a percent of the file's horizontal dpi: a line giving 306 dpi against 300
    // is 2%, no warning, while 307 is 2.33%, shown as "2.3%", and warns.
    const double apart = std::abs(lineDpi - file.dpiX) / file.dpiX * 100;
    const QString own = QString::number(file.dpiX, 'g', 6);
    // Gaps below 10% show one decimal; gaps of 10% or more show none.
    const QString percent = QString::number(apart, 'f', apart < 10 ? 1 : 0);
    check.warning = apart > 2;
    check.text = check.warning
                     ? ReportText::tr("Check the line: it gives %1 dpi, %2% from the "
                                      "file's %3 dpi.")
                           .arg(line, percent, own)
                     : ReportText::tr("The line gives %1 dpi, %2% from the file's %3 dpi.")
                           .arg(line, percent, own);
    return check;
}

QString leavesFoundText(const LeafReport& report, const QString& unit)
{
    const qsizetype count = report.split.leaves.size();
    // Exactly one leaf takes the singular; any other count, 0 included, takes the plural.
    const QString found =
        count == 1 ? ReportText::tr("1 leaf") : ReportText::tr("%1 leaves").arg(count);
    const qint64 speckCount = report.split.specks;
    const QString area = formatForDisplay(roundToFourDecimals(report.specksArea));
    const QString specks =
        speckCount == 0 ? ReportText::tr("no specks")
        : speckCount == 1
            ? ReportText::tr("1 speck left out: %1 %2").arg(area, squared(unit))
            : ReportText::tr("%1 specks left out: %2 %3").arg(speckCount).arg(area, squared(unit));
    // The edge part is added only when edge leaves were left out, as in "3 leaves, no specks".
    if (report.split.edgeLeaves == 0) {
        return ReportText::tr("%1, %2").arg(found, specks);
    }
    const QString edgeArea = formatForDisplay(roundToFourDecimals(report.edgeArea));
    const QString edge =
        report.split.edgeLeaves == 1
            ? ReportText::tr("1 at the edge left out: %1 %2").arg(edgeArea, squared(unit))
            : ReportText::tr("%1 at the edge left out: %2 %3")
                  .arg(report.split.edgeLeaves)
                  .arg(edgeArea, squared(unit));
    return ReportText::tr("%1, %2, %3").arg(found, specks, edge);
}

QString squared(const QString& unit)
{
    // Appends a superscript two: "cm" becomes "cm²".
    return unit + QChar(0x00B2);
}

} // namespace verimetra
