// The document's side of an image view: which photograph it shows and at what zoom. The document
// numbers its image views and titles their windows from these; the application's image view
// derives from this and adds drawing, scrolling and tools.
#pragma once

#include <memory>

#include "framework/document.h"

namespace korvanel {

class ImageViewBase : public View {
 public:
  ImageViewBase() : View(ViewKind::Image) {}

  // Makes the photograph fit the window. Headless there is no window, so nothing changes.
  virtual void ZoomToFit() {}

  int imageNumber = 0;  // photograph shown, 1-based; 0 = none. Assigned by the document.
  double zoom = 1.0;    // window pixels per image pixel
};

// The views a HeadlessWindowHost makes: an ImageViewBase for image windows, plain views for the
// table and 3D windows.
inline std::unique_ptr<View> MakeHeadlessView(ViewKind kind) {
  if (kind == ViewKind::Image) return std::make_unique<ImageViewBase>();
  return std::make_unique<View>(kind);
}

}  // namespace korvanel
