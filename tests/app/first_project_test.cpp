// A first project as a new user makes it, through the real windows, with the mouse: photographs
// from the sample, ten points marked on the first and referenced on the others, the focal length,
// Calculate, a scale line and a VRML export. Nothing may ask or warn what the user did not ask.
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <array>
#include <filesystem>
#include <map>

#include "app/app_fixture.h"
#include "framework/command_ids.h"

namespace korvanel::test {
namespace {

// The sample's marks of ten points on photographs 1 to 3 (pixels), read from its project file.
std::map<int, std::map<int, QPointF>> SampleMarks() {
  const std::string text = ReadFile(std::string(KORVANEL_SAMPLE_DIR) + "/house.kpf");
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  std::map<int, std::map<int, QPointF>> marks;  // point -> photograph -> mark
  for (std::size_t k = 0; k + 1 < lines.size(); k += 2) {
    if (lines[k] != "0" || lines[k + 1] != "IMAGEPOINT") continue;
    int point = 0, image = 0;
    double x = 0, y = 0;
    for (std::size_t j = k + 2; j + 1 < lines.size() && lines[j] != "0"; j += 2) {
      const int code = std::stoi(lines[j]);
      if (code == 200) point = std::stoi(lines[j + 1]);
      if (code == 2) image = std::stoi(lines[j + 1]);
      if (code == 10) x = std::stod(lines[j + 1]);
      if (code == 20) y = std::stod(lines[j + 1]);
    }
    marks[point][image] = QPointF(x, y);
  }
  return marks;
}

TEST_F(AppTest, AFirstProjectFromPhotographsToAnExportWithTheMouse) {
  CopySample();
  ASSERT_TRUE(Start());
  prompts.Push(
      std::vector<std::string>{File("house1.jpg"), File("house2.jpg"), File("house3.jpg")});
  app->ExecuteCommand(cmd::kFileNew);
  CKorvanelDoc* doc = Project();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->GetImageCount(), 3);
  std::array<CKorvanelView*, 3> views{};
  for (CChildFrame* frame : Frames()) {
    auto* view = dynamic_cast<CKorvanelView*>(frame->view());
    ASSERT_NE(view, nullptr);
    views[static_cast<std::size_t>(view->imageNumber - 1)] = view;
  }
  // At 100 % a click lands within half a pixel of where it is aimed.
  for (CKorvanelView* view : views) view->SetZoom(1.0);
  const auto click = [&](int image, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    CKorvanelView* view = views[static_cast<std::size_t>(image - 1)];
    app->windows().ActivateFrame(*app->windows().FrameOf(view));
    const QSize client = view->viewport()->size();
    view->ScrollTo({static_cast<int>(at.x()) - client.width() / 2,
                    static_cast<int>(at.y()) - client.height() / 2});
    const QPoint window = view->ImageToWindow(at.x(), at.y());
    QTest::mouseClick(view->viewport(), button, Qt::NoModifier, window);
  };

  const std::map<int, std::map<int, QPointF>> sample = SampleMarks();
  // Spread over the photographs, as the calculation asks for.
  const int chosen[] = {1, 2, 5, 6, 9, 10, 11, 31, 34, 35};
  app->ExecuteCommand(cmd::kPointTool);
  for (int p : chosen) click(1, sample.at(p).at(1));
  ASSERT_EQ(doc->GetHighestPointNumber(), 10);
  app->ExecuteCommand(cmd::kReferenceTool);
  for (int image = 2; image <= 3; ++image) {
    for (int k = 0; k < 10; ++k) {
      click(1, sample.at(chosen[k]).at(1));  // the point to reference
      click(image, sample.at(chosen[k]).at(image));
    }
  }
  for (int image = 1; image <= 3; ++image)
    for (int p = 1; p <= 10; ++p) EXPECT_TRUE(doc->IsPointSet(image, p)) << image << ":" << p;

  // The sample's camera: 28 mm (35 mm equivalent), the same camera for all.
  prompts.Push(28.0);
  app->ExecuteCommand(cmd::kFocalLength);
  EXPECT_EQ(doc->focalLengthsMm[2], 28.0);

  app->ExecuteCommand(cmd::kCalculate);
  for (int image = 1; image <= 3; ++image) EXPECT_TRUE(doc->cameras[image - 1].IsSolved());
  EXPECT_EQ(app->mainFrame().messagePane().text().toStdString().rfind("Calculated: RMS ", 0), 0u);

  // A line between points 1 and 2 (the front's bottom edge, 8 m), picked and set as the scale.
  app->ExecuteCommand(cmd::kLineTool);
  click(1, sample.at(1).at(1));
  click(1, sample.at(2).at(1));
  ASSERT_EQ(doc->GetLineCount(), 1);
  app->ExecuteCommand(cmd::kPickTool);
  const QPointF middle = (sample.at(1).at(1) + sample.at(2).at(1)) / 2.0;
  click(1, middle);
  prompts.Push(8000.0);
  app->ExecuteCommand(cmd::kSetScale);
  EXPECT_EQ(doc->scaleLine, 1);
  EXPECT_EQ(doc->scaleLength, 8000.0);

  // The front wall (the sample's points 1, 2, 6 and 5) as a polygon: the world's face.
  app->ExecuteCommand(cmd::kPolygonTool);
  for (int p : {1, 2, 6, 5}) click(1, sample.at(p).at(1));
  ASSERT_EQ(doc->GetPolygonCount(), 1);

  prompts.Push(File("house.wrl"));
  app->ExecuteCommand(cmd::kExportVrml);
  EXPECT_EQ(ReadFile(File("house.wrl")).rfind("#VRML V2.0 utf8", 0), 0u);
  for (const MessageRequest& m : prompts.messages()) ADD_FAILURE() << "unasked: " << m.text;
  EXPECT_EQ(prompts.numberRequests().size(), 2u);  // the focal length and the scale, as asked
}

}  // namespace
}  // namespace korvanel::test
