// Find Targets on a project: every photograph searched for coded targets (side by side on the
// cores), and each found marker placed as marks numbered by its id, in one user action.
//
// A marker's id becomes point firstPoint + id at its centre, or firstPoint + 4 id + k at its
// corners (k = 0 .. 3 from the printed top-left corner, clockwise). The marks a search places are
// target marks: a later search moves them. A mark made by hand is never touched: a target whose
// number it holds on that photograph is reported instead.
#pragma once

#include <atomic>
#include <vector>

#include "vision/target_finder.h"

namespace korvanel {

class CKorvanelDoc;

enum class TargetMarkKind { kCentre, kCorners };

struct TargetNumbering {
  int firstPoint = 1;
  TargetMarkKind kind = TargetMarkKind::kCentre;
};

// What one photograph's search found and what became of it.
struct PhotographTargets {
  int image = 0;
  std::vector<int> ids;  // the markers found, ascending
  int rejected = 0;      // candidates refused (target_finder.h)
  int placed = 0;        // marks set or moved
  // Point numbers a hand-made mark holds on this photograph, so the target's mark was not set.
  std::vector<int> handMade;
  // Point numbers beyond the project's last, so the target's mark could not be set.
  std::vector<int> beyondLast;
};

// How far a search has come, for a front end that shows it while the search runs on other
// threads, and its request to stop.
struct SearchProgress {
  std::atomic<int> searched{0};   // photographs done
  std::atomic<bool> stop{false};  // set by the front end: the photographs not begun are skipped
};

// Each photograph of the project searched, photograph 1 first; `threads` at most (1 or more).
// The document must not change meanwhile.
std::vector<TargetFindings> SearchPhotographs(const CKorvanelDoc& doc, const TargetSearch& search,
                                              int threads, SearchProgress* progress = nullptr);

// The findings (one per photograph, as SearchPhotographs gives them) as marks, ending one user
// action when anything was set.
std::vector<PhotographTargets> PlaceTargetMarks(CKorvanelDoc& doc,
                                                const std::vector<TargetFindings>& findings,
                                                const TargetNumbering& numbering);

}  // namespace korvanel
