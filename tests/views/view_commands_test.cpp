// The commands of an image view: scale, origin, axes, focal length, Replace Image, Delete,
// Export Selected Textures and Triangulate points.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "framework/command_ids.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"
#include "model/triangulation.h"
#include "views/tool_fixture.h"
#include "views/view_commands.h"

namespace korvanel::test {
namespace {

// Drives the commands through the two image views that ToolTest supplies: view shows photograph 1
// and other shows photograph 2, so a per-photograph result lands at index 0 or 1 of the project's
// arrays. Answers for the dialogs are queued with services.prompts.Push before a command runs, and
// the prompts record every message and request for checking afterwards.
class ViewCommandTest : public ToolTest {
 protected:
  void MakeLines(int count) {
    for (int p = 1; p <= count + 1; ++p) doc.SetPoint(1, p, 10.0 * p, 10.0);
    for (int n = 1; n <= count; ++n) doc.AddLine(n, n + 1);
  }
  std::vector<std::string> Messages() const { return services.prompts.MessageTexts(); }
  // Asks view, not other, for the state of a command. Both flags start false, so enabled is true
  // only if the handler set it, and a command the view does not handle fails the test here.
  CommandState State(int id) {
    CommandState state{false, false};
    EXPECT_TRUE(view.OnUpdateCommand(id, state)) << id;
    return state;
  }
};

TEST_F(ViewCommandTest, SetScaleNeedsOneLineAndAPositiveLength) {
  MakeLines(3);
  doc.SetModifiedFlag(false);
  // Nothing is selected on this first call and two lines on the next. Both are refused before any
  // number is asked for, which is why the count of number requests further down is exactly the
  // five queued answers.
  view.OnCommand(cmd::kSetScale);
  view.selection().lines.Select(1);
  view.selection().lines.Select(3);
  view.OnCommand(cmd::kSetScale);
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"No line selected for setting the scale",
                                      "Please select only one line for setting the scale"}));
  EXPECT_EQ(doc.scaleLine, 0);
  EXPECT_FALSE(doc.IsModified());

  // Refused values keep the dialog open; the accepted one sets line and length.
  view.selection().lines.Deselect(1);
  // A single command works through the whole queue: NaN, infinity, zero and a negative length each
  // bring the dialog back, and 250 ends it.
  for (double typed : {std::nan(""), std::numeric_limits<double>::infinity(), 0.0, -2.0, 250.0}) {
    services.prompts.Push(typed);
  }
  view.OnCommand(cmd::kSetScale);
  EXPECT_EQ(doc.scaleLine, 3);
  EXPECT_EQ(doc.scaleLength, 250.0);
  ASSERT_EQ(services.prompts.numberRequests().size(), 5u);
  const NumberRequest& request = services.prompts.numberRequests().front();
  EXPECT_EQ(request.title, "Set model scale");
  // Only the label's first line is compared; the text after the line break is left open.
  EXPECT_EQ(request.label.substr(0, request.label.find('\n')), "Length of the selected line:");
  EXPECT_EQ(request.value, 1.0);
  EXPECT_TRUE(doc.IsModified());

  // Cancelled: the choice stays, and the project is still marked modified.
  doc.SetModifiedFlag(false);
  view.selection().lines.Deselect(3);
  view.selection().lines.Select(2);
  view.OnCommand(cmd::kSetScale);
  EXPECT_EQ(doc.scaleLine, 3);
  EXPECT_TRUE(doc.IsModified());
}

// With control points the Set commands store the choice and say it plays no part.
TEST_F(ViewCommandTest, SetCommandsSayTheControlFrameRules) {
  MakeLines(3);
  const double solved[4][3] = {
      {0.1, 0.2, 3.0}, {1.3, -0.4, 3.5}, {-0.8, 0.9, 2.7}, {0.5, 1.4, 4.1}};
  ControlSet set;
  for (int p = 1; p <= 4; ++p) {
    const double* w = solved[p - 1];
    doc.SetWorldPoint(p, w[0], w[1], w[2], 0, 0, 0);
    // The control coordinates are the solved ones times 1000 with Z reversed: point 1 at (0.1,
    // 0.2, 3.0) becomes (100, 200, -3000).
    set.points.push_back({p, 1000 * w[0], 1000 * w[1], -1000 * w[2]});
  }
  doc.SetControl(set);
  view.selection().lines.Select(1);
  view.OnCommand(cmd::kSetXAxis);
  view.selection().lines.Deselect(1);
  view.selection().points.Select(2);
  view.OnCommand(cmd::kSetOrigin);
  EXPECT_EQ(doc.xAxisLine, 1);
  EXPECT_EQ(doc.originPoint, 2);
  const std::string note = ControlFrameNote(doc);
  // Without this check two empty messages would match an empty note and the comparison below would
  // prove nothing.
  ASSERT_FALSE(note.empty());
  EXPECT_EQ(Messages(), (std::vector<std::string>{note, note}));
}

TEST_F(ViewCommandTest, OriginAndAxesNeedExactlyOneSelection) {
  MakeLines(3);
  struct Case {
    int id;
    std::string what;
    // Points into doc, so it reads the value as it is after the command.
    const int* field;
  };
  const Case cases[] = {{cmd::kSetXAxis, "X axis", &doc.xAxisLine},
                        {cmd::kSetYAxis, "Y axis", &doc.yAxisLine},
                        {cmd::kSetZAxis, "Z axis", &doc.zAxisLine}};
  for (const Case& c : cases) {
    services.prompts.ClearRecord();
    doc.xAxisLine = doc.yAxisLine = doc.zAxisLine = 0;
    view.selection().lines.Clear();
    view.OnCommand(c.id);
    view.selection().lines.Select(1);
    view.selection().lines.Select(2);
    view.OnCommand(c.id);
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"No line selected for setting the " + c.what,
                                        "Please select only one line for setting the " + c.what}));
    view.selection().lines.Deselect(1);
    view.OnCommand(c.id);
    EXPECT_EQ(*c.field, 2) << c.what;
  }
  // A line that is one axis is not taken for another.
  services.prompts.ClearRecord();
  doc.xAxisLine = 2;
  doc.yAxisLine = doc.zAxisLine = 0;
  view.OnCommand(cmd::kSetYAxis);
  EXPECT_EQ(doc.yAxisLine, 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Line 2 is already the X axis."});
  view.OnCommand(cmd::kSetXAxis);  // the same axis again is no refusal
  EXPECT_EQ(Messages().size(), 1u);

  services.prompts.ClearRecord();
  view.OnCommand(cmd::kSetOrigin);
  view.selection().points.Select(2);
  view.selection().points.Select(4);
  view.OnCommand(cmd::kSetOrigin);
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"No point selected for setting the origin",
                                      "Please select only one point for setting the origin"}));
  view.selection().points.Deselect(2);
  // Cleared here so that only the accepted origin command below can set it again.
  doc.SetModifiedFlag(false);
  view.OnCommand(cmd::kSetOrigin);
  EXPECT_EQ(doc.originPoint, 4);
  EXPECT_TRUE(doc.IsModified());  // the origin is saved with the project
}

TEST_F(ViewCommandTest, FocalLengthGoesToEveryPhotographWithTheSameCamera) {
  doc.imageCount = 4;
  doc.focalLengthsMm = {};
  // A common starting value makes it visible which photographs the command reached.
  doc.focalLengthsMm.fill(50.0);
  doc.SetModifiedFlag(false);
  services.prompts.Push(9.99);  // refused: the dialog stays
  services.prompts.Push(35.0);
  other.OnCommand(cmd::kFocalLength);
  // The command ran in the view of photograph 2, yet the first and the last of the four
  // photographs change too, because sameCamera is on.
  EXPECT_EQ(doc.focalLengthsMm[0], 35.0);
  EXPECT_EQ(doc.focalLengthsMm[3], 35.0);
  ASSERT_EQ(services.prompts.numberRequests().size(), 2u);
  const NumberRequest& request = services.prompts.numberRequests().front();
  EXPECT_EQ(request.title, "Focal length");
  EXPECT_EQ(request.value, 50.0);
  EXPECT_EQ(request.minimum, 10.0);
  EXPECT_EQ(request.maximum, 500.0);
  EXPECT_TRUE(doc.IsModified());

  doc.settings.sameCamera = 0;
  // The upper limit itself is accepted. With sameCamera off only index 1 takes it, and its
  // neighbours keep 35.
  services.prompts.Push(500.0);
  other.OnCommand(cmd::kFocalLength);
  EXPECT_EQ(doc.focalLengthsMm[1], 500.0);
  EXPECT_EQ(doc.focalLengthsMm[0], 35.0);
  EXPECT_EQ(doc.focalLengthsMm[2], 35.0);
}

TEST_F(ViewCommandTest, FocalLengthNotesWhereTheValueCameFromUntilAnotherIsTyped) {
  const std::string label = "Focal Length\nmm\n(35 mm equivalent)";
  struct Case {
    FocalSource source;
    std::string label;
  };
  const Case cases[] = {
      {FocalSource::kNone, label},
      {FocalSource::kExifEquivalent, label + "\nfrom the EXIF 35 mm equivalent focal length"},
      {FocalSource::kExifFocalPlane, label + "\nfrom the EXIF focal length and sensor size"},
  };
  doc.imageCount = 3;
  doc.settings.sameCamera = 0;
  for (const Case& c : cases) {
    services.prompts.ClearRecord();
    // 24.1875 is 24 + 3/16, which a double holds exactly, so the typed value equals the stored
    // one.
    doc.focalLengthsMm.fill(24.1875);
    doc.focalSources.fill(c.source);
    services.prompts.Push(24.1875);  // OK on the value shown keeps where it came from
    other.OnCommand(cmd::kFocalLength);
    ASSERT_EQ(services.prompts.numberRequests().size(), 1u);
    EXPECT_EQ(services.prompts.numberRequests()[0].label, c.label);
    EXPECT_EQ(doc.focalSources[1], c.source);
  }

  // Another value is the user's: for this photograph alone, or for all with one camera.
  services.prompts.Push(30.0);
  // The last pass of the loop left every source at kExifFocalPlane. Only index 1 loses it here,
  // since sameCamera is still 0.
  other.OnCommand(cmd::kFocalLength);
  EXPECT_EQ(doc.focalSources[1], FocalSource::kNone);
  EXPECT_EQ(doc.focalSources[0], FocalSource::kExifFocalPlane);
  EXPECT_EQ(doc.focalLengthsMm[0], 24.1875);
  doc.settings.sameCamera = 1;
  services.prompts.Push(31.0);
  view.OnCommand(cmd::kFocalLength);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(doc.focalLengthsMm[k], 31.0) << k;
    EXPECT_EQ(doc.focalSources[k], FocalSource::kNone) << k;
  }
}

// The size rules are the project's own; the command replaces the photograph of its view.
TEST_F(ViewCommandTest, ReplaceImageReplacesThePhotographOfTheView) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto file = [&](const char* name) { return dir.filePath(QLatin1String(name)).toStdString(); };
  // The two sizes lie on either side of what the project accepts: 1040 x 820 is taken, 1060 x 800
  // is refused.
  WriteBmp(file("good.bmp"), 1040, 820, 200);
  WriteBmp(file("wide.bmp"), 1060, 800, 200);
  // Kept to compare identity: a refused replacement must leave the very same image object in
  // place.
  const RasterImage* first = view.Photograph();
  const RasterImage* second = other.Photograph();

  services.prompts.Push(std::vector<std::string>{file("wide.bmp")});
  other.OnCommand(cmd::kReplaceImage);
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Error: trying to replace an image with another image with a "
                                     "different size."});
  EXPECT_EQ(other.Photograph(), second);

  services.prompts.Push(std::vector<std::string>{file("good.bmp")});
  other.OnCommand(cmd::kReplaceImage);
  // Still only the earlier refusal; a successful replacement says nothing.
  EXPECT_EQ(Messages().size(), 1u);
  ASSERT_NE(other.Photograph(), second);
  EXPECT_EQ(other.Photograph()->width(), 1040);
  EXPECT_EQ(doc.imagePaths[1], file("good.bmp"));
  EXPECT_EQ(view.Photograph(), first);
  EXPECT_EQ(services.prompts.fileDialogs().size(), 2u);
}

TEST_F(ViewCommandTest, DeleteWithThePickToolRemovesTheSelectionAsOneAction) {
  for (int p = 1; p <= 6; ++p) {
    doc.SetPoint(1, p, 20.0 * p, 20.0);
    doc.SetPoint(2, p, 20.0 * p, 40.0);
  }
  for (int n = 1; n <= 5; ++n) doc.AddLine(n, n + 1);
  doc.AddPolygon(1, {1, 2, 3, 4});
  doc.AddPolygon(1, {2, 3, 4, 5});
  // Closes the setup as an action of its own, so that the Undo below takes back the deletion and
  // not the points and lines.
  ++doc.actionCounter;
  Use(kToolPick);
  EXPECT_FALSE(State(cmd::kDelete).enabled);
  view.selection().points.Select(3);
  view.selection().points.Select(5);
  view.selection().lines.Select(2);
  view.selection().lines.Select(4);
  view.selection().polygons.Select(1);
  EXPECT_TRUE(State(cmd::kDelete).enabled);
  view.OnCommand(cmd::kDelete);
  EXPECT_FALSE(doc.IsPointSet(1, 3));
  EXPECT_FALSE(doc.IsPointSet(1, 5));
  // Points are removed from the view's photograph only; the same numbers stay set on photograph 2.
  EXPECT_TRUE(doc.IsPointSet(2, 3));
  EXPECT_TRUE(doc.IsPointSet(2, 5));
  EXPECT_EQ(Lines(), (std::vector<std::pair<int, int>>{{1, 2}, {3, 4}, {5, 6}}));
  // Each entry is the photograph followed by four point numbers, so what remains is the second
  // polygon, 2-3-4-5.
  EXPECT_EQ(Polygons(), (std::vector<std::array<int, 5>>{{1, 2, 3, 4, 5}}));
  EXPECT_FALSE(State(cmd::kDelete).enabled);
  // One Undo brings back points, lines and polygon together.
  doc.Undo();
  EXPECT_TRUE(doc.IsPointSet(1, 3));
  EXPECT_TRUE(doc.IsPointSet(1, 5));
  EXPECT_EQ(doc.lineCount, 5);
  EXPECT_EQ(doc.polygonCount, 2);
}

TEST_F(ViewCommandTest, DeleteWithTheReferenceToolAndOtherTools) {
  doc.SetPoint(1, 4, 50, 50);
  doc.SetPoint(2, 4, 60, 60);
  doc.SetPoint(1, 5, 80, 80);
  Use(kToolReference);
  // With this tool Delete acts on the reference point and not on the selection, so point 4 goes
  // and the selected point 5 stays.
  doc.referencePoint = 4;
  view.selection().points.Select(5);  // ignored by the reference tool
  const int before = doc.actionCounter;
  QTest::keyClick(&view, Qt::Key_Backspace);  // the keys run Delete too
  EXPECT_FALSE(doc.IsPointSet(1, 4));
  EXPECT_TRUE(doc.IsPointSet(2, 4));
  EXPECT_TRUE(doc.IsPointSet(1, 5));
  // The number outlives the deletion, which is what lets the click below set point 4 again.
  EXPECT_EQ(doc.referencePoint, 4);
  EXPECT_EQ(doc.actionCounter, before + 2);  // the command's and the key release's
  // A click with the reference tool places it here again.
  Click(view, QPoint(200, 200));
  EXPECT_EQ(ImageOf(1, 4), QPointF(200, 200));

  Use(kToolLine);
  view.selection().points.Select(5);
  const std::size_t records = doc.undoStack.size();
  const int counter = doc.actionCounter;
  // With the line tool nothing is deleted and no undo record is written, but the command still
  // ends an action, so the counter rises by one.
  view.OnCommand(cmd::kDelete);
  EXPECT_EQ(doc.undoStack.size(), records);
  EXPECT_EQ(doc.actionCounter, counter + 1);
  EXPECT_TRUE(doc.IsPointSet(1, 5));
}

TEST_F(ViewCommandTest, TriangulateIsOneActionAndRefusesWithoutFreeNumbers) {
  const QPointF corners[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  for (int p = 1; p <= 4; ++p) {
    doc.SetPoint(1, p, corners[p - 1].x(), corners[p - 1].y());
    view.selection().points.Select(p);
  }
  ++doc.actionCounter;
  EXPECT_TRUE(State(cmd::kTriangulatePoints).enabled);
  view.OnCommand(cmd::kTriangulatePoints);
  // A triangle is stored as a polygon whose last point is repeated: 3-2-1-1 and 4-3-1-1 share the
  // diagonal from 1 to 3.
  EXPECT_EQ(Polygons(), (std::vector<std::array<int, 5>>{{1, 3, 2, 1, 1}, {1, 4, 3, 1, 1}}));
  // The command uses up three numbers beyond the highest point, here 5 to 7 after point 4.
  EXPECT_EQ(doc.highestPointNumber, 7);
  doc.Undo();
  EXPECT_EQ(doc.polygonCount, 0);
  for (int p = 5; p <= 7; ++p) EXPECT_FALSE(doc.IsPointSet(1, p));
  EXPECT_TRUE(doc.IsPointSet(1, 4));

  // The highest number counts across photographs. From 4998 the three extra numbers would reach
  // 5001, and the command refuses before recording anything to undo.
  doc.SetPoint(2, 4998, 5, 5);
  const std::size_t records = doc.undoStack.size();
  view.OnCommand(cmd::kTriangulatePoints);
  EXPECT_EQ(Messages(), std::vector<std::string>{kNoFreeNumbersMessage});
  EXPECT_EQ(doc.undoStack.size(), records);
}

TEST_F(ViewCommandTest, ExportSelectedTexturesNumbersTheSelectedPolygons) {
  LookStraightDown(doc.cameras[0], 1000.0, 1000.0, 800.0);
  const double square[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int p = 1; p <= 4; ++p) {
    doc.SetWorldPoint(p, square[p - 1][0], square[p - 1][1], 0.0, 0.0, 0.0, 0.0);
  }
  doc.settings.textureWidth = doc.settings.textureHeight = 8.0;
  // Five polygons over the same corners differ only in number, so the file names below can depend
  // only on the selection.
  for (int n = 1; n <= 5; ++n) doc.AddPolygon(1, {1, 2, 3, 4});
  view.selection().polygons.Select(2);
  view.selection().polygons.Select(5);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  services.prompts.Push(dir.filePath(QStringLiteral("roof.jpg")).toStdString());
  view.OnCommand(cmd::kExportSelectedTextures);
  ASSERT_EQ(services.prompts.fileDialogs().size(), 1u);
  EXPECT_EQ(services.prompts.fileDialogs().front().title, "Export selected textures");
  // Files are numbered from 0 by place in the selection, not by polygon number: polygons 2 and 5
  // give 0000 and 0001. The chosen name serves as a pattern, and no file is written under it.
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("roof0000.jpg"))));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("roof0001.jpg"))));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("roof0002.jpg"))));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("roof.jpg"))));
}

TEST_F(ViewCommandTest, CommandStatesNeedAPhotograph) {
  EXPECT_TRUE(State(cmd::kFocalLength).enabled);
  EXPECT_TRUE(State(cmd::kReplaceImage).enabled);
  // Enabled with no line selected: a missing selection is answered by a message when the command
  // runs, not by disabling it.
  EXPECT_TRUE(State(cmd::kSetScale).enabled);
  EXPECT_TRUE(State(cmd::kExportSelectedTextures).enabled);
  view.imageNumber = 5;  // no photograph there
  EXPECT_FALSE(State(cmd::kFocalLength).enabled);
  EXPECT_FALSE(State(cmd::kReplaceImage).enabled);
  // Calling the command directly bypasses its disabled state, so the handler itself has to stop
  // before it opens the dialog.
  view.OnCommand(cmd::kFocalLength);
  EXPECT_TRUE(services.prompts.numberRequests().empty());
}

}  // namespace
}  // namespace korvanel::test
