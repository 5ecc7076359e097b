/*
 * Averages the pixels under a point's marks with whole-number sums, where PixelUnderMark returns
 * null for a mark off the picture and PointColour then leaves it out of both sum and divisor.
 */
#include "export/point_colour.h"

#include <cmath>
#include <cstddef>

#include "image/raster_image.h"
#include "model/korvanel_doc.h"

namespace korvanel {

const std::uint8_t* PixelUnderMark(const RasterImage& photo, double x, double y) {
  // Floor, not a cast: -0.3 becomes -1 and is refused, where truncation would give column 0.
  const double column = std::floor(x);
  const double row = std::floor(y);
  // Tested as doubles, so a mark far outside (or not a number) never reaches an int.
  if (!(column >= 0.0 && column < photo.width() && row >= 0.0 && row < photo.height()))
    return nullptr;
  return photo.PixelAt(static_cast<int>(column), static_cast<int>(row));
}

std::array<std::uint8_t, 3> PointColour(const CKorvanelDoc& doc, int point) {
  unsigned long sum[3] = {0, 0, 0};
  unsigned long marks = 0;
  for (int image = 1; image <= doc.GetImageCount(); ++image) {
    const RasterImage* photo = doc.images[static_cast<std::size_t>(image - 1)].get();
    if (photo == nullptr || !doc.IsPointSet(image, point)) continue;
    double x = NOT_SET, y = NOT_SET;
    doc.GetPoint(image, point, x, y);
    const std::uint8_t* bgr = PixelUnderMark(*photo, x, y);
    if (bgr == nullptr) continue;
    // Pixels are stored blue first, so the index is reversed to sum red first.
    for (int k = 0; k < 3; ++k) sum[k] += bgr[2 - k];
    ++marks;
  }
  if (marks == 0) return kUnseenPointColour;
  std::array<std::uint8_t, 3> rgb{};
  // Adding half the divisor rounds halves up: sum 5 over 2 marks gives (10 + 2) / 4 = 3.
  for (std::size_t k = 0; k < 3; ++k)
    rgb[k] = static_cast<std::uint8_t>((2 * sum[k] + marks) / (2 * marks));
  return rgb;
}

}  // namespace korvanel
