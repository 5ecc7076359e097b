// The camera model applied to the project's own photographs and points.
#include "model/korvanel_doc.h"
#include "solver/camera_model.h"

namespace korvanel {

// Leaves x and y untouched for a number out of range or a point without world coordinates, so a
// caller has to preset them to notice. The qualified call below reaches the free function, whose
// name this member hides.
void CKorvanelDoc::ProjectPoint(int image, int point, double& x, double& y) const {
  if (image < 1 || image > imageCount || point < 1 || point > highestPointNumber) return;
  if (!IsWorldPointSet(point)) return;
  const WorldPoint& w = worldPoints[point - 1];
  const PixelPosition p = korvanel::ProjectPoint(cameras[image - 1], Point3{w.x, w.y, w.z});
  x = p.x;
  y = p.y;
}

void CKorvanelDoc::EpipolarLine(int n, int source, int target, double& slope,
                                double& intercept) const {
  if (source < 1 || source > imageCount || target < 1 || target > imageCount) return;
  if (n < 1 || n > highestPointNumber) return;
  ImageLine line = kNoEpipolarLine;
  // For a photograph paired with itself kNoEpipolarLine is written out, whereas a number out of
  // range writes nothing.
  if (source != target) {
    const ImagePoint& mark = marks.At(source, n);
    line = korvanel::EpipolarLine(cameras[source - 1], mark.x, mark.y, cameras[target - 1]);
  }
  slope = line.slope;
  intercept = line.intercept;
}

}  // namespace korvanel
