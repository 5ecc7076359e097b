// Similarity transform between two point sets by linear least squares, the rotation in Cayley
// form: with S v = (a, b, c) x v,
//
//   R = (I - S)^-1 (I + S),   t = (I - S)^-1 T,   target = s R source + t
//   <=>  target - s source - T = S (target + s source)
//
// which is linear in (a, b, c, T1, T2, T3) once s is known. s is taken from the first two rows
// alone, so a consistent table is reproduced exactly, without iteration. Rotations by 180
// degrees have no Cayley form.
#pragma once

#include <span>

#include "solver/matrix.h"

namespace korvanel {

struct SimilarityRow {
  double x, y, z;     // source
  double tx, ty, tz;  // target
};

struct SimilarityTransform {
  Matrix rotation{3, 3};     // R
  Matrix translation{3, 1};  // t
  double scale = 1.0;        // s
};

// Needs at least two rows with distinct sources (and three not on one line for a unique R).
// Degenerate or non-finite tables give non-finite results, never an error.
SimilarityTransform FitSimilarity(std::span<const SimilarityRow> rows);

}  // namespace korvanel
