// The focal length a camera wrote into a JPEG's EXIF, as the project keeps it: the 35 mm
// equivalent for a picture whose full width counts as 35 mm, so that c = width px * value / 35.
//
// FocalLengthIn35mmFilm (0xA405) when it is there and not 0 (the standard's "unknown"); that tag
// is for a 36 mm wide film frame, so the value is tag * 35 / 36. Else FocalLength (0x920A) scaled
// by the sensor width, which FocalPlaneXResolution (0xA20E) and FocalPlaneResolutionUnit (0xA210;
// 2 inch, the standard's default when absent, 3 cm, 4 mm, 5 um) give together with the picture's
// width in pixels (PixelXDimension, else the decoded width):
//   sensor width mm = width px / resolution px per unit * mm per unit
//   value = focal length mm * 35 / sensor width mm
// Anything missing, zero, negative, not finite or unreadable gives no value. The value is not
// range-checked here: what a project accepts as a focal length is the project's rule.
//
// libexif parses the EXIF block; it logs only through a log object, and none is attached, so a
// broken file never prints anything.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvanel {

// Where a photograph's focal length came from. kNone: not from EXIF (the default, typed in, or
// read from a project file).
enum class FocalSource : std::uint8_t { kNone, kExifEquivalent, kExifFocalPlane };

struct ExifFocalLength {
  double millimetres = 0.0;  // 35 mm equivalent, the width counted as 35 mm
  FocalSource source = FocalSource::kNone;
};

// From a whole JPEG file's bytes (a header with the EXIF segment is enough). decodedWidth is used
// when the EXIF names no pixel width; 0 when unknown.
std::optional<ExifFocalLength> ReadExifFocalLength(std::span<const std::uint8_t> jpeg,
                                                   int decodedWidth);

// From the file at path, reading only its header segments; nothing for files that are not JPEG.
std::optional<ExifFocalLength> ReadExifFocalLengthFile(const std::string& path, int decodedWidth);

}  // namespace korvanel
