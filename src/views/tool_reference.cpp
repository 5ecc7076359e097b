// The reference tool: the first click picks (or places) the reference point; clicks on other
// photographs give that number to the point clicked, or place the reference point where nothing
// is marked. Shift makes new numbers instead: it detaches a clicked point from its number.
#include <QApplication>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "framework/project_text.h"
#include "framework/status_text.h"
#include "model/korvanel_doc.h"
#include "model/point_proposals.h"
#include "views/editing_tools.h"

namespace korvanel {
namespace {

// The first photograph on which both points are marked, 0 when none: such points are two
// physical points, and joining them would delete one of them there.
int SharedPhotograph(const CKorvanelDoc& doc, int a, int b) {
  for (int i = 1; i <= doc.GetImageCount(); ++i)
    if (doc.IsPointSet(i, a) && doc.IsPointSet(i, b)) return i;
  return 0;
}

int PhotographsMarking(const CKorvanelDoc& doc, int point) {
  int count = 0;
  for (int i = 1; i <= doc.GetImageCount(); ++i) count += doc.IsPointSet(i, point) ? 1 : 0;
  return count;
}

// Gives `clicked` the reference number `reference` unless the two are one photograph's two
// points; the status bar says what was done or why not.
void Join(CKorvanelDoc& doc, int reference, int clicked) {
  StatusText& status = doc.services().status;
  if (const int shared = SharedPhotograph(doc, reference, clicked)) {
    status.SetStatusText(FormatText(
        "Points %d and %d are both marked on photograph %d: not joined. Zoom in to place point %d.",
        std::min(reference, clicked), std::max(reference, clicked), shared, reference));
    QApplication::beep();
    return;
  }
  const int count = PhotographsMarking(doc, clicked);
  doc.RenumberPoint(reference, clicked);
  status.SetStatusText(FormatText("Point %d joined to point %d on %d photograph%s.", clicked,
                                  reference, count, count == 1 ? "" : "s"));
}

}  // namespace

void ReferenceTool::LeftPress(const ToolEvent& event) {
  CKorvanelDoc& doc = event.doc;
  const int p = doc.referencePoint;
  const Hit q = NearestPoint(event);
  const double x = event.at.x(), y = event.at.y();
  std::string note;  // how far a refined click moved
  if (p != 0 && !doc.IsPointSet(event.image, p)) {
    if (q.found()) {
      Join(doc, p, q.number);
      doc.UpdateAllViews(nullptr, 0);
      return;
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
