#include "export/point_colour.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export/colmap_export.h"
#include "export/ply_export.h"
#include "export_fixture.h"
#include "ply_header.h"

namespace korvanel::test {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

constexpr int kWidth = 6, kHeight = 4;

// Every pixel differs from each of its neighbours: red follows the column, green the row counted
// from the top.
Rgb PatternAt(int x, int y) {
  return {static_cast<std::uint8_t>(10 + 40 * x), static_cast<std::uint8_t>(5 + 70 * y),
          static_cast<std::uint8_t>(100 + 7 * x + 11 * y)};
}

// The pattern written straight into the raster's memory, blue, green, red with the picture's
// bottom row first, so that the test does not lean on the raster's own pixel addressing.
RasterImage PatternRaster() {
  RasterImage raster(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = raster.bits() + static_cast<std::size_t>(kHeight - 1 - y) * raster.stride();
    for (int x = 0; x < kWidth; ++x) {
      const Rgb rgb = PatternAt(x, y);
      row[3 * x] = rgb[2];
      row[3 * x + 1] = rgb[1];
      row[3 * x + 2] = rgb[0];
    }
  }
  return raster;
}

Rgb Mean(Rgb a, Rgb b) {
  Rgb m{};
  for (std::size_t k = 0; k < 3; ++k) m[k] = static_cast<std::uint8_t>((a[k] + b[k] + 1) / 2);
  return m;
}

// Point number -> R, G, B as points3D.txt holds them.
std::map<int, Rgb> ColmapColours(const std::string& folder) {
  std::map<int, Rgb> colours;
  std::ifstream in(folder + "/points3D.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());
    int id, r, g, b;
    double x, y, z;
    fields >> id >> x >> y >> z >> r >> g >> b;
    colours[id] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                   static_cast<std::uint8_t>(b)};
  }
  return colours;
}

class PointColourTest : public ExportTest {};

// One pixel under each mark, whatever the export: the pixel whose square [i, i + 1) x [j, j + 1)
// holds the mark, not the one nearest to it. Rounding to the nearest pixel would move every mark
// below onto a neighbour of another colour, or off the picture.
TEST_F(PointColourTest, EveryExportTakesThePixelWhoseSquareHoldsTheMark) {
  const int pattern = AddPhotograph(PatternRaster());  // 1
  const Rgb plain{11, 20, 30};
  const int second = AddPhotograph(PlainRaster(kWidth, kHeight, {30, 20, 11}));  // 2
  const Rgb unsolvedColour{0, 1, 255};
  const int unsolved = AddPhotograph(PlainRaster(kWidth, kHeight, {255, 1, 0}));  // 3
  const int unloaded = AddPhotograph(PlainRaster(kWidth, kHeight, {9, 9, 9}));    // 4
  doc.images[unloaded - 1].reset();
  for (int image : {pattern, second, unloaded})
    doc.cameras[image - 1] = CameraAtOrigin(kWidth, kHeight, 400);

  struct Mark {
    int image;
    double x, y;
  };
  struct Case {
    const char* what;
    std::vector<Mark> marks;
    Rgb rgb;
  };
  const Case cases[] = {
      {"just short of the next column", {{pattern, 3.9, 0.2}}, PatternAt(3, 0)},
      {"a square's top-left corner is its own", {{pattern, 4.0, 2.999}}, PatternAt(4, 2)},
      {"the first column and the bottom row", {{pattern, 0.0, 3.5}}, PatternAt(0, 3)},
      {"the last column", {{pattern, 5.999, 1.5}}, PatternAt(5, 1)},
      {"outside on each side, the far edges included",
       {{pattern, kWidth, 1.0}, {second, -0.001, 2.0}, {unsolved, 2.0, kHeight}},
       kUnseenPointColour},
      {"an outside mark counts for nothing", {{pattern, 2.0, -0.5}, {second, 1.0, 1.0}}, plain},
      {"the mean of two photographs, halves up",
       {{pattern, 0.5, 0.5}, {second, 5.0, 3.0}},
       Mean(PatternAt(0, 0), plain)},
      {"a photograph without a camera counts",
       {{pattern, 1.2, 1.7}, {unsolved, 3.0, 3.0}},
       Mean(PatternAt(1, 1), unsolvedColour)},
      {"a photograph without its picture counts for nothing",
       {{unloaded, 1.0, 1.0}, {pattern, 2.5, 0.5}},
       PatternAt(2, 0)},
      {"only a photograph without its picture", {{unloaded, 1.0, 1.0}}, kUnseenPointColour},
  };
  int point = 0;
  for (const Case& c : cases) {
    ++point;
    SetWorld(point, 0.1 * point, 0, 5);
    for (const Mark& m : c.marks) doc.SetPoint(m.image, point, m.x, m.y);
    EXPECT_EQ(PointColour(doc, point), c.rgb) << c.what;
  }

  const std::string ply = dir.File("points.ply");
  ASSERT_EQ(ExportPointCloudToPath(doc, ply), ExportStatus::kDone);
  const std::string bytes = ReadFile(ply);
  const std::size_t start = PlyHeader(point).size();
  ASSERT_EQ(bytes.size(), start + 27u * point);
  const std::string folder = dir.File("sparse");
  ASSERT_EQ(ExportColmapToFolder(doc, folder), ExportStatus::kDone);
  const std::map<int, Rgb> colmap = ColmapColours(folder);
  ASSERT_EQ(colmap.size(), static_cast<std::size_t>(point));
  for (int p = 1; p <= point; ++p) {
    const Case& c = cases[p - 1];
    const std::string inPly = bytes.substr(start + 27u * (p - 1) + 12, 3);
    EXPECT_EQ(inPly, std::string(reinterpret_cast<const char*>(c.rgb.data()), 3)) << c.what;
    EXPECT_EQ(colmap.at(p), c.rgb) << c.what;
  }
}

// The pixel lookup itself, at the bounds where a cast or a rounding would slip.
TEST_F(PointColourTest, NoPixelHoldsAMarkOffThePicture) {
  const RasterImage raster = PatternRaster();
  struct Case {
    double x, y;
    int column, row;  // -1: none
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {0, 0, 0, 0},        {5.9999999, 3.9999999, 5, 3}, {-1e-12, 0, -1, -1}, {0, -1e-12, -1, -1},
      {kWidth, 0, -1, -1}, {0, kHeight, -1, -1},         {nan, 1, -1, -1},    {1, nan, -1, -1},
      {1e300, 1, -1, -1},  {-1e300, 1, -1, -1}};
  for (const Case& c : cases) {
    const std::uint8_t* pixel = PixelUnderMark(raster, c.x, c.y);
    if (c.column < 0) {
      EXPECT_EQ(pixel, nullptr) << c.x << " " << c.y;
    } else {
      EXPECT_EQ(pixel, raster.PixelAt(c.column, c.row)) << c.x << " " << c.y;
    }
  }
}

}  // namespace
}  // namespace korvanel::test
