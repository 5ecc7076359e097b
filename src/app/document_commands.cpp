/*
 * Runs one project's commands and reports when they are available: saving, closing, options,
 * target search and the table and 3D windows. Both methods decline everything while SetDocument
 * has supplied no project, then offer the id to the export commands, and only then use their own
 * switch. A false result leaves the id to the next target in the chain.
 */
#include "app/document_commands.h"

#include "app/project_manager.h"
#include "app/qt_window_host.h"
#include "app/target_commands.h"
#include "export/export_commands.h"
#include "framework/command_ids.h"
#include "framework/prompts.h"
#include "model/korvanel_doc.h"
#include "options/options_sheet.h"

namespace korvanel {

bool DocumentCommands::OnCommand(int id) {
  if (doc_ == nullptr) return false;
  if (OnExportCommand(*doc_, id)) return true;
  switch (id) {
    case cmd::kFileSave:
      projects_.Save(*doc_);
      return true;
    case cmd::kFileSaveAs:
      projects_.SaveAs(*doc_);
      return true;
    case cmd::kFileClose:
      projects_.CloseProject(*doc_);
      return true;
    case cmd::kOptions:
      ShowOptionsSheet(*doc_, dialogParent_);
      return true;
    case cmd::kFindTargets:
      // The condition of OnUpdateCommand again. When it fails nothing is searched, but the id
      // still counts as handled.
      if (doc_->imageCount > 0 && !CKorvanelDoc::AnyCalculationOnStack())
        FindTargetsCommand(*doc_, dialogParent_);
      return true;
    case cmd::kTable:
    case cmd::k3DViewer: {
      const ViewKind kind = id == cmd::kTable ? ViewKind::Table : ViewKind::ThreeD;
      // Without a factory for this kind the id is declined silently; the message below is for a
      // window that was due but could not be opened.
      if (!windows_.HasViewFactory(kind)) return false;
      // Each invocation opens another window.
      if (!windows_.OpenWindow(*doc_, kind))
        doc_->prompts().Message(CKorvanelDoc::kNoWindowMessage);
      return true;
    }
    default:
      return false;
  }
}

bool DocumentCommands::OnUpdateCommand(int id, CommandState& state) {
  if (doc_ == nullptr) return false;
  if (OnUpdateExportCommand(id, state)) return true;
  switch (id) {
    case cmd::kFileSave:
    case cmd::kFileSaveAs:
    case cmd::kFileClose:
    case cmd::kOptions:
      state.enabled = true;
      return true;
    case cmd::kFindTargets:
      // A calculation reads the marks while it pumps events.
      state.enabled = doc_->imageCount > 0 && !CKorvanelDoc::AnyCalculationOnStack();
      return true;
    case cmd::kTable:
      state.enabled = windows_.HasViewFactory(ViewKind::Table);
      return true;
    case cmd::k3DViewer:
      state.enabled = windows_.HasViewFactory(ViewKind::ThreeD);
      return true;
    default:
      return false;
  }
}

}  // namespace korvanel
