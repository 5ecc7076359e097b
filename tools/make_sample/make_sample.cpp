// Generates the bundled sample project: photographs of a textured house rendered from six known
// viewpoints with the program's own camera model, and house.kpf with the visible corners marked
// and referenced, the house's edges as lines, its walls, roof faces, windows and door as polygons
// and the front wall's 8 m foot as the scale line. The project is ready to calculate; its cameras
// are left unsolved.
//
//   make_sample OUTPUT_FOLDER        writes house1.jpg .. house6.jpg and house.kpf
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/headless_services.h"
#include "framework/replacing_file.h"
#include "house_scene.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"
#include "solver/camera_model.h"

namespace korvanel::sample {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr double kFocalMillimetres = 28.0;  // 35 mm equivalent
constexpr int kSamples = 3;                 // per pixel and axis
constexpr int kJpegQuality = 85;

struct Viewpoint {
  double around;  // degrees round the house, 0 = straight in front
  double distance;
  double height;
};

constexpr Viewpoint kViewpoints[] = {
    {-50.0, 15.0, 1.8}, {-25.0, 16.0, 2.6}, {0.0, 18.0, 8.5},
    {20.0, 15.5, 1.7},  {45.0, 16.5, 3.2},  {65.0, 15.0, 2.2},
};

// A camera at `centre` looking at `target` without roll, in the model's angle convention: the
// viewing direction is the third row of R = Rx(alpha) Ry(beta), (-cos a sin b, sin a, cos a cos b).
CameraRecord LookAt(const Point3& centre, const Point3& target) {
  Point3 d{target.x - centre.x, target.y - centre.y, target.z - centre.z};
  const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  d = {d.x / length, d.y / length, d.z / length};
  CameraRecord camera;
  const double a = std::asin(d.y), b = std::atan2(-d.x, d.z);
  camera.alpha = a / kDegreesToRadians;
  camera.beta = b / kDegreesToRadians;
  camera.gamma = 0.0;
  const Rotation33 r = RotationValues(camera.alpha, camera.beta, camera.gamma);
  // t = -R C puts the centre at the origin of the camera frame.
  camera.X0 = -(r.Get(1, 1) * centre.x + r.Get(1, 2) * centre.y + r.Get(1, 3) * centre.z);
  camera.Y0 = -(r.Get(2, 1) * centre.x + r.Get(2, 2) * centre.y + r.Get(2, 3) * centre.z);
  camera.Z0 = -(r.Get(3, 1) * centre.x + r.Get(3, 2) * centre.y + r.Get(3, 3) * centre.z);
  camera.c = FocalLengthInPixels(kWidth, kFocalMillimetres);
  camera.k1 = camera.k2 = 0.0;
  camera.imageWidth = kWidth;
  camera.imageHeight = kHeight;
  return camera;
}

std::uint8_t Byte(double v) {
  const double scaled = std::round(std::pow(std::fmin(std::fmax(v, 0.0), 1.0), 1.0 / 1.1) * 255.0);
  return static_cast<std::uint8_t>(scaled);
}

RasterImage Render(const HouseScene& scene, const CameraRecord& camera) {
  RasterImage image(kWidth, kHeight);
  const ViewingRays rays(ProjectionValues(camera));
  const Point3 centre = rays.Centre();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Rgb sum;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double px = x + (sx + 0.5) / kSamples, py = y + (sy + 0.5) / kSamples;
          const Rgb c = scene.Shade(centre, rays.Direction(px, py));
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        }
      }
      const double n = kSamples * kSamples;
      std::uint8_t* pixel = image.PixelAt(x, y);
      pixel[0] = Byte(sum.b / n);
      pixel[1] = Byte(sum.g / n);
      pixel[2] = Byte(sum.r / n);
    }
  }
  return image;
}

// Where a landmark shows on a photograph: in the picture and not hidden by another face.
bool Visible(const HouseScene& scene, const CameraRecord& camera, const Point3& p, double& x,
             double& y) {
  const PixelPosition pixel = ProjectPoint(camera, p);
  if (!(pixel.x > 4 && pixel.x < kWidth - 4 && pixel.y > 4 && pixel.y < kHeight - 4)) return false;
  const Point3 centre = ViewingRays(ProjectionValues(camera)).Centre();
  const Point3 towards{p.x - centre.x, p.y - centre.y, p.z - centre.z};
  if (scene.Cast(centre, towards) < 1.0 - 1e-3) return false;
  x = pixel.x;
  y = pixel.y;
  return true;
}

// A marking hand is not exact: a fixed offset of up to a quarter pixel per mark.
double Jitter(int image, int point, int axis) {
  const unsigned h = (static_cast<unsigned>(image) * 2654435761u) ^
                     (static_cast<unsigned>(point) * 40503u) ^ (static_cast<unsigned>(axis) * 97u);
  return ((h % 1000) / 999.0 - 0.5) * 0.5;
}

int Run(const std::string& folder) {
  const HouseScene scene;
  HeadlessServices services;
  CKorvanelDoc doc(services.Get());
  std::vector<CameraRecord> cameras;
  const Point3 target{0.0, 2.8, 0.0};
  for (const Viewpoint& v : kViewpoints) {
    const double a = v.around * kDegreesToRadians;
    cameras.push_back(
        LookAt({v.distance * std::sin(a), v.height, -v.distance * std::cos(a)}, target));
  }

  const int photographs = static_cast<int>(cameras.size());
  std::vector<std::vector<bool>> seen(photographs);
  for (int k = 0; k < photographs; ++k) {
    const std::string name = "house" + std::to_string(k + 1) + ".jpg";
    std::printf("rendering %s\n", name.c_str());
    const RasterImage image = Render(scene, cameras[k]);
    ReplacingFile jpeg(folder + "/" + name);
    if (!jpeg.Open() || !image.SaveJpeg(jpeg, kJpegQuality) || !jpeg.Commit()) {
      std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), name.c_str());
      return 1;
    }
    doc.imagePaths[k] = name;
    doc.focalLengthsMm[k] = kFocalMillimetres;
    doc.imageCount = k + 1;
    for (std::size_t i = 0; i < scene.landmarks().size(); ++i) {
      double x = 0.0, y = 0.0;
      const bool visible = Visible(scene, cameras[k], scene.landmarks()[i].position, x, y);
      seen[k].push_back(visible);
      const int point = static_cast<int>(i) + 1;
      if (visible) doc.SetPoint(k + 1, point, x + Jitter(k, point, 0), y + Jitter(k, point, 1));
    }
  }
  for (const auto& edge : scene.edges()) doc.AddLine(edge[0] + 1, edge[1] + 1);
  doc.scaleLine = scene.scaleEdge() + 1;
  doc.scaleLength = scene.scaleLength();

  // Each face belongs to the photograph that shows all its corners largest.
  for (const Face& face : scene.faces()) {
    int owner = 0;
    double best = 0.0;
    for (int k = 0; k < photographs; ++k) {
      bool all = true;
      double area = 0.0;
      for (int c = 0; c < 4 && all; ++c) all = seen[k][face.corners[c]];
      if (!all) continue;
      for (int c = 0; c < 4; ++c) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        doc.GetPoint(k + 1, face.corners[c] + 1, x1, y1);
        doc.GetPoint(k + 1, face.corners[(c + 1) % 4] + 1, x2, y2);
        area += x1 * y2 - x2 * y1;
      }
      if (std::fabs(area) > best) {
        best = std::fabs(area);
        owner = k + 1;
      }
    }
    if (owner != 0) {
      doc.AddPolygon(owner, {face.corners[0] + 1, face.corners[1] + 1, face.corners[2] + 1,
                             face.corners[3] + 1});
    }
  }
  for (int k = 0; k < photographs; ++k) {
    int marked = 0;
    for (bool v : seen[k]) marked += v;
    std::printf("house%d.jpg: %d points marked\n", k + 1, marked);
  }
  std::printf("%d lines, %d polygons\n", doc.GetLineCount(), doc.GetPolygonCount());
  if (!doc.OnSaveDocument(folder + "/house.kpf")) return 1;
  return 0;
}

}  // namespace
}  // namespace korvanel::sample

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTPUT_FOLDER\n");
    return 2;
  }
  return korvanel::sample::Run(argv[1]);
}
