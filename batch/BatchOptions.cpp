/*
 * Parses the verimetra-batch command line into BatchOptions and supplies its usage, version and
 * error texts. parseBatchArguments() sorts each argument into a path or an option, looks the
 * option up in the KnownOptions table, takes its value from the same or the next argument, refuses
 * repeats, and passes it to apply(), which checks it and writes the options. Only the first
 * problem is kept while parsing goes on; checks that need the whole line, such as exactly one
 * scale, colour against threshold and at least one path, run after the loop. User-given values
 * quoted in messages go through printableText() first.
 */
#include "batch/BatchOptions.h"

#include "analysis/LengthUnits.h"

#include "analysis/Conversion.h"
#include "records/ColourFile.h"
#include "records/FileText.h"

#include <QCoreApplication>

#include <cmath>

namespace verimetra {

QString printableText(const QString& text)
{
    QString shown;
    for (const QChar c : text) {
        if (c == u'\n') {
            shown += QStringLiteral("\\n");
        } else if (c == u'\t') {
            shown += QStringLiteral("\\t");
        } else if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                   c == QChar::ParagraphSeparator) {
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    return shown;
}

namespace {

// Messages under the BatchOptions translation context; every value from the command line is passed
// through printableText() before it is quoted.
class BatchText
{
    Q_DECLARE_TR_FUNCTIONS(BatchOptions)

public:
    static QString usage()
    {
        // The %1 to %3 in the text are filled from ThresholdMinimum, ThresholdMaximum and
        // ThresholdStart below the string.
        return tr("Usage: verimetra-batch [options] PATH...\n"
                  "Measures every leaf of every image file, as \"Each leaf\" of Verimetra does, "
                  "and\n"
                  "writes one CSV row a leaf. Each PATH is an image file or a folder (its images,\n"
                  "in sorted order).\n"
                  "\n"
                  "Scale (exactly one):\n"
                  "  --dpi N                the scan's resolution in dots per inch\n"
                  "  --dpi auto             each file's own recorded resolution (a scanner's;\n"
                  "                         a camera's is refused)\n"
                  "  --pixels-per-unit P    pixels of the file per unit\n"
                  "  --reference-area A     from the one square object in each file (any colour),\n"
                  "                         of A unit^2; it has no row\n"
                  "  --reference largest|smallest  with --reference-area: the largest or the\n"
                  "                         smallest object is the reference, not a square\n"
                  "  --reference-square S   from the one square of side S in each file, whose\n"
                  "                         corners also give the plane the leaves lie on: areas,\n"
                  "                         lengths and perimeters on that plane (for photographs\n"
                  "                         taken at a slant)\n"
                  "  --unit cm|mm           the unit (cm by default)\n"
                  "\n"
                  "Measuring:\n"
                  "  --threshold N|auto     the level threshold, %1 to %2 (%3 by default), or\n"
                  "                         each file's suggested threshold (Otsu)\n"
                  "  --colour auto          tell leaves by colour (green to yellow), not by level\n"
                  "  --leaf-colour R,G,B    a leaf's colour (repeatable); implies --colour auto\n"
                  "  --not-leaf-colour R,G,B  a colour that is not leaf (repeatable); likewise\n"
                  "  --colours FILE         the colours saved by Verimetra's \"Save colours...\"\n"
                  "  --min-leaf-area A      smaller sets of pixels are specks, in unit^2\n"
                  "                         (1 mm^2 by default: 0.01 cm^2 or 1 mm^2)\n"
                  "  --whole                one row a file: the whole picture's area\n"
                  "  --split-touching       cut touching leaves apart where they meet\n"
                  "  --exclude-edge         leave out leaves at the picture's edge (a scanner's\n"
                  "                         dark strips, leaves cut off): no row, but counted\n"
                  "\n"
                  "Output:\n"
                  "  -o, --output FILE      write the CSV to FILE (atomically), not to stdout\n"
                  "  --no-header            no header line (to join shards' CSVs)\n"
                  "  --overlays DIR         a reduced PNG of each file with the leaves outlined\n"
                  "                         and numbered and the specks marked\n"
                  "\n"
                  "Running:\n"
                  "  -r, --recursive        go into subfolders\n"
                  "  -j, --jobs N           files measured at once (one per core by default)\n"
                  "  --shard K/N            only files K, K+N, K+2N... of the sorted list (K from\n"
                  "                         1 to N), for N machines of a job array\n"
                  "  -q, --quiet            no progress line, no summary\n"
                  "  -h, --help             show this help and end\n"
                  "  -v, --version          show the version and end\n"
                  "\n"
                  "Exit status: 0 when every file was measured, 1 when some could not be (their\n"
                  "rows carry the reason in the error column), 2 for a usage error.\n")
            .arg(ThresholdMinimum)
            .arg(ThresholdMaximum)
            .arg(ThresholdStart);
    }
    static QString unknownOption(const QString& option)
    {
        return tr("unknown option \"%1\"").arg(printableText(option));
    }
    static QString needsValue(const QString& option)
    {
        return tr("the option \"%1\" needs a value").arg(printableText(option));
    }
    static QString givenTwice(const QString& option)
    {
        return tr("the option \"%1\" is given twice").arg(printableText(option));
    }
    static QString takesNoValue(const QString& option)
    {
        return tr("the option \"%1\" takes no value").arg(printableText(option));
    }
    static QString badDpi(const QString& value)
    {
        return tr("--dpi \"%1\" is neither a resolution from 1 to 1000000 nor \"auto\"")
            .arg(printableText(value));
    }
    static QString badPixelsPerUnit(const QString& value)
    {
        // MaxPixelsPerUnit is written without decimals, so 1e8 shows as 100000000.
        return tr("--pixels-per-unit \"%1\" is not a number from %2 to %3")
            .arg(printableText(value))
            .arg(MinPixelsPerUnit)
            .arg(MaxPixelsPerUnit, 0, 'f', 0);
    }
    static QString badUnit(const QString& value)
    {
        return tr("--unit \"%1\" is neither cm nor mm").arg(printableText(value));
    }
    static QString badThreshold(const QString& value)
    {
        return tr("--threshold \"%1\" is neither a whole number from %2 to %3 nor \"auto\"")
            .arg(printableText(value))
            .arg(ThresholdMinimum)
            .arg(ThresholdMaximum);
    }
    static QString badColour(const QString& option, const QString& value)
    {
        return tr("%1 \"%2\" is not a colour R,G,B of three whole numbers from 0 to 255")
            .arg(option, printableText(value));
    }
    static QString badColourMode(const QString& value)
    {
        return tr("--colour \"%1\" is not \"auto\"").arg(printableText(value));
    }
    static QString badColoursFile(const QString& path, const QString& why, int line)
    {
        // The line is named only when it is above 0; otherwise the message speaks of the file as a
        // whole.
        return line > 0
                   ? tr("--colours \"%1\", line %2: %3").arg(printableText(path)).arg(line).arg(why)
                   : tr("--colours \"%1\": %2").arg(printableText(path), why);
    }
    static QString levelAndColour()
    {
        return tr("--threshold is the level rule's and cannot be given with the colour rule");
    }
    static QString badMinLeafArea(const QString& value)
    {
        return tr("--min-leaf-area \"%1\" is not an area of 0 or more").arg(printableText(value));
    }
    static QString badJobs(const QString& value)
    {
        return tr("--jobs \"%1\" is not a whole number from 1 to %2")
            .arg(printableText(value))
            .arg(MaxJobs);
    }
    static QString badShard(const QString& value)
    {
        return tr("--shard \"%1\" is not K/N with 1 <= K <= N").arg(printableText(value));
    }
    static QString noScale()
    {
        return tr("give the scale: --dpi N, --dpi auto, --pixels-per-unit P, --reference-area A "
                  "or --reference-square S");
    }
    static QString twoScales()
    {
        return tr("give one scale only: --dpi, --pixels-per-unit, --reference-area or "
                  "--reference-square");
    }
    static QString badReferenceArea(const QString& value)
    {
        return tr("--reference-area \"%1\" is not an area greater than 0")
            .arg(printableText(value));
    }
    static QString badReferenceSide(const QString& value)
    {
        return tr("--reference-square \"%1\" is not a side greater than 0")
            .arg(printableText(value));
    }
    static QString badReferenceKind(const QString& value)
    {
        return tr("--reference \"%1\" is neither largest nor smallest").arg(printableText(value));
    }
    static QString kindWithoutArea()
    {
        return tr("--reference largest|smallest needs the object's area: --reference-area A");
    }
    static QString noPath() { return tr("give at least one image file or folder"); }

    // The upper bound for --jobs.
    static constexpr int MaxJobs = 1024;
    // From a pixel of 10 m to one of 0.1 nm: beyond, the areas overflow or vanish.
    static constexpr double MinPixelsPerUnit = 0.001;
    static constexpr double MaxPixelsPerUnit = 1e8;
};

// A number as the C locale writes it: digits, a period, an exponent; nothing else.
bool readNumber(const QString& text, double& value)
{
    const QByteArray bytes = text.toLatin1();
    // Characters outside Latin-1 come out of toLatin1() as '?', so refusing any '?' turns them
    // away; an empty text is refused before parsing.
    if (bytes.isEmpty() || text.size() != bytes.size() || bytes.contains('?')) {
        return false;
    }
    // The parse must report Ok, and a value that is not finite is refused as well.
    return parseDecimal(bytes.constData(), bytes.constData() + bytes.size(), value) ==
               NumberResult::Ok &&
           std::isfinite(value);
}

bool readWhole(const QString& text, qint64 low, qint64 high, int& value)
{
    bool ok = false;
    // Read as qint64 and checked against the bounds before narrowing, so a huge value is refused
    // rather than wrapped; e.g. "4096" for --jobs fails the bound of 1024.
    const qint64 read = text.toLongLong(&ok, 10);
    // Surrounding spaces and a leading plus sign are refused whether or not toLongLong() would
    // accept them.
    if (!ok || read < low || read > high || text.trimmed() != text || text.startsWith(u'+')) {
        return false;
    }
    // value is written only on success, so a failed read leaves the caller's earlier value in
    // place.
    value = static_cast<int>(read);
    return true;
}

// One row of the option table: the long name matched after "--", an optional one-letter form, and
// whether a value must follow.
struct KnownOption
{
    const char* longName; // without "--"
    char shortName;       // 0: none
    bool takesValue;
};

// findShort() returns the first entry with a given letter, and each letter here is used once; long
// names are unique too.
constexpr KnownOption KnownOptions[] = {
    {"dpi", 0, true},
    {"pixels-per-unit", 0, true},
    {"unit", 0, true},
    {"threshold", 0, true},
    {"min-leaf-area", 0, true},
    {"whole", 0, false},
    {"output", 'o', true},
    {"no-header", 0, false},
    {"overlays", 0, true},
    {"recursive", 'r', false},
    {"jobs", 'j', true},
    {"shard", 0, true},
    {"quiet", 'q', false},
    {"help", 'h', false},
    {"version", 'v', false},
    {"colour", 0, true},
    {"leaf-colour", 0, true},
    {"not-leaf-colour", 0, true},
    {"colours", 0, true},
    {"split-touching", 0, false},
    {"exclude-edge", 0, false},
    {"reference-area", 0, true},
    {"reference-square", 0, true},
    {"reference", 0, true},
};

// Options that may be given more than once.
bool isRepeatable(const KnownOption& known)
{
    // Compared by content through string_view, not by pointer.
    return known.longName == std::string_view("leaf-colour") ||
           known.longName == std::string_view("not-leaf-colour");
}

// "R,G,B", each from 0 to 255.
bool readColour(const QString& value, QRgb& colour)
{
    // Exactly three comma-separated parts, each trimmed, so "34, 139, 34" is read but "34,139" and
    // "34,139,34,0" are not.
    const QStringList parts = value.split(u',');
    int rgb[3] = {0, 0, 0};
    if (parts.size() != 3) {
        return false;
    }
    for (int c = 0; c < 3; ++c) {
        // readWhole() refuses inner spaces and a plus sign and keeps each channel within 0 to 255.
        if (!readWhole(parts[c].trimmed(), 0, 255, rgb[c])) {
            return false;
        }
    }
    colour = qRgb(rgb[0], rgb[1], rgb[2]);
    return true;
}

const KnownOption* findLong(const QString& name)
{
    for (const KnownOption& known : KnownOptions) {
        // Exact, case-sensitive match; a prefix of a long name is not accepted.
        if (name == QLatin1String(known.longName)) {
            return &known;
        }
    }
    return nullptr;
}

const KnownOption* findShort(QChar c)
{
    for (const KnownOption& known : KnownOptions) {
        // Entries without a letter are skipped, so a 0 in the table never matches.
        if (known.shortName != 0 && c == QLatin1Char(known.shortName)) {
            return &known;
        }
    }
    return nullptr;
}

// Applies one option with its value; the reason when it cannot be used.
QString apply(const KnownOption& known, const QString& value, BatchOptions& options,
              bool& scaleGiven, bool& twoScales)
{
    const QLatin1String name(known.longName);
    if (name == QLatin1String("dpi") || name == QLatin1String("pixels-per-unit") ||
        name == QLatin1String("reference-area") || name == QLatin1String("reference-square")) {
        // Each of the four scale options marks the scale as given before its value is checked, so
        // a bad value still counts; a second, different scale option sets twoScales, while the
        // same one twice is stopped earlier as a repeat.
        twoScales = twoScales || scaleGiven;
        scaleGiven = true;
    }
    if (name == QLatin1String("dpi")) {
        if (value == QLatin1String("auto")) {
            options.scale = BatchOptions::Scale::DpiFromFile;
            return {};
        }
        double dpi = 0;
        // The resolution must lie from 1 to 1000000 inclusive.
        if (!readNumber(value, dpi) || dpi < 1 || dpi > 1e6) {
            return BatchText::badDpi(value);
        }
        options.scale = BatchOptions::Scale::Dpi;
        options.dpi = dpi;
    } else if (name == QLatin1String("pixels-per-unit")) {
        double p = 0;
        if (!readNumber(value, p) || p < BatchText::MinPixelsPerUnit ||
            p > BatchText::MaxPixelsPerUnit) {
            return BatchText::badPixelsPerUnit(value);
        }
        options.scale = BatchOptions::Scale::PixelsPerUnit;
        options.pixelsPerUnit = p;
    } else if (name == QLatin1String("reference-area")) {
        double area = 0;
        // Accepted areas are above 0 and at most 1e12.
        if (!readNumber(value, area) || !(area > 0) || area > 1e12) {
            return BatchText::badReferenceArea(value);
        }
        options.scale = BatchOptions::Scale::Reference;
        options.reference.knownArea = area;
        // A --reference given earlier keeps its kind, so --reference largest works before or after
        // --reference-area; without it the object is taken to be a square.
        if (options.reference.kind == ReferenceKind::None) {
            options.reference.kind = ReferenceKind::Square;
        }
    } else if (name == QLatin1String("reference-square")) {
        double side = 0;
        if (!readNumber(value, side) || !(side > 0) || side > 1e6) {
            return BatchText::badReferenceSide(value);
        }
        options.scale = BatchOptions::Scale::Reference;
        options.reference.knownSide = side;
        // A known side always means a square, overriding any --reference kind; that pairing is
        // then refused after parsing because --reference-area is missing.
        options.reference.kind = ReferenceKind::Square;
    } else if (name == QLatin1String("reference")) {
        if (value == QLatin1String("largest")) {
            options.reference.kind = ReferenceKind::Largest;
        } else if (value == QLatin1String("smallest")) {
            options.reference.kind = ReferenceKind::Smallest;
        } else {
            return BatchText::badReferenceKind(value);
        }
    } else if (name == QLatin1String("unit")) {
        if (value != QLatin1String("cm") && value != QLatin1String("mm")) {
            return BatchText::badUnit(value);
        }
        options.unit = value;
    } else if (name == QLatin1String("threshold")) {
        if (value == QLatin1String("auto")) {
            options.autoThreshold = true;
        } else if (!readWhole(value, ThresholdMinimum, ThresholdMaximum, options.threshold)) {
            return BatchText::badThreshold(value);
        }
    } else if (name == QLatin1String("min-leaf-area")) {
        double area = 0;
        // 0 is allowed, so every set of pixels can count as a leaf.
        if (!readNumber(value, area) || area < 0) {
            return BatchText::badMinLeafArea(value);
        }
        options.minLeafArea = area;
    } else if (name == QLatin1String("whole")) {
        options.whole = true;
    } else if (name == QLatin1String("split-touching")) {
        options.splitTouching = true;
    } else if (name == QLatin1String("exclude-edge")) {
        options.excludeEdge = true;
    } else if (name == QLatin1String("output")) {
        // An empty value, as from --output= or an empty next argument, is refused.
        if (value.isEmpty()) {
            return BatchText::needsValue(QStringLiteral("--output"));
        }
        options.output = value;
    } else if (name == QLatin1String("no-header")) {
        options.header = false;
    } else if (name == QLatin1String("overlays")) {
        if (value.isEmpty()) {
            return BatchText::needsValue(QStringLiteral("--overlays"));
        }
        options.overlays = value;
    } else if (name == QLatin1String("recursive")) {
        options.recursive = true;
    } else if (name == QLatin1String("jobs")) {
        if (!readWhole(value, 1, BatchText::MaxJobs, options.jobs)) {
            return BatchText::badJobs(value);
        }
    } else if (name == QLatin1String("shard")) {
        // K/N is split at the first slash: "3/8" gives K 3 and N 8, while "0/4", "5/4", "3" and
        // "3/4/5" are refused (the last because "4/5" is not a whole number).
        const qsizetype slash = value.indexOf(u'/');
        int k = 0;
        int n = 0;
        if (slash < 0 || !readWhole(value.left(slash), 1, 1'000'000, k) ||
            !readWhole(value.mid(slash + 1), 1, 1'000'000, n) || k > n) {
            return BatchText::badShard(value);
        }
        options.shardIndex = k;
        options.shardCount = n;
    } else if (name == QLatin1String("quiet")) {
        options.quiet = true;
    } else if (name == QLatin1String("colour")) {
        if (value != QLatin1String("auto")) {
            return BatchText::badColourMode(value);
        }
        options.byColour = true;
    } else if (name == QLatin1String("leaf-colour") || name == QLatin1String("not-leaf-colour")) {
        QRgb colour = 0;
        if (!readColour(value, colour)) {
            return BatchText::badColour(QStringLiteral("--") + name, value);
        }
        (name == QLatin1String("leaf-colour") ? options.colours.leaf : options.colours.notLeaf)
            .append(colour);
        // Any explicit colour switches to the colour rule.
        options.byColour = true;
    } else if (name == QLatin1String("colours")) {
        const Result<ColourFileContents> read = loadColourFile(value);
        if (!read.ok()) {
            return BatchText::badColoursFile(value, read.error(), read.errorLine());
        }
        // File colours are held apart from the command-line ones and merged only after parsing, so
        // the provenance text can be built from the command-line examples alone.
        options.fileColours = read.value().examples;
        options.colourSource = read.value().source;
        options.byColour = true;
    }
    // An empty string means the option was applied.
    return {};
}

} // namespace

Result<BatchOptions> parseBatchArguments(const QStringList& arguments)
{
    BatchOptions options;
    bool scaleGiven = false;
    bool twoScales = false;
    // Only the first problem is reported, but parsing goes on so later arguments are still sorted
    // and checked.
    QString firstProblem;
    // Options already met, by table entry; the repeat check and the checks after the loop look
    // them up here.
    QList<const KnownOption*> seen;
    bool onlyPaths = false;
    const auto problem = [&firstProblem](const QString& reason) {
        if (firstProblem.isEmpty()) {
            firstProblem = reason;
        }
    };

    // arguments[0] is the program itself and is skipped.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Anything not starting with '-', a lone "-", and every argument after "--" is a path.
        if (onlyPaths || argument == QLatin1String("-") || !argument.startsWith(u'-')) {
            options.paths << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            onlyPaths = true;
            continue;
        }
        const KnownOption* known = nullptr;
        QString value;
        bool valueAttached = false;
        QString shown = argument;
        if (argument.startsWith(QLatin1String("--"))) {
            const qsizetype equals = argument.indexOf(u'=');
            // --name=value splits at the first '=', so the value may itself contain '='; without
            // '=' the name runs to the end.
            const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
            known = findLong(name);
            shown = QStringLiteral("--") + name;
            if (equals >= 0) {
                value = argument.mid(equals + 1);
                valueAttached = true;
            }
        } else {
            // Only the letter after '-' is looked up, so short options cannot be grouped: "-rq"
            // reads as -r with the value "q" and is refused as taking no value, while "-j4" and
            // "-j=4" both give 4.
            known = findShort(argument[1]);
            shown = argument.left(2);
            if (argument.size() > 2) {
                value = argument.mid(2);
                if (value.startsWith(u'=')) {
                    value = value.mid(1);
                }
                valueAttached = true;
            }
        }
        // An unknown option takes no value, so the argument after it is read on its own, usually
        // as a path.
        if (!known) {
            problem(BatchText::unknownOption(shown));
            continue;
        }
        // Help and version return at once, even after earlier problems: "--bogus --help" shows the
        // help.
        if (known->shortName == 'h') {
            options.action = BatchOptions::Action::Help;
            return options;
        }
        if (known->shortName == 'v') {
            options.action = BatchOptions::Action::Version;
            return options;
        }
        if (!known->takesValue && valueAttached) {
            problem(BatchText::takesNoValue(shown));
            continue;
        }
        // A value-taking option at the end of the line has no value; otherwise the next argument
        // is consumed even if it starts with '-', so "--output -q" writes to a file named -q.
        if (known->takesValue && !valueAttached) {
            if (i + 1 >= arguments.size()) {
                problem(BatchText::needsValue(shown));
                continue;
            }
            value = arguments[++i];
        }
        // The repeat is caught after its value has been consumed, so that value does not become a
        // path; the message names the long form even for a short option, e.g. "-j 2 -j 3" reports
        // --jobs.
        if (seen.contains(known) && !isRepeatable(*known)) {
            problem(BatchText::givenTwice(QStringLiteral("--") + QLatin1String(known->longName)));
            continue;
        }
        seen << known;
        // An empty reason from apply() leaves firstProblem as it was.
        problem(apply(*known, value, options, scaleGiven, twoScales));
    }
    // --min-leaf-area is in the unit's square; its default is the program's.
    if (!seen.contains(findLong(QStringLiteral("min-leaf-area")))) {
        options.minLeafArea = defaultMinLeafArea(options.unit);
    }
    if (!firstProblem.isEmpty()) {
        return failed(firstProblem);
    }
    // Any --threshold, auto included, conflicts with the colour rule.
    if (options.byColour && seen.contains(findLong(QStringLiteral("threshold")))) {
        return failed(BatchText::levelAndColour());
    }
    // Examples given beside a colours file join it, and the provenance names them
    // after the file.
    if (!options.colourSource.isEmpty() && !options.colours.isEmpty()) {
        // Done before the merge below, so colourRuleText() sees only the command-line examples.
        options.colourSource += colourRuleText(options.colours).mid(4); // after "auto"
    }
    // Command-line colours stay first and the file's follow.
    options.colours.leaf += options.fileColours.leaf;
    options.colours.notLeaf += options.fileColours.notLeaf;
    // Scale problems are reported only when parsing itself raised none, two scales before a
    // missing one.
    if (twoScales) {
        return failed(BatchText::twoScales());
    }
    if (!scaleGiven) {
        return failed(BatchText::noScale());
    }
    // The largest or the smallest object is of a known area, not a square's side.
    if (seen.contains(findLong(QStringLiteral("reference"))) &&
        !seen.contains(findLong(QStringLiteral("reference-area")))) {
        return failed(BatchText::kindWithoutArea());
    }
    if (options.paths.isEmpty()) {
        return failed(BatchText::noPath());
    }
    return options;
}

QString batchUsageText()
{
    return BatchText::usage();
}

QString batchVersionText()
{
    return QStringLiteral("verimetra-batch (Verimetra) %1\n").arg(QLatin1String(VERIMETRA_VERSION));
}

} // namespace verimetra
