// Reads BMP and JPEG files into the pixel memory of a raster and writes a raster as a JPEG file.
//
// The pixel memory is always the raster's layout (raster_layout.h): blue, green, red, rows
// bottom-up, each row padded to a multiple of 4 bytes. A codec is made fresh for each probe/read
// pair or write and keeps only the result of its last operation. Every read operation rewinds the
// file itself; the file stays open.
//
// BMP is read by our own code: uncompressed, bottom-up, 1, 4, 8 or 24 bits per pixel, with any
// information header of 40 bytes or more (V4 and V5 headers included). Everything else is refused.
// JPEG goes through libjpeg's version 6 interface; a fatal library error returns control here with
// `failed` set, so the process never ends inside the codec. EXIF orientation is never applied: the
// marked points refer to the stored pixel grid.
#pragma once

#include <cstdint>
#include <cstdio>

namespace korvanel {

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
  // and red bytes.
  bool ReadJpeg(std::FILE* file, std::uint8_t* bits);

  // Writes a colour JPEG (three components) from raster memory at the file's current position.
  // False, with `failed` set, when libjpeg reports an error, for instance a failed write.
  bool WriteJpeg(std::FILE* file, const std::uint8_t* bits, int width, int height, int quality);

  bool failed = false;
  bool isColor = false;  // BMP: 24 bits per pixel; JPEG: any colour space but greyscale
  int width = 0;         // from the file's header
  int height = 0;

 private:
  // Set by a successful probe. A read that finds another size in the file (it changed in between)
  // fails instead of overrunning memory sized for the probed picture.
  bool probed_ = false;
};

}  // namespace korvanel
