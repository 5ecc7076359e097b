// The plain records of a project: marks on photographs, lines and polygons between point numbers,
// solved world points, and the undo history.
#pragma once

#include <array>
#include <memory>

#include "solver/not_set.h"
#include "solver/world_point.h"

namespace korvanel {

struct ControlSet;

// The capacities of a project; numbers of photographs, points, lines and polygons are 1-based.
inline constexpr int MAX_IMAGES = 100;
inline constexpr int MAX_POINT_NUMBER = 5000;
inline constexpr int MAX_LINES = 5000;
inline constexpr int MAX_POLYGONS = 5000;

// A marked position in photograph pixels: origin top-left, x right, y down; set when x != NOT_SET.
struct ImagePoint {
  double x = NOT_SET;
  double y = NOT_SET;
  // Placed by Find Targets, which may move it again; a mark placed or moved by hand is the
  // user's and no search touches it.
  bool target = false;
};

// A line between two point numbers; drawn on every photograph where both points are marked.
struct LineRecord {
  int pointA = 0;
  int pointB = 0;
};

// A four-cornered polygon owned by one photograph (image number), corners in drawing order.
struct PolygonRecord {
  int image = 0;
  std::array<int, 4> corners{};
};

// One step of a user action. The kinds and what reverts them:
//   1 point set       image, a = point              -> DeletePoint(image, a)
//   2 point deleted   image, a = point, x, y = old,  -> SetPoint(image, a, x, y, target)
//                     target = whose it was
//   3 line added      a = line number               -> DeleteLine(a)
//   4 line deleted    a, b = end points, position   -> the line again at its number, with the
//                                                      scale and axis roles it had
//   5 polygon added   a = polygon number            -> DeletePolygon(a)
//   6 polygon deleted image, a..d = corners, position -> the polygon again at its number
//   7 choices         a = scale line, x = its length, b = origin, c, d, position = x, y, z axes
//                                                   -> those choices again
//   8 focal length    image, x = millimetres, a = its FocalSource -> that focal length again
//   9 settings        a = the kept settings        -> those settings again
//  10 photograph      image, a = the kept picture and path -> that picture again
//  11 control changed control = the set before       -> SetControl(*control)
// Each reverting records the present state in the same kind, which is what redoes it.
struct UndoRecord {
  enum Kind {
    kPointSet = 1,
    kPointDeleted,
    kLineAdded,
    kLineDeleted,
    kPolygonAdded,
    kPolygonDeleted,
    kChoices,
    kFocalLength,
    kSettings,
    kPhotograph,
    kControlChanged
  };

  int kind = 0;
  int action = 0;  // actionCounter when the record was made; equal numbers form one user action
  int image = 0;
  int a = 0, b = 0, c = 0, d = 0;
  double x = 0.0, y = 0.0;
  // A deleted line or polygon: its number, so that undoing puts it back there and every later
  // record that names a number still names the same line or polygon.
  int position = 0;
  // A deleted line: which of scale line, x, y and z axis (bits 0 .. 3) it was.
  int roles = 0;
  // A deleted mark: placed by Find Targets.
  bool target = false;
  // The user action's name for Edit > Undo and Redo ("Set Scale"); null for the marks' edits.
  const char* name = nullptr;
  // The control points and distances before a change.
  std::shared_ptr<const ControlSet> control;
};

}  // namespace korvanel
