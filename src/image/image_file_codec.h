// Reads BMP, JPEG, PNG and TIFF files into the pixel memory of a raster and writes a raster as a
// JPEG file.
//
// The pixel memory is always the raster's layout (raster_layout.h): blue, green, red, rows
// bottom-up, each row padded to a multiple of 4 bytes. A codec is made fresh for each probe/read
// pair or write and keeps only the result of its last operation. Every read operation rewinds the
// file itself; the file stays open.
//
// BMP is read by our own code: uncompressed, bottom-up, 1, 4, 8 or 24 bits per pixel, with any
// information header of 40 bytes or more (V4 and V5 headers included). Everything else is refused.
// JPEG goes through libjpeg's version 6 interface; a fatal library error returns control here with
// `failed` set and the library's message as the reason, so the process never ends inside the
// codec. EXIF orientation is never applied: the marked points refer to the stored pixel grid.
//
// PNG and TIFF (image_file_codec_png.cpp, image_file_codec_tiff.cpp) share one rule for what the
// raster gets: 8 bits per channel as stored; 16-bit samples contribute their high byte (v >> 8, so
// 0x12FF shows as 0x12); greyscale becomes equal blue, green and red bytes; alpha is dropped (the
// colour under it is kept, not blended); no gamma or colour-profile conversion. Neither library
// prints anything: their errors and warnings are taken in by the codec, and a refused file makes
// the probe or read return false with the library's first error as the reason. Whatever the library
// finds truncated or corrupt is refused as a whole: unlike BMP, no partial picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace korvanel {

// What a header says of a picture; the JPEG and PNG decoders fill it.
struct DecodedPicture {
  int width = 0;
  int height = 0;
  bool isColor = false;
  std::uint64_t workingBytes = 0;  // see ImageFileCodec::workingBytes
  // Why the decoder refused the file, when it says (a library's message, or ours).
  std::string reason = {};
};

// The reason for a refusal that the decoder did not explain.
inline constexpr const char* kDamagedPictureReason = "the file is damaged";

// Why a picture the raster limit refuses is not read: "20000 x 20000 pixels, larger than the
// 1 GiB a photograph may take".
std::string TooLargeReason(std::int64_t width, std::int64_t height);

class ImageFileCodec {
 public:
  virtual ~ImageFileCodec() = default;

  // Reads the BMP headers; true (and `failed` false) for a BMP the reader can load. Unsupported
  // kinds (16/32 bits, compression, top-down rows, more than 256 colours, zero or oversized
  // pictures) return false with `failed` true, so a JPEG attempt can follow.
  bool ProbeBmp(std::FILE* file);
  // Reads the pixels into `bits`, a raster of the probed size. A file shorter than its rows keeps
  // the rows read so far and still succeeds; the rows not read keep their previous content.
  bool ReadBmp(std::FILE* file, std::uint8_t* bits);

  // False with `failed` false when the file does not start with a JPEG signature; false with
  // `failed` true when libjpeg refuses the header or the picture is oversized.
  bool ProbeJpeg(std::FILE* file);
  // Decodes into `bits`, a raster of the probed size; greyscale comes out as equal blue, green
  // and red bytes, CMYK and YCCK as the TIFF reader gives CMYK (Adobe's inverted inks included).
  bool ReadJpeg(std::FILE* file, std::uint8_t* bits);

  // PNG, any of the standard's layouts: 1, 2, 4, 8 and 16-bit grey, grey + alpha, 8 and 16-bit
  // RGB and RGBA, palette (expanded; its transparency dropped), interlaced or not. False with
  // `failed` false when the file does not start with the PNG signature; false with `failed` true
  // when libpng refuses the header or the picture is oversized.
  bool ProbePng(std::FILE* file);
  // Decodes into `bits`, a raster of the probed size. Any libpng error (truncation, a bad CRC in
  // a critical chunk, corrupt compressed data) fails the read.
  bool ReadPng(std::FILE* file, std::uint8_t* bits);

  // TIFF (classic or BigTIFF, either byte order), the first page only. Striped or tiled, any
  // compression libtiff decodes (none, LZW, Deflate, PackBits, JPEG, ...). Read by our own loop:
  // contiguous 8 or 16-bit unsigned grey (black or white zero) and RGB, extra samples such as
  // alpha ignored. Everything else libtiff's RGBA interface accepts (palette, 1/2/4-bit grey,
  // YCbCr, CMYK, separate planes, CIE L*a*b*) goes through it, as libtiff converts it (separate
  // planes with alpha come out premultiplied there); its 32-bit buffer of the whole picture counts
  // as working memory, so those layouts stop at about 153 megapixels (12 385 square). Signed and
  // floating-point samples are refused. The Orientation tag is not applied: the stored grid, as
  // with JPEG's EXIF orientation.
  // False with `failed` false without a TIFF signature; false with `failed` true when libtiff
  // refuses the first directory, the layout is not readable or the picture is oversized.
  bool ProbeTiff(std::FILE* file);
  // Decodes the first page into `bits`, a raster of the probed size; any libtiff error fails it.
  bool ReadTiff(std::FILE* file, std::uint8_t* bits);

  // Writes a colour JPEG (three components) from raster memory at the file's current position.
  // False, with `failed` set, when libjpeg reports an error, for instance a failed write.
  bool WriteJpeg(std::FILE* file, const std::uint8_t* bits, int width, int height, int quality);

  bool failed = false;
  // Why the last probe or read refused a file with this format's signature, in words for the
  // user ("32-bit floating-point TIFF is not supported"); empty for a file without it.
  std::string reason;
  bool isColor = false;  // BMP: 24 bits per pixel; JPEG, PNG, TIFF: any colour space but greyscale
  int width = 0;         // from the file's header
  int height = 0;
  // What the read will hold besides the raster, found by the probe (an upper bound). A probe
  // refuses a picture whose raster and working memory together exceed the raster limit, as it
  // refuses oversized pictures.
  std::uint64_t workingBytes = 0;

 private:
  // The probe and the read of a format recognised by `signature(file)` and decoded by
  // `decode(file, bits, expected, picture)`: the header alone when bits is null; `expected`, when
  // given, the size the probe found, for which bits was made.
  template <class Signature, class Decode>
  bool ProbeWith(std::FILE* file, Signature signature, Decode decode) {
    failed = false;
    probed_ = false;
    reason.clear();
    if (!signature(file)) return false;
    std::rewind(file);
    DecodedPicture picture;
    if (!decode(file, nullptr, nullptr, &picture)) {
      failed = true;
      reason = ReasonOf(picture);
      return false;
    }
    width = picture.width;
    height = picture.height;
    isColor = picture.isColor;
    workingBytes = picture.workingBytes;
    probed_ = true;
    return true;
  }
  template <class Signature, class Decode>
  bool ReadWith(std::FILE* file, std::uint8_t* bits, Signature signature, Decode decode) {
    failed = false;
    reason.clear();
    if (!signature(file)) return false;
    std::rewind(file);
    const DecodedPicture expected{width, height, isColor};
    DecodedPicture picture;
    const bool ok = decode(file, bits, probed_ ? &expected : nullptr, &picture);
    width = picture.width;
    height = picture.height;
    isColor = picture.isColor;
    failed = !ok;
    if (failed) reason = ReasonOf(picture);
    return ok;
  }
  static std::string ReasonOf(const DecodedPicture& picture) {
    return picture.reason.empty() ? kDamagedPictureReason : picture.reason;
  }

  // Set by a successful probe. A read that finds another size in the file (it changed in between)
  // fails instead of overrunning memory sized for the probed picture.
  bool probed_ = false;
};

}  // namespace korvanel
