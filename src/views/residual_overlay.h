// What an image view draws beyond the marks when asked: the residual of every mark as a vector
// towards where the solved model puts it, and the length of every solved line; and the text of a
// model length, as they and the measure tool show it.
#pragma once

#include <string>

class QPainter;

namespace korvanel {

class CKorvanelDoc;
struct ImageViewPlacement;

// Residual vectors: a residual above residualWarning is drawn three pixels wide.
inline constexpr unsigned kResidualRgb = 0xFF00FF;
// The box behind a line length.
inline constexpr unsigned kLineLengthBoxRgb = 0xFFFFC0;

// A model length (CKorvanelDoc::ModelDistance): "12.35 mm" with a usable scale line, "12.35"
// without.
std::string FormatModelLength(const CKorvanelDoc& doc, double length);

// For each mark on the photograph whose residual exists: a line from the marked position towards
// the reprojected one, residualMagnification times as long as the residual.
void DrawResidualVectors(QPainter& painter, const CKorvanelDoc& doc,
                         const ImageViewPlacement& view);
// What the status bar says when the vectors are shown: their magnification and the largest
// residual on the photograph, so that a picture without visible vectors reads as good news:
// "Residual vectors x10, largest 0.80 px" (or "..., no calculated point on this photograph").
std::string ResidualVectorsStatus(const CKorvanelDoc& doc, int image);

// For each line with both ends marked on the photograph and both world points solved: its model
// length, centred on the midpoint of the line as drawn, unless it would cover the label of a line
// of lower number.
void DrawLineLengths(QPainter& painter, const CKorvanelDoc& doc, const ImageViewPlacement& view);

}  // namespace korvanel
