// A long session with the program's own message boxes: a 40-photograph project opened,
// calculated with its warnings, a calculation stopped from the status bar, calculated again,
// saved on quitting and opened once more in the window as it was left. No box may be taller than
// the screen.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/app_fixture.h"
#include "app/box_answerer.h"
#include "framework/command_ids.h"
#include "solver/scene_fixture.h"

namespace korvanel::test {
namespace {

class SessionTest : public AppTest {
 protected:
  // Forty photographs around a small ball of points: every photograph holds every point, and
  // the points cover little of each photograph, which the calculation warns of.
  std::string WriteFortyPhotographs() {
    SceneOptions options;
    options.cameraCount = 40;
    options.stepDegrees = 9.0;
    options.pointCount = 16;
    options.ballRadius = 1.0;
    options.pixelNoise = 0.3;  // marks as placed by hand
    options.c = 500.0;
    options.imageWidth = 320;
    options.imageHeight = 240;
    const Scene scene = MakeScene(options);
    std::string text = "1123\r\nKorvanel file format 1.0\r\n";
    char line[160];
    for (int i = 1; i <= scene.imageCount(); ++i) {
      const std::string name = File("photo" + std::to_string(i) + ".bmp");
      WriteBmp(name, options.imageWidth, options.imageHeight, static_cast<std::uint8_t>(5 * i));
      std::snprintf(line, sizeof line, "0\r\nBITMAP\r\n2\r\n%d\r\n5\r\n", i);
      text += line + name + "\r\n";
      // 35 mm equivalent of the scene's principal distance.
      std::snprintf(line, sizeof line, "0\r\nFOCALLENGTH\r\n2\r\n%d\r\n400\r\n%f\r\n", i,
                    options.c * 35.0 / options.imageWidth);
      text += line;
      for (int p = 1; p <= scene.pointCount(); ++p) {
        std::snprintf(line, sizeof line,
                      "0\r\nIMAGEPOINT\r\n200\r\n%d\r\n2\r\n%d\r\n10\r\n%.6f\r\n20\r\n%.6f\r\n", p,
                      i, scene.mark(i, p).x, scene.mark(i, p).y);
        text += line;
      }
    }
    text += "0\r\nEOF\r\n";
    const std::string path = File("forty.kpf");
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string Status() const { return app->mainFrame().messagePane().text().toStdString(); }
};

TEST_F(SessionTest, FortyPhotographsOpenCalculateStopCalculateQuitAndOpenAgain) {
  realDialogs = true;
  const std::string project = WriteFortyPhotographs();
  ASSERT_TRUE(StartWith(project));
  CKorvanelDoc* doc = Project();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->GetImageCount(), 40);

  // The coverage warning is refused for the project, the calculation goes on; any other box
  // (the save question included) gets its first answer.
  BoxAnswerer answerer([](QMessageBox& box) -> QAbstractButton* {
    if (box.checkBox() != nullptr) {
      box.checkBox()->setChecked(true);
      return box.button(QMessageBox::Ok);
    }
    if (QAbstractButton* yes = box.button(QMessageBox::Yes)) return yes;
    return nullptr;
  });
  app->ExecuteCommand(cmd::kCalculate);
  ASSERT_FALSE(answerer.seen.empty());
  const BoxAnswerer::Seen& warnings = answerer.seen.front();
  EXPECT_TRUE(warnings.checkBox);
  EXPECT_TRUE(warnings.text.contains(QStringLiteral(" more photographs")));
  EXPECT_EQ(warnings.details.count(QStringLiteral(" cover only ")), 40);
  EXPECT_EQ(Status().rfind("Calculated: RMS ", 0), 0u) << Status();
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(doc->cameras[i].IsSolved()) << i + 1;
  EXPECT_TRUE(doc->coverageWarningOff);

  // Stopped with the status bar's button as soon as it shows.
  const std::size_t boxes = answerer.seen.size();
  QProgressBar& bar = app->mainFrame().progressBar();
  QPushButton& stop = app->mainFrame().stopButton();
  int stepsSeen = 0;
  QTimer stopper;
  stopper.setInterval(0);  // at every pass of the calculation through the event loop
  QObject::connect(&stopper, &QTimer::timeout, [&] {
    if (!stop.isVisible()) return;
    ++stepsSeen;
    EXPECT_TRUE(bar.isVisible());
    QTest::mouseClick(&stop, Qt::LeftButton);
  });
  stopper.start();
  app->ExecuteCommand(cmd::kCalculate);
  stopper.stop();
  EXPECT_GT(stepsSeen, 0);
  EXPECT_EQ(Status(), "Calculation interrupted");
  EXPECT_FALSE(doc->calculating);
  EXPECT_FALSE(stop.isVisible());
  EXPECT_FALSE(bar.isVisible());
  EXPECT_EQ(answerer.seen.size(), boxes);  // neither warnings nor a report

  app->ExecuteCommand(cmd::kCalculate);
  EXPECT_EQ(Status().rfind("Calculated: RMS ", 0), 0u) << Status();
  EXPECT_EQ(answerer.seen.size(), boxes);

  // Quit, saving, from a window placed by the user: the next start puts it back.
  app->mainFrame().setGeometry(60, 40, 900, 620);
  const QRect placed = app->mainFrame().geometry();
  EXPECT_TRUE(app->mainFrame().close());
  ASSERT_GT(answerer.seen.size(), boxes);
  EXPECT_TRUE(answerer.seen.back().text.startsWith(QStringLiteral("Save changes to forty.kpf?")))
      << answerer.seen.back().text.toStdString();
  app.reset();

  keepRecentFiles = true;
  ASSERT_TRUE(StartWith(project));
  EXPECT_EQ(app->mainFrame().geometry(), placed);
  doc = Project();
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->coverageWarningOff);
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(doc->cameras[i].IsSolved()) << i + 1;
  const std::size_t before = answerer.seen.size();
  app->ExecuteCommand(cmd::kCalculate);
  EXPECT_EQ(answerer.seen.size(), before);
  EXPECT_EQ(Status().rfind("Calculated: RMS ", 0), 0u) << Status();

  for (const BoxAnswerer::Seen& box : answerer.seen) {
    EXPECT_LE(box.height, box.screenHeight) << box.text.toStdString();
    const QByteArray promised = qgetenv("KORVANEL_TEST_SCREEN_HEIGHT");
    if (!promised.isEmpty()) {
      EXPECT_EQ(box.screenHeight, promised.toInt());
    }
  }
}

}  // namespace
}  // namespace korvanel::test
