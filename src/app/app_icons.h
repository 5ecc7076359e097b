// Icons: the desktop theme's standard ones where the theme has them, clear drawings of our own
// for the tools, Calculate and everything the theme lacks.
#pragma once

#include <QIcon>

#include "app/command_table.h"

namespace korvanel {

QIcon CommandIconFor(CommandIcon icon);
// The program's own drawing without the theme (toolbar tests and the splash use it).
QIcon DrawnIcon(CommandIcon icon);
// The program and its .kpf files: a photograph with a marked, referenced point.
QIcon ProgramIcon();

}  // namespace korvanel
