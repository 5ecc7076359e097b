// The commands the project document answers, and their menu and toolbar states.
#include <string>

#include "framework/command_ids.h"
#include "framework/out_of_memory.h"
#include "framework/status_text.h"
#include "model/korvanel_doc.h"
#include "model/view_hints.h"

namespace korvanel {
namespace {

// The tool value a tool command selects; 0 for other commands.
int ToolOfCommand(int id) {
  // Both handlers use the result as a condition, so 0 sends the id on to their other cases; a tool
  // constant equal to 0 could not be selected through here.
  switch (id) {
    case cmd::kPickTool:
      return kToolPick;
    case cmd::kPointTool:
      return kToolPoint;
    case cmd::kLineTool:
      return kToolLine;
    case cmd::kReferenceTool:
      return kToolReference;
    case cmd::kMeasureTool:
      return kToolMeasure;
    case cmd::kPolygonTool:
      return kToolPolygon;
    case cmd::kZoomTool:
      return kToolZoom;
    default:
      return 0;
  }
}

// A tool command: the tool of every image view of the project; referencing ends and the views
// start the new tool afresh.
void SelectTool(CKorvanelDoc& doc, int tool) {
  doc.currentTool = tool;
  // ToolGuidance reads both currentTool and referencePoint, so both are set before it is asked.
  // With point 12 left over, choosing the reference tool would ask for point 12 on another
  // photograph instead of a new start.
  doc.referencePoint = 0;
  // The last tool's guidance goes with it.
  doc.services().status.SetStatusText(doc.ToolGuidance());
  doc.UpdateAllViews(nullptr, kToolChangedHint);
}

}  // namespace

// A referencePoint of 0 means that no point is being referenced yet, which is also the state
// SelectTool leaves behind.
std::string CKorvanelDoc::ReferenceStep() const {
  if (referencePoint == 0) return "Click the point to reference, or an empty place for a new one";
  return "Click point " + std::to_string(referencePoint) +
         " on another photograph; right-click to end";
}

// Tools without a case give an empty text, which SelectTool still passes to the status line in
// place of the last tool's guidance. Line and polygon ask for their first step because a newly
// chosen tool has no start point or corners yet.
std::string CKorvanelDoc::ToolGuidance() const {
  switch (currentTool) {
    case kToolReference:
      return ReferenceStep();
    case kToolPick:
      return "Click a point, line or polygon to select it, or drag a band around several; Ctrl "
             "adds to the selection";
    case kToolLine:
      return LineStep(0);
    case kToolPolygon:
      return PolygonStep(0);
    default:
      return {};
  }
}

std::string CKorvanelDoc::LineStep(int startPoint) {
  if (startPoint == 0) return "Click the point the line starts from";
  return "Click the point the line from point " + std::to_string(startPoint) +
         " goes to; right-click to end";
}

// The argument counts the corners already clicked, so 1 asks for corner point 2. Three has its own
// text because the polygon can end there as a triangle.
std::string CKorvanelDoc::PolygonStep(int corners) {
  switch (corners) {
    case 0:
      return "Click the polygon's first corner point";
    case 3:
      return "Click the fourth corner point, or right-click for a triangle";
    default:
      return "Click corner point " + std::to_string(corners + 1) + " of the polygon";
  }
}

// Ids are offered in turn to the tools, the switch, the image set commands and last the base
// class; the result tells whether one of them took the id. OnUpdateCommand follows the same order,
// so a new command needs a case in both.
bool CKorvanelDoc::OnCommand(int id) {
  if (const int tool = ToolOfCommand(id)) {
    SelectTool(*this, tool);
    return true;
  }
  switch (id) {
    case cmd::kUndo:
      GuardOutOfMemory(prompts(), [&] { Undo(); });
      return true;
    case cmd::kRedo:
      GuardOutOfMemory(prompts(), [&] { Redo(); });
      return true;
    case cmd::kCalculate:
    case cmd::kCalculateToolbar:
      Calculate();
      return true;
    case cmd::kStopCalculation:
      StopCalculation();
      return true;
    case cmd::kResetCalculation:
      GuardOutOfMemory(prompts(), [&] { ResetCalculation(); });
      return true;
    default:
      return OnImageSetCommand(id) || Document::OnCommand(id);
  }
}

bool CKorvanelDoc::OnUpdateCommand(int id, CommandState& state) {
  if (const int tool = ToolOfCommand(id)) {
    state.enabled = true;
    state.checked = currentTool == tool;
    return true;
  }
  switch (id) {
    case cmd::kUndo:
      state.enabled = UndoPossible();
      // Without a name the state's text is left as the caller gave it.
      if (const std::string name = UndoName(); !name.empty()) state.text = "Undo " + name;
      return true;
    case cmd::kRedo:
      state.enabled = RedoPossible();
      if (const std::string name = RedoName(); !name.empty()) state.text = "Redo " + name;
      return true;
    case cmd::kCalculate:
    case cmd::kCalculateToolbar:
      // It would do nothing while a calculation runs, in any project.
      state.enabled = !AnyCalculationOnStack();
      return true;
    case cmd::kStopCalculation:
      // Stopping concerns this project's own calculation, while Calculate above is held back by a
      // calculation in any project.
      state.enabled = calculating;
      return true;
    case cmd::kResetCalculation:
      state.enabled = true;
      return true;
    default:
      return OnUpdateImageSetCommand(id, state) || Document::OnUpdateCommand(id, state);
  }
}

}  // namespace korvanel
