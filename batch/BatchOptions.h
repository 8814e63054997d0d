#pragma once

#include "analysis/ColourRule.h"
#include "analysis/ReferenceObject.h"
#include "analysis/ThresholdSuggestion.h"
#include "core/Result.h"

#include <QString>
#include <QStringList>

namespace verimetra {

// What `verimetra-batch` is asked to do, read from its arguments.
struct BatchOptions
{
    enum class Action
    {
        Run,     // measure the files
        Help,    // print the usage text and end
        Version, // print the version and end
    };
    enum class Scale
    {
        Dpi,           // --dpi N: the scan's resolution, dots per inch
        DpiFromFile,   // --dpi auto: each file's own resolution
        PixelsPerUnit, // --pixels-per-unit P
        Reference,     // --reference-area A or --reference-square S: from an object in each file
    };

    Action action = Action::Run;
    QStringList paths; // image files and folders, as given
    bool recursive = false;
    Scale scale = Scale::Dpi;
    double dpi = 0;           // with Scale::Dpi
    double pixelsPerUnit = 0; // with Scale::PixelsPerUnit
    // With Scale::Reference: the one square (or, with --reference largest|smallest,
    // the largest or smallest object) of known area, or the square of known side
    // whose corners give the plane.
    ReferenceSpec reference;
    QString unit = QStringLiteral("cm");
    bool autoThreshold = false; // --threshold auto: the suggested threshold of each file
    int threshold = 300;        // the level rule's threshold otherwise (ThresholdStart)
    double minLeafArea = 0.01;  // unit^2: defaultMinLeafArea(unit) unless given
    // The colour rule (--colour auto, --leaf-colour, --not-leaf-colour, --colours):
    // the automatic rule joined with the examples; `colourSource` names the colours
    // file and its SHA-256 when one was read.
    bool byColour = false;
    ColourExamples colours;     // every example: the command line's, then the file's
    ColourExamples fileColours; // the colours file's alone
    QString colourSource;
    bool whole = false;         // one row a file: the whole picture's count
    bool splitTouching = false; // --split-touching: touching leaves cut apart
    bool excludeEdge = false;   // --exclude-edge: leaves at the edge left out
    QString output;             // the CSV file; empty: standard output
    bool header = true;
    QString overlays;   // folder for the pictures for checking; empty: none
    int jobs = 0;       // pictures measured at once; 0: one per core
    int shardIndex = 1; // --shard K/N: files K, K + N, K + 2N... (1-based) of the sorted list
    int shardCount = 1;
    bool quiet = false;
    // Whether one file's count may take a second thread: only when the files are
    // measured one at a time (set by the run from the number of workers).
    CountThreads countThreads = CountThreads::MayAddOne;
};

// Reads the arguments (the program's name first). Help and version answer whatever
// else is given. A usage error gives its reason (one line, without the usage text).
// Exactly one scale (--dpi, --pixels-per-unit, --reference-area or --reference-square)
// and at least one PATH are needed; --reference needs --reference-area;
// an option given twice is an error.
Result<BatchOptions> parseBatchArguments(const QStringList& arguments);

// Text from outside (an argument, a file's name) as a message line shows it: control
// characters (a line break typed into a script's variable) written as escapes, so that
// the message stays one line.
QString printableText(const QString& text);

// The usage text of --help; the version line of --version.
QString batchUsageText();
QString batchVersionText();

} // namespace verimetra
