// The commands every project answers through the framework's document class: Save, Save As and
// Close, File > Export > VRML and DXF and Tools > Options (the document sits below the exports and
// the options sheet), and the table and 3D windows (available once their views are registered). In
// the routing chain it follows the project document itself.
#pragma once

#include "framework/command_target.h"

class QWidget;

namespace korvanel {

class CKorvanelDoc;
class ProjectManager;
class QtWindowHost;

class DocumentCommands : public CommandTarget {
 public:
  // Dialogs of these commands (the options sheet) open over dialogParent.
  DocumentCommands(ProjectManager& projects, QtWindowHost& windows, QWidget* dialogParent)
      : projects_(projects), windows_(windows), dialogParent_(dialogParent) {}

  void SetDocument(CKorvanelDoc* doc) { doc_ = doc; }

  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, CommandState& state) override;

 private:
  ProjectManager& projects_;
  QtWindowHost& windows_;
  QWidget* dialogParent_;
  CKorvanelDoc* doc_ = nullptr;
};

}  // namespace korvanel
