#pragma once

namespace verimetra::bench {

// The suggested threshold on a full-resolution scan against a plain read pass over
// the same pixels, and the area it gives on anti-aliased leaves of known area.
void registerAidBenchmarks();

} // namespace verimetra::bench
