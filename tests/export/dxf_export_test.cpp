#include "export/dxf_export.h"

#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "export/vrml_export.h"
#include "export_fixture.h"
#include "external_readers.h"

namespace korvanel::test {
namespace {

// DXF is a sequence of pairs, a group code on one line and its value on the next. Both lines end
// in CR LF here, so the file must be written in binary mode to match byte for byte.
constexpr const char* kHeader =
    "0\r\nSECTION\r\n2\r\nHEADER\r\n0\r\nENDSEC\r\n999\r\nCreated using Korvanel\r\n"
    "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
constexpr const char* kFooter = "0\r\nENDSEC\r\n0\r\nEOF\r\n";

// Gives six decimals, the same form as the reader script's "%.6f", so the entity lines can be
// compared as text. Negative zero keeps its sign in both.
std::string Fixed(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

// The entity line ezdxf prints for the given corners (written as X, Y, -Z).
std::string Entity(const std::string& kind, const std::vector<std::array<double, 3>>& points) {
  // The second word is the layer: LINE entities lie on "Lines", and other kinds are taken to be on
  // "Faces".
  std::string line = kind + (kind == "LINE" ? " Lines " : " Faces ");
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) line += " ";
    line += Fixed(points[i][0]) + " " + Fixed(points[i][1]) + " " + Fixed(-points[i][2]);
  }
  return line;
}

class DxfExportTest : public ExportTest {
 protected:
  // Exports to out.dxf and returns the file's bytes.
  std::string Export() {
    EXPECT_EQ(ExportDxfToPath(doc, path), ExportStatus::kDone);
    return ReadFile(path);
  }
  std::string path = dir.File("out.dxf");
};

TEST_F(DxfExportTest, WorkedExampleByteForByte) {
  SetWorld(1, 1.5, 2, 3);
  SetWorld(2, -1, 0, 0.25);
  doc.AddLine(1, 2);
  // Codes 10, 20, 30 hold the first end and 11, 21, 31 the second. Z is negated: 3 becomes
  // -3.000000 and 0.25 becomes -0.250000.
  const std::string expected = std::string(kHeader) +
                               "0\r\nLINE\r\n8\r\nLines\r\n10\r\n1.500000\r\n20\r\n2.000000\r\n"
                               "30\r\n-3.000000\r\n11\r\n-1.000000\r\n21\r\n0.000000\r\n"
                               "31\r\n-0.250000\r\n" +
                               kFooter;
  EXPECT_EQ(Export(), expected);
  EXPECT_TRUE(services.prompts.messages().empty());
  // Stands after the byte comparison because it may skip when Python or ezdxf is missing. The skip
  // returns from the helper alone, so statements after such a call still run.
  ExpectEzdxfReads(path, {Entity("LINE", {{1.5, 2, 3}, {-1, 0, 0.25}})}, dir);
}

// A line and a polygon without their points make no entity: one solved point is a model, but a
// drawing of nothing in it is no export.
TEST_F(DxfExportTest, ALineAndAPolygonWithoutTheirPointsAreNothingToExport) {
  doc.AddLine(1, 2);
  doc.AddPolygon(1, {1, 2, 3, 4});
  SetWorld(1, 0, 0, 0);
  EXPECT_EQ(ExportDxfToPath(doc, path), ExportStatus::kFailed);
  EXPECT_EQ(services.prompts.MessageTexts(),
            std::vector<std::string>{kNoLinesOrPolygonsToExportMessage});
  EXPECT_FALSE(Exists(path));
}

// Polygon 1 is added before the first line, yet the lines come out first. Within a kind the order
// of adding is kept, and omitted entries leave no trace.
TEST_F(DxfExportTest, FacesFollowLinesInListOrderWithGroupCodesAndNegativeZero) {
  SetWorld(1, 0, 0, 0);  // Z 0 is written as -0.000000
  SetWorld(2, 1, 0, 0);
  SetWorld(3, 1, 1, 0);
  SetWorld(4, 0, 1, -2.5);
  SetWorld(6, 7, 8, 9);
  doc.AddPolygon(1, {1, 2, 3, 4});
  doc.AddLine(1, 2);
  doc.AddLine(1, 5);                // point 5 unsolved: omitted
  doc.AddPolygon(2, {1, 2, 3, 5});  // one unsolved corner: omitted
  doc.AddPolygon(7, {4, 3, 6, 6});  // a triangle, on a photograph the project does not have
  doc.AddLine(3, 4);
  const std::string text = Export();
  const std::string line12 =
      "0\r\nLINE\r\n8\r\nLines\r\n10\r\n0.000000\r\n20\r\n0.000000\r\n30\r\n-0.000000\r\n"
      "11\r\n1.000000\r\n21\r\n0.000000\r\n31\r\n-0.000000\r\n";
  const std::string line34 =
      "0\r\nLINE\r\n8\r\nLines\r\n10\r\n1.000000\r\n20\r\n1.000000\r\n30\r\n-0.000000\r\n"
      "11\r\n0.000000\r\n21\r\n1.000000\r\n31\r\n2.500000\r\n";
  const std::string face1 =
      "0\r\n3DFACE\r\n8\r\nFaces\r\n"
      "10\r\n0.000000\r\n20\r\n0.000000\r\n30\r\n-0.000000\r\n"
      "11\r\n1.000000\r\n21\r\n0.000000\r\n31\r\n-0.000000\r\n"
      "12\r\n1.000000\r\n22\r\n1.000000\r\n32\r\n-0.000000\r\n"
      "13\r\n0.000000\r\n23\r\n1.000000\r\n33\r\n2.500000\r\n";
  // A 3DFACE has four corners, so a triangle repeats its third: codes 13, 23, 33 equal 12, 22, 32.
  const std::string triangle =
      "0\r\n3DFACE\r\n8\r\nFaces\r\n"
      "10\r\n0.000000\r\n20\r\n1.000000\r\n30\r\n2.500000\r\n"
      "11\r\n1.000000\r\n21\r\n1.000000\r\n31\r\n-0.000000\r\n"
      "12\r\n7.000000\r\n22\r\n8.000000\r\n32\r\n-9.000000\r\n"
      "13\r\n7.000000\r\n23\r\n8.000000\r\n33\r\n-9.000000\r\n";
  EXPECT_EQ(text, kHeader + line12 + line34 + face1 + triangle + kFooter);
  ExpectEzdxfReads(
      path,
      {Entity("LINE", {{0, 0, 0}, {1, 0, 0}}), Entity("LINE", {{1, 1, 0}, {0, 1, -2.5}}),
       Entity("3DFACE", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, -2.5}}),
       Entity("3DFACE", {{0, 1, -2.5}, {1, 1, 0}, {7, 8, 9}, {7, 8, 9}})},
      dir);
}

// The numbers of a text from `from` on, up to `to`, as they stand (a DXF's values and codes, a
// VRML point list).
std::vector<double> NumbersBetween(const std::string& text, const std::string& from,
                                   const std::string& to) {
  std::vector<double> numbers;
  const std::size_t start = text.find(from);
  if (start == std::string::npos) return numbers;
  const std::size_t end = text.find(to, start + from.size());
  std::istringstream in(text.substr(start + from.size(), end - start - from.size()));
  in.imbue(std::locale::classic());
  std::string word;
  while (in >> word) {
    for (char& c : word)
      if (c == ',') c = ' ';
    std::istringstream one(word);
    one.imbue(std::locale::classic());
    double v;
    while (one >> v) numbers.push_back(v);
  }
  return numbers;
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[k], 1e-6) << k;
}

// With exportModelFrame the files hold the table's coordinates: the model frame in mm. The axes
// here make the frame a half turn of the solver's (X along solver y, Y along solver x), which
// has no Cayley form of its own.
TEST_F(DxfExportTest, TheModelFrameOptionWritesTheTablesCoordinates) {
  SetWorld(1, 0, 0, 0);
  SetWorld(2, 0, 2, 0);
  SetWorld(3, 1, 0, 0);
  SetWorld(4, 1, 1, 1);
  doc.AddLine(1, 2);
  doc.AddLine(1, 3);
  doc.AddLine(1, 4);
  UseLinesOneAndTwoAsFrame(8000.0);  // mm: 4000 per solver unit
  doc.settings.exportModelFrame = 1;
  // Point 4: solver (1, 1, 1) is (1, 1, 1) in the right-handed model frame too, times 4000.
  const std::vector<double> points = {0, 0, 0, 8000, 0, 0, 0, 4000, 0, 4000, 4000, 4000};
  // Group code and value per corner coordinate; "0 LINE 8 Lines" between the lines.
  std::vector<double> dxf;
  for (int line = 0; line < 3; ++line) {
    const double ends[2] = {0, static_cast<double>(line + 1)};
    for (int end = 0; end < 2; ++end)
      for (int axis = 0; axis < 3; ++axis) {
        dxf.push_back(10 * (axis + 1) + end);
        dxf.push_back(points[static_cast<std::size_t>(3 * ends[end] + axis)]);
      }
    dxf.push_back(0);
    dxf.push_back(8);
  }
  dxf.resize(dxf.size() - 2);
  ExpectNear(NumbersBetween(Export(), "0\r\nLINE\r\n8\r\nLines\r\n", "0\r\nENDSEC"), dxf);

  doc.settings.vrmlExportLines = 1;
  const std::string wrl = dir.File("out.wrl");
  ASSERT_EQ(ExportVrmlToPath(doc, wrl), ExportStatus::kDone);
  const std::string text = ReadFile(wrl);
  ExpectNear(NumbersBetween(text, "point [", "]"), points);
  // Photograph 1 stands at point 1, its view turned with the frame: half a turn about (1, 1, 0).
  ExpectNear(NumbersBetween(text, "position", "orientation"), {0, 0, 0});
  ExpectNear(NumbersBetween(text, "orientation", "fieldOfView"),
             {std::sqrt(0.5), std::sqrt(0.5), 0, M_PI});
}

TEST_F(DxfExportTest, SettingsLeaveOutTheirKindButKeepTheFrame) {
  AddSquare(1, 1, 5);
  doc.AddLine(1, 2);
  const std::string line = Entity("LINE", {{0, 0, 5}, {1, 0, 5}});
  const std::string face = Entity("3DFACE", {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}});
  struct Case {
    int lines, polygons;
    std::vector<std::string> entities;
  };
  const Case cases[] = {{1, 0, {line}}, {0, 1, {face}}};
  for (const Case& c : cases) {
    doc.settings.dxfExportLines = c.lines;
    doc.settings.dxfExportPolygons = c.polygons;
    const std::string text = Export();
    EXPECT_EQ(text.rfind(kHeader, 0), 0u);
    EXPECT_TRUE(text.ends_with(std::string(kFooter)));
    ExpectEzdxfReads(path, c.entities, dir);
  }
  // Both left out: nothing to write.
  doc.settings.dxfExportLines = doc.settings.dxfExportPolygons = 0;
  EXPECT_EQ(ExportDxfToPath(doc, dir.File("none.dxf")), ExportStatus::kFailed);
  EXPECT_EQ(services.prompts.MessageTexts(),
            std::vector<std::string>{kNoLinesOrPolygonsToExportMessage});
}

TEST_F(DxfExportTest, PolygonsSpanningNoAreaAreSkipped) {
  SetWorld(1, 0, 0, 5);
  SetWorld(2, 1, 1, 5);
  SetWorld(3, 2, 2, 5);
  SetWorld(4, 3, 3, 5);
  doc.AddPolygon(1, {1, 2, 3, 4});  // collinear corners
  doc.AddPolygon(1, {1, 1, 1, 1});  // one point
  doc.AddPolygon(1, {1, 2, 4, 4});  // still collinear as a triangle
  AddSquare(1, 5, 6);
  const std::string text = Export();
  EXPECT_EQ(text.find("3DFACE"), text.rfind("3DFACE")) << "one face";
  ExpectEzdxfReads(path, {Entity("3DFACE", {{0, 0, 6}, {1, 0, 6}, {1, 1, 6}, {0, 1, 6}})}, dir);
}

}  // namespace
}  // namespace korvanel::test
