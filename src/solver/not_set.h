// The "no value" sentinel of image points, world points, camera fields and workspace arrays.
// Compared by exact equality, never by tolerance.
#pragma once

namespace korvanel {

inline constexpr double NOT_SET = 1e40;

}  // namespace korvanel
