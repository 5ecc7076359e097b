// The document's export commands, for its command handler: the document sits below the exports,
// so whoever routes commands to a document offers them here first.
#pragma once

namespace korvanel {

class CKorvanelDoc;
struct CommandState;

// Runs File > Export > VRML (32791), DXF (32792), OBJ (32840), glTF (32842) or Point Cloud
// (32843); false for any other command id.
bool OnExportCommand(const CKorvanelDoc& doc, int id);
// The export commands are available whenever a project window is active: always enabled.
bool OnUpdateExportCommand(int id, CommandState& state);

}  // namespace korvanel
