// The commands an image view answers on its photograph and its selection: the model's scale,
// origin and axes, the photograph's focal length, Replace Image, Delete, Export Selected Textures
// and Triangulate points. Each works on the selection of the view it came from.
#pragma once

#include "framework/command_target.h"

namespace korvanel {

class CKorvanelDoc;
class RasterImage;
struct ViewSelection;

// What the commands ask of the image view they came from. The view answers; the commands never
// see its window.
class ImageCommandHost {
 public:
  // Null when the view has left its project.
  virtual CKorvanelDoc* GetDocument() const = 0;
  // The photograph the view shows, 1-based; 0 = none.
  virtual int ShownImage() const = 0;
  // The photograph shown, or null (no number yet, or an empty slot).
  virtual const RasterImage* Photograph() const = 0;
  virtual ViewSelection& selection() = 0;
  virtual const ViewSelection& selection() const = 0;
  // A command changed what only this view shows.
  virtual void Redraw() = 0;

 protected:
  ~ImageCommandHost() = default;
};

// True when id is one of these commands (it has then run).
bool OnImageViewCommand(ImageCommandHost& view, int id);
bool OnUpdateImageViewCommand(const ImageCommandHost& view, int id, CommandState& state);

// Edit > Delete, and the Backspace and Delete keys: with the pick tool the selected points leave
// this photograph and the selected lines and polygons the project; with the reference tool the
// reference point leaves this photograph. Always ends one user action and redraws the project.
void DeleteSelection(ImageCommandHost& view);

}  // namespace korvanel
