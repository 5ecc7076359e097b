/*
 * Finds the HTML manual and starts a separate program to show it, without waiting for the result.
 * Two signal handlers later delete the process object and, after a failure, tell the user where
 * the manual is.
 */
#include "app/help.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace korvanel {

QString HelpPathFor(const QString& programPath) {
  const QFileInfo program(programPath);
  // completeBaseName drops only the last suffix: /opt/k/prog.1.exe gives /opt/k/prog.1.html.
  return program.dir().filePath(program.completeBaseName() + QStringLiteral(".html"));
}

QString HelpFilePath() {
  const QString beside = HelpPathFor(QCoreApplication::applicationFilePath());
  if (QFileInfo(beside).isFile()) return beside;
  return QDir(QStringLiteral(KORVANEL_DOC_DIR)).filePath(QStringLiteral("korvanel.html"));
}

std::string HelpNotShownMessage(const QString& path) {
  return "The manual could not be shown: no program to open it was found, or it failed.\n\nIt is "
         "at " +
         path.toStdString();
}

QProcess* OpenHelp(Prompts& prompts, QObject& owner, const QString& opener) {
  const QString path = HelpFilePath();
  auto* process = new QProcess(&owner);
  // The opener's own complaints are no business of the terminal the program was started from.
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  // The path is copied, but prompts is held by reference and must outlive the process.
  const auto tell = [&prompts, path] {
    prompts.Message(HelpNotShownMessage(path), MessageButtons::Ok, MessageIcon::Information);
  };
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, tell](QProcess::ProcessError error) {
                     // Other errors, such as a crash, are followed by finished, which reports
                     // them; acting here too would tell the user twice. After FailedToStart no
                     // finished signal comes.
                     if (error != QProcess::FailedToStart) return;
                     process->deleteLater();
                     tell();
                   });
  QObject::connect(process, &QProcess::finished, process,
                   [process, tell](int exitCode, QProcess::ExitStatus status) {
                     process->deleteLater();
                     if (status != QProcess::NormalExit || exitCode != 0) tell();
                   });
  process->start(opener, {QUrl::fromLocalFile(path).toString()});
  return process;
}

}  // namespace korvanel
