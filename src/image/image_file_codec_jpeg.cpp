// JPEG decoding and encoding through libjpeg's version 6 interface (libjpeg-turbo).
//
// libjpeg reports fatal errors through error_exit, which must not return; ours keeps the
// library's message as the reason (a decoder's) and longjmps back to the function that set up the
// codec. Those functions
// therefore hold only plain C data between setjmp and the end of the library calls (no C++ object
// with a destructor, nothing allocated outside libjpeg's pools), and every path out of them
// destroys the libjpeg object, which frees its pools.
//
// Speed: libjpeg-turbo's BGR extension writes scanlines straight into the bottom-up raster rows
// (and reads them when encoding). The bytes are the same as converting through RGB and swapping,
// without a row buffer or a per-pixel loop.
//
// Four-channel pictures (CMYK, and YCCK, which libjpeg turns into CMYK) libjpeg gives only as CMYK;
// they are converted here with the formula libtiff's RGBA interface applies to CMYK TIFFs, so the
// same inks read the same from either format: red = (255 - K) (255 - C) / 255, truncated, and
// likewise green from M and blue from Y. Files with Adobe's APP14 marker (Photoshop's, Pillow's,
// and every YCCK file) store each ink inverted, 255 - C; others as it is.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>

// Needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "image/image_file_codec.h"
#include "image/raster_layout.h"

namespace korvanel {
namespace {

// A crafted progressive file can hold thousands of tiny scans, each costing a pass over the whole
// picture; real encoders write a few dozen at most.
constexpr int kMaxScans = 500;
// Scanlines handed to libjpeg per call.
constexpr int kRowsPerCall = 16;
// libjpeg's row buffers (context rows, upsampling) come to about 1.6 block rows of every
// component, and its other tables to some 20 KB, measured with libjpeg-turbo 2.1; these bound
// them.
constexpr std::uint64_t kBufferedBlockRows = 2;
constexpr std::uint64_t kFixedWorkingBytes = 64 << 10;

struct ErrorManager {
  jpeg_error_mgr base;  // first: libjpeg sees only this part
  std::jmp_buf escape;
  // The caller's, so that it is not a local changed between setjmp and longjmp; null when
  // encoding.
  std::string* reason;
};

struct ScanLimit {
  jpeg_progress_mgr base;  // first, as above
  ErrorManager* errors;
};

[[noreturn]] void ReturnToCaller(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (errors->reason != nullptr) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    *errors->reason = message;
  } else {
    (*cinfo->err->output_message)(cinfo);
  }
  std::longjmp(errors->escape, 1);
}

// One row of CMYK (inverted: 255 - ink) samples as blue, green, red.
void CmykRowToBgr(const JSAMPLE* cmyk, std::uint8_t* bgr, JDIMENSION width, bool inverted) {
  const int flip = inverted ? 0 : 255;  // turns a stored value into 255 - ink
  for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    const int white = flip ^ cmyk[3];
    bgr[0] = static_cast<std::uint8_t>(white * (flip ^ cmyk[2]) / 255);
    bgr[1] = static_cast<std::uint8_t>(white * (flip ^ cmyk[1]) / 255);
    bgr[2] = static_cast<std::uint8_t>(white * (flip ^ cmyk[0]) / 255);
  }
}

void CheckScanCount(j_common_ptr cinfo) {
  auto* decoder = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (decoder->input_scan_number > kMaxScans) {
    ErrorManager* errors = reinterpret_cast<ScanLimit*>(cinfo->progress)->errors;
    *errors->reason = "more than " + std::to_string(kMaxScans) + " progressive scans";
    std::longjmp(errors->escape, 1);
  }
}

bool HasJpegSignature(std::FILE* file) {
  std::rewind(file);
  unsigned char start[10];
  const std::size_t got = std::fread(start, 1, sizeof start, file);
  return got >= 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF;
}

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

// What libjpeg will allocate for the picture whose header was read: a file in several scans
// (progressive, or components in separate scans) keeps the coefficients of the whole picture, 64
// of 2 bytes per block of each component, padded to whole MCUs as libjpeg pads them; every file
// has row buffers.
std::uint64_t WorkingBytes(jpeg_decompress_struct& cinfo) {
  const bool wholePicture = jpeg_has_multiple_scans(&cinfo) != 0;
  std::uint64_t bytes = kFixedWorkingBytes;
  for (int i = 0; i < cinfo.num_components; ++i) {
    const jpeg_component_info& component = cinfo.comp_info[i];
    const std::uint64_t blocksWide = RoundUp(component.width_in_blocks, component.h_samp_factor);
    const std::uint64_t blocksHigh = RoundUp(component.height_in_blocks, component.v_samp_factor);
    if (wholePicture) bytes += blocksWide * blocksHigh * sizeof(JBLOCK);
    bytes += kBufferedBlockRows * component.v_samp_factor * blocksWide * DCTSIZE2;
  }
  return bytes;
}

// Reads the header into `picture`, and the pixels into `bits` unless it is null. `expected`, when
// given, is the size `bits` was made for. False on any libjpeg error and for oversized pictures.
bool Decode(std::FILE* file, std::uint8_t* bits, const DecodedPicture* expected,
            DecodedPicture* picture) {
  jpeg_decompress_struct cinfo{};
  ErrorManager errors;
  ScanLimit scans;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = ReturnToCaller;
  errors.reason = &picture->reason;
  if (setjmp(errors.escape)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  scans.base.progress_monitor = CheckScanCount;
  scans.errors = &errors;
  cinfo.progress = &scans.base;
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);

  // The frame header holds 16-bit sizes, so they fit an int.
  picture->width = static_cast<int>(cinfo.image_width);
  picture->height = static_cast<int>(cinfo.image_height);
  picture->isColor = cinfo.jpeg_color_space != JCS_GRAYSCALE;
  picture->workingBytes = WorkingBytes(cinfo);
  const int width = picture->width;
  const int height = picture->height;
  bool ok = DecodingAllowed(width, height, picture->workingBytes);
  if (!ok) picture->reason = TooLargeReason(width, height);
  if (expected != nullptr && (expected->width != width || expected->height != height)) ok = false;
  if (!ok || bits == nullptr) {
    jpeg_destroy_decompress(&cinfo);
    return ok;
  }
  // Should libjpeg's whole-picture buffers ever need more than the estimate left them, it fails
  // for want of a backing store (it has none) instead of allocating them.
  cinfo.mem->max_memory_to_use = static_cast<long>(kMaxRasterBytes - RasterBytes(width, height));

  // Greyscale comes out with the grey byte in all three channels.
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
      cinfo.output_components != (cmyk ? 4 : 3)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const bool inverted = cinfo.saw_Adobe_marker;
  const std::uint64_t stride = RasterStride(width);
  // CMYK scanlines land in rows of their own, from which they are converted into the raster.
  JSAMPARRAY inks = nullptr;
  if (cmyk) {
    inks = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                      cinfo.output_width * 4, kRowsPerCall);
  }
  auto rows = static_cast<JSAMPARRAY>((*cinfo.mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, kRowsPerCall * sizeof(JSAMPROW)));
  while (cinfo.output_scanline < cinfo.output_height) {
    // Scanline k (0 at the top) goes to raster row height - 1 - k.
    const JDIMENSION first = cinfo.output_scanline;
    const JDIMENSION count =
        std::min<JDIMENSION>(kRowsPerCall, cinfo.output_height - cinfo.output_scanline);
    for (JDIMENSION i = 0; i < count; ++i) {
      rows[i] = bits + (static_cast<std::uint64_t>(height) - 1 - (first + i)) * stride;
    }
    const JDIMENSION got = jpeg_read_scanlines(&cinfo, cmyk ? inks : rows, count);
    if (got == 0) {  // a suspending source; not ours
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
    for (JDIMENSION i = 0; cmyk && i < got; ++i)
      CmykRowToBgr(inks[i], rows[i], cinfo.output_width, inverted);
  }
  // The rest of the file (trailing markers) is of no interest: no jpeg_finish_decompress.
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool Encode(std::FILE* file, const std::uint8_t* bits, int width, int height, int quality) {
  jpeg_compress_struct cinfo{};
  ErrorManager errors;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = ReturnToCaller;
  errors.reason = nullptr;
  if (setjmp(errors.escape)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  // Negative sizes become huge unsigned ones, which libjpeg refuses like zero ones.
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, FALSE);
  jpeg_start_compress(&cinfo, TRUE);
  const std::uint64_t stride = RasterStride(width);
  JSAMPROW rows[kRowsPerCall];
  while (cinfo.next_scanline < cinfo.image_height) {
    const JDIMENSION first = cinfo.next_scanline;
    const JDIMENSION count =
        std::min<JDIMENSION>(kRowsPerCall, cinfo.image_height - cinfo.next_scanline);
    for (JDIMENSION i = 0; i < count; ++i) {
      // libjpeg only reads its input rows.
      rows[i] = const_cast<std::uint8_t*>(bits) +
                (static_cast<std::uint64_t>(height) - 1 - (first + i)) * stride;
    }
    jpeg_write_scanlines(&cinfo, rows, count);
  }
  // Flushes the file and fails here when the data could not all be written (disk full).
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

bool ImageFileCodec::ProbeJpeg(std::FILE* file) {
  return ProbeWith(file, HasJpegSignature, Decode);
}

bool ImageFileCodec::ReadJpeg(std::FILE* file, std::uint8_t* bits) {
  return ReadWith(file, bits, HasJpegSignature, Decode);
}

bool ImageFileCodec::WriteJpeg(std::FILE* file, const std::uint8_t* bits, int width, int height,
                               int quality) {
  failed = !Encode(file, bits, width, height, quality);
  return !failed;
}

}  // namespace korvanel
