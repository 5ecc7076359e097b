// PNG decoding through libpng 1.6.
//
// libpng reports fatal errors through its error function, which must not return; ours keeps the
// message as the reason (in the caller's DecodedPicture, not a local of Decode) and longjmps back
// to Decode, the only function that calls setjmp. Decode holds no C++
// object with a destructor and modifies no local variable after setjmp; the work happens in
// DecodeRows, whose frame the longjmp simply abandons (it holds only plain values). Every path out
// of Decode destroys the libpng structures, which frees what libpng allocated. Warnings (bad CRCs
// in ancillary chunks, unknown chunks, ...) are dropped silently.
//
// libpng's transformations turn every layout into 8-bit blue, green, red rows, which it writes
// straight into the bottom-up raster rows: palette expanded, grey below 8 bits widened, 16-bit
// samples stripped to their high byte (png_set_strip_16), alpha and palette transparency dropped,
// grey copied to three channels. Interlaced pictures are combined in the raster rows pass by pass.
// Gamma, chromaticities and ICC profiles are ignored: the stored values are shown.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "image/image_file_codec.h"
#include "image/raster_layout.h"

namespace korvanel {
namespace {

constexpr std::size_t kSignatureBytes = 8;
// libpng keeps two rows (the current and the previous, for the filters) at the widest pixel its
// transformations pass through, 8 bytes for 16-bit RGBA, and zlib's window and state.
constexpr std::uint64_t kRowBuffers = 2;
constexpr std::uint64_t kWidestPixelBytes = 8;
constexpr std::uint64_t kFixedWorkingBytes = 64 << 10;

[[noreturn]] void ReturnToCaller(png_structp png, png_const_charp message) {
  static_cast<DecodedPicture*>(png_get_error_ptr(png))->reason = message;
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp /*png*/, png_const_charp /*message*/) {}

bool HasPngSignature(std::FILE* file) {
  std::rewind(file);
  png_byte start[kSignatureBytes];
  if (std::fread(start, 1, sizeof start, file) != sizeof start) return false;
  return png_sig_cmp(start, 0, sizeof start) == 0;
}

// Everything between the header and the last row; any libpng error longjmps out of it into Decode.
bool DecodeRows(png_structp png, png_infop info, std::FILE* file, std::uint8_t* bits,
                const DecodedPicture* expected, DecodedPicture* picture) {
  png_init_io(png, file);
  // Sizes are for the raster limit to judge, not libpng's default of a million pixels a side.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  png_uint_32 width32 = 0, height32 = 0;
  int depth = 0, colour = 0;
  png_get_IHDR(png, info, &width32, &height32, &depth, &colour, nullptr, nullptr, nullptr);
  // libpng has refused zero sizes and sizes above 2^31 - 1.
  picture->width = static_cast<int>(width32);
  picture->height = static_cast<int>(height32);
  picture->isColor = (colour & PNG_COLOR_MASK_COLOR) != 0;
  const int width = picture->width;
  const int height = picture->height;
  picture->workingBytes =
      kRowBuffers * (kWidestPixelBytes * static_cast<std::uint64_t>(width) + 1) +
      kFixedWorkingBytes;
  if (!DecodingAllowed(width, height, picture->workingBytes)) {
    picture->reason = TooLargeReason(width, height);
    return false;
  }
  if (expected != nullptr && (expected->width != width || expected->height != height)) return false;
  if (bits == nullptr) return true;

  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (depth == 16) png_set_strip_16(png);
  // Also removes the alpha channel that a palette's transparency (tRNS) would add.
  png_set_strip_alpha(png);
  if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_bit_depth(png, info) != 8 || png_get_channels(png, info) != 3 ||
      png_get_rowbytes(png, info) != 3 * static_cast<std::size_t>(width)) {
    return false;  // a layout the transformations did not bring to BGR; not expected
  }

  const std::uint64_t stride = RasterStride(width);
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < height; ++y) {
      // Row y (0 at the top) goes to raster row height - 1 - y.
      png_read_row(png, bits + (static_cast<std::uint64_t>(height) - 1 - y) * stride, nullptr);
    }
  }
  // What follows the pixels (text chunks, IEND) is of no interest: no png_read_end.
  return true;
}

// Reads the header into `picture`, and the pixels into `bits` unless it is null. `expected`, when
// given, is the size `bits` was made for. False on any libpng error and for oversized pictures.
bool Decode(std::FILE* file, std::uint8_t* bits, const DecodedPicture* expected,
            DecodedPicture* picture) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, picture, ReturnToCaller, IgnoreWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  const bool ok = DecodeRows(png, info, file, bits, expected, picture);
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

}  // namespace

bool ImageFileCodec::ProbePng(std::FILE* file) {
  return ProbeWith(file, HasPngSignature, Decode);
}

bool ImageFileCodec::ReadPng(std::FILE* file, std::uint8_t* bits) {
  return ReadWith(file, bits, HasPngSignature, Decode);
}

}  // namespace korvanel
