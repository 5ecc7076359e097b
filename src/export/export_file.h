// What the exports share beside the file they write (a ReplacingFile, framework/replacing_file.h)
// and their textures (texture_files.h): the save dialog, and the outcome and messages of an export.
#pragma once

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/replacing_file.h"

namespace korvanel {

class CKorvanelDoc;
class Prompts;
class RasterImage;

inline constexpr const char* kUnableToOpenFileMessage = "Unable to open file";
inline constexpr const char* kNoModelToExportMessage = "There is no calculated model to export.";
inline constexpr const char* kNoPolygonsToExportMessage = "There are no polygons to export.";
inline constexpr const char* kNoLinesToExportMessage = "There are no lines to export.";
inline constexpr const char* kNoLinesOrPolygonsToExportMessage =
    "There are no lines or polygons to export.";
inline constexpr const char* kNoPointsToExportMessage = "There are no points to export.";
inline constexpr const char* kNoTexturesToExportMessage = "There are no textures to export.";

enum class ExportStatus {
  kDone,       // every file was written
  kCancelled,  // the user cancelled the dialog; nothing was written
  kFailed,     // a file could not be written; the user has been told
};

// An export command: asks for the path in the save dialog titled `title` for files of one type
// ("VRML Files" with ".wrl": filter "VRML Files (*.wrl)|*.wrl||", initial name "*.wrl", that
// default extension, overwrite prompt) and hands it to `write`. kCancelled when the dialog is
// cancelled; running out of memory anywhere gives the out-of-memory message and kFailed.
// `suggested`, when given, is the initial name instead (SuggestedExportName).
ExportStatus ExportThroughDialog(Prompts& prompts, const char* title, const char* typeName,
                                 const char* extension,
                                 const std::function<ExportStatus(const std::string&)>& write,
                                 const std::string& suggested = {});

// Whether the project holds a solved camera or world point.
bool HasCalculatedModel(const CKorvanelDoc& doc);

// What a model export lacks: null when the project has something the export writes, otherwise
// the one sentence that refuses it (kNoPolygonsToExportMessage, ...).
using ExportContent = const char* (*)(const CKorvanelDoc& doc);
// The sentence for an export of lines and polygons, either of which its options may leave out:
// null when it writes one of them, otherwise the sentence naming what it would write.
const char* NoLinesOrPolygons(bool writesLines, bool hasLine, bool writesPolygons, bool hasPolygon);
// VRML, OBJ and glTF: the polygons as textured faces, and the lines when the options export lines
// (their ends solved, up to the highest point number).
const char* FaceExportMissing(const CKorvanelDoc& doc);
// PLY and COLMAP: a solved world point up to the highest point number.
const char* PointExportMissing(const CKorvanelDoc& doc);

// Without something to write an export would leave a file of headers that a user takes for the
// model: kFailed after telling the user there is no calculated model (kNoModelToExportMessage),
// or what `content` says is missing; nullopt to go on. Before any dialog.
std::optional<ExportStatus> RefuseNothingToExport(const CKorvanelDoc& doc, ExportContent content);

// The dialog form of a model export: refused with nothing to export, then the save dialog
// starting at the project's own name (SuggestedExportName).
ExportStatus ExportModelThroughDialog(const CKorvanelDoc& doc, ExportContent content,
                                      const char* title, const char* typeName,
                                      const char* extension,
                                      const std::function<ExportStatus(const std::string&)>& write);

// Runs `write`; running out of memory in it gives the out-of-memory message and kFailed.
ExportStatus GuardedExport(Prompts& prompts, const std::function<ExportStatus()>& write);
// Refused with nothing to export (RefuseNothingToExport), then `write` guarded as above.
ExportStatus GuardedExport(const CKorvanelDoc& doc, ExportContent content,
                           const std::function<ExportStatus()>& write);

// Tells once which texture files could not be written: the first few paths, one per line. A
// texture skipped without a word would be found missing only when the model is viewed; the
// files that could be written are replaced all the same.
std::string TextureFailureMessage(const std::vector<std::string>& paths);

// The end of an export: "Unable to open file" when its files could not be committed, else the
// list of texture files that could not be written, if any; kDone only when neither happened.
ExportStatus ReportExport(Prompts& prompts, bool committed,
                          const std::vector<std::string>& textureFailures);

// What an export did, on the status bar: "Exported house.wrl: 11 polygons, 11 textures" for
// {{11, "polygon"}, {11, "texture"}}.
void SayExported(const CKorvanelDoc& doc, const std::string& path,
                 std::initializer_list<std::pair<int, const char*>> counts);
// The save dialog's first name for an export: the project's path with the export's extension
// ("/work/house.kpf" -> "/work/house.wrl"), so the dialog opens in the project's folder; "*.wrl"
// for a project not saved yet.
std::string SuggestedExportName(const CKorvanelDoc& doc, const std::string& extension);

}  // namespace korvanel
