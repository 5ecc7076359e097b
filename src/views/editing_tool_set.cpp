/*
 * Routes the mouse and key events of an image view to the tool the document has selected, and
 * keeps that tool's rubber figure painted. The mouse handlers check for a document, pack the event
 * with MakeEvent and call the tool inside WithRubber, which repaints the area the figure covered
 * and now covers. Keys mainly act on the document: choice of photograph, display switches,
 * proposals and moves of the selected point. A release of the left button or of a key ends the
 * user action.
 */
#include "views/editing_tool_set.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "framework/command_ids.h"
#include "framework/status_text.h"
#include "framework/window_host.h"
#include "model/korvanel_doc.h"
#include "model/point_proposals.h"
#include "views/korvanel_view.h"
#include "views/residual_overlay.h"
#include "views/tool_geometry.h"

namespace korvanel {
namespace {

// The event as the tool sees it. Shift and Ctrl count when the view saw them go down or the
// event carries them (they may have been pressed while another window had the focus).
ToolEvent MakeEvent(CKorvanelView& view, CKorvanelDoc& doc, const QMouseEvent& event) {
  // The image position is worked out from the rounded window point, so both positions in the event
  // agree.
  const QPoint window = event.position().toPoint();
  return ToolEvent{view,
                   doc,
                   view.imageNumber,
                   window,
                   view.WindowToImage(QPointF(window)),
                   (event.buttons() & Qt::LeftButton) != 0,
                   view.shiftDown() || (event.modifiers() & Qt::ShiftModifier) != 0,
                   view.ctrlDown() || (event.modifiers() & Qt::ControlModifier) != 0,
                   (event.modifiers() & Qt::AltModifier) != 0,
                   SnapTolerance(doc.settings.snapDistance, view.zoom)};
}

// A display switch: 1 becomes 0, anything else 1.
// Enter sets the proposals shown, as one action; without any it is left to others.
bool AcceptProposalsKey(CKorvanelDoc& doc) {
  if (doc.proposals.empty()) return false;
  // Read before the call, so the note does not depend on what accepting leaves in the list.
  const int point = doc.proposals.front().point;
  const int set = AcceptShownProposals(doc);
  doc.services().status.SetStatusText(AcceptedNote(set, point));
  doc.UpdateAllViews(nullptr, 0);
  return true;
}

void Toggle(CKorvanelDoc& doc, int& setting) {
  setting = setting == 1 ? 0 : 1;
  doc.UpdateAllViews(nullptr, 0);
}

}  // namespace

EditingToolSet::EditingToolSet() {
  // The tool numbers are the indices; ToolFor gives null for a slot left empty or a number out of
  // range.
  tools_[kToolPoint] = std::make_unique<PointTool>();
  tools_[kToolLine] = std::make_unique<LineTool>();
  tools_[kToolReference] = std::make_unique<ReferenceTool>();
  tools_[kToolPick] = std::make_unique<PickTool>();
  tools_[kToolMeasure] = std::make_unique<MeasureTool>();
  tools_[kToolPolygon] = std::make_unique<PolygonTool>();
  tools_[kToolZoom] = std::make_unique<ZoomTool>();
}

EditingToolSet::~EditingToolSet() = default;

EditingTool* EditingToolSet::ToolFor(int tool) const {
  if (tool < 0 || tool >= static_cast<int>(tools_.size())) return nullptr;
  return tools_[tool].get();
}

RubberFigure EditingToolSet::CurrentRubber(const CKorvanelView& view) const {
  const CKorvanelDoc* doc = view.GetDocument();
  EditingTool* tool = doc != nullptr ? ToolFor(doc->currentTool) : nullptr;
  // An empty figure stands for no document or no tool, so painting and comparing need no case of
  // their own.
  return tool != nullptr ? tool->Rubber(view) : RubberFigure{};
}

// Compares the figure before and after `body` and repaints only on a change. The area joins both
// bounds: a line that shrinks from x = 10..80 to 10..50 needs 10..80, or its old end would stay on
// the screen.
template <class Body>
void EditingToolSet::WithRubber(CKorvanelView& view, Body&& body) {
  const RubberFigure before = CurrentRubber(view);
  body();
  const RubberFigure after = CurrentRubber(view);
  if (after != before) view.RefreshOverlay(before.Bounds().united(after.Bounds()));
}

bool EditingToolSet::MousePress(CKorvanelView& view, QMouseEvent& event) {
  CKorvanelDoc* doc = view.GetDocument();
  if (doc == nullptr || view.Photograph() == nullptr) return false;
  const Qt::MouseButton button = event.button();
  if (button != Qt::LeftButton && button != Qt::RightButton) return false;
  const ToolEvent e = MakeEvent(view, *doc, event);
  // Kept from before the press, so the test at the end goes by the tool that got it, even if the
  // press changed the selection.
  const int current = doc->currentTool;
  EditingTool* tool = ToolFor(current);
  WithRubber(view, [&] {
    if (tool == nullptr) return;
    if (button == Qt::LeftButton) {
      tool->LeftPress(e);
    } else {
      tool->RightPress(e);
    }
  });
  if (button == Qt::RightButton && current != kToolZoom) doc->UpdateAllViews(nullptr, 0);
  return true;
}

// Qt sends a double click in place of the second press, so without this the second of two quick
// clicks would be lost.
bool EditingToolSet::MouseDoubleClick(CKorvanelView& view, QMouseEvent& event) {
  return MousePress(view, event);
}

bool EditingToolSet::MouseMove(CKorvanelView& view, QMouseEvent& event) {
  // Comes before the checks, so the cursor is updated even over a view without a photograph.
  view.UpdateCursor();
  CKorvanelDoc* doc = view.GetDocument();
  if (doc == nullptr || view.Photograph() == nullptr) return false;
  EditingTool* tool = ToolFor(doc->currentTool);
  if (tool == nullptr) return false;
  const ToolEvent e = MakeEvent(view, *doc, event);
  WithRubber(view, [&] { tool->Move(e); });
  return true;
}

bool EditingToolSet::MouseRelease(CKorvanelView& view, QMouseEvent& event) {
  CKorvanelDoc* doc = view.GetDocument();
  if (doc == nullptr) return false;
  if (event.button() != Qt::LeftButton) return true;
  // Every release ends the user action, whatever the tool: a whole drag undoes at once.
  doc->EndUserAction();
  EditingTool* tool = ToolFor(doc->currentTool);
  // The action has ended by now even when there is no tool or photograph to take the release.
  if (tool == nullptr || view.Photograph() == nullptr) return true;
  const ToolEvent e = MakeEvent(view, *doc, event);
  WithRubber(view, [&] { tool->LeftRelease(e); });
  return true;
}

// Needs a document, which KeyPress has tested. Returns true even if nothing moves (no point
// selected, several, or one not set in this photograph), so an arrow key counts as handled either
// way.
bool EditingToolSet::MoveSelectedPointByOnePixel(CKorvanelView& view, int key) {
  CKorvanelDoc& doc = *view.GetDocument();
  const int image = view.imageNumber;
  const NumberSelection& points = view.selection().points;
  if (points.Count(doc.highestPointNumber) != 1) return true;
  const int selected = points.Highest(doc.highestPointNumber);
  if (!doc.IsPointSet(image, selected)) return true;
  double x = NOT_SET, y = NOT_SET;
  doc.GetPoint(image, selected, x, y);
  // One pixel on the screen: at zoom 4 the step is 0.25 in the image, at zoom 0.5 it is 2.
  const double step = 1.0 / view.zoom;
  switch (key) {
    case Qt::Key_Left:
      x -= step;
      break;
    case Qt::Key_Right:
      x += step;
      break;
    case Qt::Key_Up:
      y -= step;
      break;
    // Down: KeyPress calls this for the four arrows alone.
    default:
      y += step;
      break;
  }
  doc.DeletePoint(image, selected);
  doc.SetPoint(image, selected, x, y);
  view.Redraw();
  return true;
}

bool EditingToolSet::KeyPress(CKorvanelView& view, QKeyEvent& event) {
  CKorvanelDoc* doc = view.GetDocument();
  if (doc == nullptr) return false;
  const int key = event.key();
  const int digit = DigitKeyPhotograph(key, event.nativeScanCode(),
                                       (event.modifiers() & Qt::KeypadModifier) != 0);
  if (digit != 0) {
    int n = digit;
    // A digit of 3 opens photograph 3, with Shift 13, with Ctrl 23, with both 33. A number above
    // imageCount opens nothing, yet the key counts as handled.
    if (view.ctrlDown()) n += 20;
    if (view.shiftDown()) n += 10;
    if (n >= 1 && n <= doc->imageCount) doc->services().windows.ActivateImageWindow(*doc, n);
    return true;
  }
  ProjectSettings& s = doc->settings;
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      return MoveSelectedPointByOnePixel(view, key);
    case Qt::Key_R:
      Toggle(*doc, s.showPoints);
      return true;
    case Qt::Key_P:
      Toggle(*doc, s.showPolygons);
      return true;
    case Qt::Key_L:
      Toggle(*doc, s.showLines);
      return true;
    case Qt::Key_N:
      Toggle(*doc, s.showPointNumbers);
      return true;
    case Qt::Key_D:
      Toggle(*doc, s.showLineLengths);
      return true;
    case Qt::Key_A:
      Toggle(*doc, s.showAllPolygons);
      return true;
    case Qt::Key_E:
      Toggle(*doc, s.showResidual);
      if (s.showResidual != 0)
        doc->services().status.SetStatusText(ResidualVectorsStatus(*doc, view.imageNumber));
      return true;
    case Qt::Key_F:
      view.ZoomToFit();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return AcceptProposalsKey(*doc);
    case Qt::Key_Escape:
      // Proposals go first: while some are shown Escape drops them and leaves a measuring chain
      // alone, which takes a second press.
      if (!doc->proposals.empty()) {
        doc->proposals.clear();
        doc->UpdateAllViews(nullptr, 0);
        return true;
      }
      // Ends a measuring chain; the other tools keep their own ways out.
      if (doc->currentTool != kToolMeasure) return false;
      WithRubber(view, [&] { ToolFor(kToolMeasure)->Reset(); });
      return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      view.OnCommand(cmd::kDelete);
      return true;
    default:
      return false;
  }
}

// X11 sends a release before every auto-repeated press; those releases end nothing, so a held
// arrow key stays one action.
bool EditingToolSet::KeyRelease(CKorvanelView& view, QKeyEvent& event) {
  CKorvanelDoc* doc = view.GetDocument();
  if (doc == nullptr || event.isAutoRepeat()) return false;
  doc->EndUserAction();
  // Not claimed as handled, even though the action has ended.
  return false;
}

void EditingToolSet::PaintOverlay(CKorvanelView& view, QPainter& painter) {
  CurrentRubber(view).Paint(painter);
}

void EditingToolSet::Reset(CKorvanelView&) {
  // All tools, not just the current one, so no half-done state waits in a tool selected later.
  for (const std::unique_ptr<EditingTool>& tool : tools_) {
    if (tool) tool->Reset();
  }
}

void EditingToolSet::NumbersShifted(CKorvanelView&) {
  for (const std::unique_ptr<EditingTool>& tool : tools_) {
    if (tool) tool->NumbersShifted();
  }
}

}  // namespace korvanel
