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
    default:
      return Document::OnCommand(id);
  }
}

bool CKorvanelDoc::OnUpdateCommand(int id, CommandState& state) {
  switch (id) {
    case cmd::kUndo:
      state.enabled = CanUndo();
      return true;
    default:
      return Document::OnUpdateCommand(id, state);
  }
}

}  // namespace korvanel
