// Help: the HTML manual, opened in the desktop's browser. It is the program's own file name with
// the extension "html", next to the program (a build runs with its own copy), or else in the
// installed documentation folder.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <string>

#include "framework/prompts.h"

namespace korvanel {

// The program's path with its extension replaced by "html": /opt/k/prog -> /opt/k/prog.html.
QString HelpPathFor(const QString& programPath);
// The manual to open: next to the running program when it is there, else the installed one.
QString HelpFilePath();
// Asks the desktop to show the manual (open, QDesktopServices::openUrl by default). Without a
// program that shows it (no browser on the machine), the user is told where the manual is.
void OpenHelp(Prompts& prompts, const std::function<bool(const QUrl&)>& open = {});
// What the user is told then: that the manual could not be shown, and where it is.
std::string HelpNotShownMessage(const QString& path);

}  // namespace korvanel
