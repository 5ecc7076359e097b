// The program's own message boxes on the screen: a long list of warnings shows its first entries
// and how many more there are, with the whole text under Show Details, so that OK and Cancel
// stay on the screen.
#include <QRegularExpression>

#include "app/app_fixture.h"
#include "app/box_answerer.h"
#include "app/qt_prompts.h"
#include "framework/command_ids.h"

namespace korvanel::test {
namespace {

// The screen the run promises (a run on a 1000-pixel screen says so), checked so that a setting
// the platform ignored cannot pass unseen.
void ExpectPromisedScreen(const BoxAnswerer::Seen& box) {
  const QByteArray promised = qgetenv("KORVANEL_TEST_SCREEN_HEIGHT");
  if (!promised.isEmpty()) {
    EXPECT_EQ(box.screenHeight, promised.toInt());
  }
}

int Count(const QString& text, const QString& what) {
  return static_cast<int>(text.count(what));
}

TEST_F(AppTest, PreCalculationWarningsFitTheScreenAndKeepTheWholeListUnderDetails) {
  realDialogs = true;
  for (int photographs : {3, 40}) {
    SCOPED_TRACE(photographs);
    ASSERT_TRUE(StartWith(WriteProject(photographs)));
    BoxAnswerer answerer([](QMessageBox& box) { return box.button(QMessageBox::Cancel); });
    app->ExecuteCommand(cmd::kCalculate);
    ASSERT_EQ(answerer.seen.size(), 1u);
    const BoxAnswerer::Seen& box = answerer.seen[0];
    ExpectPromisedScreen(box);
    EXPECT_LE(box.height, box.screenHeight);
    EXPECT_TRUE(
        box.text.endsWith(QStringLiteral("Press OK to calculate, press CANCEL to cancel.\n")));
    // Each photograph holds one point: one warning each.
    const QString one = QStringLiteral(" contains only 1 point.");
    if (photographs == 3) {
      EXPECT_EQ(Count(box.text, one), 3);
      EXPECT_TRUE(box.details.isEmpty());
    } else {
      const QRegularExpressionMatch more =
          QRegularExpression(QStringLiteral("\u2026 and (\\d+) more photographs\n\n"))
              .match(box.text);
      ASSERT_TRUE(more.hasMatch()) << box.text.toStdString();
      EXPECT_GT(Count(box.text, one), 0);
      EXPECT_EQ(Count(box.text, one) + more.captured(1).toInt(), 40);
      EXPECT_EQ(Count(box.details, one), 40);
      EXPECT_TRUE(box.details.contains(QStringLiteral("Warning: p40 contains only 1 point.")));
    }
    EXPECT_FALSE(Project()->cameras[0].IsSolved());  // cancelled
    app.reset();
  }
}

TEST_F(AppTest, AnyLongMessageIsCutByLinesToFitTheScreen) {
  QtPrompts real([] { return nullptr; });
  MessageRequest request;
  for (int k = 1; k <= 300; ++k)
    request.text +=
        "Point " + std::to_string(k) + " was not placed: its rays are almost parallel\n";
  BoxAnswerer answerer;
  EXPECT_EQ(real.ShowMessage(request), MessageResult::Ok);
  ASSERT_EQ(answerer.seen.size(), 1u);
  const BoxAnswerer::Seen& box = answerer.seen[0];
  ExpectPromisedScreen(box);
  EXPECT_LE(box.height, box.screenHeight);
  EXPECT_TRUE(box.text.startsWith(QStringLiteral("Point 1 was not placed")));
  EXPECT_TRUE(box.text.contains(QStringLiteral(" more lines")));
  EXPECT_EQ(box.details.toStdString(), request.text);
}

}  // namespace
}  // namespace korvanel::test
