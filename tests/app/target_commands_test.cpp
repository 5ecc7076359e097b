/*
 * Runs the find-targets and print-targets commands in the program, on photographs drawn with known
 * markers. A command stays inside its modal dialog until that is answered, so each test arranges
 * the answer first and executes the command afterwards. The outcome is then read from the
 * document, the recorded prompts or the written file.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <string>

#include "app_fixture.h"
#include "framework/command_ids.h"
#include "support/marker_scene.h"

namespace korvanel {
namespace {

using test::AppTest;

// Accepts the next modal dialog with the choices it opens with.
void AcceptNextDialog() {
  // The timer fires when events are next processed, which is in the dialog's own loop once the
  // command has opened it.
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
  });
}

class TargetCommandsTest : public AppTest {
 protected:
  // Photographs m1.bmp, m2.bmp of markers 0, 3 and 7 (4X4_50) and m.kpf naming them, with a
  // hand-made point 4 on photograph 2 where marker 3's centre would go.
  std::string MarkerProject() {
    std::string text = "1123\r\nKorvanel file format 1.0\r\n";
    for (int k = 1; k <= 2; ++k) {
      const test::MarkerPicture picture = test::RenderMarkers(
          DefaultTargetDictionary(),
          {{.id = 0, .centreX = 80.0 + k, .centreY = 90, .sidePx = 60},
           {.id = 3, .centreX = 200, .centreY = 100.0 + k, .sidePx = 60, .tiltDegrees = 30},
           {.id = 7, .centreX = 320, .centreY = 90, .sidePx = 60}},
          400, 200);
      const std::string name = "m" + std::to_string(k) + ".bmp";
      // The grey value goes into all three channels; the matrix is indexed by row first, so y
      // precedes x.
      test::WriteBytes(File(name), test::BmpBytes(400, 200, [&](int x, int y, std::uint8_t* bgr) {
                         bgr[0] = bgr[1] = bgr[2] = picture.grey.at<std::uint8_t>(y, x);
                       }));
      text += "0\r\nBITMAP\r\n2\r\n" + std::to_string(k) + "\r\n5\r\n" + File(name) + "\r\n";
    }
    // Point 4 lies at 5, 6, far from marker 3's centre at 200, 102, so the test can tell which of
    // the two was kept.
    text += "0\r\nIMAGEPOINT\r\n200\r\n4\r\n2\r\n2\r\n10\r\n5\r\n20\r\n6\r\n0\r\nEOF\r\n";
    const std::string path = File("m.kpf");
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST_F(TargetCommandsTest, FindTargetsMarksEveryPhotographInOneUndoableAction) {
  ASSERT_TRUE(StartWith(MarkerProject()));
  CKorvanelDoc* doc = Project();
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(app->QueryCommand(cmd::kFindTargets).enabled);
  AcceptNextDialog();
  app->ExecuteCommand(cmd::kFindTargets);
  // A marker's point number is its id plus 1: 0, 3 and 7 become 1, 4 and 8.
  for (const int point : {1, 4, 8}) EXPECT_TRUE(doc->IsTargetMark(1, point)) << point;
  EXPECT_TRUE(doc->IsTargetMark(2, 1) && doc->IsTargetMark(2, 8));
  double x = 0, y = 0;
  doc->GetPoint(2, 4, x, y);
  EXPECT_EQ(x, 5.0);  // the hand-made mark stays
  // Three marks on photograph 1 and two on photograph 2, where point 4 was taken.
  EXPECT_TRUE(
      Asked("Targets were found on 2 of 2 photographs; 5 marks were placed.\n"
            "Photograph 2: point 4 is marked by hand; the target was not placed there."));
  app->ExecuteCommand(cmd::kUndo);
  EXPECT_FALSE(doc->IsPointSet(1, 1) || doc->IsPointSet(1, 8) || doc->IsPointSet(2, 1));
  EXPECT_TRUE(doc->IsPointSet(2, 4));
}

TEST_F(TargetCommandsTest, FindTargetsDoesNothingWhenCancelled) {
  ASSERT_TRUE(StartWith(MarkerProject()));
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  app->ExecuteCommand(cmd::kFindTargets);
  EXPECT_FALSE(Project()->IsPointSet(1, 1));
  // Cancelling also leaves out the closing report.
  EXPECT_TRUE(prompts.messages().empty());
}

// Without a project too: the sheet comes before the photographs.
TEST_F(TargetCommandsTest, PrintTargetsWritesTheSheetChosen) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app->QueryCommand(cmd::kPrintTargets).enabled);
  // The file name is queued before the command asks for it.
  prompts.Push(File("sheet.pdf"));
  AcceptNextDialog();
  app->ExecuteCommand(cmd::kPrintTargets);
  ASSERT_EQ(prompts.fileDialogs().size(), 1u);
  EXPECT_EQ(prompts.fileDialogs()[0].defaultExtension, "pdf");
  // rfind from position 0 matches only at the start, so this checks the PDF signature.
  EXPECT_EQ(test::ReadFile(File("sheet.pdf")).rfind("%PDF-", 0), 0u);
}

}  // namespace
}  // namespace korvanel
