#pragma once

#include <QString>

namespace verimetra::bench {

// Writes a 12-megapixel phone photograph taken 20 degrees off the vertical (five
// leaves and a 2 cm reference square, as a JPEG) into `folder` and registers one
// file of verimetra-batch with a fixed scale against the same file with
// --reference-square: finding the square, its corners and the plane, and every
// pixel weighed on it, at most a tenth of the file's time. False (after saying why
// on standard error) when the file could not be written.
bool registerReferenceBenchmarks(const QString& folder);

} // namespace verimetra::bench
