#include "app/help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace korvanel {

QString HelpPathFor(const QString& programPath) {
  const QFileInfo program(programPath);
  return program.dir().filePath(program.completeBaseName() + QStringLiteral(".html"));
}

QString HelpFilePath() {
  const QString beside = HelpPathFor(QCoreApplication::applicationFilePath());
  if (QFileInfo(beside).isFile()) return beside;
  return QDir(QStringLiteral(KORVANEL_DOC_DIR)).filePath(QStringLiteral("korvanel.html"));
}

std::string HelpNotShownMessage(const QString& path) {
  return "The manual could not be shown: no program to open it was found.\n\nIt is at " +
         path.toStdString();
}

void OpenHelp(Prompts& prompts, const std::function<bool(const QUrl&)>& open) {
  const QString path = HelpFilePath();
  const QUrl url = QUrl::fromLocalFile(path);
  const bool shown = open ? open(url) : QDesktopServices::openUrl(url);
  if (!shown)
    prompts.Message(HelpNotShownMessage(path), MessageButtons::Ok, MessageIcon::Information);
}

}  // namespace korvanel
