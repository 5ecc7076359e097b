// The point tool: every click marks a point under the next free number.
#include "model/korvanel_doc.h"
#include "views/editing_tools.h"
#include "views/korvanel_view.h"
#include "views/tool_geometry.h"

namespace korvanel {

void PointTool::LeftPress(const ToolEvent& event) {
  CKorvanelDoc& doc = event.doc;
  // With every number used nothing is added; the action still ends.
  doc.AddPointAtNextNumber(event.image, event.at.x(), event.at.y());
  doc.EndUserAction();
  event.view.Redraw(NewPointRepaintRect(event.window, doc.settings.markerSize));
}

}  // namespace korvanel
