#pragma once

#include "analysis/ThresholdSuggestion.h"
#include "core/Result.h"
#include "imaging/ImageHeader.h"
#include "imaging/ScanResolution.h"

#include <QImage>
#include <QString>

#include <optional>

namespace verimetra {

// Reads a PNG, JPEG, TIFF, BMP, WebP or GIF file, told by its contents, into a
// picture in Format_RGB32, upright (EXIF orientation applied), transparent parts
// laid on white. Everything its header declares is checked before anything is
// decoded (see checkImageHeader()); missing files, things that are not regular
// files, other formats, damaged or cut-off data and pictures beyond the limits give
// the reason and no picture.
Result<QImage> loadImageFile(const QString& path);

// A picture as loadImageFile() gives it, with the resolution its file records
// (turned with the picture).
struct LoadedImage
{
    QImage picture;
    ScanResolution resolution;
    // The level histogram of the whole picture, when the load was asked to count it.
    std::optional<LevelHistogram> levels;
    // The working picture for the fit that was asked for, when it was made on the way
    // (a JPEG that needs no turning, shrunk on a second thread strip by strip as it is
    // decoded): the pixels FitCache::scaled() gives for the picture and that fit's size.
    // A null picture when it was not made.
    QImage fitted;
};

// What a load is asked to do besides reading the picture.
struct LoadOptions
{
    // A picture of an earlier load that is no longer needed: a JPEG of its size is
    // decoded into its pixels, so that a batch of scans of one size asks the system
    // for no new memory for each.
    QImage recycled;
    // The picture's level histogram counted too: a JPEG's strip by strip as it is
    // decoded, while the rows are fresh in the cache.
    bool countLevels = false;
    // When above 0, the inner height of the image window the picture is to be fitted
    // to (computeFit()): its working picture is made while decoding when it can be.
    int fitHeight = 0;
};
Result<LoadedImage> loadImage(const QString& path, LoadOptions options);
Result<LoadedImage> loadImage(const QString& path);
// The same, with a JPEG decoded into the pixels of `recycled` (a picture of an earlier
// call that is no longer needed) when it has the picture's size: a batch of scans of
// one size then asks the system for no new memory for each. Other formats, and
// pictures of other sizes, are decoded as loadImage(path) decodes them.
Result<LoadedImage> loadImage(const QString& path, QImage recycled);
// The same, with the picture's level histogram counted too when `countLevels`: a JPEG's
// strip by strip as it is decoded, while the rows are fresh in the cache, so that the
// picture is not read again for it.
Result<LoadedImage> loadImage(const QString& path, QImage recycled, bool countLevels);

// The leaf name of an image file name: the name without its last extension.
// "leaf01.jpg" and "leaf01.jpeg" give "leaf01"; "abc" gives "abc"; "a.b.png" gives "a.b".
QString leafNameOf(const QString& fileTitle);

} // namespace verimetra
