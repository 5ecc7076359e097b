/*
 * Writes an export's texture files into its group and builds their numbered names. A path enters
 * the attempted list before anything can fail, while the failures list takes only files that could
 * not be opened; a failed save just returns false.
 */
#include "export/texture_files.h"

#include <charconv>

#include "framework/path_parts.h"
#include "image/raster_image.h"

namespace korvanel {
namespace {

void AppendCounter(std::string& out, int counter) {
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, counter).ptr;
  const std::ptrdiff_t length = end - digits;
  // 7 becomes 0007 and 12345 keeps all its digits; a negative counter gets no zeros.
  if (counter >= 0 && length < 4) out.append(static_cast<std::size_t>(4 - length), '0');
  out.append(digits, end);
}

}  // namespace

bool TextureFiles::Write(const RasterImage& texture, const std::string& path, int quality) {
  attempted_.push_back(path);
  if (Doomed()) return false;
  ReplacingFile* out = files_.Open(path);
  if (out == nullptr) {
    failures_.push_back(path);
    return false;
  }
  // Finished at once: thousands of textures must not hold a descriptor each.
  if (!texture.SaveJpeg(*out, quality) || !out->Finish()) return false;
  // Reached only after Finish succeeds, so a half-written JPEG is not counted.
  ++written_;
  return true;
}

std::string NumberedTexturePath(std::string_view path, int counter) {
  std::string result(FolderOf(path));
  result.append(StemOf(path));
  AppendCounter(result, counter);
  result.append(".jpg");
  return result;
}

std::string NumberedTextureName(std::string_view path, int counter) {
  std::string result(StemOf(path));
  AppendCounter(result, counter);
  result.append(".jpg");
  return result;
}

}  // namespace korvanel
