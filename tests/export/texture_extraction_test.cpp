#include "export/texture_extraction.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "export/photo_sampling.h"
#include "export/plane_frame.h"
#include "export_fixture.h"
#include "synthetic_plane.h"

namespace korvanel::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TextureSizeTest, RoundsEachSettingToTheNearestMultipleOfEight) {
  struct Case {
    double setting;
    std::int64_t size;
  };
  for (const Case c : {Case{512, 512}, Case{100, 104}, Case{99, 96}, Case{300, 304}, Case{4, 8},
                       Case{3.99, 0}, Case{0, 0}, Case{-5, 0}, Case{-12, -8}, Case{kNaN, 0},
                       Case{20000, 20000}, Case{3e9, 3000000000}}) {
    ProjectSettings settings;
    settings.textureWidth = c.setting;
    settings.textureHeight = 300;
    const TextureDimensions size = TextureSize(settings);
    EXPECT_EQ(size.width, c.size) << c.setting;
    EXPECT_EQ(size.height, 304);
  }
  ProjectSettings huge;
  huge.textureWidth = 1e300;
  EXPECT_GT(TextureSize(huge).width, kMaxTextureSide);
  huge.textureWidth = -1e300;
  EXPECT_LT(TextureSize(huge).width, 0);
}

TEST(TextureSizeTest, RasterSidesOutsideOneTo16384FailLikeMemoryExhaustion) {
  const RasterImage widest = CreateTextureRaster({kMaxTextureSide, 8});
  EXPECT_EQ(widest.width(), 16384);
  EXPECT_EQ(widest.bits()[0], 0);
  for (const TextureDimensions size :
       {TextureDimensions{0, 8}, TextureDimensions{8, -8}, TextureDimensions{16392, 8},
        TextureDimensions{8, 16392}, TextureDimensions{std::int64_t{1} << 40, 8}}) {
    EXPECT_THROW(CreateTextureRaster(size), std::bad_alloc) << size.width << " x " << size.height;
  }
}

// A 4 x 3 photograph whose pixel (x, y) holds blue 10 x + 100 y, green 7, red 200 - 50 x.
RasterImage SmallPhotograph() {
  return FilledRaster(4, 3, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(10 * x + 100 * y);
    p[1] = 7;
    p[2] = static_cast<std::uint8_t>(200 - 50 * x);
  });
}

std::optional<std::array<int, 3>> Sample(const RasterImage& photo, double col, double row,
                                         SampleMode mode) {
  std::uint8_t out[3] = {1, 2, 3};
  if (!SamplePhotograph(photo, col, row, mode, out)) {
    EXPECT_EQ(out[0], 1);  // untouched
    return std::nullopt;
  }
  return std::array<int, 3>{out[0], out[1], out[2]};
}

TEST(SamplePhotographTest, BilinearWeightsBoundsAndTruncation) {
  const RasterImage photo = SmallPhotograph();
  using Bytes = std::array<int, 3>;
  struct Case {
    double col, row;
    std::optional<Bytes> expected;
  };
  const Case cases[] = {
      {0, 0, Bytes{0, 7, 200}},
      {1.25, 0.5, Bytes{63, 7, 138}},     // blue 12.5 + 50 = 62.5 rounds up, red 137.5 too
      {2.999, 1.999, Bytes{230, 7, 50}},  // the last base pixel of both directions
      {3, 0, std::nullopt},               // base in the last column
      {0, 2, std::nullopt},               // base in the last row
      {-0.5, 0, Bytes{0, 7, 225}},        // (-1, 0) passes and extrapolates; blue -5 held at 0
      {0, -0.5, Bytes{0, 7, 200}},        // blue -50 held at 0
      {-1, 0, std::nullopt},
      {0, -1.0000001, std::nullopt},
      {kNaN, 0, std::nullopt},
      {0, kNaN, std::nullopt},
      {1e300, 0, std::nullopt},
      {-1e300, 0, std::nullopt},
      {std::numeric_limits<double>::infinity(), 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sample(photo, c.col, c.row, SampleMode::kBilinear), c.expected)
        << c.col << ", " << c.row;
  }
}

TEST(SamplePhotographTest, NearestRoundsByTruncatingHalfAboveWithTheSameBounds) {
  const RasterImage photo = SmallPhotograph();
  using Bytes = std::array<int, 3>;
  struct Case {
    double col, row;
    std::optional<Bytes> expected;
  };
  const Case cases[] = {
      {0.49, 0, Bytes{0, 7, 200}},      {0.5, 0, Bytes{10, 7, 150}},
      {2.49, 1.49, Bytes{120, 7, 100}}, {2.5, 0, std::nullopt},       // would be the last column
      {0, 1.5, std::nullopt},           {-1.4, 0, Bytes{0, 7, 200}},  // trunc(-0.9) is 0
      {-1.5, 0, std::nullopt},          {kNaN, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sample(photo, c.col, c.row, SampleMode::kNearest), c.expected)
        << c.col << ", " << c.row;
  }
}

TEST(SamplePhotographTest, PhotographsOfOneColumnOrRowHaveNoBasePixel) {
  for (const auto& [width, height] : {std::pair{1, 3}, std::pair{3, 1}}) {
    const RasterImage photo(width, height);
    for (const double at : {-0.5, 0.0, 0.4}) {
      EXPECT_EQ(Sample(photo, at, at, SampleMode::kBilinear), std::nullopt) << width << " " << at;
      EXPECT_EQ(Sample(photo, at, at, SampleMode::kNearest), std::nullopt) << width << " " << at;
    }
  }
}

TEST(SamplePhotographTest, ExtrapolationBeforeTheFirstColumnIsClampedNotWrapped) {
  RasterImage photo(3, 2);
  for (int y = 0; y < 2; ++y) {
    photo.PixelAt(0, y)[0] = 255;  // blue falls 255 -> 0, red rises 0 -> 255
    photo.PixelAt(1, y)[2] = 255;
  }
  // Without the clamp: blue 382.5 -> 382 -> 126, red -127.5 -> -127 -> 129.
  EXPECT_EQ(Sample(photo, -0.5, 0, SampleMode::kBilinear), (std::array<int, 3>{255, 0, 0}));
}

void ExpectPoint(const Point3& p, double x, double y, double z) {
  EXPECT_NEAR(p.x, x, 1e-12);
  EXPECT_NEAR(p.y, y, 1e-12);
  EXPECT_NEAR(p.z, z, 1e-12);
}

TEST(PlaneFrameTest, SquareAtDepthFiveGivesTheDocumentedFrame) {
  const std::array<Point3, 4> corners{Point3{0, 0, 5}, Point3{1, 0, 5}, Point3{1, 1, 5},
                                      Point3{0, 1, 5}};
  const Plane plane = FitPlane(corners);
  EXPECT_NEAR(plane.a, 0, 1e-12);
  EXPECT_NEAR(plane.b, 0, 1e-12);
  EXPECT_NEAR(plane.c, -1, 1e-12);
  EXPECT_NEAR(plane.d, 5, 1e-12);
  const PlaneFrame frame = ComputePlaneFrame(corners, plane);
  ExpectPoint(frame.origin, 0, 0, 5);
  ExpectPoint(frame.u, 1, 0, 0);
  ExpectPoint(frame.v, 0, -1, 0);
  EXPECT_NEAR(frame.minU, 0, 1e-12);
  EXPECT_NEAR(frame.maxU, 1, 1e-12);
  EXPECT_NEAR(frame.minV, -1, 1e-12);
  EXPECT_NEAR(frame.maxV, 0, 1e-12);
  const double expected[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k = 0; k < 4; ++k) {
    const TexturePosition st = TextureCoordinate(frame, corners[k]);
    EXPECT_NEAR(st.s, expected[k][0], 1e-12) << k;
    EXPECT_NEAR(st.t, expected[k][1], 1e-12) << k;
  }
  EXPECT_TRUE(FrameIsUsable(frame, corners));
}

TEST(PlaneFrameTest, FitFindsTheCommonPlaneAndDropsCornersOffItOntoTheFit) {
  // The plane x + 2y + 2z = 9: unit normal (1, 2, 2) / 3 at distance 3 from the origin.
  const Point3 n{1.0 / 3, 2.0 / 3, 2.0 / 3};
  const std::array<Point3, 4> coplanar{Point3{1, 1, 3}, Point3{3, 1, 2}, Point3{3, 3, 0},
                                       Point3{1, 2, 2}};
  const Plane exact = FitPlane(coplanar);
  // The origin's side is positive: d > 0, so n points from the plane towards the origin.
  EXPECT_NEAR(exact.a, -n.x, 1e-12);
  EXPECT_NEAR(exact.b, -n.y, 1e-12);
  EXPECT_NEAR(exact.c, -n.z, 1e-12);
  EXPECT_NEAR(exact.d, 3, 1e-12);

  std::array<Point3, 4> corners = coplanar;
  for (int k = 0; k < 4; ++k) {
    const double e = (k % 2 == 0) ? 0.01 : -0.02;
    corners[k] = {corners[k].x + e * n.x, corners[k].y + e * n.y, corners[k].z + e * n.z};
  }
  const Plane plane = FitPlane(corners);
  EXPECT_NEAR(std::hypot(plane.a, plane.b, plane.c), 1, 1e-12);
  const PlaneFrame frame = ComputePlaneFrame(corners, plane);
  const Point3 fn = frame.normal;
  auto dot = [](const Point3& p, const Point3& q) { return p.x * q.x + p.y * q.y + p.z * q.z; };
  // O is corner 0 moved along the normal onto the fitted plane.
  EXPECT_NEAR(dot(fn, frame.origin) + plane.d, 0, 1e-12);
  const Point3 moved{frame.origin.x - corners[0].x, frame.origin.y - corners[0].y,
                     frame.origin.z - corners[0].z};
  const double along = dot(moved, fn);
  EXPECT_NEAR(std::hypot(moved.x - along * fn.x, moved.y - along * fn.y, moved.z - along * fn.z), 0,
              1e-12);
  // U and V: unit, in the plane, perpendicular, U towards corner 1.
  EXPECT_NEAR(dot(frame.u, frame.u), 1, 1e-12);
  EXPECT_NEAR(dot(frame.v, frame.v), 1, 1e-12);
  EXPECT_NEAR(dot(frame.u, fn), 0, 1e-12);
  EXPECT_NEAR(dot(frame.v, fn), 0, 1e-12);
  EXPECT_NEAR(dot(frame.u, frame.v), 0, 1e-12);
  const Point3 toSecond{corners[1].x - corners[0].x, corners[1].y - corners[0].y,
                        corners[1].z - corners[0].z};
  EXPECT_GT(dot(toSecond, frame.u), 0);
  // The corners' texture coordinates fill [0, 1] in both directions; corner 0 has s = 0.
  double lowS = 1, highS = 0, lowT = 1, highT = 0;
  for (const Point3& corner : corners) {
    const TexturePosition st = TextureCoordinate(frame, corner);
    lowS = std::min(lowS, st.s), highS = std::max(highS, st.s);
    lowT = std::min(lowT, st.t), highT = std::max(highT, st.t);
  }
  EXPECT_NEAR(TextureCoordinate(frame, corners[0]).s, 0, 1e-12);
  EXPECT_NEAR(lowS, 0, 1e-12);
  EXPECT_NEAR(highS, 1, 1e-12);
  EXPECT_NEAR(lowT, 0, 1e-12);
  EXPECT_NEAR(highT, 1, 1e-12);
}

TEST(PlaneFrameTest, DegenerateCornersAreRecognised) {
  struct Case {
    const char* name;
    std::array<Point3, 4> corners;
    bool spansArea;
    std::optional<bool> frameUsable;  // unset where rounding decides
  };
  const Case cases[] = {
      {"square", {{{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}}}, true, true},
      {"triangle", {{{0, 0, 5}, {1, 0, 5}, {0, 1, 6}, {0, 1, 6}}}, true, true},
      {"thin sliver", {{{0, 0, 5}, {1, 0, 5}, {1, 1e-6, 5}, {0, 1e-6, 5}}}, true, true},
      {"collinear", {{{0, 0, 5}, {1, 1, 5}, {2, 2, 5}, {3, 3, 5}}}, false, false},
      {"collinear up to rounding",
       {{{0.1, 0.2, 5}, {0.3, 0.6, 5}, {0.7, 1.4, 5}, {0.9, 1.8, 5}}},
       false,
       std::nullopt},
      {"one point", {{{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}}, false, false},
      {"plane through the origin", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, true, false},
      // An unsolved corner counts the same wherever it is in the corner order.
      {"first corner unsolved",
       {{{NOT_SET, NOT_SET, NOT_SET}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}}},
       true,
       std::nullopt},
      {"last corner unsolved",
       {{{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {NOT_SET, NOT_SET, NOT_SET}}},
       true,
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpansArea(c.corners), c.spansArea) << c.name;
    const PlaneFrame frame = ComputePlaneFrame(c.corners, FitPlane(c.corners));
    if (c.frameUsable) {
      EXPECT_EQ(FrameIsUsable(frame, c.corners), *c.frameUsable) << c.name;
    }
  }
}

// A camera turned a little about all three axes and moved off the origin, looking at the scene.
CameraRecord SceneCamera(int width, int height) {
  CameraRecord camera = CameraAtOrigin(width, height, 600);
  camera.alpha = 8;
  camera.beta = -6;
  camera.gamma = 3;
  camera.X0 = 0.1;
  camera.Y0 = -0.2;
  camera.Z0 = 0.3;
  return camera;
}

// Bounds on the mean absolute error per channel of a rectified synthetic plane, 256 x 256 texels
// over about 200 x 200 photograph pixels.
//
// The gradients and the inside of the checkerboard's squares are linear in the photograph, which
// bilinear sampling reproduces exactly; what remains is rounding to whole levels, once in the
// photograph and once in the texture, about 0.25 on average (measured 0.22). Bound 0.5, for
// these channels over all texels and for every channel over the interior texels (more than 3
// texels, about 2 photograph pixels, from any checkerboard line).
//
// The checkerboard's 190-level steps are blurred by the photograph's pixel box and the bilinear
// tent: per texel of edge length the error integrates to 190 times the mean distance |x| under
// that kernel (about 0.4 pixel, 0.5 texel), some 100 level-texels. The 14 inner lines are 3584
// texels long, plus the half-blurred borders: about 6 levels on average over the whole texture
// (measured 7.4 planar, 7.3 quad). Bound 9; a texture misregistered by two texels (or about
// 1.5 photograph pixels) exceeds it.
constexpr double kRoundingBound = 0.5;
constexpr double kCheckerBound = 9.0;
constexpr double kMargin = 3 * 2.0 / 256;  // three texels in plane units

void ExpectMatchesPattern(const TextureError& error) {
  for (int c = 0; c < 3; ++c) EXPECT_LT(error.interior[c], kRoundingBound) << "channel " << c;
  EXPECT_LT(error.all[0], kCheckerBound);
  EXPECT_LT(error.all[1], kRoundingBound);
  EXPECT_LT(error.all[2], kRoundingBound);
}

TEST(ExtractPlanarTextureTest, RectifiesAPerspectivePhotographOfAPlane) {
  const PlaneScene scene;
  const CameraRecord camera = SceneCamera(640, 480);
  const RasterImage photo = RenderPhotograph(scene, camera, 640, 480, 4);
  const std::array<Point3, 4> corners = scene.Corners();
  const PlaneFrame frame = ComputePlaneFrame(corners, FitPlane(corners));
  // The rectangle's frame is its own edges: O = P0, U along a, V along b.
  const double la =
      std::sqrt(scene.a.x * scene.a.x + scene.a.y * scene.a.y + scene.a.z * scene.a.z);
  const double lb =
      std::sqrt(scene.b.x * scene.b.x + scene.b.y * scene.b.y + scene.b.z * scene.b.z);
  ExpectPoint(frame.origin, corners[0].x, corners[0].y, corners[0].z);
  ExpectPoint(frame.u, scene.a.x / la, scene.a.y / la, scene.a.z / la);
  ExpectPoint(frame.v, scene.b.x / lb, scene.b.y / lb, scene.b.z / lb);
  EXPECT_NEAR(frame.maxU - frame.minU, 2 * la, 1e-12);
  EXPECT_NEAR(frame.maxV - frame.minV, 2 * lb, 1e-12);

  RasterImage texture = CreateTextureRaster({256, 256});
  ExtractPlanarTexture(texture, frame, photo, camera);
  // Texel (i, j) shows the plane at s = -1 + 2 i / TW, t = -1 + 2 j / TH.
  ExpectMatchesPattern(CompareWithPattern(texture, kMargin, [](int i, int j) {
    return std::pair{-1 + 2.0 * i / 256, -1 + 2.0 * j / 256};
  }));
  // Two texels off already fail the measure.
  const TextureError shifted = CompareWithPattern(texture, kMargin, [](int i, int j) {
    return std::pair{-1 + 2.0 * (i + 2) / 256, -1 + 2.0 * j / 256};
  });
  EXPECT_GT(shifted.all[0], kCheckerBound);
}

TEST(ExtractPlanarTextureTest, TexelsProjectingOutsideStayBlackAndTheTextureIsClearedFirst) {
  const PlaneScene scene;
  const CameraRecord camera = SceneCamera(640, 480);
  // A photograph that shows only the left half of the plane's picture.
  const RasterImage photo = RenderPhotograph(scene, camera, 320, 480, 1);
  const std::array<Point3, 4> corners = scene.Corners();
  const PlaneFrame frame = ComputePlaneFrame(corners, FitPlane(corners));
  RasterImage texture = CreateTextureRaster({64, 64});
  std::memset(texture.bits(), 0x55, static_cast<std::size_t>(texture.stride()) * 64);
  ExtractPlanarTexture(texture, frame, photo, camera);
  const std::uint8_t* right = texture.PixelAt(63, 32);
  EXPECT_EQ(right[0] | right[1] | right[2], 0);
  const std::uint8_t* left = texture.PixelAt(0, 32);
  EXPECT_NE(left[0] | left[1] | left[2], 0);
}

TEST(FillQuadTextureTest, AppliesTheLensDistortionAboutThePhotographsCentre) {
  const PlaneScene scene;
  // The principal point (320, 240) of the camera and the centre (350, 270) of the photograph
  // differ, so a distortion about the wrong one shows.
  CameraRecord camera = SceneCamera(640, 480);
  camera.k1 = 6e-7;
  camera.k2 = 2e-13;
  const RasterImage photo = RenderPhotograph(scene, camera, 700, 540, 3);
  RasterImage texture = CreateTextureRaster({256, 256});
  // Texel (i, j) shows the plane at s = 2 u - 1, t = 2 v - 1 with u = i / TW, v = j / TH.
  auto planeAt = [](int i, int j) { return std::pair{2.0 * i / 256 - 1, 2.0 * j / 256 - 1}; };

  FillQuadTexture(texture, scene.Corners(), photo, camera);
  ExpectMatchesPattern(CompareWithPattern(texture, kMargin, planeAt));

  // The same texture from a photograph distorted about the principal point instead is off.
  const PixelPosition principalPoint{320, 240};
  const RasterImage otherLens = RenderPhotograph(scene, camera, 700, 540, 3, &principalPoint);
  FillQuadTexture(texture, scene.Corners(), otherLens, camera);
  const TextureError wrongCentre = CompareWithPattern(texture, kMargin, planeAt);
  EXPECT_GT(wrongCentre.all[0], kCheckerBound);
  // Ignoring the distortion is off too.
  CameraRecord noLens = camera;
  noLens.k1 = noLens.k2 = 0;
  FillQuadTexture(texture, scene.Corners(), photo, noLens);
  const TextureError noDistortion = CompareWithPattern(texture, kMargin, planeAt);
  EXPECT_GT(noDistortion.all[0], kCheckerBound);
  EXPECT_GT(noDistortion.interior[0], kRoundingBound);
}

class ExtractQuadTextureTest : public ExportTest {
 protected:
  int AddScenePhotograph() {
    const PlaneScene scene;
    const int image = AddPhotograph(RenderPhotograph(scene, SceneCamera(640, 480), 640, 480, 1));
    doc.cameras[image - 1] = SceneCamera(640, 480);
    const std::array<Point3, 4> corners = scene.Corners();
    for (int k = 0; k < 4; ++k) SetWorld(k + 1, corners[k].x, corners[k].y, corners[k].z);
    return image;
  }
  // The texture as the only file of its export.
  QuadTextureResult Extract(int polygon, const std::string& file) {
    ReplacingFileGroup files;
    TextureFiles textures(files);
    const QuadTextureResult result = ExtractQuadTexture(doc, polygon, textures, file, 75);
    files.Commit();
    return result;
  }
  std::string path = dir.File("quad.jpg");
};

TEST_F(ExtractQuadTextureTest, WritesTheTextureAsAJpegOfTheConfiguredSize) {
  doc.AddPolygon(AddScenePhotograph(), {1, 2, 3, 4});
  doc.settings.textureWidth = 200;
  doc.settings.textureHeight = 120;
  EXPECT_EQ(Extract(1, path), QuadTextureResult::kWritten);
  RasterImage decoded(1, 1);
  ASSERT_TRUE(decoded.LoadFromPath(path));
  EXPECT_EQ(decoded.width(), 200);
  EXPECT_EQ(decoded.height(), 120);
  // The pattern survives the JPEG: green is 128 + 90 s with s = 2 i / TW - 1 (row 52 lies
  // inside a checkerboard square, away from the colour edges that JPEG blurs).
  for (const int column : {6, 100, 193}) {
    EXPECT_NEAR(decoded.PixelAt(column, 52)[1], 128 + 90 * (2.0 * column / 200 - 1), 8) << column;
  }
}

TEST_F(ExtractQuadTextureTest, CameraSolvedOnlyWhenItsAnglesAreSet) {
  const int image = AddScenePhotograph();
  doc.AddPolygon(image, {1, 2, 3, 4});
  doc.AddPolygon(image + 1, {1, 2, 3, 4});  // owner beyond the project's photographs
  doc.AddPolygon(0, {1, 2, 3, 4});
  EXPECT_EQ(Extract(2, path), QuadTextureResult::kSkipped);
  EXPECT_EQ(Extract(3, path), QuadTextureResult::kSkipped);
  EXPECT_EQ(Extract(4, path), QuadTextureResult::kSkipped);  // no polygon
  // After Reset Calculation alpha and c are unset but X0 is kept.
  doc.cameras[image - 1].alpha = NOT_SET;
  doc.cameras[image - 1].c = NOT_SET;
  EXPECT_EQ(Extract(1, path), QuadTextureResult::kSkipped);
  EXPECT_FALSE(Exists(path));
  // A texture size of 0 fails before the polygon is looked at.
  doc.settings.textureHeight = 3;
  EXPECT_THROW(Extract(2, path), std::bad_alloc);
}

TEST_F(ExtractQuadTextureTest, OutsideThePhotographTheFileIsBlack) {
  const int image = AddScenePhotograph();
  SetWorld(11, 50, 50, 6);  // far to the upper right of the picture
  SetWorld(12, 51, 50, 6);
  SetWorld(13, 51, 49, 6);
  SetWorld(14, 50, 49, 6);
  doc.AddPolygon(image, {11, 12, 13, 14});
  doc.settings.textureWidth = doc.settings.textureHeight = 32;
  EXPECT_EQ(Extract(1, path), QuadTextureResult::kWritten);
  RasterImage decoded(1, 1);
  ASSERT_TRUE(decoded.LoadFromPath(path));
  int brightest = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      for (int c = 0; c < 3; ++c) brightest = std::max<int>(brightest, decoded.PixelAt(x, y)[c]);
    }
  }
  EXPECT_LE(brightest, 2);
}

TEST_F(ExtractQuadTextureTest, TriangleFillsTheTextureAndUnsolvedCornersStillGiveAFile) {
  const int image = AddScenePhotograph();
  doc.AddPolygon(image, {1, 2, 3, 3});
  doc.AddPolygon(image, {1, 2, 3, 77});  // corner 77 unsolved: NOT_SET goes into the projection
  doc.AddPolygon(image, {77, 1, 2, 3});  // the same with the unsolved corner first
  doc.settings.textureWidth = doc.settings.textureHeight = 64;
  EXPECT_EQ(Extract(1, path), QuadTextureResult::kWritten);
  // The whole texture lies inside the triangle's picture, its bottom row collapsed onto P2.
  RasterImage texture = CreateTextureRaster({64, 64});
  const PolygonSource source = SourceOfPolygon(doc, 1);
  FillQuadTexture(texture, source.corners, *source.photo, *source.camera);
  for (int x = 0; x < 64; ++x) {
    const std::uint8_t* top = texture.PixelAt(x, 0);
    EXPECT_NE(top[0] | top[1] | top[2], 0) << x;
  }
  const std::uint8_t* first = texture.PixelAt(0, 63);
  const std::uint8_t* middle = texture.PixelAt(32, 63);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(first[c], middle[c], 8) << c;

  EXPECT_EQ(Extract(2, dir.File("unsolved.jpg")), QuadTextureResult::kWritten);
  EXPECT_TRUE(Exists(dir.File("unsolved.jpg")));
  EXPECT_EQ(Extract(3, dir.File("first.jpg")), QuadTextureResult::kWritten);
}

TEST_F(ExtractQuadTextureTest, AFileThatCannotBeCreatedIsReportedToTheCaller) {
  doc.AddPolygon(AddScenePhotograph(), {1, 2, 3, 4});
  doc.settings.textureWidth = doc.settings.textureHeight = 16;
  EXPECT_EQ(Extract(1, dir.File("missing/quad.jpg")), QuadTextureResult::kWriteFailed);
}

}  // namespace
}  // namespace korvanel::test
