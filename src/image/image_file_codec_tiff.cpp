// TIFF decoding through libtiff 4.5.
//
// libtiff reads through client procedures over our FILE (never a memory mapping) and reports
// problems through handlers given to TIFFClientOpenExt for this one handle: errors are counted,
// the first one's text kept as the reason, and any error fails the read even where libtiff would
// go on; warnings are dropped. Nothing reaches libtiff's process-wide handlers, which print to
// standard error, and they are not changed. libtiff returns error codes rather than jumping, so
// ordinary C++ objects are safe here.
//
// Only the first directory (page) is read. Two ways to the pixels:
//  - kSamples: contiguous 8 or 16-bit unsigned samples of grey (MinIsBlack or MinIsWhite) or RGB,
//    strips read with TIFFReadScanline, tiles with TIFFReadTile, converted by our own loop (high
//    byte of 16-bit samples, extra samples such as alpha ignored);
//  - kRgba: every other layout TIFFRGBAImageOK accepts, through TIFFRGBAImageGet into a 32-bit
//    ABGR buffer of the whole picture, then copied. libtiff converts palette (16-bit colour map to
//    its high byte), 1/2/4-bit grey, YCbCr, CMYK and L*a*b* there; with separate planes and alpha
//    it premultiplies.
// Either way the buffers beside the raster (ours and libtiff's strip or tile) count as the read's
// working memory.
// Both keep the stored grid: the Orientation tag is not applied.
#include <sys/types.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include <tiffio.h>

#include "image/image_file_codec.h"
#include "image/raster_layout.h"

namespace korvanel {
namespace {

// No single allocation of libtiff's (a strip's or tile's buffer, a directory's arrays) may exceed
// the raster limit, and a tile buffer of ours is held to a quarter of it: real tiles are 256 or
// 512 pixels square, and a crafted tile size must not cost memory the picture does not need.
constexpr tmsize_t kMaxLibraryAllocation = static_cast<tmsize_t>(kMaxRasterBytes);
constexpr std::uint64_t kMaxTileBytes = kMaxRasterBytes / 4;

// --- libtiff's access to the FILE -------------------------------------------------------------

std::FILE* FileOf(thandle_t handle) {
  return static_cast<std::FILE*>(handle);
}

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  if (size <= 0) return 0;
  return static_cast<tmsize_t>(
      std::fread(buffer, 1, static_cast<std::size_t>(size), FileOf(handle)));
}

tmsize_t WriteProc(thandle_t /*handle*/, void* /*buffer*/, tmsize_t /*size*/) {
  return 0;  // opened for reading only
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  // An offset beyond off_t (a crafted one) becomes negative and fails like any bad seek.
  if (fseeko(FileOf(handle), static_cast<off_t>(offset), whence) != 0) {
    return static_cast<toff_t>(-1);
  }
  const off_t position = ftello(FileOf(handle));
  return position < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(position);
}

int CloseProc(thandle_t /*handle*/) {
  return 0;  // the caller's file stays open
}

toff_t SizeProc(thandle_t handle) {
  std::FILE* file = FileOf(handle);
  const off_t position = ftello(file);
  if (position < 0 || fseeko(file, 0, SEEK_END) != 0) return 0;
  const off_t end = ftello(file);
  fseeko(file, position, SEEK_SET);
  return end < 0 ? 0 : static_cast<toff_t>(end);
}

int MapProc(thandle_t /*handle*/, void** /*base*/, toff_t* /*size*/) {
  return 0;  // no mapping: libtiff reads through ReadProc
}

void UnmapProc(thandle_t /*handle*/, void* /*base*/, toff_t /*size*/) {}

// --- what libtiff says ------------------------------------------------------------------------

// What libtiff calls the file; its messages start with it, which the reason leaves out.
constexpr std::string_view kHandleName = "photograph";

struct Complaints {
  int errors = 0;
  std::string first;  // the first error's text
};

int CountError(TIFF* /*tif*/, void* userData, const char* /*module*/, const char* format,
               va_list arguments) {
  auto* complaints = static_cast<Complaints*>(userData);
  if (complaints->errors++ == 0) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string_view first = text;
    if (first.starts_with(kHandleName) && first.substr(kHandleName.size()).starts_with(": "))
      first.remove_prefix(kHandleName.size() + 2);
    complaints->first = first;
  }
  return 1;  // handled: libtiff's global handler (standard error) is not called
}

int DropWarning(TIFF* /*tif*/, void* /*userData*/, const char* /*module*/, const char* /*format*/,
                va_list /*arguments*/) {
  return 1;
}

struct TiffClose {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffClose>;

struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

bool HasTiffSignature(std::FILE* file) {
  std::rewind(file);
  unsigned char start[4];
  if (std::fread(start, 1, sizeof start, file) != sizeof start) return false;
  // 42: classic TIFF, 43: BigTIFF; little-endian "II" or big-endian "MM".
  const bool little =
      start[0] == 'I' && start[1] == 'I' && start[3] == 0 && (start[2] == 42 || start[2] == 43);
  const bool big =
      start[0] == 'M' && start[1] == 'M' && start[2] == 0 && (start[3] == 42 || start[3] == 43);
  return little || big;
}

// Opens the file's first directory, or null. `complaints` must outlive the handle.
TiffHandle Open(std::FILE* file, Complaints& complaints) {
  std::rewind(file);  // libtiff reads the header from the current position
  std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibraryAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), CountError, &complaints);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropWarning, nullptr);
  // "m": no memory mapping, whatever MapProc would do.
  TiffHandle tif(TIFFClientOpenExt(kHandleName.data(), "rm", file, ReadProc, WriteProc, SeekProc,
                                   CloseProc, SizeProc, MapProc, UnmapProc, options.get()));
  if (tif && complaints.errors > 0) tif.reset();
  return tif;
}

// --- the first page's layout ------------------------------------------------------------------

enum class TiffPath { kSamples, kRgba };

struct TiffLayout {
  int width = 0;
  int height = 0;
  bool isColor = false;
  TiffPath path = TiffPath::kRgba;
  std::uint16_t photometric = 0;
  int bytesPerSample = 1;
  int samples = 1;
  bool tiled = false;
  std::uint32_t tileWidth = 0;
  std::uint32_t tileLength = 0;
  std::uint64_t workingBytes = 0;
};

// What libtiff holds for one strip or tile: the raw data it reads, which the file's size bounds,
// and, for the RGBA interface (`decoded`), the strip or tile decoded, all planes of it.
std::uint64_t LibraryBuffers(TIFF* tif, std::uint64_t fileBytes, bool decoded, int planes) {
  const std::uint64_t piece =
      planes * (TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif));
  return std::min(piece, fileBytes) + (decoded ? piece : 0);
}

// `reason` = why; false, for the callers of ReadLayout.
bool Refuse(std::string& reason, std::string why) {
  reason = std::move(why);
  return false;
}

// The layout of the current directory; false, with the reason, for one that neither way can read
// or that exceeds the raster limit with its working memory. `fileBytes`: the file's size.
bool ReadLayout(TIFF* tif, std::uint64_t fileBytes, TiffLayout& layout, std::string& reason) {
  std::uint32_t width = 0, height = 0;
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
      TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) != 1) {
    return Refuse(reason, "a TIFF without its width or height");
  }
  if (width == 0 || height == 0) return Refuse(reason, "a TIFF of no pixels");
  if (!RasterSizeAllowed(width, height)) return Refuse(reason, TooLargeReason(width, height));
  layout.width = static_cast<int>(width);
  layout.height = static_cast<int>(height);

  std::uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  std::uint16_t photometric = 0;
  const bool hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 1;
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  layout.photometric = photometric;
  layout.isColor = !(hasPhotometric && grey);

  // Signed or floating-point samples would come out of both ways as if unsigned integers.
  if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID) {
    const char* kind = format == SAMPLEFORMAT_IEEEFP ? "floating-point"
                       : format == SAMPLEFORMAT_INT  ? "signed-integer"
                                                     : "complex";
    return Refuse(reason, std::to_string(bits) + "-bit " + kind + " TIFF is not supported");
  }
  const bool samplesFit =
      (grey && samples >= 1) || (photometric == PHOTOMETRIC_RGB && samples >= 3);
  if (hasPhotometric && samplesFit && planar == PLANARCONFIG_CONTIG && (bits == 8 || bits == 16)) {
    layout.path = TiffPath::kSamples;
    layout.bytesPerSample = bits / 8;
    layout.samples = samples;
    const std::uint64_t pixelBytes = std::uint64_t{samples} * layout.bytesPerSample;
    layout.tiled = TIFFIsTiled(tif) != 0;
    if (layout.tiled) {
      if (TIFFGetField(tif, TIFFTAG_TILEWIDTH, &layout.tileWidth) != 1 ||
          TIFFGetField(tif, TIFFTAG_TILELENGTH, &layout.tileLength) != 1 || layout.tileWidth == 0 ||
          layout.tileLength == 0) {
        return Refuse(reason, "a TIFF of tiles without a size");
      }
      const std::uint64_t tileBytes =
          std::uint64_t{layout.tileWidth} * layout.tileLength * pixelBytes;
      if (tileBytes > kMaxTileBytes || TIFFTileSize64(tif) != tileBytes)
        return Refuse(reason, "TIFF tiles of this size are not supported");
      layout.workingBytes = tileBytes;
    } else if (TIFFScanlineSize64(tif) != width * pixelBytes) {
      return Refuse(reason, "TIFF rows of an unexpected length");
    } else {
      layout.workingBytes = width * pixelBytes;
    }
    layout.workingBytes += LibraryBuffers(tif, fileBytes, false, 1);
    if (!DecodingAllowed(width, height, layout.workingBytes)) {
      return Refuse(reason, TooLargeReason(width, height));
    }
    return true;
  }

  char message[1024];
  if (TIFFRGBAImageOK(tif, message) != 1) return Refuse(reason, message);
  layout.path = TiffPath::kRgba;
  // libtiff decodes at most the colour planes and alpha of separate planes.
  const int planes = planar == PLANARCONFIG_SEPARATE ? std::min<int>(samples, 4) : 1;
  layout.workingBytes =
      std::uint64_t{width} * height * 4 + LibraryBuffers(tif, fileBytes, true, planes);
  if (!DecodingAllowed(width, height, layout.workingBytes)) {
    // This way holds a second, 32-bit copy of the whole picture while it reads.
    return Refuse(reason, std::to_string(width) + " x " + std::to_string(height) +
                              " pixels, larger than this kind of TIFF is read at (its reading "
                              "needs a second copy of the picture)");
  }
  return true;
}

// --- the pixels -------------------------------------------------------------------------------

// One sample as 8 bits: the byte itself, or the high byte of a 16-bit sample (in host order, as
// libtiff hands them out).
inline unsigned Sample8(const std::uint8_t* at, int bytesPerSample) {
  if (bytesPerSample == 1) return *at;
  std::uint16_t value;
  std::memcpy(&value, at, sizeof value);
  return value >> 8;
}

// `count` pixels of samples to blue, green, red.
void ConvertSamples(const std::uint8_t* source, int count, const TiffLayout& layout,
                    std::uint8_t* target) {
  const int step = layout.samples * layout.bytesPerSample;
  const int size = layout.bytesPerSample;
  for (int i = 0; i < count; ++i, source += step, target += 3) {
    if (layout.photometric == PHOTOMETRIC_RGB) {
      target[0] = static_cast<std::uint8_t>(Sample8(source + 2 * size, size));
      target[1] = static_cast<std::uint8_t>(Sample8(source + size, size));
      target[2] = static_cast<std::uint8_t>(Sample8(source, size));
    } else {
      unsigned grey = Sample8(source, size);
      if (layout.photometric == PHOTOMETRIC_MINISWHITE) grey = 255 - grey;
      target[0] = target[1] = target[2] = static_cast<std::uint8_t>(grey);
    }
  }
}

bool ReadSamples(TIFF* tif, const TiffLayout& layout, std::uint8_t* bits) {
  const std::uint64_t stride = RasterStride(layout.width);
  const auto rasterRow = [&](std::uint64_t y) {
    return bits + (static_cast<std::uint64_t>(layout.height) - 1 - y) * stride;
  };
  const std::uint64_t pixelBytes = std::uint64_t(layout.samples) * layout.bytesPerSample;
  if (!layout.tiled) {
    std::unique_ptr<std::uint8_t[]> line(new std::uint8_t[layout.width * pixelBytes]);
    for (int y = 0; y < layout.height; ++y) {
      if (TIFFReadScanline(tif, line.get(), static_cast<std::uint32_t>(y), 0) != 1) return false;
      ConvertSamples(line.get(), layout.width, layout, rasterRow(y));
    }
    return true;
  }
  const std::uint64_t tileRowBytes = layout.tileWidth * pixelBytes;
  const std::uint64_t tileBytes = tileRowBytes * layout.tileLength;
  std::unique_ptr<std::uint8_t[]> tile(new std::uint8_t[tileBytes]);
  const auto width = static_cast<std::uint32_t>(layout.width);
  const auto height = static_cast<std::uint32_t>(layout.height);
  for (std::uint32_t top = 0; top < height; top += layout.tileLength) {
    const std::uint32_t rows = std::min(layout.tileLength, height - top);
    for (std::uint32_t left = 0; left < width; left += layout.tileWidth) {
      const std::uint32_t columns = std::min(layout.tileWidth, width - left);
      if (TIFFReadTile(tif, tile.get(), left, top, 0, 0) != static_cast<tmsize_t>(tileBytes)) {
        return false;
      }
      for (std::uint32_t r = 0; r < rows; ++r) {
        ConvertSamples(tile.get() + r * tileRowBytes, static_cast<int>(columns), layout,
                       rasterRow(top + r) + 3 * std::uint64_t{left});
      }
    }
  }
  return true;
}

bool ReadRgba(TIFF* tif, const TiffLayout& layout, std::uint8_t* bits) {
  char message[1024];
  TIFFRGBAImage image;
  if (TIFFRGBAImageBegin(&image, tif, 1 /* stop at the first error */, message) != 1) return false;
  // Rows bottom-up like the raster, and the stored grid whatever the Orientation tag says.
  image.req_orientation = ORIENTATION_BOTLEFT;
  image.orientation = ORIENTATION_TOPLEFT;
  const auto width = static_cast<std::uint32_t>(layout.width);
  const auto height = static_cast<std::uint32_t>(layout.height);
  std::unique_ptr<std::uint32_t[]> pixels;
  bool ok = image.width == width && image.height == height;
  if (ok) {
    pixels.reset(new (std::nothrow) std::uint32_t[std::uint64_t{width} * height]);
    ok = pixels != nullptr && TIFFRGBAImageGet(&image, pixels.get(), width, height) == 1;
  }
  TIFFRGBAImageEnd(&image);
  if (!ok) return false;
  const std::uint64_t stride = RasterStride(layout.width);
  for (std::uint32_t row = 0; row < height; ++row) {
    const std::uint32_t* source = pixels.get() + std::uint64_t{row} * width;
    std::uint8_t* target = bits + row * stride;
    for (std::uint32_t x = 0; x < width; ++x, target += 3) {
      target[0] = static_cast<std::uint8_t>(TIFFGetB(source[x]));
      target[1] = static_cast<std::uint8_t>(TIFFGetG(source[x]));
      target[2] = static_cast<std::uint8_t>(TIFFGetR(source[x]));
    }
  }
  return true;
}

// Reads the first page's layout into `layout`, and its pixels into `bits` unless it is null.
// `expected`, when given, is the size `bits` was made for. False with the reason: libtiff's first
// error, or ours.
bool Decode(std::FILE* file, std::uint8_t* bits, const TiffLayout* expected, TiffLayout& layout,
            std::string& reason) {
  Complaints complaints;
  TiffHandle tif = Open(file, complaints);
  bool ok = tif && ReadLayout(tif.get(), SizeProc(file), layout, reason) && complaints.errors == 0;
  if (ok && expected != nullptr &&
      (expected->width != layout.width || expected->height != layout.height)) {
    ok = Refuse(reason, "the file changed while it was read");
  }
  if (ok && bits != nullptr) {
    ok = layout.path == TiffPath::kSamples ? ReadSamples(tif.get(), layout, bits)
                                           : ReadRgba(tif.get(), layout, bits);
    ok = ok && complaints.errors == 0;
  }
  if (!ok && !complaints.first.empty()) reason = complaints.first;
  if (!ok && reason.empty()) reason = kDamagedPictureReason;
  return ok;
}

// Decode in the form the codec's probe and read share.
bool DecodePicture(std::FILE* file, std::uint8_t* bits, const DecodedPicture* expected,
                   DecodedPicture* picture) {
  TiffLayout wanted;
  if (expected != nullptr) {
    wanted.width = expected->width;
    wanted.height = expected->height;
  }
  TiffLayout layout;
  const bool ok =
      Decode(file, bits, expected != nullptr ? &wanted : nullptr, layout, picture->reason);
  picture->width = layout.width;
  picture->height = layout.height;
  picture->isColor = layout.isColor;
  picture->workingBytes = layout.workingBytes;
  return ok;
}

}  // namespace

bool ImageFileCodec::ProbeTiff(std::FILE* file) {
  return ProbeWith(file, HasTiffSignature, DecodePicture);
}

bool ImageFileCodec::ReadTiff(std::FILE* file, std::uint8_t* bits) {
  return ReadWith(file, bits, HasTiffSignature, DecodePicture);
}

}  // namespace korvanel
