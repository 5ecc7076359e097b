// The texture JPEGs an export writes beside its main file, and their numbered names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/replacing_file.h"

namespace korvanel {

class RasterImage;

// The texture JPEGs of one export, written as files of the export's group: replaced together with
// the rest of it, or not at all. A texture whose file cannot be made (a folder in its place, a
// folder that is missing, a file that may not be written) is left out and listed, as one the user
// cannot have; the others go on.
class TextureFiles {
 public:
  explicit TextureFiles(ReplacingFileGroup& files) : files_(files) {}

  // False when the texture is left out, or a write of the group failed before (nothing will be
  // replaced then, so nothing more is written).
  bool Write(const RasterImage& texture, const std::string& path, int quality);
  // Whether there is no point in extracting another texture: a write of the group failed.
  bool Doomed() const { return files_.failed(); }
  const std::vector<std::string>& failures() const { return failures_; }
  // Every texture the export meant to write, in order: the list of those not written when the
  // group could not be committed.
  const std::vector<std::string>& attempted() const { return attempted_; }
  int written() const { return written_; }

 private:
  ReplacingFileGroup& files_;
  int written_ = 0;
  std::vector<std::string> failures_;
  std::vector<std::string> attempted_;
};

// path without its extension (the text from the last dot of the file name), then counter as
// "%04d", then ".jpg": "/out/house.wrl", 3 -> "/out/house0003.jpg".
std::string NumberedTexturePath(std::string_view path, int counter);
// The same without the folder: "house0003.jpg".
std::string NumberedTextureName(std::string_view path, int counter);

}  // namespace korvanel
