// Hints of UpdateAllViews beyond 0 ("redraw everything"). Views that do not know a hint redraw
// everything as for 0.
#pragma once

namespace korvanel {

// The editing tool was chosen again: image views also drop their selections and pending tool
// state (the band, the line in progress, the pending polygon corners, Shift and Ctrl).
inline constexpr long kToolChangedHint = 1;

}  // namespace korvanel
