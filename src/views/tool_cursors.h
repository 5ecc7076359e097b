// The mouse cursors of the editing tools, drawn by the program: the standard arrow for the pick
// tool, and for the others a cross hair or an arrow with the tool's sign at its lower right.
#pragma once

#include <QCursor>

namespace korvanel {

// The cursor over an image view's client area while `tool` (a currentTool value) is the
// project's tool; the arrow for values without a cursor of their own.
QCursor ToolCursor(int tool);

}  // namespace korvanel
