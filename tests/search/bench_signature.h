// The node count of `bench 3`: the engine's signature at a small depth. It changes whenever the
// search or the evaluation changes what it does; update it on purpose, together with the
// "Bench:" line of the commit that changes it.
#pragma once

namespace searchtest {

inline constexpr long long Bench3Nodes = 256888;

} // namespace searchtest
