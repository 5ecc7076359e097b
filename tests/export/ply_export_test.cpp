#include "export/ply_export.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "external_readers.h"
#include "ply_header.h"

namespace korvanel::test {
namespace {

// Reads a PLY file the way a reader of the format must: the header up to end_header, the
// properties' types from it, then each vertex with struct. Prints "names ...", "size S count N
// rest R" (R the bytes left after the vertices), then one line per vertex, floats as "%.9g".
constexpr const char* kPlyScript = R"(
import sys, struct
data = open(sys.argv[1], 'rb').read()
end = data.index(b'end_header\n') + len(b'end_header\n')
header = data[:end].decode('ascii').split('\n')
count = int([l for l in header if l.startswith('element vertex ')][0].split()[2])
props = [l.split()[1:] for l in header if l.startswith('property ')]
fmt = '<' + ''.join({'float': 'f', 'uchar': 'B'}[t] for t, name in props)
size = struct.calcsize(fmt)
print('names', ' '.join(name for t, name in props))
print('size', size, 'count', count, 'rest', len(data) - end - count * size)
for i in range(count):
    values = struct.unpack_from(fmt, data, end + i * size)
    print(' '.join('%.9g' % v if isinstance(v, float) else str(v) for v in values))
)";

std::vector<std::string> ReadWithPythonStruct(const std::string& path, const TempDir& scratch) {
  const std::string script = scratch.File(".read_ply.py");
  std::ofstream(script) << kPlyScript;
  const ProgramRun run =
      RunProgram(std::string(kPython) + " " + Quoted(script) + " " + Quoted(path), scratch);
  std::remove(script.c_str());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A float as the script prints it: nine significant digits tell every float apart.
std::string Nine(float value) {
  if (std::isnan(value)) return "nan";
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

class PlyExportTest : public ExportTest {
 protected:
  // A photograph whose pixels all have the given blue, green and red.
  int AddPlainPhotograph(int width, int height, std::array<std::uint8_t, 3> bgr) {
    return AddPhotograph(PlainRaster(width, height, bgr));
  }

  std::string path = dir.File("points.ply");
};

TEST_F(PlyExportTest, PythonsStructReadsTheModelFrameMillimetresColoursAndPrecisions) {
  const int photo = AddPlainPhotograph(64, 48, {30, 20, 10});
  SetWorld(1, 0.5, -0.25, 4);
  SetWorld(2, 1.5, -0.25, 4);
  doc.SetWorldPoint(4, -2.125, 3.5, 9, NOT_SET, NOT_SET, NOT_SET);
  doc.SetWorldPoint(5, 1e-3, 2e-3, 7, 0.25, 0.5, 0.125);
  doc.highestPointNumber = 6;  // 3 and 6 unsolved
  doc.SetPoint(photo, 1, 10, 10);
  doc.SetPoint(photo, 3, 10, 10);
  doc.AddLine(1, 2);
  doc.scaleLine = 1;  // 1 solver unit long
  doc.scaleLength = 800;

  ASSERT_EQ(ExportPointCloudToPath(doc, path), ExportStatus::kDone);
  const std::string bytes = ReadFile(path);
  EXPECT_EQ(bytes.substr(0, PlyHeader(4).size()), PlyHeader(4));
  EXPECT_EQ(bytes.size(), PlyHeader(4).size() + 4 * 27u);
  // Little-endian whatever the machine: the first float's lowest byte comes first.
  const float x1 = static_cast<float>(ModelPoint(1)[0]);
  std::uint32_t bits;
  std::memcpy(&bits, &x1, 4);
  EXPECT_EQ(static_cast<unsigned char>(bytes[PlyHeader(4).size()]), bits & 0xFF);

  if (!Executable(kPython)) GTEST_SKIP() << "no " << kPython;
  const std::vector<std::string> lines = ReadWithPythonStruct(path, dir);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "names x y z red green blue scalar_sigma_x scalar_sigma_y scalar_sigma_z");
  EXPECT_EQ(lines[1], "size 27 count 4 rest 0");
  struct Expected {
    int point;
    const char* rgb;
    std::array<double, 3> sigma;  // solver units
  };
  const double nan = std::nan("");
  const Expected expected[] = {{1, "10 20 30", {0.001, 0.001, 0.001}},
                               {2, "128 128 128", {0.001, 0.001, 0.001}},
                               {4, "128 128 128", {nan, nan, nan}},
                               {5, "128 128 128", {0.25, 0.5, 0.125}}};
  for (std::size_t i = 0; i < 4; ++i) {
    const Expected& e = expected[i];
    const std::array<double, 3> p = ModelPoint(e.point);
    std::string line;
    for (double c : p) line += Nine(static_cast<float>(c)) + " ";
    line += e.rgb;
    // Scaled like the coordinates (800 mm per solver unit here), not turned.
    // Appended piece by piece: " " + std::string trips a false -Wrestrict in GCC 12 -O3.
    for (double s : e.sigma) line.append(" ").append(Nine(static_cast<float>(s * 800)));
    EXPECT_EQ(lines[i + 2], line) << e.point;
  }
  // The frame is the model's: the solver's (X, Y, -Z) + (1, 1, 1), in millimetres.
  EXPECT_TRUE(lines[2].starts_with("1200 600 -2400 ")) << lines[2];
}

// A solved photograph is a model even without a solved point: a file without vertices.
// A model, but a cloud of no points would be an empty file reported as a success.
TEST_F(PlyExportTest, ACameraAloneHasNoPointsToExport) {
  doc.cameras[0] = CameraAtOrigin(64, 48, 50);
  doc.imageCount = 1;
  EXPECT_EQ(ExportPointCloudToPath(doc, path), ExportStatus::kFailed);
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{kNoPointsToExportMessage});
  EXPECT_FALSE(Exists(path));
}

}  // namespace
}  // namespace korvanel::test
