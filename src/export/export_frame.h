// Where an export puts a solver point. By default the solver's units with Z negated (the solver
// frame is a mirror image of the world; the negation makes the file right-handed), as exports
// have always been written. With exportModelFrame, in the control frame, or always for the OBJ
// export, the model frame in millimetres: the table's coordinates, ScaleFactor * ToModelFrame.
#pragma once

#include <array>

#include "model/korvanel_doc.h"
#include "solver/camera_model.h"

namespace korvanel {

class ExportFrame {
 public:
  // The frame the settings ask for (exportModelFrame); the model frame in the control frame.
  explicit ExportFrame(const CKorvanelDoc& doc);
  // The model frame in mm, whatever the settings.
  static ExportFrame Model(const CKorvanelDoc& doc);

  Point3 operator()(const Point3& solver) const;
  // The turn from the written solver frame (X, Y, -Z) into the written frame, as an axis and an
  // angle in radians (VRML's rotation); (0, 0, 1, 0) for none.
  std::array<double, 4> AxisAngle() const;

 private:
  ExportFrame(const CKorvanelDoc& doc, bool model);

  bool model_;
  ModelFrame frame_;
  double scale_ = 1.0;
};

}  // namespace korvanel
