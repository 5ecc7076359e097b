// The whole application on the offscreen platform with scripted answers to its questions, and a
// project of small BMP photographs in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QMdiArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolBar>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "app/child_frame.h"
#include "app/korvanel_app.h"
#include "app/main_frame.h"
#include "app/project_manager.h"
#include "app/qt_window_host.h"
#include "app/zoom_box.h"
#include "framework/prompts.h"
#include "model/korvanel_doc.h"
#include "support/bmp_file.h"
#include "views/korvanel_view.h"

namespace korvanel::test {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AppTest : public ::testing::Test {
 protected:
  void TearDown() override {
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::string File(const std::string& name) const {
    return dir.filePath(QString::fromStdString(name)).toStdString();
  }

  // Photographs p1.bmp .. pN.bmp (64 x 48) and t.kpf naming them, with point 1 on each.
  std::string WriteProject(int photographs) {
    std::string text = "1123\r\nKorvanel file format 1.0\r\n";
    for (int k = 1; k <= photographs; ++k) {
      // Appended piece by piece: "literal" + std::string trips a false -Wrestrict in GCC 12 -O3.
      const std::string number = std::to_string(k);
      const std::string name = std::string("p").append(number).append(".bmp");
      WriteBmp(File(name), 64, 48, static_cast<std::uint8_t>(40 * k));
      text.append("0\r\nBITMAP\r\n2\r\n").append(number).append("\r\n5\r\n");
      text.append(File(name)).append("\r\n");
      text.append("0\r\nIMAGEPOINT\r\n200\r\n1\r\n2\r\n").append(number);
      text.append("\r\n10\r\n10\r\n20\r\n12\r\n");
    }
    text += "0\r\nEOF\r\n";
    const std::string path = File("t.kpf");
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // The bundled sample, copied so that saving it is harmless; returns the project's path.
  std::string CopySample() {
    const QString from = QStringLiteral(KORVANEL_SAMPLE_DIR);
    QFile::copy(from + QStringLiteral("/house.kpf"), dir.filePath(QStringLiteral("house.kpf")));
    for (int k = 1; k <= 6; ++k) {
      const QString name = QStringLiteral("house%1.jpg").arg(k);
      QFile::copy(from + QLatin1Char('/') + name, dir.filePath(name));
    }
    return File("house.kpf");
  }

  // Starts the application with these arguments after the program name.
  bool Start(std::vector<QString> arguments = {}) {
    // Each test starts with an empty recent-file list unless it asks to keep the last one.
    if (!keepRecentFiles) QSettings(QStringLiteral("Brenvik"), QStringLiteral("Korvanel")).clear();
    app = std::make_unique<CKorvanelApp>(AppOptions{realDialogs ? nullptr : &prompts});
    QStringList list{QStringLiteral("korvanel"), QStringLiteral("--no-splash")};
    for (const QString& a : arguments) list << a;
    return app->InitInstance(list);
  }
  bool StartWith(const std::string& project) { return Start({QString::fromStdString(project)}); }

  CKorvanelDoc* Project() const {
    const std::vector<CKorvanelDoc*> docs = app->projects().Projects();
    return docs.empty() ? nullptr : docs.front();
  }
  std::vector<CChildFrame*> Frames() const { return app->windows().Frames(); }
  CChildFrame* ActiveFrame() const { return app->windows().ActiveFrame(); }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (CChildFrame* frame : Frames()) titles.push_back(frame->windowTitle().toStdString());
    return titles;
  }
  bool Asked(const std::string& text) const {
    for (const MessageRequest& m : prompts.messages()) {
      if (m.text == text) return true;
    }
    return false;
  }

  QTemporaryDir dir;
  bool keepRecentFiles = false;
  // The program's own message boxes and dialogs instead of the scripted answers.
  bool realDialogs = false;
  ScriptedPrompts prompts;
  std::unique_ptr<CKorvanelApp> app;
};

}  // namespace korvanel::test
