// The measure tool: model distances between clicked points, or the length of a clicked line.
#include <string>

#include "framework/status_text.h"
#include "model/korvanel_doc.h"
#include "views/editing_tools.h"
#include "views/korvanel_view.h"
#include "views/residual_overlay.h"

namespace korvanel {
namespace {

std::string Measured(const CKorvanelDoc& doc, int pointA, int pointB) {
  const std::optional<double> length = ModelDistance(doc, pointA, pointB);
  return length ? FormatModelLength(doc, *length) : std::string("not calculated");
}

void Show(CKorvanelDoc& doc, const std::string& text) {
  doc.services().status.SetStatusText(text);
}

}  // namespace

// A point within reach wins over a line. fromPoint_ is 0 until a first point is clicked, and every
// point hit then becomes the new start: clicks on 3, 7 and 9 show 3 to 7, then 7 to 9.
void MeasureTool::LeftPress(const ToolEvent& event) {
  CKorvanelDoc& doc = event.doc;
  const Hit q = NearestPoint(event);
  if (q.found()) {
    if (fromPoint_ != 0 && q.number != fromPoint_) {
      Show(doc, "Point " + std::to_string(fromPoint_) + " to point " + std::to_string(q.number) +
                    ": " + Measured(doc, fromPoint_, q.number));
    } else if (fromPoint_ == 0) {
      Show(doc, "Point " + std::to_string(q.number) + ": click the point to measure to");
    }
    fromPoint_ = q.number;
    double x = NOT_SET, y = NOT_SET;
    doc.GetPoint(event.image, q.number, x, y);
    // Both ends start at the mark itself, not at the click, so the rubber line has no length until
    // the mouse moves.
    anchor_ = mouse_ = event.view.ImageToWindow(x, y);
    return;
  }
  int line = 0;
  double distance = 1000000.0;
  doc.FindNearestLine(event.image, event.at.x(), event.at.y(), line, distance);
  // Written as a negation so that a NaN distance is refused too. A line click leaves fromPoint_
  // alone, and a chain in progress goes on from the same point.
  if (line == 0 || !(distance < event.tolerance)) return;
  int a = 0, b = 0;
  doc.GetLine(line, a, b);
  Show(doc, "Line " + std::to_string(line) + " (points " + std::to_string(a) + " and " +
                std::to_string(b) + "): " + Measured(doc, a, b));
}

void MeasureTool::Move(const ToolEvent& event) {
  // No button is tested, so the rubber line follows the mouse between clicks.
  if (fromPoint_ != 0) mouse_ = event.window;
}

RubberFigure MeasureTool::Rubber(const CKorvanelView&) const {
  if (fromPoint_ == 0) return {};
  return RubberFigure::Line(anchor_, mouse_);
}

}  // namespace korvanel
