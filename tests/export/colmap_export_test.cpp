#include "export/colmap_export.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "export/export_frame.h"
#include "export_fixture.h"
#include "external_readers.h"
#include "solver/scene_fixture.h"
#include "support/file_size_limit.h"

namespace korvanel {
namespace {

using test::ExportTest;
using test::ProgramRun;
using test::TempDir;

constexpr const char* kColmap = "/usr/bin/colmap";

// A COLMAP text model as COLMAP's reader splits it: fields at single spaces, images on two lines.
struct ColmapCamera {
  std::string model;
  long long width = 0, height = 0;
  std::vector<double> params;
};
struct ColmapPoint2D {
  double x = 0, y = 0;
  long long point = -1;
};
struct ColmapImage {
  std::array<double, 4> q{};
  std::array<double, 3> t{};
  int camera = 0;
  std::string name;
  std::vector<ColmapPoint2D> points;
};
struct ColmapPoint3D {
  std::array<double, 3> xyz{};
  std::array<int, 3> rgb{};
  double error = 0;
  std::vector<std::pair<int, int>> track;
};
struct ColmapModel {
  std::map<int, ColmapCamera> cameras;
  std::map<int, ColmapImage> images;
  std::map<long long, ColmapPoint3D> points;
  std::size_t observations() const {
    std::size_t n = 0;
    for (const auto& [id, image] : images)
      for (const ColmapPoint2D& p : image.points) n += p.point >= 0 ? 1 : 0;
    return n;
  }
};

std::vector<std::string> DataLines(const std::string& path, bool keepEmpty) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '#') continue;
    if (line.empty() && !keepEmpty) continue;
    lines.push_back(line);
  }
  return lines;
}

std::istringstream Fields(const std::string& line) {
  std::istringstream in(line);
  in.imbue(std::locale::classic());
  return in;
}

ColmapModel ReadColmapModel(const std::string& folder) {
  ColmapModel model;
  for (const std::string& line : DataLines(folder + "/cameras.txt", false)) {
    std::istringstream in = Fields(line);
    int id;
    ColmapCamera c;
    in >> id >> c.model >> c.width >> c.height;
    for (double v; in >> v;) c.params.push_back(v);
    model.cameras[id] = c;
  }
  const std::vector<std::string> images = DataLines(folder + "/images.txt", true);
  for (std::size_t k = 0; k + 1 < images.size(); k += 2) {
    std::istringstream in = Fields(images[k]);
    int id;
    ColmapImage image;
    in >> id >> image.q[0] >> image.q[1] >> image.q[2] >> image.q[3] >> image.t[0] >> image.t[1] >>
        image.t[2] >> image.camera >> image.name;
    std::istringstream points = Fields(images[k + 1]);
    for (ColmapPoint2D p; points >> p.x >> p.y >> p.point;) image.points.push_back(p);
    model.images[id] = image;
  }
  for (const std::string& line : DataLines(folder + "/points3D.txt", false)) {
    std::istringstream in = Fields(line);
    long long id;
    ColmapPoint3D p;
    in >> id >> p.xyz[0] >> p.xyz[1] >> p.xyz[2] >> p.rgb[0] >> p.rgb[1] >> p.rgb[2] >> p.error;
    for (int image, index; in >> image >> index;) p.track.emplace_back(image, index);
    model.points[id] = p;
  }
  return model;
}

// COLMAP's RADIAL camera: the unit quaternion's rotation, then u' = u (1 + k1 r^2 + k2 r^4) on
// normalised coordinates, then f u' + cx.
PixelPosition ColmapProject(const ColmapCamera& camera, const ColmapImage& image,
                            const std::array<double, 3>& world) {
  const double n = std::sqrt(image.q[0] * image.q[0] + image.q[1] * image.q[1] +
                             image.q[2] * image.q[2] + image.q[3] * image.q[3]);
  const double w = image.q[0] / n, x = image.q[1] / n, y = image.q[2] / n, z = image.q[3] / n;
  const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                          {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                          {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  double c[3];
  for (int i = 0; i < 3; ++i)
    c[i] = r[i][0] * world[0] + r[i][1] * world[1] + r[i][2] * world[2] + image.t[i];
  const double u = c[0] / c[2], v = c[1] / c[2];
  const double r2 = u * u + v * v;
  const double d = 1.0 + camera.params[3] * r2 + camera.params[4] * r2 * r2;
  return {camera.params[0] * u * d + camera.params[1], camera.params[0] * v * d + camera.params[2]};
}

// What `colmap model_analyzer` prints, by its labels ("Images", "Mean reprojection error", ...).
std::map<std::string, double> Analyse(const std::string& folder, const TempDir& scratch) {
  const ProgramRun run = test::RunProgram(
      std::string(kColmap) + " model_analyzer --path " + test::Quoted(folder), scratch);
  EXPECT_EQ(run.status, 0) << run.out;
  std::map<std::string, double> figures;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.rfind(": ");
    if (colon == std::string::npos) continue;
    std::istringstream value = Fields(line.substr(colon + 2));
    double v;
    if (!(value >> v)) continue;
    const std::size_t label = line.rfind(']', colon);
    std::string name = line.substr(label == std::string::npos ? 0 : label + 1,
                                   colon - (label == std::string::npos ? 0 : label + 1));
    name.erase(0, name.find_first_not_of(' '));
    figures[name] = v;
  }
  return figures;
}

ProgramRun RunColmap(const std::string& arguments, const TempDir& scratch) {
  // A command-line run; no display is wanted.
  return test::RunProgram("QT_QPA_PLATFORM=offscreen " + std::string(kColmap) + " " + arguments,
                          scratch);
}

class ColmapExportTest : public ExportTest {
 protected:
  // Photographs 1 .. 4 of a ball of 16 points through lenses with both distortion terms, solved
  // as the scene was made; marks off their projections by the noise (px, in a direction of its
  // own per mark: a fixed distance with constantNoise, else anywhere from 0.1 to 1 times it).
  // The model frame has an origin, X and Y axes and a scale line, so no coordinate is the
  // solver's. Point 17 is marked on photograph 1 alone, without a world point; photograph 5 has
  // no camera and is the only one on which point 18, with a world point, is marked.
  void MakeScene(double noise, bool constantNoise) {
    SceneOptions options;
    options.cameraCount = 4;
    options.pointCount = 16;
    options.c = 900.0;
    options.k1 = 2e-7;
    options.k2 = 3e-13;
    scene = korvanel::MakeScene(options);
    test::SeededRandom random(7);
    for (int i = 1; i <= 5; ++i) {
      AddSolvedPhotograph(640, 480);
      doc.imagePaths[i - 1] = "/photos/house" + std::to_string(i) + ".jpg";
      if (i <= 4) doc.cameras[i - 1] = scene.camera(i);
    }
    doc.cameras[4].Clear();
    for (int p = 1; p <= 16; ++p) {
      SetWorld(p, scene.point(p).x, scene.point(p).y, scene.point(p).z);
      for (int i = 1; i <= 4; ++i) {
        const double angle = random.Next() * 6.283185307179586;
        const double distance = noise * (constantNoise ? 1.0 : 0.1 + 0.9 * random.Next());
        doc.SetPoint(i, p, scene.mark(i, p).x + distance * std::cos(angle),
                     scene.mark(i, p).y + distance * std::sin(angle));
      }
    }
    doc.SetPoint(1, 17, 100.25, 200.75);
    SetWorld(18, 0.1, 0.2, 9.0);
    doc.SetPoint(5, 18, 320, 240);
    doc.SetPoint(5, 1, 300, 200);

    doc.AddLine(1, 2);
    doc.AddLine(1, 3);
    doc.AddLine(2, 3);
    doc.SetOriginPoint(1);
    doc.SetXAxisLine(1);
    doc.SetYAxisLine(2);
    doc.scaleLine = 3;
    doc.scaleLength = 1234.5;
  }

  // The model in `folder`, written there.
  ColmapModel Export(const std::string& folder) {
    EXPECT_EQ(ExportColmapToFolder(doc, folder), ExportStatus::kDone);
    EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{});
    return ReadColmapModel(folder);
  }

  // The distances of point p's marks on the solved photographs from its projections.
  std::vector<double> Residuals(int p) const {
    std::vector<double> residuals;
    for (int i = 1; i <= doc.imageCount; ++i) {
      if (!doc.cameras[i - 1].IsSolved() || !doc.IsPointSet(i, p)) continue;
      double x, y, px, py;
      doc.GetPoint(i, p, x, y);
      doc.ProjectPoint(i, p, px, py);
      residuals.push_back(std::hypot(px - x, py - y));
    }
    return residuals;
  }

  void CheckWithColmap(bool constantNoise);

  Scene scene;
};

// The heart of it: COLMAP's camera model, fed our numbers, sees every world point exactly where
// our own projection (lens distortion included) puts it, and the marks beside them as they are.
TEST_F(ColmapExportTest, ColmapProjectsEveryWorldPointWhereWeDo) {
  MakeScene(0.5, false);
  const ColmapModel model = Export(dir.File("sparse"));
  ASSERT_EQ(model.images.size(), 4u);
  ASSERT_EQ(model.cameras.size(), 4u);
  int compared = 0;
  for (const auto& [id, image] : model.images) {
    SCOPED_TRACE("photograph " + std::to_string(id));
    EXPECT_EQ(image.camera, id);
    EXPECT_EQ(image.name, "house" + std::to_string(id) + ".jpg");
    const ColmapCamera& camera = model.cameras.at(image.camera);
    EXPECT_EQ(camera.model, "RADIAL");
    EXPECT_EQ(camera.width, 640);
    EXPECT_EQ(camera.height, 480);
    ASSERT_EQ(camera.params.size(), 5u);
    std::vector<int> marked;
    for (int p = 1; p <= doc.highestPointNumber; ++p)
      if (doc.IsPointSet(id, p)) marked.push_back(p);
    ASSERT_EQ(image.points.size(), marked.size());
    for (std::size_t k = 0; k < marked.size(); ++k) {
      const int p = marked[k];
      const ColmapPoint2D& mark = image.points[k];
      double x, y;
      doc.GetPoint(id, p, x, y);
      EXPECT_EQ(mark.x, x);
      EXPECT_EQ(mark.y, y);
      EXPECT_EQ(mark.point, p == 17 ? -1 : p);
      if (mark.point < 0) continue;
      const PixelPosition seen = ColmapProject(camera, image, model.points.at(mark.point).xyz);
      double px, py;
      doc.ProjectPoint(id, p, px, py);
      EXPECT_NEAR(seen.x, px, 1e-6) << "point " << p;
      EXPECT_NEAR(seen.y, py, 1e-6) << "point " << p;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 4 * 16);
}

// Every way a camera can be turned, exact half turns about each axis included (where the turn
// to a quaternion takes its other branches), gives a pose under which COLMAP projects as we do.
TEST_F(ColmapExportTest, EveryOrientationGivesTheSameProjection) {
  const std::array<double, 3> turns[] = {{0, 0, 0},      {180, 0, 0},      {0, 180, 0},
                                         {0, 0, 180},    {90, 0, 0},       {0, -90, 0},
                                         {0, 0, 90},     {179.9999, 0, 0}, {0, 179.9999, 0.1},
                                         {30, -60, 135}, {-170, 80, -45},  {120, 120, 120}};
  for (const auto& [alpha, beta, gamma] : turns) {
    SCOPED_TRACE(testing::Message() << alpha << " " << beta << " " << gamma);
    services.prompts.ClearRecord();
    CKorvanelDoc project(services.Get());
    project.imageCount = 1;
    project.imagePaths[0] = "/photos/turned.jpg";
    CameraRecord camera = test::CameraAtOrigin(640, 480, 400);
    camera.alpha = alpha;
    camera.beta = beta;
    camera.gamma = gamma;
    camera.X0 = 0.3;
    camera.Y0 = -0.2;
    camera.Z0 = 0.5;
    camera.k1 = 1e-7;
    project.cameras[0] = camera;
    // Points in front of the camera: X = R^T (Xc - t).
    const Rotation33 r = RotationValues(alpha, beta, gamma);
    const double inCamera[4][3] = {{0, 0, 5}, {1, 0.5, 4}, {-1, 0.7, 6}, {0.4, -1, 3}};
    for (int p = 1; p <= 4; ++p) {
      const double c[3] = {inCamera[p - 1][0] - camera.X0, inCamera[p - 1][1] - camera.Y0,
                           inCamera[p - 1][2] - camera.Z0};
      double w[3];
      for (int j = 0; j < 3; ++j)
        w[j] = r.Get(1, j + 1) * c[0] + r.Get(2, j + 1) * c[1] + r.Get(3, j + 1) * c[2];
      project.SetWorldPoint(p, w[0], w[1], w[2], 0, 0, 0);
      project.SetPoint(1, p, 300 + p, 200 + p);
    }
    const std::string folder = dir.File("turned");
    ASSERT_EQ(ExportColmapToFolder(project, folder), ExportStatus::kDone);
    const ColmapModel model = ReadColmapModel(folder);
    const ColmapImage& image = model.images.at(1);
    EXPECT_GE(image.q[0], 0.0);
    EXPECT_NEAR(std::sqrt(image.q[0] * image.q[0] + image.q[1] * image.q[1] +
                          image.q[2] * image.q[2] + image.q[3] * image.q[3]),
                1.0, 1e-15);
    for (int p = 1; p <= 4; ++p) {
      const PixelPosition seen = ColmapProject(model.cameras.at(1), image, model.points.at(p).xyz);
      double px, py;
      project.ProjectPoint(1, p, px, py);
      EXPECT_NEAR(seen.x, px, 1e-6) << "point " << p;
      EXPECT_NEAR(seen.y, py, 1e-6) << "point " << p;
    }
  }
}

// World coordinates are the model frame's in millimetres, the frame of the table and the OBJ
// export; only points seen on a written photograph are there.
TEST_F(ColmapExportTest, PointsAreInTheModelFrameInMillimetres) {
  MakeScene(0.5, false);
  const ColmapModel model = Export(dir.File("sparse"));
  std::set<long long> ids;
  for (const auto& [id, point] : model.points) ids.insert(id);
  std::set<long long> expected;
  for (int p = 1; p <= 16; ++p) expected.insert(p);
  EXPECT_EQ(ids, expected);
  const ModelFrame frame = doc.ComputedModelFrame();
  const double scale = doc.ScaleFactor();
  ASSERT_NE(scale, 1000.0);
  for (const auto& [id, point] : model.points) {
    double x, y, z;
    doc.GetWorldPoint(static_cast<int>(id), x, y, z);
    ToModelFrame(frame, x, y, z);
    EXPECT_EQ(point.xyz[0], scale * x);
    EXPECT_EQ(point.xyz[1], scale * y);
    EXPECT_EQ(point.xyz[2], scale * z);
  }
  // The frame turns and moves the solver's points, so the poses above were not the solver's.
  EXPECT_GT(std::fabs(frame.rotation.Get(1, 1) - 1.0), 0.1);
  // The scale line from point 2 to point 3 has its length.
  const auto& a = model.points.at(2).xyz;
  const auto& b = model.points.at(3).xyz;
  EXPECT_NEAR(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), 1234.5, 1e-9);
}

// Each track names exactly the marks whose 2D point names it back; the error is the mean of the
// mark distances from the point as COLMAP's own camera model projects it (not their RMS); the
// colour is the mean of the pixels under the point's marks on every photograph, photograph 5
// without a camera included.
TEST_F(ColmapExportTest, TracksErrorsAndColoursComeFromTheMarks) {
  MakeScene(0.5, false);
  const ColmapModel model = Export(dir.File("sparse"));
  std::size_t tracked = 0;
  bool rmsDiffers = false;
  for (const auto& [id, point] : model.points) {
    SCOPED_TRACE("point " + std::to_string(id));
    std::set<std::pair<int, int>> back;
    for (const auto& [image, info] : model.images)
      for (std::size_t k = 0; k < info.points.size(); ++k)
        if (info.points[k].point == id) back.emplace(image, static_cast<int>(k));
    const std::set<std::pair<int, int>> track(point.track.begin(), point.track.end());
    EXPECT_EQ(track, back);
    EXPECT_EQ(point.track.size(), back.size());
    tracked += point.track.size();

    double sum = 0, squares = 0;
    for (const auto& [image, index] : point.track) {
      const ColmapImage& info = model.images.at(image);
      const PixelPosition seen = ColmapProject(model.cameras.at(info.camera), info, point.xyz);
      const double r = std::hypot(seen.x - info.points[index].x, seen.y - info.points[index].y);
      sum += r;
      squares += r * r;
    }
    const double mean = sum / point.track.size();
    EXPECT_NEAR(point.error, mean, 1e-9 * mean);
    rmsDiffers = rmsDiffers || std::sqrt(squares / point.track.size()) - mean > 1e-3;

    // Blue follows x and green y in these photographs (both as a byte), red is 128.
    double blue = 0, green = 0;
    int marks = 0;
    for (int i = 1; i <= doc.imageCount; ++i) {
      double x, y;
      if (!doc.IsPointSet(i, static_cast<int>(id))) continue;
      doc.GetPoint(i, static_cast<int>(id), x, y);
      blue += static_cast<std::uint8_t>(static_cast<int>(std::floor(x)));
      green += static_cast<std::uint8_t>(static_cast<int>(std::floor(y)));
      ++marks;
    }
    EXPECT_EQ(marks, id == 1 ? 5 : 4);
    EXPECT_EQ(point.rgb[0], 128);
    EXPECT_EQ(point.rgb[1], std::lround(green / marks));
    EXPECT_EQ(point.rgb[2], std::lround(blue / marks));
  }
  EXPECT_EQ(tracked, model.observations());
  EXPECT_TRUE(rmsDiffers) << "the fixture cannot tell a mean from an RMS";
}

// Without the photographs in memory the colour is grey; nothing else changes.
TEST_F(ColmapExportTest, PointsAreGreyWithoutPhotographs) {
  MakeScene(0.5, false);
  for (auto& image : doc.images) image.reset();
  const ColmapModel model = Export(dir.File("sparse"));
  ASSERT_EQ(model.points.size(), 16u);
  for (const auto& [id, point] : model.points)
    EXPECT_EQ(point.rgb, (std::array<int, 3>{128, 128, 128})) << id;
}

TEST_F(ColmapExportTest, NamesAreRelativeToTheFolderAllWrittenPhotographsShare) {
  struct Case {
    std::vector<std::string> paths;  // the last one's camera is not solved
    std::string folder;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{"/p/a/x.jpg", "/p/a/y.jpg", "/elsewhere/z.jpg"}, "/p/a", {"x.jpg", "y.jpg"}},
      {{"/p/a/x.jpg", "/p/b/c/y.jpg", "/p/a/z.jpg"}, "/p", {"a/x.jpg", "b/c/y.jpg"}},
      {{"/x.jpg", "/p/y.jpg", "/z.jpg"}, "/", {"x.jpg", "p/y.jpg"}},
      {{"/p/./a/../a/x.jpg", "/p/a//y.jpg", "/z.jpg"}, "/p/a", {"x.jpg", "y.jpg"}},
      {{"/p/a/x.jpg", "/p/a/x.JPG", "/p/a/x.jpg"}, "/p/a", {"x.jpg", "x.JPG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paths[0] + " " + c.paths[1]);
    services.prompts.ClearRecord();
    CKorvanelDoc project(services.Get());
    for (int i = 1; i <= 3; ++i) {
      project.imageCount = i;
      project.imagePaths[i - 1] = c.paths[i - 1];
      project.cameras[i - 1] = test::CameraAtOrigin(640, 480, 400);
      project.SetPoint(i, 1, 320, 240);
    }
    project.cameras[2].Clear();
    project.SetWorldPoint(1, 0, 0, 5, 0, 0, 0);
    project.highestPointNumber = 1;
    EXPECT_EQ(ColmapImageFolder(project), c.folder);
    const std::string folder = dir.File("names");
    ASSERT_EQ(ExportColmapToFolder(project, folder), ExportStatus::kDone)
        << testing::PrintToString(services.prompts.MessageTexts());
    const ColmapModel model = ReadColmapModel(folder);
    std::vector<std::string> names;
    for (const auto& [id, image] : model.images) names.push_back(image.name);
    EXPECT_EQ(names, c.names);
  }
}

// A refusal says why and writes nothing, not even the folder.
TEST_F(ColmapExportTest, RefusesWhatColmapCouldNotUse) {
  struct Case {
    const char* what;
    void (*spoil)(CKorvanelDoc&);
    std::string message;
  };
  const Case cases[] = {
      {"no model",
       [](CKorvanelDoc& d) {
         for (auto& camera : d.cameras) camera.Clear();
         for (auto& point : d.worldPoints) point = WorldPoint{};
       },
       kNoModelToExportMessage},
      {"world points but no camera",
       [](CKorvanelDoc& d) {
         for (auto& camera : d.cameras) camera.Clear();
       },
       kNoModelToExportMessage},
      {"one file twice", [](CKorvanelDoc& d) { d.imagePaths[2] = d.imagePaths[0]; },
       "Photographs 1 and 3 are the same file 'house1.jpg'; COLMAP tells photographs apart by "
       "name."},
      {"a space in a name", [](CKorvanelDoc& d) { d.imagePaths[1] = "/photos/house 2.jpg"; },
       "Photograph 2 cannot be exported for COLMAP: its name 'house 2.jpg' holds a space, and "
       "COLMAP reads names only up to one."},
      {"a scale of 0 mm", [](CKorvanelDoc& d) { d.scaleLength = 0.0; },
       "The model cannot be exported for COLMAP: the length of its scale line is not greater "
       "than 0 mm."},
      {"a negative scale", [](CKorvanelDoc& d) { d.scaleLength = -5.0; },
       "The model cannot be exported for COLMAP: the length of its scale line is not greater "
       "than 0 mm."},
  };
  MakeScene(0.5, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKorvanelDoc project(services.Get());
    project.imageCount = doc.imageCount;
    project.imagePaths = doc.imagePaths;
    project.cameras = doc.cameras;
    project.marks = doc.marks;
    project.highestPointNumber = doc.highestPointNumber;
    project.worldPoints = doc.worldPoints;
    project.lines = doc.lines;
    project.lineCount = doc.lineCount;
    project.scaleLine = doc.scaleLine;
    project.scaleLength = doc.scaleLength;
    c.spoil(project);
    services.prompts.ClearRecord();
    const std::string folder = dir.File("refused");
    EXPECT_EQ(ExportColmapToFolder(project, folder), ExportStatus::kFailed);
    EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_FALSE(test::Exists(folder));
  }
}

// An existing folder is written into and its old model replaced, with no file left behind; a
// folder whose parent is missing, or a file in the folder's place, fails and creates nothing.
TEST_F(ColmapExportTest, ReplacesAnOldModelAndFailsWhereNoFolderCanBe) {
  MakeScene(0.5, false);
  const std::string folder = dir.File("sparse");
  std::filesystem::create_directory(folder);
  std::ofstream(folder + "/cameras.txt") << "old\n";
  std::ofstream(folder + "/notes.txt") << "mine\n";
  Export(folder);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"cameras.txt", "images.txt", "notes.txt", "points3D.txt"}));
  EXPECT_EQ(ReadColmapModel(folder).cameras.size(), 4u);

  const std::string file = dir.File("a-file");
  std::ofstream(file) << "x";
  for (const std::string& bad : {dir.File("missing/sparse"), file}) {
    SCOPED_TRACE(bad);
    services.prompts.ClearRecord();
    EXPECT_EQ(ExportColmapToFolder(doc, bad), ExportStatus::kFailed);
    EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{kUnableToOpenFileMessage});
  }
  EXPECT_FALSE(test::Exists(dir.File("missing")));
  EXPECT_EQ(test::ReadFile(file), "x");
}

// A write that fails as on a full disk, at the first file or after the first was renamed into
// place, leaves no trace of a folder the export made; a folder that was there keeps what it had.
TEST_F(ColmapExportTest, AFailedExportRemovesTheFolderItMade) {
  MakeScene(0.5, false);
  Export(dir.File("probe"));
  const auto camerasSize = std::filesystem::file_size(dir.File("probe/cameras.txt"));
  ASSERT_LT(camerasSize, std::filesystem::file_size(dir.File("probe/images.txt")));
  const std::string kept = dir.File("kept");
  std::filesystem::create_directory(kept);
  std::ofstream(kept + "/notes.txt") << "mine\n";
  for (const rlim_t bytes : {rlim_t{0}, static_cast<rlim_t>(camerasSize)}) {
    SCOPED_TRACE(bytes);
    services.prompts.ClearRecord();
    {
      const test::FileSizeLimit limit(bytes);
      EXPECT_EQ(ExportColmapToFolder(doc, dir.File("sparse")), ExportStatus::kFailed);
      EXPECT_EQ(ExportColmapToFolder(doc, kept), ExportStatus::kFailed);
    }
    EXPECT_EQ(services.prompts.MessageTexts(),
              std::vector<std::string>(2, kUnableToOpenFileMessage));
    EXPECT_FALSE(test::Exists(dir.File("sparse")));
    EXPECT_EQ(test::ReadFile(kept + "/notes.txt"), "mine\n");
  }
}

// Debian's COLMAP 3.8 reads the model, converts it to its binary form and back without a change,
// and counts what we wrote. model_analyzer averages the points' stored errors; point_filtering
// computes them anew with COLMAP's own projection of our cameras (the mean distance per point),
// which checks the poses independently of our reader above.
void ColmapExportTest::CheckWithColmap(bool constantNoise) {
  MakeScene(0.4, constantNoise);
  const std::string sparse = dir.File("sparse");
  const ColmapModel ours = Export(sparse);

  const std::string binary = dir.File("binary"), text = dir.File("text");
  std::filesystem::create_directory(binary);
  std::filesystem::create_directory(text);
  ProgramRun run = RunColmap("model_converter --input_path " + test::Quoted(sparse) +
                                 " --output_path " + test::Quoted(binary) + " --output_type BIN",
                             dir);
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunColmap("model_converter --input_path " + test::Quoted(binary) + " --output_path " +
                      test::Quoted(text) + " --output_type TXT",
                  dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const ColmapModel back = ReadColmapModel(text);
  ASSERT_EQ(back.cameras.size(), ours.cameras.size());
  for (const auto& [id, camera] : ours.cameras) {
    EXPECT_EQ(back.cameras.at(id).model, camera.model);
    EXPECT_EQ(back.cameras.at(id).params, camera.params);
  }
  ASSERT_EQ(back.images.size(), ours.images.size());
  for (const auto& [id, image] : ours.images) {
    const ColmapImage& b = back.images.at(id);
    EXPECT_EQ(b.name, image.name);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(b.q[k], image.q[k], 1e-15);
    EXPECT_EQ(b.t, image.t);
    ASSERT_EQ(b.points.size(), image.points.size());
    for (std::size_t k = 0; k < image.points.size(); ++k) {
      EXPECT_EQ(b.points[k].x, image.points[k].x);
      EXPECT_EQ(b.points[k].point, image.points[k].point);
    }
  }
  ASSERT_EQ(back.points.size(), ours.points.size());
  for (const auto& [id, point] : ours.points) {
    EXPECT_EQ(back.points.at(id).xyz, point.xyz);
    EXPECT_EQ(back.points.at(id).error, point.error);
  }

  // Our RMS, and the mean over points of each point's mean distance, which COLMAP reports, from
  // our projections.
  double squares = 0, meanOfMeans = 0;
  std::size_t marks = 0;
  for (const auto& [id, point] : ours.points) {
    const std::vector<double> residuals = Residuals(static_cast<int>(id));
    double pointSquares = 0, pointSum = 0;
    for (double r : residuals) {
      pointSquares += r * r;
      pointSum += r;
    }
    squares += pointSquares;
    marks += residuals.size();
    meanOfMeans += pointSum / residuals.size();
  }
  const double rms = std::sqrt(squares / marks);
  meanOfMeans /= ours.points.size();

  std::map<std::string, double> figures = Analyse(sparse, dir);
  EXPECT_EQ(figures["Images"], 4);
  EXPECT_EQ(figures["Registered images"], 4);
  EXPECT_EQ(figures["Points"], 16);
  EXPECT_EQ(figures["Observations"], 64);
  EXPECT_EQ(ours.observations(), 64u);
  // Printed with six decimals.
  const double stored = figures["Mean reprojection error"];
  EXPECT_NEAR(stored, meanOfMeans, 2e-6);

  const std::string filtered = dir.File("filtered");
  std::filesystem::create_directory(filtered);
  run = RunColmap("point_filtering --input_path " + test::Quoted(sparse) + " --output_path " +
                      test::Quoted(filtered) + " --max_reproj_error 100 --min_tri_angle 0",
                  dir);
  ASSERT_EQ(run.status, 0) << run.err;
  figures = Analyse(filtered, dir);
  EXPECT_EQ(figures["Points"], 16);
  EXPECT_EQ(figures["Observations"], 64);
  EXPECT_NEAR(figures["Mean reprojection error"], meanOfMeans, 2e-6);
  // COLMAP's errors, computed anew, are the ones we wrote.
  EXPECT_NEAR(figures["Mean reprojection error"], stored, 2e-6);
  if (constantNoise) {
    // Every mark 0.4 px off: each of these figures is our RMS.
    EXPECT_NEAR(rms, 0.4, 1e-9);
    EXPECT_NEAR(figures["Mean reprojection error"], rms, 0.01 * rms);
  } else {
    // The means over points are other figures than the RMS over marks.
    EXPECT_GT(std::fabs(meanOfMeans - rms), 0.01 * rms);
  }
}

TEST_F(ColmapExportTest, Colmap38ReadsTheModelAndReprojectsAtOurRms) {
  if (!test::Executable(kColmap)) GTEST_SKIP() << "no " << kColmap;
  CheckWithColmap(true);
}

TEST_F(ColmapExportTest, Colmap38ReprojectsVariedResidualsAsWeDo) {
  if (!test::Executable(kColmap)) GTEST_SKIP() << "no " << kColmap;
  CheckWithColmap(false);
}

}  // namespace
}  // namespace korvanel
