// The commands that set the model's scale, frame, focal length, photographs and options, undone
// and redone through the running main window: each one user action, named on the Edit menu.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <functional>
#include <tuple>

#include "app/app_fixture.h"
#include "app/command_actions.h"
#include "framework/command_ids.h"
#include "image/raster_image.h"
#include "options/options_sheet.h"

namespace korvanel::test {
namespace {

// Everything these commands may change, compared as one value.
using State = std::tuple<int, double, int, int, int, int, double, std::string, int, int, bool>;

// Index 1 in the per-photograph arrays is photograph 2, the one Open() makes active. The image
// width is compared beside the path, so an undo that restored the name but not the pixels would
// show. The last value is only a flag, settings equal to the defaults or not.
State StateOf(const CKorvanelDoc& doc) {
  return {doc.scaleLine,
          doc.scaleLength,
          doc.originPoint,
          doc.xAxisLine,
          doc.yAxisLine,
          doc.zAxisLine,
          doc.focalLengthsMm[1],
          doc.imagePaths[1],
          doc.images[1] ? doc.images[1]->width() : 0,
          doc.settings.showPoints,
          doc.settings == ProjectSettings{}};
}

class UndoCommandsTest : public AppTest {
 protected:
  // Two photographs with points 1 to 3 on both and lines 1-2 and 2-3, the first selected; no
  // history yet.
  CKorvanelDoc& Open() {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a reference.
    EXPECT_TRUE(StartWith(WriteProject(2)));
    CKorvanelDoc& doc = *Project();
    for (int image = 1; image <= 2; ++image) {
      doc.SetPoint(image, 2, 30, 20);
      doc.SetPoint(image, 3, 50, 40);
    }
    doc.AddLine(1, 2);
    doc.AddLine(2, 3);
    // The setup edits must leave the history, or CanUndo() would still be true after a test undoes
    // its one command.
    doc.ClearUndo();
    // The second photograph's window, which Focal Length and Replace Image act on.
    for (CChildFrame* frame : Frames()) {
      auto* view = dynamic_cast<CKorvanelView*>(frame->view());
      if (view != nullptr && view->imageNumber == 2) app->windows().ActivateFrame(*frame);
    }
    CKorvanelView* view = app->ActiveImageView();
    EXPECT_EQ(view->imageNumber, 2);
    view->selection().lines.Select(1);
    view->selection().points.Select(3);
    return doc;
  }

  // OnIdle() runs first so that the text read reflects the command just executed.
  QString MenuText(int id) {
    app->OnIdle();
    return app->mainFrame().actions().Action(id)->text();
  }
};

TEST_F(UndoCommandsTest, EachModelSettingIsOneActionUndoneAndRedoneByName) {
  // 66 pixels wide against the project's 64, so the replacement changes the width in State as well
  // as the path.
  WriteBmp(File("wide.bmp"), 66, 48, 200);
  struct Case {
    int command;
    const char* name;
    std::function<void()> answer;  // what the user answers in its dialog
  };
  const Case cases[] = {
      {cmd::kSetScale, "Set Scale", [&] { prompts.Push(8000.0); }},
      {cmd::kSetOrigin, "Set Origin", [] {}},
      {cmd::kSetXAxis, "Set X Axis", [] {}},
      {cmd::kSetZAxis, "Set Z Axis", [] {}},
      {cmd::kFocalLength, "Set Focal Length", [&] { prompts.Push(35.0); }},
      {cmd::kReplaceImage, "Replace Image",
       [&] { prompts.Push(std::vector<std::string>{File("wide.bmp")}); }},
      {cmd::kOptions, "Options",
       [] {
         // ExecuteCommand does not return while the modal sheet is open, so the timer is set
         // beforehand and fires in the sheet's own event loop.
         QTimer::singleShot(0, [] {
           auto* sheet = dynamic_cast<COptionsSheet*>(QApplication::activeModalWidget());
           ASSERT_NE(sheet, nullptr);
           sheet->CheckBox(1002)->setChecked(false);
           sheet->Ok();
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompts.ClearRecord();
    CKorvanelDoc& doc = Open();
    const State before = StateOf(doc);
    c.answer();
    app->ExecuteCommand(c.command);
    const State after = StateOf(doc);
    // If the command changed nothing, the comparison with the old state after Undo would prove
    // nothing.
    ASSERT_NE(after, before);
    EXPECT_EQ(MenuText(cmd::kUndo).toStdString(), std::string("Undo ") + c.name);
    app->ExecuteCommand(cmd::kUndo);
    EXPECT_EQ(StateOf(doc), before);
    EXPECT_FALSE(doc.CanUndo());  // the whole command was one action
    EXPECT_EQ(MenuText(cmd::kRedo).toStdString(), std::string("Redo ") + c.name);
    EXPECT_EQ(MenuText(cmd::kUndo).toStdString(), "Undo");
    app->ExecuteCommand(cmd::kRedo);
    EXPECT_EQ(StateOf(doc), after);
    EXPECT_EQ(MenuText(cmd::kUndo).toStdString(), std::string("Undo ") + c.name);
    EXPECT_TRUE(prompts.AllAnswersUsed());
    for (const MessageRequest& m : prompts.messages()) ADD_FAILURE() << "unasked: " << m.text;
    // Each case gets a fresh application from Open(); doc refers into this one, so nothing may use
    // it after this.
    app.reset();
  }
}

TEST_F(UndoCommandsTest, AnUnchangedSettingLeavesNoActionAndUndoGoesBackOneSettingAtATime) {
  CKorvanelDoc& doc = Open();
  // Cancelled: nothing to undo.
  app->ExecuteCommand(cmd::kSetScale);
  EXPECT_FALSE(doc.CanUndo());
  prompts.Push(8000.0);
  app->ExecuteCommand(cmd::kSetScale);
  // The dialog starts from the length the line has.
  prompts.Push(7000.0);
  app->ExecuteCommand(cmd::kSetScale);
  // The cancelled prompt counts too, as request 0. Request 1 still offers 1.0 because the cancel
  // stored nothing, and request 2 offers the 8000 just set.
  ASSERT_EQ(prompts.numberRequests().size(), 3u);
  EXPECT_EQ(prompts.numberRequests()[1].value, 1.0);
  EXPECT_EQ(prompts.numberRequests()[2].value, 8000.0);
  app->ExecuteCommand(cmd::kSetXAxis);
  app->ExecuteCommand(cmd::kUndo);
  EXPECT_EQ(doc.xAxisLine, 0);
  EXPECT_EQ(doc.scaleLength, 7000.0);
  app->ExecuteCommand(cmd::kUndo);
  EXPECT_EQ(doc.scaleLength, 8000.0);
  EXPECT_EQ(doc.scaleLine, 1);
  app->ExecuteCommand(cmd::kUndo);
  EXPECT_EQ(doc.scaleLine, 0);
  // A new edit drops what could be redone.
  app->ExecuteCommand(cmd::kSetOrigin);
  EXPECT_FALSE(doc.CanRedo());
  EXPECT_EQ(MenuText(cmd::kRedo).toStdString(), "Redo");
}

}  // namespace
}  // namespace korvanel::test

namespace korvanel::test {
namespace {

TEST_F(AppTest, AReplacedPhotographComesBackOnlyOnceTheCalculationIsOver) {
  ASSERT_TRUE(StartWith(CopySample()));
  CKorvanelDoc& doc = *Project();
  CKorvanelView* view = app->ActiveImageView();
  ASSERT_NE(view, nullptr);
  // ShownImage() counts from 1, hence the image - 1 below.
  const int image = view->ShownImage();
  const std::string before = doc.imagePaths[image - 1];
  ASSERT_TRUE(
      QFile::copy(QString::fromStdString(before), QString::fromStdString(File("copy.jpg"))));
  prompts.Push(std::vector<std::string>{File("copy.jpg")});
  app->ExecuteCommand(cmd::kReplaceImage);
  ASSERT_EQ(doc.imagePaths[image - 1], File("copy.jpg"));
  // Starts true so that the test fails if the timer never fires during the calculation.
  bool enabled = true;
  // Fires when Calculate handles events. It also runs the command outright, since a disabled menu
  // entry alone would not show that Undo is refused.
  QTimer::singleShot(0, [&] {
    enabled = app->QueryCommand(cmd::kUndo).enabled;
    app->ExecuteCommand(cmd::kUndo);
  });
  app->ExecuteCommand(cmd::kCalculate);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(doc.imagePaths[image - 1], File("copy.jpg"));
  EXPECT_TRUE(app->QueryCommand(cmd::kUndo).enabled);
  // A single undo reaches the replacement, so the calculation has put no action of its own on top
  // of it.
  app->ExecuteCommand(cmd::kUndo);
  EXPECT_EQ(doc.imagePaths[image - 1], before);
}

}  // namespace
}  // namespace korvanel::test
