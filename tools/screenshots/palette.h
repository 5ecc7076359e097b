// Pictures of windows over photographs as 256-colour PNGs: a third of the size of full colour,
// which matters for pictures kept in the repository.
#pragma once

#include <QImage>

namespace korvanel {

// The picture with at most 256 colours: its own colours when it has no more, otherwise a median
// cut of its colours, every pixel taking the nearest (no dithering, so flat areas and thin lines
// stay clean).
QImage ToPalette(const QImage& picture);

}  // namespace korvanel
