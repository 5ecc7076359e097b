// The line tool: each click near a point continues a chain of lines from the previous point.
#include "framework/status_text.h"
#include "model/korvanel_doc.h"
#include "views/editing_tools.h"

namespace korvanel {

void LineTool::LeftPress(const ToolEvent& event) {
  const Hit q = NearestPoint(event);
  if (!q.found()) return;
  CKorvanelDoc& doc = event.doc;
  if (chain_.point != 0 && q.number != chain_.point) {
    doc.AddLine(chain_.point, q.number);
    doc.EndUserAction();
    doc.UpdateAllViews(nullptr, 0);
  }
  chain_.ContinueFrom(event, q.number);
  doc.services().status.SetStatusText(CKorvanelDoc::LineStep(chain_.point));
}

void LineTool::Move(const ToolEvent& event) {
  chain_.Follow(event);
}

void LineTool::RightPress(const ToolEvent& event) {
  chain_.point = 0;
  event.doc.services().status.SetStatusText(CKorvanelDoc::LineStep(0));
}

RubberFigure LineTool::Rubber(const CKorvanelView&) const {
  return chain_.Rubber();
}

}  // namespace korvanel
