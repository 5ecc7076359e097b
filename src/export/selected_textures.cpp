#include "export/selected_textures.h"

#include "export/texture_extraction.h"
#include "framework/out_of_memory.h"
#include "framework/prompts.h"
#include "model/korvanel_doc.h"

namespace korvanel {

ExportStatus ExportSelectedTextures(const CKorvanelDoc& doc, const std::vector<int>& polygons) {
  Prompts& prompts = doc.prompts();
  ExportStatus status = ExportStatus::kFailed;
  GuardOutOfMemory(prompts, [&] {
    FileDialogRequest request;
    request.title = "Export selected textures";
    request.filter = "JPEG Files (*.jpg)|*.jpg||";
    request.initialName = "*.jpg";
    request.defaultExtension = ".jpg";
    request.hideReadOnly = true;
    request.overwritePrompt = true;
    const std::optional<std::string> path = prompts.SaveFile(request);
    status = path ? ExportSelectedTexturesToPath(doc, polygons, *path) : ExportStatus::kCancelled;
  });
  return status;
}

ExportStatus ExportSelectedTexturesToPath(const CKorvanelDoc& doc, const std::vector<int>& polygons,
                                          const std::string& path) {
  Prompts& prompts = doc.prompts();
  ExportStatus status = ExportStatus::kFailed;
  GuardOutOfMemory(prompts, [&] {
    const int count = doc.GetPolygonCount();
    std::vector<bool> selected(static_cast<std::size_t>(count) + 1, false);
    for (int n : polygons) {
      if (n >= 1 && n <= count) selected[n] = true;
    }
    std::vector<std::string> failures;
    int counter = 0;
    for (int n = 1; n <= count; ++n) {
      if (!selected[n]) continue;
      const std::string file = NumberedTexturePath(path, counter++);
      if (ExtractQuadTexture(doc, n, file, kTextureJpegQuality) ==
          QuadTextureResult::kWriteFailed) {
        failures.push_back(file);
      }
    }
    if (!failures.empty()) {
      prompts.Message(TextureFailureMessage(failures));
      return;
    }
    status = ExportStatus::kDone;
  });
  return status;
}

}  // namespace korvanel
