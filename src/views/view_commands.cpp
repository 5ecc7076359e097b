#include "views/view_commands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/selected_textures.h"
#include "framework/command_ids.h"
#include "framework/prompts.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"
#include "model/triangulation.h"
#include "views/korvanel_view.h"

namespace korvanel {
namespace {

// How many entries of selection[0 .. count) are set; `which` gets the last of them (1-based).
int CountSelected(const std::vector<std::uint8_t>& selection, int count, int& which) {
  int selected = 0;
  const int last = std::min<int>(count, static_cast<int>(selection.size()));
  for (int k = 1; k <= last; ++k) {
    if (selection[k - 1] == 0) continue;
    ++selected;
    which = k;
  }
  return selected;
}

// The number dialog refuses what it cannot take and stays open; the real dialog never returns
// such a value, scripted answers may, and are then asked again.
std::optional<double> AskNumber(Prompts& prompts, NumberRequest request) {
  while (std::optional<double> value = prompts.EnterNumber(request)) {
    if (std::isfinite(*value) && *value >= request.minimum && *value <= request.maximum) {
      return value;
    }
  }
  return std::nullopt;
}

// The line of a command that needs exactly one selected line, or 0 after telling the user why not.
int OneSelectedLine(const CKorvanelView& view, const std::string& purpose) {
  const CKorvanelDoc& doc = *view.GetDocument();
  int line = 0;
  const int count = CountSelected(view.selectedLines, doc.lineCount, line);
  if (count == 0) {
    doc.prompts().Message("No line selected for setting the " + purpose);
    return 0;
  }
  if (count > 1) {
    doc.prompts().Message("Please select only one line for setting the " + purpose);
    return 0;
  }
  return line;
}

void SetScale(CKorvanelView& view) {
  CKorvanelDoc& doc = *view.GetDocument();
  const int line = OneSelectedLine(view, "scale");
  if (line == 0) return;
  if (line <= doc.lineCount) {
    NumberRequest request;
    request.title = "Set model scale";
    // The label, then the unit beside the field.
    request.label = "Length of the selected line:\nmm";
    request.value = 1.0;
    // Any length greater than 0.
    request.minimum = std::numeric_limits<double>::denorm_min();
    request.maximum = std::numeric_limits<double>::max();
    if (const std::optional<double> length = AskNumber(doc.prompts(), request)) {
      doc.scaleLength = *length;
      doc.scaleLine = line;
    }
  }
  // Also when cancelled.
  doc.SetModifiedFlag();
  doc.UpdateAllViews(nullptr, 0);
}

void SetOrigin(CKorvanelView& view) {
  CKorvanelDoc& doc = *view.GetDocument();
  int point = 0;
  const int count = CountSelected(view.selectedPoints, doc.highestPointNumber, point);
  if (count == 0) {
    doc.prompts().Message("No point selected for setting the origin");
    return;
  }
  if (count > 1) {
    doc.prompts().Message("Please select only one point for setting the origin");
    return;
  }
  doc.SetOriginPoint(point);
  doc.UpdateAllViews(nullptr, 0);
}

void SetAxis(CKorvanelView& view, char axis) {
  CKorvanelDoc& doc = *view.GetDocument();
  const int line = OneSelectedLine(view, std::string(1, axis) + " axis");
  if (line == 0) return;
  // One line cannot give two directions: the frame would have no second axis.
  const std::pair<char, int> axes[] = {
      {'X', doc.xAxisLine}, {'Y', doc.yAxisLine}, {'Z', doc.zAxisLine}};
  for (const auto& [other, taken] : axes) {
    if (other == axis || taken != line) continue;
    doc.prompts().Message("Line " + std::to_string(line) + " is already the " +
                          std::string(1, other) + " axis.");
    return;
  }
  if (axis == 'X') {
    doc.SetXAxisLine(line);
  } else if (axis == 'Y') {
    doc.SetYAxisLine(line);
  } else {
    doc.SetZAxisLine(line);
  }
  doc.UpdateAllViews(nullptr, 0);
}

// The 35 mm equivalent focal length from which the calculation starts; saved with the project.
void SetFocalLength(CKorvanelView& view) {
  CKorvanelDoc& doc = *view.GetDocument();
  const int image = view.imageNumber;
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
  request.value = doc.focalLengths[image - 1];
  request.minimum = CKorvanelDoc::kMinimumFocalLength;
  request.maximum = CKorvanelDoc::kMaximumFocalLength;
  const std::optional<double> value = AskNumber(doc.prompts(), request);
  if (!value) return;
  // OK on the value as shown keeps its origin; any other value is the user's.
  doc.SetFocalLengthMm(image, *value, *value == request.value ? source : FocalSource::kNone);
}

void ReplaceImage(CKorvanelView& view) {
  CKorvanelDoc& doc = *view.GetDocument();
  // A running calculation reads the photographs between its steps.
  if (doc.CalculationOnStack()) return;
  const RasterImage* present = view.Photograph();
  if (present == nullptr) return;
  const int image = view.imageNumber;

  FileDialogRequest request;
  request.title = "Replace the current image";
  request.filter = "Image Files (*.bmp,*.jpg,*.png,*.tif)|*.bmp;*.jpg;*.png;*.tif;*.tiff||";
  request.initialName = "*.bmp;*.jpg;*.png;*.tif;*.tiff";
  request.defaultExtension = ".bmp";
  request.hideReadOnly = true;
  const std::optional<std::vector<std::string>> files = doc.prompts().OpenFiles(request);
  if (!files || files->empty()) return;
  const std::string& path = files->front();

  // The present photograph stays until the new one has loaded and passed both size tests.
  auto loaded = std::make_unique<RasterImage>(10, 10);
  if (!loaded->LoadFromPath(path)) {
    doc.prompts().Message("An error occured while loading the image.");
    return;
  }
  const int w = loaded->width(), h = loaded->height();
  bool fits = ReplacementFits(w, h, present->width(), present->height());
  // The project's own rule: every photograph within the size rule of photograph 1.
  if (fits && image == 1) {
    for (int k = 2; k <= doc.imageCount && fits; ++k) {
      const RasterImage* other = doc.images[k - 1].get();
      fits = other == nullptr || CKorvanelDoc::SameSizeRule(other->width(), other->height(), w, h);
    }
  } else if (fits && doc.images[0]) {
    fits = CKorvanelDoc::SameSizeRule(w, h, doc.images[0]->width(), doc.images[0]->height());
  }
  if (!fits) {
    doc.prompts().Message(
        "Error: trying to replace an image with another image with a different size.");
    return;
  }
  doc.images[image - 1] = std::move(loaded);
  doc.imagePaths[image - 1] = path;
  view.Redraw();
  doc.SetModifiedFlag();
}

void ExportTextures(CKorvanelView& view) {
  const CKorvanelDoc& doc = *view.GetDocument();
  std::vector<int> polygons;
  for (int n = 1; n <= doc.polygonCount; ++n) {
    if (view.selectedPolygons[n - 1] != 0) polygons.push_back(n);
  }
  ExportSelectedTextures(doc, polygons);
}

void Triangulate(CKorvanelView& view) {
  CKorvanelDoc& doc = *view.GetDocument();
  switch (TriangulatePoints(doc, view.imageNumber, view.selectedPoints)) {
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

bool AnySelected(const std::vector<std::uint8_t>& selection, int count) {
  const int last = std::min<int>(count, static_cast<int>(selection.size()));
  return std::any_of(selection.begin(), selection.begin() + std::max(last, 0),
                     [](std::uint8_t entry) { return entry != 0; });
}

}  // namespace

bool ReplacementFits(int newWidth, int newHeight, int width, int height) {
  return 0.95 * newWidth < width && width < 1.05 * newWidth && 0.95 * newHeight < height &&
         height < 1.05 * newHeight;
}

void DeleteSelection(CKorvanelView& view) {
  CKorvanelDoc& doc = *view.GetDocument();
  const int image = view.imageNumber;
  if (doc.currentTool == kToolPick) {
    for (int p = 1; p <= doc.highestPointNumber; ++p) {
      if (view.selectedPoints[p - 1] != 0) doc.DeletePoint(image, p);
    }
    // From the top down, so a deletion never moves a number still to be visited.
    for (int n = doc.lineCount; n >= 1; --n) {
      if (view.selectedLines[n - 1] != 0) doc.DeleteLine(n);
    }
    for (int n = doc.polygonCount; n >= 1; --n) {
      if (view.selectedPolygons[n - 1] != 0) doc.DeletePolygon(n);
    }
    std::fill(view.selectedPoints.begin(), view.selectedPoints.end(), 0);
    std::fill(view.selectedLines.begin(), view.selectedLines.end(), 0);
    std::fill(view.selectedPolygons.begin(), view.selectedPolygons.end(), 0);
  } else if (doc.currentTool == kToolReference) {
    const int p = doc.referencePoint;
    // The reference number stays: the next click here places or renumbers it again.
    if (p != 0 && doc.IsPointSet(image, p)) doc.DeletePoint(image, p);
  }
  doc.EndUserAction();
  doc.UpdateAllViews(nullptr, 0);
}

bool OnImageViewCommand(CKorvanelView& view, int id) {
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

bool OnUpdateImageViewCommand(const CKorvanelView& view, int id, CommandState& state) {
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
      state.enabled = AnySelected(view.selectedPoints, doc->highestPointNumber) ||
                      AnySelected(view.selectedLines, doc->lineCount) ||
                      AnySelected(view.selectedPolygons, doc->polygonCount);
      return true;
    default:
      return false;
  }
}

}  // namespace korvanel
