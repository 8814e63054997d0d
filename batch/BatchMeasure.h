#pragma once

#include "analysis/Region.h"
#include "analysis/ThresholdSuggestion.h"
#include "batch/BatchOptions.h"
#include "imaging/ScanResolution.h"
#include "records/ResultRecord.h"

#include <QImage>
#include <QList>
#include <QString>

namespace verimetra {

// What the batch made of one file: its rows (one a leaf, one with --whole, or one
// row that carries the reason the file was not measured), and the picture for
// checking when one was asked for.
struct FileMeasurement
{
    QList<ResultRecord> rows;
    QString error; // empty when the file was measured
    qint64 leaves = 0;
    qint64 specks = 0;
    QImage overlay; // null unless asked for and measured
};

// How a file is named in its rows: `image` is the file as found from the command
// line's PATH, `name` the leaf name (the file's name without its extension) that
// leaf rows append "-<number>" to, as "Record leaves" does.
struct BatchFile
{
    QString path;  // to open
    QString image; // for the image column
};

// The one row of a file that was not measured, with the reason.
FileMeasurement failedBatchFile(const BatchFile& file, const QString& reason);

// Reads and measures one file as verimetra-batch does: loadImage(), the scale, the
// threshold (given or suggested for the whole picture), then over the whole picture
// the conversion and the count that "3. Calculate the leaf area" makes, and, but for
// --whole, splitLeaves() and leafValues() as "Each leaf" makes them (a file without
// a leaf gets the row --whole would give it). A file that
// cannot be read or measured gives one row with the reason.
// `buffer`: a picture of the same thread's earlier file, whose memory the next one
// may be decoded into (see loadImage()); it holds this file's picture afterwards.
// `colourCopy`: the same thread's memory for the picture's colours kept for the
// leaves (MeasurementRequest::colourCopy).
FileMeasurement measureBatchFile(const BatchFile& file, const BatchOptions& options,
                                 bool makeOverlay, QImage& buffer, QImage* colourCopy = nullptr);

// The same on a picture already read (Format_RGB32; it is converted and marked in
// place) with the resolution its file records; `levels`, when given, the picture's
// level histogram, counted as it was read.
FileMeasurement measureBatchPicture(QImage& picture, ScanResolution resolution,
                                    const BatchFile& file, const BatchOptions& options,
                                    bool makeOverlay, QImage* colourCopy = nullptr,
                                    const LevelHistogram* levels = nullptr);

// The reduced picture for checking: `reduced` (the file's picture scaled down by
// `factor`) with every leaf outlined and numbered and every speck ringed.
struct LeafSplit;
void drawBatchOverlay(QImage& reduced, double factor, const LeafSplit& leaves,
                      const QList<QPointF>& speckCentres);

} // namespace verimetra
