// The second way to an initial orientation, for projects the random starts cannot orient (a
// camera moving forward along its viewing direction, photographs turned far round, very noisy
// marks): one photograph at a time from direct solutions, refined as it grows.
//
//   photograph 1 at the origin, and its partner in the first pair by the parallax of their
//   essential matrix (FirstPartners in the source), then as long as a photograph can be reached:
//     the pair (oriented ref, unoriented new) with the most common points, as the random starts
//     choose it; new's pose from the resection of the world points it sees (RANSAC) and from the
//     essential matrix of the pair (orientation_fallback.h), each with its translation again for
//     its rotation (linear in t, from the known points that fit), the one that fits the known
//     points better (median distance)
//     every point marked on two or more oriented photographs and not yet set, triangulated from
//     all of them (linear least squares over their rays), or, where that leaves it behind a
//     camera or off its marks, at the best depth along its first ray
//     the scale datum restored (photograph s one unit from photograph 1), then the damped
//     adjustment of everything oriented so far, a few iterations, after each of the first
//     photographs and then each time the model has grown by a fifth
//   at the end every point placed again where that fits it better (PlacePointsAgain)
//
// Measured on forward motion (10 photographs of 800 points at depths up to 100 baselines, 1.5 px
// noise): with photograph 1's neighbour as partner the chain drifted (photograph 1 off the line
// of the others) and the adjustment stopped in a wrong minimum at 3 to 7 pixels RMS; with the
// widest pair first every centre starts within 1 % of the truth. On 40 photographs of 5000
// points, taking the resection whenever it existed broke the chain at photograph 6 (its RANSAC
// returned a pose turned 176 degrees round; RMS 0.75 to 12.6 px, and 48 px at the end).
//
// A photograph for which neither solution exists stays unoriented. Deterministic: the RANSAC
// runs are seeded and single-threaded, and nothing is drawn from the random generator, so the
// attempts of the usual calculation draw the same numbers whether this ran or not.
#pragma once

#include "solver/calc_workspace.h"

namespace korvanel {

// Leaves photograph 1 and every photograph it reached oriented and their points set, starting
// from the first pair of the given rank (0 the best; a second way to the model for another).
// Nothing is oriented when there is no first pair of that rank. False when the calculation was
// stopped.
bool IncrementalOrientation(CalcWorkspace& workspace, int rank = 0);

// Every world point placed again where that fits its marks on the oriented photographs better:
// linearly from all of them, or at the best depth along its first or its last ray. A point set early, from
// a pair that saw it with little parallax, can sit at a depth the later photographs contradict,
// in a valley of its own that the adjustment does not leave (measured on 40 photographs moving
// forward: a few such points held the model 1 % above the minimum reached from the truth).
// Returns how many moved.
int PlacePointsAgain(CalcWorkspace& workspace);

}  // namespace korvanel
