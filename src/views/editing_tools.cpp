/*
 * Snaps a mouse position to a nearby point and restarts a chain's rubber line at a given one.
 */
#include "views/editing_tools.h"

#include "model/korvanel_doc.h"
#include "views/korvanel_view.h"

namespace korvanel {

Hit NearestPoint(const ToolEvent& event) {
  int point = 0;
  double distance = 1000000.0;
  event.doc.FindNearestPoint(event.image, event.at.x(), event.at.y(), point, distance);
  // Negated so that a NaN distance also counts as a miss.
  if (point == 0 || !(distance < event.tolerance)) return {};
  return {point, distance};
}

void PointChain::ContinueFrom(const ToolEvent& event, int number) {
  point = number;
  double x = NOT_SET, y = NOT_SET;
  event.doc.GetPoint(event.image, number, x, y);
  // The rubber line has zero length until Follow moves its mouse end.
  anchor = mouse = event.view.ImageToWindow(x, y);
}

}  // namespace korvanel
