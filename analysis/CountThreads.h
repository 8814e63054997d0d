#pragma once

namespace verimetra {

// Whether a pass over a picture (a count, a conversion) may take a second thread:
// not when the caller already keeps every core busy (verimetra-batch measuring a file
// a core).
enum class CountThreads
{
    MayAddOne,
    CallerOnly,
};

} // namespace verimetra
