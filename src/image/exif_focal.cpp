#include "image/exif_focal.h"

#include <libexif/exif-data.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/file_open.h"

namespace korvanel {
namespace {

constexpr std::uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr int kStartOfScan = 0xDA, kEndOfImage = 0xD9, kApp1 = 0xE1;
// A project's focal length counts the picture's full width as 35 mm (c = width px * f / 35); the
// EXIF 35 mm equivalent is the one of a 36 x 24 mm film frame.
constexpr double kProjectWidthMm = 35.0, kFilmWidthMm = 36.0;

// Markers without a length field; none belongs before the picture data, but they are legal there.
bool Standalone(int marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

bool IsExifPayload(std::span<const std::uint8_t> payload) {
  return payload.size() >= sizeof kExifHeader &&
         std::memcmp(payload.data(), kExifHeader, sizeof kExifHeader) == 0;
}

// The payload of the first APP1 segment holding EXIF, before the picture data; empty without one.
// A segment that runs past the end of the bytes ends the search.
std::span<const std::uint8_t> FindExifSegment(std::span<const std::uint8_t> jpeg) {
  if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return {};
  std::size_t at = 2;
  while (at + 2 <= jpeg.size()) {
    if (jpeg[at] != 0xFF) return {};
    const int marker = jpeg[at + 1];
    if (marker == 0xFF) {  // a fill byte before the marker
      ++at;
      continue;
    }
    if (marker == kStartOfScan || marker == kEndOfImage) return {};
    if (Standalone(marker)) {
      at += 2;
      continue;
    }
    if (at + 4 > jpeg.size()) return {};
    const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
    if (length < 2 || length > jpeg.size() - at - 2) return {};
    const std::span<const std::uint8_t> payload = jpeg.subspan(at + 4, length - 2);
    if (marker == kApp1 && IsExifPayload(payload)) return payload;
    at += 2 + length;
  }
  return {};
}

// The first value of an entry as a number, when it is positive and finite.
std::optional<double> PositiveNumber(const ExifEntry* entry, ExifByteOrder order) {
  if (entry == nullptr || entry->data == nullptr || entry->components < 1) return std::nullopt;
  const unsigned char size = exif_format_get_size(entry->format);
  if (size == 0 || entry->size < size) return std::nullopt;
  const unsigned char* bytes = entry->data;
  double value = 0.0;
  switch (entry->format) {
    case EXIF_FORMAT_BYTE:
      value = bytes[0];
      break;
    case EXIF_FORMAT_SHORT:
      value = exif_get_short(bytes, order);
      break;
    case EXIF_FORMAT_SSHORT:
      value = exif_get_sshort(bytes, order);
      break;
    case EXIF_FORMAT_LONG:
      value = exif_get_long(bytes, order);
      break;
    case EXIF_FORMAT_SLONG:
      value = exif_get_slong(bytes, order);
      break;
    case EXIF_FORMAT_RATIONAL: {
      const ExifRational r = exif_get_rational(bytes, order);
      if (r.denominator == 0) return std::nullopt;
      value = static_cast<double>(r.numerator) / r.denominator;
      break;
    }
    case EXIF_FORMAT_SRATIONAL: {
      const ExifSRational r = exif_get_srational(bytes, order);
      if (r.denominator == 0) return std::nullopt;
      value = static_cast<double>(r.numerator) / r.denominator;
      break;
    }
    default:
      return std::nullopt;
  }
  if (!std::isfinite(value) || value <= 0.0) return std::nullopt;
  return value;
}

// Millimetres per FocalPlaneResolutionUnit; 1 ("no absolute unit") and unknown codes have none.
std::optional<double> UnitMillimetres(double unit) {
  if (unit == 2.0) return 25.4;
  if (unit == 3.0) return 10.0;
  if (unit == 4.0) return 1.0;
  if (unit == 5.0) return 0.001;
  return std::nullopt;
}

struct ExifDataRelease {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};

std::optional<ExifFocalLength> FocalLengthFromExif(std::span<const std::uint8_t> payload,
                                                   int decodedWidth) {
  std::unique_ptr<ExifData, ExifDataRelease> data(exif_data_new());
  if (!data) return std::nullopt;
  // Following the standard would add its mandatory tags with made-up defaults; only what the
  // camera wrote counts here.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data.get(), payload.data(), static_cast<unsigned int>(payload.size()));
  const ExifByteOrder order = exif_data_get_byte_order(data.get());

  auto entry = [&](ExifTag tag) -> ExifEntry* {
    for (ExifIfd ifd : {EXIF_IFD_EXIF, EXIF_IFD_0}) {
      if (data->ifd[ifd] == nullptr) continue;
      if (ExifEntry* found = exif_content_get_entry(data->ifd[ifd], tag)) return found;
    }
    return nullptr;
  };
  auto number = [&](ExifTag tag) { return PositiveNumber(entry(tag), order); };

  if (const std::optional<double> equivalent = number(EXIF_TAG_FOCAL_LENGTH_IN_35MM_FILM)) {
    return ExifFocalLength{*equivalent * kProjectWidthMm / kFilmWidthMm,
                           FocalSource::kExifEquivalent};
  }
  const std::optional<double> focal = number(EXIF_TAG_FOCAL_LENGTH);
  const std::optional<double> resolution = number(EXIF_TAG_FOCAL_PLANE_X_RESOLUTION);
  if (!focal || !resolution) return std::nullopt;
  std::optional<double> unit = 25.4;
  if (const ExifEntry* unitEntry = entry(EXIF_TAG_FOCAL_PLANE_RESOLUTION_UNIT)) {
    const std::optional<double> code = PositiveNumber(unitEntry, order);
    unit = code ? UnitMillimetres(*code) : std::nullopt;
  }
  if (!unit) return std::nullopt;
  const double width =
      number(EXIF_TAG_PIXEL_X_DIMENSION).value_or(static_cast<double>(decodedWidth));
  if (!(width > 0.0)) return std::nullopt;
  const double sensorWidth = width / *resolution * *unit;
  const double equivalent = *focal * kProjectWidthMm / sensorWidth;
  if (!std::isfinite(equivalent) || !(equivalent > 0.0)) return std::nullopt;
  return ExifFocalLength{equivalent, FocalSource::kExifFocalPlane};
}

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The EXIF payload of a JPEG file, read segment by segment so that the picture data is never read.
std::vector<std::uint8_t> ReadExifSegment(std::FILE* file) {
  if (std::getc(file) != 0xFF || std::getc(file) != 0xD8) return {};
  for (;;) {
    if (std::getc(file) != 0xFF) return {};
    int marker = std::getc(file);
    while (marker == 0xFF) marker = std::getc(file);
    if (marker == EOF || marker == kStartOfScan || marker == kEndOfImage) return {};
    if (Standalone(marker)) continue;
    const int high = std::getc(file);
    const int low = std::getc(file);
    if (high == EOF || low == EOF) return {};
    const long length = long{high} << 8 | low;
    if (length < 2) return {};
    if (marker != kApp1) {
      if (std::fseek(file, length - 2, SEEK_CUR) != 0) return {};
      continue;
    }
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(length - 2));
    if (std::fread(payload.data(), 1, payload.size(), file) != payload.size()) return {};
    if (IsExifPayload(payload)) return payload;
  }
}

}  // namespace

std::optional<ExifFocalLength> ReadExifFocalLength(std::span<const std::uint8_t> jpeg,
                                                   int decodedWidth) {
  const std::span<const std::uint8_t> payload = FindExifSegment(jpeg);
  if (payload.empty()) return std::nullopt;
  return FocalLengthFromExif(payload, decodedWidth);
}

std::optional<ExifFocalLength> ReadExifFocalLengthFile(const std::string& path, int decodedWidth) {
  const std::unique_ptr<std::FILE, FileClose> file(OpenRegularFileForReading(path));
  if (!file) return std::nullopt;
  const std::vector<std::uint8_t> payload = ReadExifSegment(file.get());
  if (payload.empty()) return std::nullopt;
  return FocalLengthFromExif(payload, decodedWidth);
}

}  // namespace korvanel
