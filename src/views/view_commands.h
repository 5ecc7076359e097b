// The commands an image view answers on its photograph and its selection: the model's scale,
// origin and axes, the photograph's focal length, Replace Image, Delete, Export Selected Textures
// and Triangulate points. Each works on the selection of the view it came from.
#pragma once

#include "framework/command_target.h"

namespace korvanel {

class CKorvanelView;

// True when id is one of these commands (it has then run).
bool OnImageViewCommand(CKorvanelView& view, int id);
bool OnUpdateImageViewCommand(const CKorvanelView& view, int id, CommandState& state);

// Edit > Delete, and the Backspace and Delete keys: with the pick tool the selected points leave
// this photograph and the selected lines and polygons the project; with the reference tool the
// reference point leaves this photograph. Always ends one user action and redraws the project.
void DeleteSelection(CKorvanelView& view);

}  // namespace korvanel
