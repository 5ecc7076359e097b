// Drawing of one image view: the visible part of the photograph at the view's zoom, grey beyond
// its edges, and on top the project's epipolar lines, lines, polygons and point markers as they
// lie on that photograph. The view paints a window-sized frame with this; tests and printing
// paint into a QImage of their own.
#pragma once

#include "views/image_view_geometry.h"

class QImage;

namespace korvanel {

class CKorvanelDoc;
class RasterImage;
struct ViewSelection;

// What a draw needs of the view: where the photograph lies and what is selected.
struct ImageViewPaintState : ImageViewPlacement {
  // Null: nothing selected.
  const ViewSelection* selection = nullptr;
  bool shiftDown = false;  // draws the epipolar lines of the selected points
};

// Colours of the drawing.
inline constexpr unsigned kBeyondPhotographRgb = 0xC0C0C0;
inline constexpr unsigned kSelectedPointRgb = 0xFFFF00;
inline constexpr unsigned kReferencedPointRgb = 0x00FF00;
inline constexpr unsigned kSinglePointRgb = 0xFF0000;
inline constexpr unsigned kProposedPointRgb = 0x00FFFF;  // a ring round the proposed place
inline constexpr unsigned kSelectedGapRgb = 0xFF0000;
inline constexpr unsigned kGapRgb = 0x000000;

// Paints the whole window into frame (the window's client size, Format_RGB32). Returns false and
// leaves frame as it was when the view has no photograph. Recomputes the project's model frame
// first, as every draw does. Below 100 % with bilinearZoom the photograph is smoothed; the line
// lengths and residual vectors are drawn over lines and polygons, under the point markers.
bool PaintImageView(CKorvanelDoc& doc, const ImageViewPaintState& state, QImage& frame);

// The photograph alone: the source rectangle of the scroll offset scaled onto the frame by
// nearest-neighbour sampling, or with `smooth` by bilinear sampling of the four source pixels
// around each window pixel's centre; pixels whose source lies outside the photograph are grey
// either way.
void DrawPhotograph(const RasterImage& photo, int scrollX, int scrollY, double zoom, QImage& frame,
                    bool smooth = false);

}  // namespace korvanel
