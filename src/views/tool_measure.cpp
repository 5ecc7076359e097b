// The measure tool: model distances between clicked points, or the length of a clicked line.
#include <optional>
#include <string>

#include "framework/status_text.h"
#include "model/korvanel_doc.h"
#include "views/editing_tools.h"
#include "views/residual_overlay.h"

namespace korvanel {
namespace {

// An empty optional becomes words, so callers can append the result as it is.
std::string Measured(const CKorvanelDoc& doc, int pointA, int pointB) {
  const std::optional<double> length = doc.ModelDistance(pointA, pointB);
  return length ? FormatModelLength(doc, *length) : std::string("not calculated");
}

void Show(CKorvanelDoc& doc, const std::string& text) {
  doc.services().status.SetStatusText(text);
}

}  // namespace

// A point within reach wins over a line. Clicks on points 3, 7 and 9 show a prompt, then the
// distance from 3 to 7, then from 7 to 9; a second click on the chain's current point leaves the
// status text alone.
void MeasureTool::LeftPress(const ToolEvent& event) {
  CKorvanelDoc& doc = event.doc;
  const Hit q = NearestPoint(event);
  if (q.found()) {
    const int from = chain_.point;
    if (from != 0 && q.number != from) {
      Show(doc, "Point " + std::to_string(from) + " to point " + std::to_string(q.number) + ": " +
                    Measured(doc, from, q.number));
    } else if (from == 0) {
      Show(doc, "Point " + std::to_string(q.number) + ": click the point to measure to");
    }
    chain_.ContinueFrom(event, q.number);
    return;
  }
  int line = 0;
  double distance = 1000000.0;
  doc.FindNearestLine(event.image, event.at.x(), event.at.y(), line, distance);
  if (line == 0 || !(distance < event.tolerance)) return;
  int a = 0, b = 0;
  doc.GetLine(line, a, b);
  Show(doc, "Line " + std::to_string(line) + " (points " + std::to_string(a) + " and " +
                std::to_string(b) + "): " + Measured(doc, a, b));
}

void MeasureTool::Move(const ToolEvent& event) {
  chain_.Follow(event);
}

RubberFigure MeasureTool::Rubber(const CKorvanelView&) const {
  return chain_.Rubber();
}

}  // namespace korvanel
