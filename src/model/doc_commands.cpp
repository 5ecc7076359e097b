// The commands the project document answers, and their menu and toolbar states.
#include "framework/command_ids.h"
#include "framework/out_of_memory.h"
#include "model/korvanel_doc.h"

namespace korvanel {

bool CKorvanelDoc::OnCommand(int id) {
  switch (id) {
    case cmd::kUndo:
      GuardOutOfMemory(prompts(), [&] { Undo(); });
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
  switch (id) {
    case cmd::kUndo:
      state.enabled = CanUndo();
      return true;
    case cmd::kCalculate:
    case cmd::kCalculateToolbar:
      // It would do nothing while a calculation runs, in any project.
      state.enabled = !AnyCalculationOnStack();
      return true;
    case cmd::kStopCalculation:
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
