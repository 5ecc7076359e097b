// The reference tool: the first click picks (or places) the reference point; clicks on other
// photographs give that number to the point clicked, or place the reference point where nothing
// is marked. Shift makes new numbers instead: it detaches a clicked point from its number.
#include <cmath>
#include <optional>
#include <string>

#include "framework/status_text.h"
#include "model/korvanel_doc.h"
#include "model/point_proposals.h"
#include "views/editing_tools.h"

namespace korvanel {

void ReferenceTool::LeftPress(const ToolEvent& event) {
  CKorvanelDoc& doc = event.doc;
  const int p = doc.referencePoint;
  const Hit q = NearestPoint(event);
  const double x = event.at.x(), y = event.at.y();
  std::string note;  // how far a refined click moved
  if (p != 0 && !doc.IsPointSet(event.image, p)) {
    if (q.found()) {
      doc.RenumberPoint(p, q.number);
    } else if (!event.shift) {
      const std::optional<PixelPosition> fit =
          doc.settings.refineClicks ? RefinedClick(doc, event.image, p, x, y) : std::nullopt;
      doc.SetPoint(event.image, p, fit ? fit->x : x, fit ? fit->y : y);
      if (fit) note = RefinedClickNote(p, std::hypot(fit->x - x, fit->y - y));
    } else if (const int added = doc.AddPointAtNextNumber(event.image, x, y)) {
      doc.referencePoint = added;
    }
  } else if (q.found() && !event.shift) {
    doc.referencePoint = q.number;
  } else if (q.found()) {
    // Detach: the mark keeps its place under a new number and leaves the old one.
    double qx = NOT_SET, qy = NOT_SET;
    doc.GetPoint(event.image, q.number, qx, qy);
    if (doc.AddPointAtNextNumber(event.image, qx, qy) != 0) doc.DeletePoint(event.image, q.number);
  } else if (const int added = doc.AddPointAtNextNumber(event.image, x, y)) {
    doc.referencePoint = added;
  }
  ShowProposals(doc, doc.referencePoint);
  doc.services().status.SetStatusText(note + doc.ReferenceStep());
  doc.UpdateAllViews(nullptr, 0);
}

void ReferenceTool::RightPress(const ToolEvent& event) {
  event.doc.referencePoint = 0;
  event.doc.services().status.SetStatusText(event.doc.ReferenceStep());
}

}  // namespace korvanel
