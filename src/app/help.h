// Help: the HTML manual, opened in the desktop's browser. It is the program's own file name with
// the extension "html", next to the program (a build runs with its own copy), or else in the
// installed documentation folder.
#pragma once

#include <QString>

namespace korvanel {

// The program's path with its extension replaced by "html": /opt/k/prog -> /opt/k/prog.html.
QString HelpPathFor(const QString& programPath);
// The manual to open: next to the running program when it is there, else the installed one.
QString HelpFilePath();
// Asks the desktop to show the manual; a missing viewer or file shows nothing from here.
void OpenHelp();

}  // namespace korvanel
