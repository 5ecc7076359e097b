/*
 * Carries the steps the exports share around their own writers: refusing an empty export, asking
 * for a path, catching memory exhaustion and reporting the outcome. A model export started from a
 * dialog passes RefuseNothingToExport, then ExportThroughDialog, which hands the chosen path to
 * the writer callback. The writer's result comes back as an ExportStatus, which ReportExport
 * derives from the commit and the texture failures. The content checks return a message to show,
 * or null when there is something to write.
 */
#include "export/export_file.h"

#include <utility>

#include "export/texture_extraction.h"
#include "framework/out_of_memory.h"
#include "framework/path_parts.h"
#include "framework/prompts.h"
#include "framework/status_text.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

constexpr std::size_t kListedFailures = 10;

}  // namespace

void SayExported(const CKorvanelDoc& doc, const std::string& path,
                 std::initializer_list<std::pair<int, const char*>> counts) {
  std::string text = std::string("Exported ").append(FileNameOf(path));
  // The colon is written only with the first count, so an empty list gives just "Exported
  // house.glb".
  const char* separator = ": ";
  for (const auto& [count, noun] : counts) {
    text.append(separator).append(std::to_string(count)).append(" ").append(noun);
    // Zero takes the plural too: "0 lines".
    if (count != 1) text += 's';
    separator = ", ";
  }
  doc.services().status.SetStatusText(text);
}

std::string SuggestedExportName(const CKorvanelDoc& doc, const std::string& extension) {
  const std::string& project = doc.GetPathName();
  if (project.empty()) return "*" + extension;
  return std::string(FolderOf(project)).append(StemOf(project)).append(extension);
}

std::string TextureFailureMessage(const std::vector<std::string>& paths) {
  std::string text = "These texture files could not be written:";
  for (std::size_t i = 0; i < paths.size() && i < kListedFailures; ++i) {
    text.append("\n").append(paths[i]);
  }
  // With 12 failed paths, the first 10 are listed and the text ends in "(and 2 more)".
  if (paths.size() > kListedFailures) {
    text.append("\n(and ");
    text.append(std::to_string(paths.size() - kListedFailures));
    text.append(" more)");
  }
  return text;
}

ExportStatus ExportThroughDialog(Prompts& prompts, const char* title, const char* typeName,
                                 const char* extension,
                                 const std::function<ExportStatus(const std::string&)>& write,
                                 const std::string& suggested) {
  // Holds kFailed until the callback assigns a result, so running out of memory midway reports
  // failure.
  ExportStatus status = ExportStatus::kFailed;
  GuardOutOfMemory(prompts, [&] {
    const std::string ext = extension;
    FileDialogRequest request;
    request.title = title;
    request.filter = std::string(typeName) + " (*" + ext + ")|*" + ext + "||";
    request.initialName = suggested.empty() ? "*" + ext : suggested;
    request.defaultExtension = ext;
    request.hideReadOnly = true;
    request.overwritePrompt = true;
    const std::optional<std::string> path = prompts.SaveFile(request);
    status = path ? write(*path) : ExportStatus::kCancelled;
  });
  return status;
}

ExportStatus ExportModelThroughDialog(
    const CKorvanelDoc& doc, ExportContent content, const char* title, const char* typeName,
    const char* extension, const std::function<ExportStatus(const std::string&)>& write) {
  // Refusing here spares the user from choosing a file name for an export that cannot produce
  // anything.
  if (const auto refused = RefuseNothingToExport(doc, content)) return *refused;
  return ExportThroughDialog(doc.prompts(), title, typeName, extension, write,
                             SuggestedExportName(doc, extension));
}

ExportStatus GuardedExport(Prompts& prompts, const std::function<ExportStatus()>& write) {
  ExportStatus status = ExportStatus::kFailed;
  GuardOutOfMemory(prompts, [&] { status = write(); });
  return status;
}

ExportStatus GuardedExport(const CKorvanelDoc& doc, ExportContent content,
                           const std::function<ExportStatus()>& write) {
  // Repeats the check of the dialog route because the path functions are also called without a
  // dialog.
  if (const auto refused = RefuseNothingToExport(doc, content)) return *refused;
  return GuardedExport(doc.prompts(), write);
}

bool HasCalculatedModel(const CKorvanelDoc& doc) {
  for (const CameraRecord& camera : doc.cameras)
    if (camera.IsSolved()) return true;
  // Searches the whole number range, while the content checks stop at the highest point number. A
  // project whose only solved point lies beyond that passes here and is refused by
  // PointExportMissing with its own sentence.
  for (int p = 1; p <= MAX_POINT_NUMBER; ++p)
    if (doc.IsWorldPointSet(p)) return true;
  return false;
}

const char* NoLinesOrPolygons(bool writesLines, bool hasLine, bool writesPolygons,
                              bool hasPolygon) {
  if ((writesLines && hasLine) || (writesPolygons && hasPolygon)) return nullptr;
  // With just one kind enabled, the message names that kind: lines on, polygons off and no solved
  // line gives kNoLinesToExportMessage. With both on or both off, the combined sentence is used.
  if (writesLines != writesPolygons)
    return writesLines ? kNoLinesToExportMessage : kNoPolygonsToExportMessage;
  return kNoLinesOrPolygonsToExportMessage;
}

const char* FaceExportMissing(const CKorvanelDoc& doc) {
  const int highest = doc.GetHighestPointNumber();
  // The range test comes first, so IsWorldPointSet is not asked about a number outside 1 to
  // highest.
  auto solved = [&](int point) {
    return point >= 1 && point <= highest && doc.IsWorldPointSet(point);
  };
  bool hasLine = false;
  for (int n = 1; n <= doc.GetLineCount() && !hasLine; ++n) {
    int a = 0, b = 0;
    doc.GetLine(n, a, b);
    hasLine = solved(a) && solved(b);
  }
  bool hasFace = false;
  for (int n = 1; n <= doc.GetPolygonCount() && !hasFace; ++n)
    hasFace = TexturedFaceOf(doc, n).has_value();
  return NoLinesOrPolygons(doc.settings.vrmlExportLines != 0, hasLine,
                           doc.settings.vrmlExportPolygons != 0, hasFace);
}

const char* PointExportMissing(const CKorvanelDoc& doc) {
  for (int p = 1; p <= doc.GetHighestPointNumber(); ++p)
    if (doc.IsWorldPointSet(p)) return nullptr;
  return kNoPointsToExportMessage;
}

std::optional<ExportStatus> RefuseNothingToExport(const CKorvanelDoc& doc, ExportContent content) {
  // The content check runs only when a model exists, so an unsolved project gets the general
  // message instead of one about lines or points.
  const char* refusal = HasCalculatedModel(doc) ? content(doc) : kNoModelToExportMessage;
  if (refusal == nullptr) return std::nullopt;
  doc.prompts().Message(refusal);
  return ExportStatus::kFailed;
}

ExportStatus ReportExport(Prompts& prompts, bool committed,
                          const std::vector<std::string>& textureFailures) {
  // A failed commit is reported alone; texture failures are listed only once the main file is in
  // place, and they still make the result kFailed.
  if (!committed) {
    prompts.Message(kUnableToOpenFileMessage);
    return ExportStatus::kFailed;
  }
  if (!textureFailures.empty()) {
    prompts.Message(TextureFailureMessage(textureFailures));
    return ExportStatus::kFailed;
  }
  return ExportStatus::kDone;
}

}  // namespace korvanel
