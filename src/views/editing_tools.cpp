/*
 * Snaps a mouse position to the nearest point of the view's photograph, or yields an empty Hit.
 */
#include "views/editing_tools.h"

#include "model/korvanel_doc.h"

namespace korvanel {

Hit NearestPoint(const ToolEvent& event) {
  int point = 0;
  double distance = 1000000.0;
  event.doc.FindNearestPoint(event.image, event.at.x(), event.at.y(), point, distance);
  if (point == 0 || !(distance < event.tolerance)) return {};
  return {point, distance};
}

}  // namespace korvanel
