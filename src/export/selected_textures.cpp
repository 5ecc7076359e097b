/*
 * Writes JPEG textures for a chosen set of polygons. The dialog entry point only obtains a path
 * and hands it to the path version, which flags the wanted polygons, extracts them in ascending
 * order and gathers failed file names for a single report at the end.
 */
#include "export/selected_textures.h"

#include "export/texture_extraction.h"
#include "framework/prompts.h"
#include "model/korvanel_doc.h"

namespace korvanel {

ExportStatus ExportSelectedTextures(const CKorvanelDoc& doc, const std::vector<int>& polygons) {
  return ExportThroughDialog(
      doc.prompts(), "Export selected textures", "JPEG Files", ".jpg",
      [&](const std::string& path) { return ExportSelectedTexturesToPath(doc, polygons, path); });
}

ExportStatus ExportSelectedTexturesToPath(const CKorvanelDoc& doc, const std::vector<int>& polygons,
                                          const std::string& path) {
  return GuardedExport(doc.prompts(), [&] {
    const int count = doc.GetPolygonCount();
    // Indexed by polygon number, with slot 0 unused. Flags sort and merge the list: {5, 2, 2}
    // marks 2 and 5, so 2 takes counter 0 and 5 takes counter 1.
    std::vector<bool> selected(static_cast<std::size_t>(count) + 1, false);
    for (int n : polygons) {
      if (n >= 1 && n <= count) selected[n] = true;
    }
    std::vector<std::string> failures;
    int counter = 0;
    for (int n = 1; n <= count; ++n) {
      if (!selected[n]) continue;
      const std::string file = NumberedTexturePath(path, counter++);
      // A skipped polygon is not a failure, yet its counter is already spent.
      if (ExtractQuadTexture(doc, n, file, kTextureJpegQuality) ==
          QuadTextureResult::kWriteFailed) {
        failures.push_back(file);
      }
    }
    return ReportExport(doc.prompts(), true, failures);
  });
}

}  // namespace korvanel
