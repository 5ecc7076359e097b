/*
 * Exports the textures of the selected polygons as one numbered series. Both entry points first
 * refuse a selection in which no polygon has a texture. The path version then extracts each
 * texture into a shared file group and commits the group once, after the last one.
 */
#include "export/selected_textures.h"

#include <optional>

#include "export/texture_extraction.h"
#include "framework/prompts.h"
#include "model/korvanel_doc.h"

namespace korvanel {

namespace {

// kFailed after telling the user, when none of the polygons has a texture; nullopt to go on.
std::optional<ExportStatus> RefuseWithoutTexture(const CKorvanelDoc& doc,
                                                 const std::vector<int>& polygons) {
  for (int n : polygons)
    if (HasQuadTexture(doc, n)) return std::nullopt;
  doc.prompts().Message(kNoTexturesToExportMessage);
  return ExportStatus::kFailed;
}

}  // namespace

ExportStatus ExportSelectedTextures(const CKorvanelDoc& doc, const std::vector<int>& polygons) {
  // Tested here as well as in the path version, so that the user isn't asked for a path in vain.
  if (const auto refused = RefuseWithoutTexture(doc, polygons)) return *refused;
  return ExportThroughDialog(
      doc.prompts(), "Export selected textures", "JPEG Files", ".jpg",
      [&](const std::string& path) { return ExportSelectedTexturesToPath(doc, polygons, path); });
}

ExportStatus ExportSelectedTexturesToPath(const CKorvanelDoc& doc, const std::vector<int>& polygons,
                                          const std::string& path) {
  if (const auto refused = RefuseWithoutTexture(doc, polygons)) return *refused;
  return GuardedExport(doc.prompts(), [&] {
    const int count = doc.GetPolygonCount();
    // Flags indexed by polygon number, with 0 unused, sort the list and drop repeats: 5, 2, 5
    // exports 2, then 5.
    std::vector<bool> selected(static_cast<std::size_t>(count) + 1, false);
    for (int n : polygons) {
      if (n >= 1 && n <= count) selected[n] = true;
    }
    ReplacingFileGroup files;
    TextureFiles textures(files);
    int counter = 0;
    for (int n = 1; n <= count; ++n) {
      if (!selected[n]) continue;
      // The counter advances whatever the extraction does, so later names don't depend on earlier
      // results.
      ExtractQuadTexture(doc, n, textures, NumberedTexturePath(path, counter++),
                         kTextureJpegQuality);
    }
    // The series replaces the previous one as a whole: when that fails, none of it was written.
    const bool committed = files.Commit();
    return ReportExport(doc.prompts(), true,
                        committed ? textures.failures() : textures.attempted());
  });
}

}  // namespace korvanel
