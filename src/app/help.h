// Help: the HTML manual, opened in the desktop's browser. It is the program's own file name with
// the extension "html", next to the program (a build runs with its own copy), or else in the
// installed documentation folder.
#pragma once

#include <QString>

class QObject;
class QProcess;
#include <string>

#include "framework/prompts.h"

namespace korvanel {

// The program's path with its extension replaced by "html": /opt/k/prog -> /opt/k/prog.html.
QString HelpPathFor(const QString& programPath);
// The manual to open: next to the running program when it is there, else the installed one.
QString HelpFilePath();
// The desktop's program that opens a file in the program the user chose for it.
inline constexpr const char* kDesktopOpener = "xdg-open";
// Asks the desktop to show the manual: runs `opener` on its address, owned by `owner`. When the
// opener cannot be started or ends with a failure (no browser, a browser that would not start),
// the user is told where the manual is. Returns the running opener.
QProcess* OpenHelp(Prompts& prompts, QObject& owner,
                   const QString& opener = QString::fromLatin1(kDesktopOpener));
// What the user is told then: that the manual could not be shown, and where it is.
std::string HelpNotShownMessage(const QString& path);

}  // namespace korvanel
