// A point's colour, the same in every export that colours points (PLY, COLMAP): the mean of the
// pixels under its marks.
//
// The pixel under a mark at (x, y) is the one whose square [i, i + 1) x [j, j + 1) holds it, image
// coordinates counting from the picture's top-left corner: the mark (3.9, 0.2) lies on pixel
// (3, 0), and the mark (4.0, 0.2) on pixel (4, 0). Every photograph on which the point is marked
// counts, whether or not its camera is solved; a photograph whose picture is not loaded, and a mark
// outside its picture, count for nothing. A point with no mark inside a picture is mid-grey. Each
// channel's mean is rounded to the nearest byte, halves up.
#pragma once

#include <array>
#include <cstdint>

namespace korvanel {

class CKorvanelDoc;
class RasterImage;

inline constexpr std::array<std::uint8_t, 3> kUnseenPointColour{128, 128, 128};

// The blue, green and red bytes of the pixel under (x, y); null when no pixel of the picture holds
// it (NaN included).
const std::uint8_t* PixelUnderMark(const RasterImage& photo, double x, double y);

// The red, green and blue of a point.
std::array<std::uint8_t, 3> PointColour(const CKorvanelDoc& doc, int point);

}  // namespace korvanel
