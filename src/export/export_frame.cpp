/*
 * Converts solver points into the coordinates an export writes. The constructors fix the choice of
 * frame once, copying the model frame and scale from the document, and both the point conversion
 * and AxisAngle branch on that choice.
 */
#include "export/export_frame.h"

#include <cmath>

namespace korvanel {

// Solver units mean nothing to a model in the surveyor's coordinates.
ExportFrame::ExportFrame(const CKorvanelDoc& doc)
    : ExportFrame(doc, doc.settings.exportModelFrame != 0 || InControlFrame(doc)) {}

ExportFrame ExportFrame::Model(const CKorvanelDoc& doc) {
  return ExportFrame(doc, true);
}

ExportFrame::ExportFrame(const CKorvanelDoc& doc, bool model)
    : model_(model), frame_(doc.ComputedModelFrame()), scale_(doc.ScaleFactor()) {}

Point3 ExportFrame::operator()(const Point3& solver) const {
  if (!model_) return {solver.x, solver.y, -solver.z};
  // The scale is applied after ToModelFrame, so it multiplies the transformed coordinates,
  // including whatever offset the frame brings.
  Point3 p = solver;
  ToModelFrame(frame_, p.x, p.y, p.z);
  return {scale_ * p.x, scale_ * p.y, scale_ * p.z};
}

std::array<double, 4> ExportFrame::AxisAngle() const {
  if (!model_) return {0.0, 0.0, 1.0, 0.0};
  const Matrix& r = frame_.rotation;
  // Through the quaternion, which stays well defined near a half turn.
  const double trace = r.Get(1, 1) + r.Get(2, 2) + r.Get(3, 3);
  double w, x, y, z;
  // Each branch takes the root for a component that is not near zero and divides by it. For a half
  // turn about z, diag(-1, -1, 1), the last branch has s = 4, z = 1 and w = 0, so the angle is pi.
  if (trace > 0.0) {
    const double s = 2.0 * std::sqrt(1.0 + trace);
    w = 0.25 * s;
    x = (r.Get(3, 2) - r.Get(2, 3)) / s;
    y = (r.Get(1, 3) - r.Get(3, 1)) / s;
    z = (r.Get(2, 1) - r.Get(1, 2)) / s;
  } else if (r.Get(1, 1) > r.Get(2, 2) && r.Get(1, 1) > r.Get(3, 3)) {
    const double s = 2.0 * std::sqrt(1.0 + r.Get(1, 1) - r.Get(2, 2) - r.Get(3, 3));
    w = (r.Get(3, 2) - r.Get(2, 3)) / s;
    x = 0.25 * s;
    y = (r.Get(1, 2) + r.Get(2, 1)) / s;
    z = (r.Get(1, 3) + r.Get(3, 1)) / s;
  } else if (r.Get(2, 2) > r.Get(3, 3)) {
    const double s = 2.0 * std::sqrt(1.0 + r.Get(2, 2) - r.Get(1, 1) - r.Get(3, 3));
    w = (r.Get(1, 3) - r.Get(3, 1)) / s;
    x = (r.Get(1, 2) + r.Get(2, 1)) / s;
    y = 0.25 * s;
    z = (r.Get(2, 3) + r.Get(3, 2)) / s;
  } else {
    const double s = 2.0 * std::sqrt(1.0 + r.Get(3, 3) - r.Get(1, 1) - r.Get(2, 2));
    w = (r.Get(2, 1) - r.Get(1, 2)) / s;
    x = (r.Get(1, 3) + r.Get(3, 1)) / s;
    y = (r.Get(2, 3) + r.Get(3, 2)) / s;
    z = 0.25 * s;
  }
  const double n = std::sqrt(x * x + y * y + z * z);
  // The negated comparison also catches NaN; an identity rotation has n = 0 and no axis to
  // normalise.
  if (!(n > 1e-15) || !std::isfinite(n)) return {0.0, 0.0, 1.0, 0.0};
  return {x / n, y / n, z / n, 2.0 * std::atan2(n, w)};
}

}  // namespace korvanel
