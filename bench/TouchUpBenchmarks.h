#pragma once

namespace verimetra::bench {

// Touch-up and viewing aids: a brush stroke with the record that lets it be taken
// back, beside the same stroke without it; taking a stroke back; and one update of
// the loupe over a 7016 x 4960 scan.
void registerTouchUpBenchmarks();

} // namespace verimetra::bench
