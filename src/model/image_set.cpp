// The photographs of a project: how they enter it (Add Images, a new project), how one is
// replaced by another picture, how they leave it (RemoveImage, when a photograph's window
// closes), and the numbering and titles of the windows.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/command_ids.h"
#include "framework/out_of_memory.h"
#include "framework/path_parts.h"
#include "framework/project_text.h"
#include "framework/window_host.h"
#include "image/exif_focal.h"
#include "image/raster_image.h"
#include "model/image_view_base.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

FileDialogRequest PhotographDialog(const char* title, bool multiSelect) {
  FileDialogRequest request;
  request.title = title;
  request.filter = "Image Files (*.bmp,*.jpg,*.png,*.tif)|*.bmp;*.jpg;*.png;*.tif;*.tiff||";
  request.initialName = "*.bmp;*.jpg;*.png;*.tif;*.tiff";
  request.defaultExtension = ".bmp";
  request.multiSelect = multiSelect;
  request.hideReadOnly = true;
  return request;
}

// The focal length a photograph's EXIF gives, when it is one the Focal Length command takes.
std::optional<ExifFocalLength> UsableExifFocalLength(const std::string& path, int width) {
  std::optional<ExifFocalLength> exif = ReadExifFocalLengthFile(path, width);
  if (exif && (exif->millimetres < CKorvanelDoc::kMinimumFocalLengthMm ||
               exif->millimetres > CKorvanelDoc::kMaximumFocalLengthMm)) {
    return std::nullopt;
  }
  return exif;
}

// The sentence of a refused photograph, then its file name and the reader's reason:
// "...\n\nroof.tif: 32-bit floating-point TIFF is not supported".
std::string LoadError(const char* sentence, const std::string& path, const std::string& reason) {
  return std::string(sentence)
      .append("\n\n")
      .append(SplitPath(path).FileName())
      .append(": ")
      .append(reason);
}

}  // namespace

bool CKorvanelDoc::SameSizeRule(int width, int height, int width1, int height1) {
  return width >= 0.95 * width1 && width <= 1.05 * width1 && height >= 0.95 * height1 &&
         height <= 1.05 * height1;
}

void CKorvanelDoc::AddImages() {
  // A running calculation reads the photographs between its steps; the set must stay as it is.
  if (CalculationOnStack()) return;
  const std::optional<std::vector<std::string>> files =
      prompts().OpenFiles(PhotographDialog("Add images to the project", true));
  if (!files || files->empty()) return;

  const int before = imageCount;
  refusedPhotographs.clear();
  auto refuse = [this](const std::string& path, std::string reason) {
    refusedPhotographs.push_back({path, std::move(reason)});
  };
  bool sizeFailure = false;
  int pending = -1;  // slot that holds a raster not (yet) part of the project
  auto discard = [this](int slot) {
    images[slot].reset();
    imagePaths[slot].clear();
  };
  // Photographs of one camera share one focal length, as the Focal Length command keeps them.
  // New photographs of a project that has some take photograph 1's, so that a value typed in or
  // opened with the project stays; into an empty project the first EXIF value goes to all.
  const bool sameCamera = settings.sameCamera != 0;
  bool takeFirst = sameCamera && imageCount > 0;
  auto startFocalLength = [&](int slot) {
    if (takeFirst) {
      focalLengthsMm[slot] = focalLengthsMm[0];
      focalSources[slot] = focalSources[0];
      return;
    }
    focalSources[slot] = FocalSource::kNone;
    const std::optional<ExifFocalLength> exif =
        UsableExifFocalLength(imagePaths[slot], images[slot]->width());
    if (!exif) return;
    PutFocalLength(slot + 1, slot + 1, exif->millimetres, exif->source);
    takeFirst = sameCamera;
  };
  // Why the files after the current one are not tried, once adding has stopped.
  std::string notTried;
  std::size_t next = 0;  // the file being added
  try {
    // A selection that cannot fit the budget is refused before any of it is loaded. Counted: the
    // photographs up to the first that cannot be read, where adding stops anyway.
    std::vector<PictureMemory> needed;
    for (const std::string& path : *files) {
      if (imageCount + static_cast<int>(needed.size()) >= MAX_IMAGES) break;
      const std::optional<PictureMemory> picture = ProbePictureMemory(path);
      if (!picture) break;
      needed.push_back(*picture);
    }
    // The out-of-memory message then speaks for the selection as a whole.
    rasterBudget.CheckFits(needed);
    for (; next < files->size(); ++next) {
      const std::string& path = (*files)[next];
      // The rest is ignored without a message.
      if (notTried.empty() && imageCount >= MAX_IMAGES)
        notTried = FormatText("not tried: a project holds at most %d photographs", MAX_IMAGES);
      if (!notTried.empty()) {
        refuse(path, notTried);
        continue;
      }
      const int slot = imageCount;
      pending = slot;
      images[slot] = std::make_unique<RasterImage>(10, 10, &rasterBudget);
      imagePaths[slot] = path;
      std::string reason;
      if (!images[slot]->LoadFromPath(path, &reason)) {
        discard(slot);
        pending = -1;
        prompts().Message(LoadError("An error occured while loading the images", path, reason));
        refuse(path, reason);
        notTried = "not tried: adding stops at the first photograph that cannot be read";
        continue;
      }
      const int width = images[slot]->width(), height = images[slot]->height();
      if (slot >= 1 && !SameSizeRule(width, height, images[0]->width(), images[0]->height())) {
        discard(slot);
        pending = -1;
        sizeFailure = true;
        refuse(path, FormatText("%d x %d pixels, not within 5 %% of photograph 1 (%d x %d)", width,
                                height, images[0]->width(), images[0]->height()));
        continue;
      }
      startFocalLength(slot);
      pending = -1;
      imageCount = slot + 1;
      // Photograph 1 goes into the window that exists already, if there is one.
      const bool windowFree = imageCount == 1 && !GetViews().empty();
      if (!windowFree && !services().windows.OpenWindow(*this, ViewKind::Image)) {
        prompts().Message(kNoWindowMessage);
      }
    }
    if (sizeFailure) prompts().Message(kDifferentSizesMessage);
  } catch (const std::bad_alloc&) {
    // The photograph being read when memory ran out, then the ones after it (none was tried when
    // the selection as a whole did not fit).
    if (pending >= 0) {
      discard(pending);
      refuse((*files)[next], "not enough memory");
      while (++next < files->size()) {
        refuse((*files)[next], "not tried: there was not enough memory");
      }
    }
    prompts().Message(kOutOfMemoryMessage);
  }
  // Only what was added changes the project: photographs all refused leave it as it was.
  if (imageCount > before) SetModifiedFlag();
  // The first photograph's window existed before it had a photograph to name.
  if (imageCount == 1) RefreshTitles();
}

bool CKorvanelDoc::ReplacementFits(int newWidth, int newHeight, int width, int height) {
  return 0.95 * newWidth < width && width < 1.05 * newWidth && 0.95 * newHeight < height &&
         height < 1.05 * newHeight;
}

bool CKorvanelDoc::ReplaceImage(int image) {
  // A running calculation reads the photographs between its steps.
  if (CalculationOnStack() || image < 1 || image > imageCount) return false;
  const RasterImage* present = images[image - 1].get();
  if (present == nullptr) return false;
  const std::optional<std::vector<std::string>> files =
      prompts().OpenFiles(PhotographDialog("Replace the current image", false));
  if (!files || files->empty()) return false;
  const std::string& path = files->front();

  // The present photograph stays until the new one has loaded and passed both size tests: the
  // budget must hold both meanwhile.
  auto loaded = std::make_unique<RasterImage>(10, 10, &rasterBudget);
  std::string reason;
  if (!loaded->LoadFromPath(path, &reason)) {
    prompts().Message(LoadError("An error occured while loading the image.", path, reason));
    return false;
  }
  const int w = loaded->width(), h = loaded->height();
  bool fits = ReplacementFits(w, h, present->width(), present->height());
  // The project's own rule: every photograph within the size rule of photograph 1.
  if (fits && image == 1) {
    for (int k = 2; k <= imageCount && fits; ++k) {
      const RasterImage* other = images[k - 1].get();
      fits = other == nullptr || SameSizeRule(other->width(), other->height(), w, h);
    }
  } else if (fits && images[0]) {
    fits = SameSizeRule(w, h, images[0]->width(), images[0]->height());
  }
  if (!fits) {
    prompts().Message(
        "Error: trying to replace an image with another image with a different size.");
    return false;
  }
  EndUserAction();
  actionName_ = "Replace Image";
  UndoRecord record;
  record.kind = UndoRecord::kPhotograph;
  record.image = image;
  record.a = Keep(KeptState{{}, imagePaths[image - 1]});
  Push(record);
  actionName_ = nullptr;
  EndUserAction();
  images[image - 1] = std::move(loaded);
  imagePaths[image - 1] = path;
  SetModifiedFlag();
  return true;
}

// Undo of Replace Image and of Options: the kept state back, the present one kept for Redo. A
// former photograph that no longer reads stays replaced, and the user is told why.
void CKorvanelDoc::RevertKept(const UndoRecord& r) {
  const auto it = kept_.find(r.a);
  if (it == kept_.end()) return;
  KeptState state = std::move(it->second);
  kept_.erase(it);
  UndoRecord record = r;
  if (r.kind == UndoRecord::kSettings) {
    record.a = Keep(KeptState{settings, {}});
    settings = state.settings;
  } else {
    if (r.image < 1 || r.image > imageCount) return;
    auto loaded = std::make_unique<RasterImage>(10, 10, &rasterBudget);
    std::string reason;
    if (!loaded->LoadFromPath(state.path, &reason)) {
      prompts().Message(LoadError("An error occured while loading the image.", state.path, reason));
      return;
    }
    record.a = Keep(KeptState{{}, imagePaths[r.image - 1]});
    images[r.image - 1] = std::move(loaded);
    imagePaths[r.image - 1] = state.path;
  }
  Push(record);
  SetModifiedFlag();
}

bool CKorvanelDoc::OnNewDocument() {
  if (!Document::OnNewDocument()) return false;
  // Until the first save names the project, its windows are titled with this.
  if (GetTitle().empty()) SetTitle("Untitled");
  AddImages();
  services().windows.TileWindows();
  FitImageViews();
  return imageCount > 0;
}

void CKorvanelDoc::RemoveImage(int image) {
  if (CalculationOnStack()) return;
  if (image >= 1 && image <= imageCount) {
    // They name photographs by their numbers, which move now.
    suspectMarks.clear();
    proposals.clear();
    --imageCount;
    images[image - 1].reset();
    for (int slot = image - 1; slot + 1 < MAX_IMAGES; ++slot) {
      images[slot] = std::move(images[slot + 1]);
      imagePaths[slot] = std::move(imagePaths[slot + 1]);
      cameras[slot] = cameras[slot + 1];
      cameraSigmas[slot] = cameraSigmas[slot + 1];
      focalLengthsMm[slot] = focalLengthsMm[slot + 1];
      focalSources[slot] = focalSources[slot + 1];
    }
    marks.RemoveImage(image);
    const int last = MAX_IMAGES - 1;
    images[last].reset();
    imagePaths[last].clear();
    cameras[last].Clear();
    cameraSigmas[last].Clear();
    focalLengthsMm[last] = 50.0;
    focalSources[last] = FocalSource::kNone;

    // Polygons of the removed photograph go; those of later photographs follow their photograph's
    // new number to the end of the list.
    for (int k = polygonCount; k >= 1; --k) {
      const PolygonRecord polygon = polygons[k - 1];
      if (polygon.image < image) continue;
      DeletePolygon(k);
      if (polygon.image > image) AddPolygon(polygon.image - 1, polygon.corners);
    }
    // Photograph and polygon numbers shifted: views drop selections that name them.
    ++numberingGeneration_;
  }
  ClearUndo();
  SetModifiedFlag();
}

void CKorvanelDoc::RefreshTitles() {
  const std::string& project = GetTitle();
  int k = 1;
  const std::vector<View*> views = GetViews();
  for (View* view : views) {
    switch (view->kind()) {
      case ViewKind::Image: {
        auto* imageView = dynamic_cast<ImageViewBase*>(view);
        static const std::string kNoPath;
        const PathParts parts = SplitPath(k <= MAX_IMAGES ? imagePaths[k - 1] : kNoPath);
        std::string title = project;
        title.append(" - ").append(parts.name).append(parts.extension).append(" - ");
        AppendFixed(title, (imageView != nullptr ? imageView->zoom : 1.0) * 100.0, 0);
        title += '%';
        view->SetFrameTitle(title);
        if (imageView != nullptr) imageView->imageNumber = k;
        ++k;
        break;
      }
      case ViewKind::Table:
        view->SetFrameTitle(project + " - Table Viewer");
        break;
      case ViewKind::ThreeD:
        view->SetFrameTitle(project + " - 3D Viewer");
        break;
    }
  }
  Document::OnChangedViewList();
}

void CKorvanelDoc::FitImageViews() {
  const std::vector<View*> views = GetViews();
  for (View* view : views) {
    if (auto* imageView = dynamic_cast<ImageViewBase*>(view)) imageView->ZoomToFit();
  }
}

bool CKorvanelDoc::OnImageSetCommand(int id) {
  if (id != cmd::kAddImages) return false;
  const int before = imageCount;
  AddImages();
  // The new windows join the others on the grid, every photograph fitted to its tile.
  if (imageCount > before) {
    services().windows.TileWindows();
    FitImageViews();
  }
  return true;
}

bool CKorvanelDoc::OnUpdateImageSetCommand(int id, CommandState& state) {
  if (id != cmd::kAddImages) return false;
  state.enabled = !CalculationOnStack();
  return true;
}

}  // namespace korvanel
