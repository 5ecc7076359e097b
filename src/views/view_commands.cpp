#include "views/view_commands.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "export/selected_textures.h"
#include "framework/command_ids.h"
#include "framework/prompts.h"
#include "model/korvanel_doc.h"
#include "model/triangulation.h"
#include "views/view_selection.h"

namespace korvanel {
namespace {

// The number dialog refuses what it cannot take and stays open; the real dialog never returns
// such a value, scripted answers may, and are then asked again.
std::optional<double> AskNumber(Prompts& prompts, NumberRequest request) {
  // The loop ends in two ways: a number within both bounds, which are included, or no value at
  // all, which callers treat as cancelled.
  while (std::optional<double> value = prompts.EnterNumber(request)) {
    if (std::isfinite(*value) && *value >= request.minimum && *value <= request.maximum) {
      return value;
    }
  }
  return std::nullopt;
}

// The number of a command that needs exactly one selected `thing` ("line", "point") among
// 1 .. upTo, or 0 after telling the user why not.
int OneSelected(const CKorvanelDoc& doc, const NumberSelection& selection, int upTo,
                const std::string& thing, const std::string& purpose) {
  const int count = selection.Count(upTo);
  if (count == 0) {
    doc.prompts().Message("No " + thing + " selected for setting the " + purpose);
    return 0;
  }
  if (count > 1) {
    doc.prompts().Message("Please select only one " + thing + " for setting the " + purpose);
    return 0;
  }
  return selection.Highest(upTo);
}

int OneSelectedLine(const ImageCommandHost& view, const std::string& purpose) {
  const CKorvanelDoc& doc = *view.GetDocument();
  return OneSelected(doc, view.selection().lines, doc.lineCount, "line", purpose);
}

// The choice is kept for a model without control points; with them it plays no part, and the
// user is told so.
void NoteControlFrame(CKorvanelDoc& doc) {
  if (const std::string note = ControlFrameNote(doc); !note.empty()) doc.prompts().Message(note);
}

void SetScale(ImageCommandHost& view) {
  CKorvanelDoc& doc = *view.GetDocument();
  const int line = OneSelectedLine(view, "scale");
  if (line == 0) return;
  NumberRequest request;
  request.title = "Set model scale";
  // The label, then the unit beside the field.
  request.label = "Length of the selected line:\nmm";
  // The length the scale has when this line is already the scale line.
  request.value = doc.scaleLine == line && doc.scaleLength > 0.0 ? doc.scaleLength : 1.0;
  // Any length greater than 0.
  request.minimum = std::numeric_limits<double>::denorm_min();
  request.maximum = std::numeric_limits<double>::max();
  const std::optional<double> length = AskNumber(doc.prompts(), request);
  doc.RecordChange("Set Scale", [&] { doc.SetScale(line, length); });
  NoteControlFrame(doc);
  doc.UpdateAllViews(nullptr, 0);
}

void SetOrigin(ImageCommandHost& view) {
  CKorvanelDoc& doc = *view.GetDocument();
  const int point =
      OneSelected(doc, view.selection().points, doc.highestPointNumber, "point", "origin");
  if (point == 0) return;
  doc.RecordChange("Set Origin", [&] { doc.SetOriginPoint(point); });
  NoteControlFrame(doc);
  doc.UpdateAllViews(nullptr, 0);
}

void SetAxis(ImageCommandHost& view, char axis) {
  CKorvanelDoc& doc = *view.GetDocument();
  const int line = OneSelectedLine(view, std::string(1, axis) + " axis");
  if (line == 0) return;
  static constexpr const char* kNames[] = {"Set X Axis", "Set Y Axis", "Set Z Axis"};
  std::string refused;
  doc.RecordChange(kNames[axis - 'X'], [&] { refused = doc.SetAxisLine(axis, line); });
  if (!refused.empty()) {
    doc.prompts().Message(refused);
    return;
  }
  NoteControlFrame(doc);
  doc.UpdateAllViews(nullptr, 0);
}

// The 35 mm equivalent focal length from which the calculation starts; saved with the project.
void SetFocalLength(ImageCommandHost& view) {
  CKorvanelDoc& doc = *view.GetDocument();
  const int image = view.ShownImage();
  if (image < 1 || image > doc.imageCount) return;
  NumberRequest request;
  request.title = "Focal length";
  // The label, the unit beside the field, and the notes below it.
  request.label = "Focal Length\nmm\n(35 mm equivalent)";
  const FocalSource source = doc.focalSources[image - 1];
  if (source == FocalSource::kExifEquivalent) {
    request.label += "\nfrom the EXIF 35 mm equivalent focal length";
  } else if (source == FocalSource::kExifFocalPlane) {
    request.label += "\nfrom the EXIF focal length and sensor size";
  }
  request.value = doc.focalLengthsMm[image - 1];
  request.minimum = CKorvanelDoc::kMinimumFocalLengthMm;
  request.maximum = CKorvanelDoc::kMaximumFocalLengthMm;
  const std::optional<double> value = AskNumber(doc.prompts(), request);
  if (!value) return;
  // OK on the value as shown keeps its origin; any other value is the user's.
  doc.RecordChange("Set Focal Length", [&] {
    doc.SetFocalLengthMm(image, *value, *value == request.value ? source : FocalSource::kNone);
  });
}

void ReplaceImage(ImageCommandHost& view) {
  if (view.Photograph() != nullptr && view.GetDocument()->ReplaceImage(view.ShownImage())) {
    view.Redraw();
  }
}

void ExportTextures(ImageCommandHost& view) {
  const CKorvanelDoc& doc = *view.GetDocument();
  std::vector<int> polygons;
  for (int n = 1; n <= doc.polygonCount; ++n) {
    if (view.selection().polygons.IsSelected(n)) polygons.push_back(n);
  }
  ExportSelectedTextures(doc, polygons);
}

void Triangulate(ImageCommandHost& view) {
  CKorvanelDoc& doc = *view.GetDocument();
  switch (TriangulatePoints(doc, view.ShownImage(), view.selection().points.flags())) {
    case TriangulationOutcome::kDone:
      view.Redraw();
      break;
    case TriangulationOutcome::kNoFreeNumbers:
      doc.prompts().Message(kNoFreeNumbersMessage);
      break;
    case TriangulationOutcome::kNoPoints:
      break;
  }
}

}  // namespace

void DeleteSelection(ImageCommandHost& view) {
  CKorvanelDoc& doc = *view.GetDocument();
  const int image = view.ShownImage();
  if (doc.currentTool == kToolPick) {
    ViewSelection& selection = view.selection();
    for (int p = 1; p <= doc.highestPointNumber; ++p) {
      if (selection.points.IsSelected(p)) doc.DeletePoint(image, p);
    }
    // From the top down, so a deletion never moves a number still to be visited.
    for (int n = doc.lineCount; n >= 1; --n) {
      if (selection.lines.IsSelected(n)) doc.DeleteLine(n);
    }
    for (int n = doc.polygonCount; n >= 1; --n) {
      if (selection.polygons.IsSelected(n)) doc.DeletePolygon(n);
    }
    selection.Clear();
  } else if (doc.currentTool == kToolReference) {
    const int p = doc.referencePoint;
    // The reference number stays: the next click here places or renumbers it again.
    if (p != 0 && doc.IsPointSet(image, p)) doc.DeletePoint(image, p);
  }
  doc.EndUserAction();
  doc.UpdateAllViews(nullptr, 0);
}

bool OnImageViewCommand(ImageCommandHost& view, int id) {
  if (view.GetDocument() == nullptr) return false;
  switch (id) {
    case cmd::kSetScale:
      SetScale(view);
      return true;
    case cmd::kSetOrigin:
      SetOrigin(view);
      return true;
    case cmd::kSetXAxis:
      SetAxis(view, 'X');
      return true;
    case cmd::kSetYAxis:
      SetAxis(view, 'Y');
      return true;
    case cmd::kSetZAxis:
      SetAxis(view, 'Z');
      return true;
    case cmd::kFocalLength:
      SetFocalLength(view);
      return true;
    case cmd::kReplaceImage:
      ReplaceImage(view);
      return true;
    case cmd::kDelete:
      DeleteSelection(view);
      return true;
    case cmd::kExportSelectedTextures:
      ExportTextures(view);
      return true;
    case cmd::kTriangulatePoints:
      Triangulate(view);
      return true;
    default:
      return false;
  }
}

bool OnUpdateImageViewCommand(const ImageCommandHost& view, int id, CommandState& state) {
  const CKorvanelDoc* doc = view.GetDocument();
  if (doc == nullptr) return false;
  switch (id) {
    case cmd::kSetScale:
    case cmd::kSetOrigin:
    case cmd::kSetXAxis:
    case cmd::kSetYAxis:
    case cmd::kSetZAxis:
    case cmd::kExportSelectedTextures:
    case cmd::kTriangulatePoints:
      state.enabled = true;
      return true;
    case cmd::kFocalLength:
      state.enabled = view.Photograph() != nullptr;
      return true;
    case cmd::kReplaceImage:
      state.enabled = view.Photograph() != nullptr && !doc->CalculationOnStack();
      return true;
    case cmd::kDelete:
      state.enabled = view.selection().points.Any(doc->highestPointNumber) ||
                      view.selection().lines.Any(doc->lineCount) ||
                      view.selection().polygons.Any(doc->polygonCount);
      return true;
    default:
      return false;
  }
}

}  // namespace korvanel
