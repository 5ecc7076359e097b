/*
 * Works out where the HTML manual lies and hands its location to the desktop.
 */
#include "app/help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace korvanel {

QString HelpPathFor(const QString& programPath) {
  const QFileInfo program(programPath);
  // completeBaseName drops only the last extension, so a program named prog.2.bin gets
  // prog.2.html.
  return program.dir().filePath(program.completeBaseName() + QStringLiteral(".html"));
}

QString HelpFilePath() {
  const QString beside = HelpPathFor(QCoreApplication::applicationFilePath());
  if (QFileInfo(beside).isFile()) return beside;
  return QDir(QStringLiteral(KORVANEL_DOC_DIR)).filePath(QStringLiteral("korvanel.html"));
}

void OpenHelp() {
  QDesktopServices::openUrl(QUrl::fromLocalFile(HelpFilePath()));
}

}  // namespace korvanel
