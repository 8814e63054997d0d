#pragma once

#include <QString>

namespace verimetra::bench {

// Writes a folder of A4 scans at 300 dpi as JPEGs into `folder` (twelve leaves each,
// with holes, shadows and dust specks; the resolution recorded in the file) and
// registers: the stages of one file in verimetra-batch (read, conversion and count,
// split into leaves), and verimetra-batch -j 2 over the whole folder against decoding
// the same files alone on 2 threads, with the batch's peak memory. Returns false
// (after saying why on standard error) when a file could not be written.
bool registerBatchBenchmarks(const QString& folder);

} // namespace verimetra::bench
