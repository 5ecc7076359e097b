// The control and report verbs, with the report's numbers recomputed by numpy from the
// coordinates the table exports.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/control_points.h"
#include "model/photo_fixture.h"
#include "solver/camera_model.h"
#include "solver/scene_fixture.h"
#include "support/camera_at_origin.h"
#include "support/cli_runner.h"

namespace korvanel {
namespace {

using test::RunCli;

// Single quotes make the shell take a path as one word, spaces included. A path that itself holds
// a single quote would end the quoting early, so the paths passed here must have none.
std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

// Runs a Python script with /usr/bin/python3 (where Debian's numpy loads) on `folder`; what it
// prints, and its exit status.
std::pair<int, std::string> RunPython(const std::string& script, const std::string& folder) {
  // The 2>&1 sends a Python traceback down the same pipe, so a failed assert in the script shows
  // up in the returned text.
  FILE* pipe =
      popen(("/usr/bin/python3 " + Quoted(script) + " " + Quoted(folder) + " 2>&1").c_str(), "r");
  // The status -1 keeps a failed popen apart from a script that ran and exited with 0.
  if (pipe == nullptr) return {-1, "popen failed"};
  std::string out;
  char buffer[4096];
  // fread returns 0 at the end of the output, which ends the loop. The bytes are appended by
  // count, as the buffer has no terminating zero.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // The braces evaluate left to right, and by then the pipe is read to its end, so pclose just
  // waits for the script. It returns a wait status, not the bare exit code: 0 still means success,
  // but an exit with 1 comes back as 256 on Linux.
  return {pclose(pipe), out};
}

// Solved points in front of one photograph, the marks a little off their projections.
const Point3 kSolved[] = {{0.1, 0.2, 3.0}, {1.3, -0.4, 3.5},  {-0.8, 0.9, 2.7},
                          {0.5, 1.4, 4.1}, {-1.1, -0.9, 3.3}, {0.6, 0.1, 3.8}};
// What the surveyor's coordinates get wrong, mm, per point (added to the exact ones).
const double kSurveyError[6][3] = {{1.5, -2.0, 0.5}, {-1.0, 0.5, 2.0}, {0.0, 1.0, -1.5},
                                   {2.0, -0.5, 0.0}, {-0.5, 0.0, 1.0}, {3.0, -4.0, 2.0}};

// Saves a project with one photograph and six solved points, and beside it a control.csv that
// gives the same points in surveyor's coordinates. The model is set directly, so these tests need
// no calculate run before they import, report and export.
class CliControlTest : public test::PhotoTest {
 protected:
  void SetUp() override {
    auto doc = NewProject({Photo("a.bmp", 640, 480)});
    ASSERT_NE(doc, nullptr);
    // The camera must be in place before the loop below, which projects the points through it to
    // get their marks.
    doc->cameras[0] = test::CameraAtOrigin(640, 480, 400);
    const CameraRecord& camera = doc->cameras[0];
    for (int k = 0; k < 6; ++k) {
      const PixelPosition at = ProjectPoint(camera, kSolved[k]);
      // The shift depends on k: -0.3, 0 or 0.3 in x and 0 or -0.2 in y. Point 1 moves by (-0.3,
      // 0), point 4 by (-0.3, -0.2), and point 5 (k = 4) stays on its projection.
      doc->SetPoint(1, k + 1, at.x + 0.3 * (k % 3 - 1), at.y - 0.2 * (k % 2));
      doc->SetWorldPoint(k + 1, kSolved[k].x, kSolved[k].y, kSolved[k].z, 1e-3, 1e-3, 2e-3);
    }
    // The exports need something to draw: the DXF test looks for this line, starting at point 1,
    // and the glTF test reads a mesh, which comes from the polygon.
    doc->AddLine(1, 2);
    doc->AddPolygon(1, {1, 2, 3, 4});
    // The commands read the project from disk, so whatever a test needs in it must be set before
    // this save.
    ASSERT_TRUE(doc->OnSaveDocument(project));
    // A half turn about Z, 1000 mm a unit, a projected system's offsets.
    std::string csv = "point,X,Y,Z,sigma_xy,sigma_z,role\n";
    // Point 1 at (0.1, 0.2, 3.0) with the error (1.5, -2.0, 0.5) becomes X 511999901.5, Y
    // 5711999798.0 and Z 197000.5. Point 6 (k = 5) is the one check point; the other five are
    // control points.
    for (int k = 0; k < 6; ++k) {
      const Point3& p = kSolved[k];
      char row[200];
      std::snprintf(row, sizeof row, "%d,%.4f,%.4f,%.4f,2,3,%s\n", k + 1,
                    512000000.0 - 1000.0 * p.x + kSurveyError[k][0],
                    5712000000.0 - 1000.0 * p.y + kSurveyError[k][1],
                    200000.0 - 1000.0 * p.z + kSurveyError[k][2], k == 5 ? "check" : "control");
      csv += row;
    }
    test::WriteText(control, csv);
  }

  // These initialisers run after the base class is constructed, so dir exists by then, and SetUp
  // can already use both paths.
  std::string project = dir.File("p.kpf");
  std::string control = dir.File("control.csv");
};

TEST_F(CliControlTest, ImportsAndReportsRecomputedByNumpy) {
  // The typed lengths differ clearly from the model's. Points 1 and 2 are sqrt(2.05) = 1.432 units
  // apart, about 1432 mm at 1000 mm a unit, against the 1385.5 given, so the script compares
  // differences that are far from zero.
  auto run = RunCli("control " + Quoted(project) + " --import " + Quoted(control) +
                    " --distance 1-2=1385.5,1 --distance 3-4=1700,0.5,check");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            "control points: 5, check points: 1, scale distances: 1, check distances: 1\n");

  // All three outputs are taken after the import with no command in between that changes the
  // project, so the report and the table describe the same model.
  const auto table = RunCli("table " + Quoted(project) + " --csv", false);
  const auto csv = RunCli("report " + Quoted(project) + " --csv", false);
  const auto text = RunCli("report " + Quoted(project), false);
  ASSERT_EQ(table.status, 0);
  ASSERT_EQ(csv.status, 0);
  ASSERT_EQ(text.status, 0);
  // The count is 5 and not 6 because the check point takes no part in the similarity.
  EXPECT_NE(text.output.find("The model is in the control frame: a similarity on 5 control"),
            std::string::npos)
      << text.output;
  // The script finds these files by name in the folder it is given, next to the control.csv that
  // SetUp wrote there.
  test::WriteText(dir.File("table.csv"), table.output);
  test::WriteText(dir.File("report.csv"), csv.output);
  test::WriteText(dir.File("report.txt"), text.output);
  // The script takes table minus control.csv as each point's difference and compares it with the
  // report's rows, then recomputes the summary lines. The first RMS of a line is over the 3D
  // lengths, the others are per axis: a single check point off by (3, -4, 2) would give 5.39, then
  // X 3 mean 3, Y 4 mean -4, Z 2 mean 2. With one point in the group, RMS and mean differ by sign
  // at most.
  test::WriteText(dir.File("check.py"), R"PY(
import csv, re, sys
import numpy as np
folder = sys.argv[1]
model = {}
for row in list(csv.reader(open(folder + '/table.csv')))[1:]:
    model[row[0]] = np.array([float(v) for v in row[1:4]])
given = {r['point']: r for r in csv.DictReader(open(folder + '/control.csv'))}
report = list(csv.DictReader(open(folder + '/report.csv')))
assert [r['kind'] for r in report] == ['point'] * 6 + ['distance'] * 2, report
groups = {'control': [], 'check': []}
for r in report[:6]:
    g = given[r['name']]
    delta = model[r['name']] - np.array([float(g['X']), float(g['Y']), float(g['Z'])])
    got = np.array([float(r['dX']), float(r['dY']), float(r['dZ'])])
    assert np.allclose(got, delta, atol=2e-6), (r, delta)
    assert abs(float(r['d']) - np.linalg.norm(delta)) < 2e-6, r
    assert r['role'] == g['role'] and r['photographs'] == '1', r
    groups[r['role']].append(delta)
for r, (a, b, length) in zip(report[6:], [('1', '2', 1385.5), ('3', '4', 1700.0)]):
    measured = np.linalg.norm(model[a] - model[b])
    assert r['name'] == a + '-' + b and abs(float(r['d']) - (measured - length)) < 2e-6, r
text = open(folder + '/report.txt').read()
for role, deltas in groups.items():
    deltas = np.array(deltas)
    line = re.search(role + r' points: (\d+), RMS ([-\d.]+) mm;  X RMS ([-\d.]+) mean ([-+\d.]+)'
                     r'  Y RMS ([-\d.]+) mean ([-+\d.]+)  Z RMS ([-\d.]+) mean ([-+\d.]+)', text)
    assert line, text
    values = [float(v) for v in line.groups()]
    assert values[0] == len(deltas)
    rms = np.sqrt((deltas ** 2).mean(axis=0))
    mean = deltas.mean(axis=0)
    expected = [np.sqrt((deltas ** 2).sum(axis=1).mean()), rms[0], mean[0], rms[1], mean[1],
                rms[2], mean[2]]
    assert np.allclose(values[1:], expected, atol=0.051), (role, values, expected)
print('ok')
)PY");
  FILE* pipe = popen(
      ("/usr/bin/python3 " + Quoted(dir.File("check.py")) + " " + Quoted(dir.path()) + " 2>&1")
          .c_str(),
      "r");
  // This must be an ASSERT, since fread below cannot work on a null pipe.
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // pclose comes after the pipe is drained; closing it earlier could stop a script that is still
  // writing.
  EXPECT_EQ(pclose(pipe), 0) << out;
  // The script prints ok as its last act, so this shows that it got to the end and that nothing
  // else, such as a warning, came out.
  EXPECT_EQ(out, "ok\n");
}

// Every export is in the control frame and carries the coordinate system where the format has
// a place for it.
TEST_F(CliControlTest, ExportsAreInTheControlFrameAndNameTheSystem) {
  // The system's name holds spaces, so it has its own quotes to reach the command as one argument.
  ASSERT_EQ(RunCli("control " + Quoted(project) + " --import " + Quoted(control) +
                   " --system 'ETRS89 / UTM zone 32N'")
                .status,
            0);
  const std::string system = "ETRS89 / UTM zone 32N";
  // Each row names a command, its output and a piece of text that must be in it. COLMAP writes a
  // folder, so its row also names the file to read inside; for the others that part is empty and
  // the output itself is read.
  const struct {
    const char* verb;
    const char* file;
    const char* read;  // the file within, for a folder
    std::string expected;
  } exports[] = {
      {"export-ply", "m.ply", "", "comment coordinate system: " + system + "\nelement vertex 6\n"},
      {"export-gltf", "m.glb", "", "\"extras\":{\"coordinateSystem\":\"" + system + "\"}"},
      {"export-colmap", "colmap", "/points3D.txt", "# Coordinate system: " + system + "\n"},
      {"export-dxf", "m.dxf", "", "999\r\nCoordinate system: " + system + "\r\n"},
  };
  for (const auto& e : exports) {
    const auto run =
        RunCli(std::string(e.verb) + " " + Quoted(project) + " " + Quoted(dir.File(e.file)));
    // A failed export ends the test here, because the checks after the loop read the files that it
    // writes.
    ASSERT_EQ(run.status, 0) << e.verb << ": " << run.output;
    const std::string text = test::ReadText(dir.File(e.file) + e.read);
    EXPECT_NE(text.find(e.expected), std::string::npos) << e.verb;
  }
  // Surveyed coordinates keep their millimetres: the PLY's positions are doubles, the glTF's
  // floats sit near the model node's translation. numpy reads both.
  const auto table = RunCli("table " + Quoted(project) + " --csv", false);
  test::WriteText(dir.File("table.csv"), table.output);
  // A PLY vertex takes 24 + 3 + 12 = 39 bytes. In the GLB the JSON starts at byte 20, after a 12
  // byte header and an 8 byte chunk header, and the binary data follows behind 8 more. The
  // translation has to be added: at 512 km a 32-bit float in metres moves in steps of 31 mm, and
  // at 5712 km of half a metre. The mesh need not contain every point, so each of its vertices is
  // matched to the nearest model point instead of by index.
  test::WriteText(dir.File("read.py"), R"PY(
import csv, json, struct, sys
import numpy as np
folder = sys.argv[1]
model = np.array([[float(v) for v in row[1:4]]
                  for row in list(csv.reader(open(folder + '/table.csv')))[1:]])
ply = open(folder + '/m.ply', 'rb').read()
end = ply.index(b'end_header\n') + len(b'end_header\n')
assert b'property double x\nproperty double y\nproperty double z\n' in ply[:end]
record = np.dtype([('p', '<f8', 3), ('c', 'u1', 3), ('s', '<f4', 3)])
vertices = np.frombuffer(ply[end:], dtype=record)
assert np.abs(vertices['p'] - model).max() < 1e-6, np.abs(vertices['p'] - model).max()
glb = open(folder + '/m.glb', 'rb').read()
length = struct.unpack('<I', glb[12:16])[0]
gltf = json.loads(glb[20:20 + length])
binary = glb[20 + length + 8:]
node = [n for n in gltf['nodes'] if n.get('name') == 'model'][0]
offset = np.array(node['translation'])
accessor = gltf['accessors'][gltf['meshes'][0]['primitives'][0]['attributes']['POSITION']]
view = gltf['bufferViews'][accessor['bufferView']]
start = view.get('byteOffset', 0) + accessor.get('byteOffset', 0)
positions = np.frombuffer(binary, '<f4', accessor['count'] * 3, start).reshape(-1, 3) + offset
# glTF metres, Y up: (X, Z, -Y) of the model.
expected = np.stack([model[:, 0], model[:, 2], -model[:, 1]], axis=1) / 1000.0
nearest = [np.abs(expected - p).sum(axis=1).min() for p in positions]
assert max(nearest) < 1e-3, max(nearest)
print('ok')
)PY");
  const auto [status, out] = RunPython(dir.File("read.py"), dir.path());
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "ok\n");

  // The DXF's first line starts at point 1 as the table has it: X about 512 km, in mm.
  const std::string dxf = test::ReadText(dir.File("m.dxf"));
  // The first LINE entity is the project's one line, whose start has the group code 10 for X.
  const std::size_t line = dxf.find("LINE\r\n");
  ASSERT_NE(line, std::string::npos);
  const std::size_t x = dxf.find("\r\n10\r\n", line);
  ASSERT_NE(x, std::string::npos);
  // The searched text is 6 characters long, so x + 6 is where the number begins; stod stops at the
  // line end after it. Point 1 is expected near 511999900, and 5 mm leaves room for the survey
  // errors that pull on the similarity.
  EXPECT_NEAR(std::stod(dxf.substr(x + 6, 20)), 512000000.0 - 1000.0 * kSolved[0].x, 5.0);
}

// One bad row changes nothing: the project file keeps every byte, and each bad row is named.
TEST_F(CliControlTest, BadRowsChangeNothing) {
  // The bytes are kept from before the command, so that even a rewrite with slightly different
  // content would be noticed.
  const std::string before = test::ReadText(project);
  test::WriteText(control,
                  "point,X,Y,Z,sigma_xy,sigma_z,role\n1,1,2,3,5,10,control\n2,x,2,3,,,\n"
                  "3,1,2,3,5,10,maybe\n");
  auto run = RunCli("control " + Quoted(project) + " --import " + Quoted(control));
  // Bad data in a file gives exit 1, while a malformed option on the command line gives 2, as the
  // test of the options below shows.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("control.csv line 3: X must be a number in mm, not 'x'"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("control.csv line 4: the role must be control or check"),
            std::string::npos);
  EXPECT_NE(run.output.find("no control point was imported; nothing was saved"), std::string::npos);
  EXPECT_EQ(test::ReadText(project), before);
}

// With control points the origin and the axes play no part: the frame command stores them all
// the same, for a model without control points, and says so.
TEST_F(CliControlTest, TheFrameCommandSaysTheControlFrameRules) {
  ASSERT_EQ(RunCli("control " + Quoted(project) + " --import " + Quoted(control)).status, 0);
  const auto run = RunCli("frame " + Quoted(project) + " --origin 2");
  // The sentence is a notice and not a refusal, so the exit status stays 0.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output,
            "The model is in the frame of its control points: the origin, the axis lines and the "
            "scale line play no part while control points are in use.\n");
  // Once the control points are gone the same command is silent, which ties the sentence to their
  // presence.
  ASSERT_EQ(RunCli("control " + Quoted(project) + " --clear").status, 0);
  EXPECT_EQ(RunCli("frame " + Quoted(project) + " --origin 3").output, "");
}

// Covers what the two options accept, how a second entry for a point replaces the first, and what
// --clear removes.
TEST_F(CliControlTest, PointsAndDistancesFromTheCommandLine) {
  // Point numbers start at 1, X needs Y with it, four values are too few for the two sigmas, and a
  // sigma may not be negative. A distance needs two different points and a length above zero. The
  // accepted options further down mark the other side of these limits: a height alone, and sigmas
  // of 0.
  const char* usage[] = {"--point 1=1,2",
                         "--point 0=1,2,3",
                         "--point 1=1,,3",
                         "--point 1=1,2,3,4",
                         "--point 1=1,2,3,4,5,maybe",
                         "--distance 1-1=5",
                         "--distance 1-2=0",
                         "--distance 1=5",
                         "--point 1=1,2,3,-1,2"};
  for (const char* option : usage) {
    EXPECT_EQ(RunCli("control " + Quoted(project) + " " + option).status, 2) << option;
  }
  // Points 7 and 8 are not in the project, which has six, and are accepted all the same. The
  // distance has no role, so it counts as a scale distance.
  auto run = RunCli("control " + Quoted(project) +
                    " --point 7=,,35.5 --point 8=1,2,3,0,0,check --distance 7-8=10");
  ASSERT_EQ(run.status, 0) << run.output;
  // The new entry replaces the old one whole: the count stays at 1, and the 35.5 given before is
  // gone, so the message says that point 7 has no Z.
  run = RunCli("control " + Quoted(project) + " --point 7=1,2,");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            "control points: 1, check points: 1, scale distances: 1, check distances: 0\n"
            "The model is not in the control frame: it needs three control points with X, Y and "
            "Z on calculated points, not all on one line; it has 0 (control point 7 has no Z).\n");
  // Clearing takes the distances along with the points, so all four counts drop to 0.
  run = RunCli("control " + Quoted(project) + " --clear");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            "control points: 0, check points: 0, scale distances: 0, check distances: 0\n");
}

// The whole course: calculate adjusts the model to its control points, the table and the report
// are in the surveyor's millimetres; with too few the user is told what is missing and the model
// is calculated as before.
class CliControlCalculationTest : public test::PhotoTest {
 protected:
  // Builds the project from a synthetic scene, with exact marks and no model, so that calculate
  // has to find the geometry itself.
  void SetUp() override {
    SceneOptions options;
    options.pointCount = 16;
    options.ballRadius = 2.5;
    scene = MakeScene(options);
    const std::string photo = Photo("p.bmp", 640, 480);
    // One picture serves for all three photographs, as the marks come from the scene and not from
    // the image. The scene must not have more images than the three given here.
    auto doc = NewProject({photo, photo, photo});
    ASSERT_NE(doc, nullptr);
    for (int i = 1; i <= scene.imageCount(); ++i) {
      // Turns the focal length from pixels into mm for a 35 mm wide frame: 640 px on a picture 640
      // px wide is 35 mm. Images count from 1 and the array from 0.
      doc->focalLengthsMm[i - 1] = scene.camera(i).c * 35.0 / 640.0;
      for (int p = 1; p <= scene.pointCount(); ++p)
        doc->SetPoint(i, p, scene.mark(i, p).x, scene.mark(i, p).y);
    }
    ASSERT_TRUE(doc->OnSaveDocument(project));
  }

  // Scene point p on a site grid: 4 m a unit, a half turn about the vertical.
  Point3 Surveyed(int p) const {
    // For a scene point (1, -0.5, 2) this gives (21000, 42000, -7700), in mm.
    const Point3& q = scene.point(p);
    return {25000.0 - 4000.0 * q.x, 40000.0 - 4000.0 * q.y, 300.0 - 4000.0 * q.z};
  }

  // Gives the first count points exact coordinates. Points above 6 become check points, so 8 means
  // six control and two check points, and 2 means two control points.
  std::string ControlCsv(int count) const {
    std::string csv = "point,X,Y,Z,sigma_xy,sigma_z,role\n";
    for (int p = 1; p <= count; ++p) {
      const Point3 s = Surveyed(p);
      char row[160];
      std::snprintf(row, sizeof row, "%d,%.6f,%.6f,%.6f,1,1,%s\n", p, s.x, s.y, s.z,
                    p > 6 ? "check" : "control");
      csv += row;
    }
    return csv;
  }

  // Filled by SetUp; Surveyed and ControlCsv read from it and need it complete.
  Scene scene;
  std::string project = dir.File("scene.kpf");
  std::string control = dir.File("control.csv");
};

// Follows one project through import, calculate, report, table and reset, where each command works
// on what the one before it saved.
TEST_F(CliControlCalculationTest, CalculateAdjustsToTheControlPoints) {
  test::WriteText(control, ControlCsv(8));
  ASSERT_EQ(RunCli("control " + Quoted(project) + " --import " + Quoted(control)).status, 0);
  auto run = RunCli("calculate " + Quoted(project));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("\ncontrol points: 6, RMS 0.0 mm; check points: 2, RMS 0.0 mm"),
            std::string::npos)
      << run.output;
  auto report = RunCli("report " + Quoted(project));
  // rfind with position 0 looks at the very start of the text alone, so this asks whether the
  // report begins with the sentence.
  EXPECT_EQ(report.output.rfind("The model is adjusted to 6 control points", 0), 0u)
      << report.output;
  const auto table = RunCli("table " + Quoted(project) + " --csv", false);
  int rows = 0;
  // Starts behind the header line. Stepping on relies on each row ending in a newline; without
  // one, npos + 1 would wrap to 0 and lead back to the header.
  std::size_t at = table.output.find('\n') + 1;
  for (; at < table.output.size(); at = table.output.find('\n', at) + 1) {
    int p = 0;
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(table.output.c_str() + at, "%d,%lf,%lf,%lf", &p, &x, &y, &z), 4);
    // The project keeps the marks to 6 digits, 5e-4 px: 0.02 mm at 40 m.
    EXPECT_NEAR(x, Surveyed(p).x, 0.1) << p;
    EXPECT_NEAR(y, Surveyed(p).y, 0.1) << p;
    EXPECT_NEAR(z, Surveyed(p).z, 0.1) << p;
    ++rows;
  }
  // All 16 points are there, including the eight without surveyed coordinates, so the whole model
  // has moved into the control frame and not just the points that were given.
  EXPECT_EQ(rows, 16);
  EXPECT_NE(RunCli("info " + Quoted(project)).output.find(", the model adjusted to them\n"),
            std::string::npos);

  // Only turned and scaled onto them, on request: the same coordinates for exact data.
  run = RunCli("calculate " + Quoted(project) + " --set adjustToControl=0");
  ASSERT_EQ(run.status, 0) << run.output;
  report = RunCli("report " + Quoted(project));
  EXPECT_EQ(report.output.rfind("The model is in the control frame: a similarity on 6", 0), 0u)
      << report.output;

  // Reset forgets the adjusted frame with the model.
  ASSERT_EQ(RunCli("calculate " + Quoted(project)).status, 0);
  ASSERT_EQ(RunCli("reset " + Quoted(project)).status, 0);
  const std::string info = RunCli("info " + Quoted(project)).output;
  // The counts must now end their line right after the distances, with no word of an adjusted
  // model anywhere.
  EXPECT_NE(info.find("check distances: 0\n"), std::string::npos) << info;
  EXPECT_EQ(info.find("adjusted"), std::string::npos) << info;
}

// A control point typed with X and Y swapped is named first.
TEST_F(CliControlCalculationTest, AControlPointFarOffIsNamed) {
  std::string csv = ControlCsv(8);
  const std::size_t row = csv.find("\n3,") + 1;
  // Here x and y are where the two numbers begin, and z is the comma behind Y. In "3,11,22,33"
  // they are 2, 5 and 7, so the five characters "11,22" become "22,11" and the row keeps its
  // length of fields.
  const std::size_t x = csv.find(',', row) + 1, y = csv.find(',', x) + 1, z = csv.find(',', y);
  const std::string swapped = csv.substr(y, z - y) + "," + csv.substr(x, y - x - 1);
  csv.replace(x, z - x, swapped);
  test::WriteText(control, csv);
  // The import accepts the row, since swapped coordinates are still valid numbers; the mistake
  // shows up in calculate.
  ASSERT_EQ(RunCli("control " + Quoted(project) + " --import " + Quoted(control)).status, 0);
  const auto run = RunCli("calculate " + Quoted(project));
  EXPECT_EQ(run.status, 0) << run.output;
  // The two escaped bytes are the Greek capital delta in UTF-8. The warning has to come before all
  // other output, and the exit status is still 0.
  EXPECT_EQ(run.output.rfind("Probably wrong: control point 3 (\xCE\x94", 0), 0u) << run.output;
}

// Two complete control points and a third with a height alone fall short of the three that are
// needed.
TEST_F(CliControlCalculationTest, TooFewControlPointsAreNamedAndTheModelCalculated) {
  test::WriteText(control, ControlCsv(2));
  // One command takes the file and an extra point together, so the message can name point 3 and
  // what it lacks.
  ASSERT_EQ(
      RunCli("control " + Quoted(project) + " --import " + Quoted(control) + " --point 3=,,12.5")
          .status,
      0);
  const auto run = RunCli("calculate " + Quoted(project));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("The model is not in the control frame: it needs three control "
                            "points with X, Y and Z on calculated points, not all on one line; "
                            "it has 2 (control point 3 has no X and Y)."),
            std::string::npos)
      << run.output;
  // The calculation goes on without the control frame instead of stopping, hence the exit status 0
  // above.
  EXPECT_NE(run.output.find("model: the usual calculation"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace korvanel
