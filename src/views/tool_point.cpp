// The point tool: every click marks a point under the next free number.
#include "model/korvanel_doc.h"
#include "model/point_proposals.h"
#include "views/editing_tools.h"
#include "views/korvanel_view.h"
#include "views/tool_geometry.h"

namespace korvanel {

void PointTool::LeftPress(const ToolEvent& event) {
  CKorvanelDoc& doc = event.doc;
  // With every number used nothing is added; the action still ends.
  const int added = doc.AddPointAtNextNumber(event.image, event.at.x(), event.at.y());
  doc.EndUserAction();
  const bool proposed = !doc.proposals.empty();
  ShowProposals(doc, added);
  // Proposals come and go on the other photographs' windows too.
  if (proposed || !doc.proposals.empty()) {
    doc.UpdateAllViews(nullptr, 0);
  } else {
    event.view.Redraw(NewPointRepaintRect(event.window, doc.settings.markerSize));
  }
}

}  // namespace korvanel
