/*
 * Builds a house on a lawn as a list of textured triangles and answers ray queries against it. The
 * constructor fills the triangles together with landmarks, edges and faces; edges and faces refer
 * to landmarks by index, while triangles hold their own copies of the coordinates, so a moved
 * corner has to change in both. Shade calls Cast for the nearest triangle, turns the hit point
 * into metres along that face, picks a procedural colour from them, then calls Cast again towards
 * the sun for shadow. Once constructed, the scene is only read.
 */
#include "house_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace korvanel::sample {
namespace {

Point3 Add(const Point3& a, const Point3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Point3 Sub(const Point3& a, const Point3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point3 Scale(const Point3& a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
double Dot(const Point3& a, const Point3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Point3 Cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Needs a vector of non-zero length; a zero vector would give non-finite components.
Point3 Normalise(const Point3& a) {
  return Scale(a, 1.0 / std::sqrt(Dot(a, a)));
}

// A fixed pseudo-random value in [0, 1) for an integer cell: the same picture on every machine.
double Hash(int i, int j, int seed) {
  // Negative cells, such as those on the lawn where x < 0, wrap modulo 2^32 in the cast and hash
  // like any other. Keeping 24 bits and dividing by 2^24 holds the result below 1.
  std::uint32_t h = static_cast<std::uint32_t>(i) * 73856093u ^
                    static_cast<std::uint32_t>(j) * 19349663u ^
                    static_cast<std::uint32_t>(seed) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return (h & 0xFFFFFF) / 16777216.0;
}

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Times(const Rgb& a, double s) {
  return {a.r * s, a.g * s, a.b * s};
}

// Rounds down rather than towards zero, so patterns run on unbroken through negative coordinates:
// -0.25 gives 0.75.
double Fraction(double v) {
  return v - std::floor(v);
}

// Odd courses shift by half a brick. At u = 0.2, v = 0.1 the row is 1, so shifted is 0.325 and the
// column 1; the point lies 0.015 above the course's start and 0.075 into the brick, both past the
// 0.012 of mortar, so it gets a brick colour.
Rgb BrickColour(double u, double v) {
  constexpr double kCourse = 0.085, kLength = 0.25, kMortar = 0.012;
  const int row = static_cast<int>(std::floor(v / kCourse));
  // Compared with != 0 because the remainder of a negative odd row is -1, not 1.
  const double shifted = u + (row % 2 != 0 ? kLength / 2 : 0.0);
  const int column = static_cast<int>(std::floor(shifted / kLength));
  const double inRow = Fraction(v / kCourse) * kCourse;
  const double inBrick = Fraction(shifted / kLength) * kLength;
  if (inRow < kMortar || inBrick < kMortar) return {0.72, 0.70, 0.64};
  const double h = Hash(column, row, 1);
  return Mix({0.62, 0.24, 0.16}, {0.78, 0.40, 0.26}, h);
}

Rgb RoofColour(double u, double v) {
  constexpr double kRow = 0.22, kTile = 0.32;
  const int row = static_cast<int>(std::floor(v / kRow));
  const double shifted = u + (row % 2 != 0 ? kTile / 2 : 0.0);
  const int column = static_cast<int>(std::floor(shifted / kTile));
  const double inRow = Fraction(v / kRow);
  const double shade = 0.75 + 0.25 * inRow;  // each tile darker where the next row covers it
  if (Fraction(shifted / kTile) < 0.04) return {0.22, 0.08, 0.06};
  return Times(Mix({0.50, 0.14, 0.10}, {0.66, 0.22, 0.14}, Hash(column, row, 2)), shade);
}

Rgb GableColour(double u, double) {
  constexpr double kBoard = 0.16;
  if (Fraction(u / kBoard) < 0.08) return {0.45, 0.40, 0.32};
  return Mix({0.86, 0.80, 0.66}, {0.92, 0.88, 0.76},
             Hash(static_cast<int>(std::floor(u / kBoard)), 0, 3));
}

Rgb LawnColour(const Point3& p) {
  // A paved path leads to the door.
  if (std::fabs(p.x) < 0.8 && p.z < -3.0 && p.z > -12.0) {
    const int i = static_cast<int>(std::floor(p.x / 0.4)),
              j = static_cast<int>(std::floor(p.z / 0.4));
    if (Fraction(p.x / 0.4) < 0.06 || Fraction(p.z / 0.4) < 0.06) return {0.35, 0.34, 0.32};
    return Mix({0.58, 0.56, 0.52}, {0.70, 0.68, 0.62}, Hash(i, j, 4));
  }
  // Two scales of noise: 15 cm cells choose the green, and 1.3 m patches scale its brightness
  // between 0.85 and 1.15.
  const int i = static_cast<int>(std::floor(p.x / 0.15)),
            j = static_cast<int>(std::floor(p.z / 0.15));
  const int I = static_cast<int>(std::floor(p.x / 1.3)),
            J = static_cast<int>(std::floor(p.z / 1.3));
  const Rgb grass = Mix({0.20, 0.42, 0.12}, {0.34, 0.58, 0.18}, Hash(i, j, 5));
  return Times(grass, 0.85 + 0.3 * Hash(I, J, 6));
}

// Expects u and v measured from the opening's lower corner. The upright bar stands at half the
// width and the crossbar at 60% of the height, so at 0.78 m in a window 1.3 m high.
Rgb WindowColour(double u, double v, double width, double height) {
  constexpr double kFrame = 0.08;
  const bool frame = u < kFrame || v < kFrame || u > width - kFrame || v > height - kFrame ||
                     std::fabs(u - width / 2) < kFrame / 2 ||
                     std::fabs(v - height * 0.6) < kFrame / 2;
  if (frame) return {0.94, 0.94, 0.92};
  return Mix({0.10, 0.16, 0.28}, {0.42, 0.56, 0.72}, std::clamp(v / height, 0.0, 1.0));
}

Rgb DoorColour(double u, double v, double width) {
  // Tested before the board gaps, since one runs through the knob: on the 1.1 m door its centre is
  // at u = 0.902, just past the gap that starts at 0.90.
  if (std::hypot(u - width * 0.82, v - 1.0) < 0.05) return {0.85, 0.75, 0.30};
  if (Fraction(u / 0.15) < 0.07) return {0.20, 0.10, 0.05};
  return Mix({0.38, 0.20, 0.10}, {0.46, 0.26, 0.12},
             Hash(static_cast<int>(std::floor(u / 0.15)), 1, 7));
}

// Concrete with a black cross through its centre and a black rim: a point to mark.
Rgb SlabColour(double u, double v) {
  // Must match the 0.4 offsets of the slab quads in the constructor. It also relies on u and v
  // being measured from the slab's centre.
  constexpr double kHalf = 0.4;
  if (std::fabs(u) > kHalf - 0.03 || std::fabs(v) > kHalf - 0.03) return {0.05, 0.05, 0.05};
  if (std::fabs(u) < 0.025 || std::fabs(v) < 0.025) return {0.05, 0.05, 0.05};
  return {0.88, 0.87, 0.84};
}

// Unit vector from the scene towards the sun, so it serves both as a shadow ray direction and in
// the dot product for light. Its negative z lights the front wall.
const Point3 kSun = Normalise({0.45, 0.85, -0.5});

}  // namespace

HouseScene::HouseScene() {
  // Corners of the walls: front at z = -3 faces the cameras.
  const int frontLeft = AddLandmark({-4, 0, -3}, "front left foot");
  const int frontRight = AddLandmark({4, 0, -3}, "front right foot");
  const int backRight = AddLandmark({4, 0, 3}, "back right foot");
  const int backLeft = AddLandmark({-4, 0, 3}, "back left foot");
  const int eaveFrontLeft = AddLandmark({-4, 4, -3}, "eave front left");
  const int eaveFrontRight = AddLandmark({4, 4, -3}, "eave front right");
  const int eaveBackRight = AddLandmark({4, 4, 3}, "eave back right");
  const int eaveBackLeft = AddLandmark({-4, 4, 3}, "eave back left");
  const int ridgeLeft = AddLandmark({-4, 6.5, 0}, "ridge left");
  const int ridgeRight = AddLandmark({4, 6.5, 0}, "ridge right");

  AddQuad({-4, 0, -3}, {4, 0, -3}, {4, 4, -3}, {-4, 4, -3}, Texture::Brick);
  AddQuad({4, 0, -3}, {4, 0, 3}, {4, 4, 3}, {4, 4, -3}, Texture::Brick);
  AddQuad({4, 0, 3}, {-4, 0, 3}, {-4, 4, 3}, {4, 4, 3}, Texture::Brick);
  AddQuad({-4, 0, 3}, {-4, 0, -3}, {-4, 4, -3}, {-4, 4, 3}, Texture::Brick);
  AddTriangle({4, 4, -3}, {4, 4, 3}, {4, 6.5, 0}, Texture::Gable);
  AddTriangle({-4, 4, 3}, {-4, 4, -3}, {-4, 6.5, 0}, Texture::Gable);
  AddQuad({-4, 4, -3}, {4, 4, -3}, {4, 6.5, 0}, {-4, 6.5, 0}, Texture::Roof);
  AddQuad({4, 4, 3}, {-4, 4, 3}, {-4, 6.5, 0}, {4, 6.5, 0}, Texture::Roof);
  AddQuad({-60, 0, -60}, {60, 0, -60}, {60, 0, 60}, {-60, 0, 60}, Texture::Lawn);

  // Openings stand 2 cm proud of their walls.
  AddOpening({-0.55, 0, -3.02}, {1, 0, 0}, 1.1, 0.0, 2.1, Texture::Door, "door");
  AddOpening({-3.1, 0, -3.02}, {1, 0, 0}, 1.4, 1.1, 1.3, Texture::Window, "front window left");
  AddOpening({1.7, 0, -3.02}, {1, 0, 0}, 1.4, 1.1, 1.3, Texture::Window, "front window right");
  AddOpening({4.02, 0, -1.0}, {0, 0, 1}, 1.6, 1.2, 1.2, Texture::Window, "right window");
  AddOpening({-4.02, 0, 1.0}, {0, 0, -1}, 1.6, 1.2, 1.2, Texture::Window, "left window");

  // Marker slabs on the lawn; their centres are marked.
  const Point3 slabs[] = {
      {-6.5, 0, -6}, {6.0, 0, -7.5}, {-2.5, 0, -9}, {3.0, 0, -5.0}, {7.5, 0, -1.5}};
  // The 4 mm lift keeps slabs from being coplanar with the lawn, where Cast would keep the lawn
  // because it was added first.
  for (const Point3& c : slabs) {
    const Point3 lifted{c.x, 0.004, c.z};
    AddQuad(Add(lifted, {-0.4, 0, -0.4}), Add(lifted, {0.4, 0, -0.4}), Add(lifted, {0.4, 0, 0.4}),
            Add(lifted, {-0.4, 0, 0.4}), Texture::Slab);
    // Moves the texture origin from the corner to the centre, as SlabColour needs. This has to
    // follow AddQuad directly, because it changes the last two triangles added.
    triangles_.back().origin = lifted;
    triangles_[triangles_.size() - 2].origin = lifted;
    AddLandmark(lifted, "slab");
  }

  // The back wall's foot and eave have no edge here, and the back wall and back roof slope have no
  // face below.
  const std::vector<std::array<int, 2>> houseEdges = {
      {frontLeft, frontRight},         {frontLeft, eaveFrontLeft}, {frontRight, eaveFrontRight},
      {eaveFrontLeft, eaveFrontRight}, {frontRight, backRight},    {backRight, eaveBackRight},
      {eaveFrontRight, eaveBackRight}, {frontLeft, backLeft},      {backLeft, eaveBackLeft},
      {eaveFrontLeft, eaveBackLeft},   {eaveFrontLeft, ridgeLeft}, {eaveFrontRight, ridgeRight},
      {eaveBackRight, ridgeRight},     {eaveBackLeft, ridgeLeft},  {ridgeLeft, ridgeRight}};
  // The house's own edges come first, so line 1 is the scale line.
  edges_.insert(edges_.begin(), houseEdges.begin(), houseEdges.end());
  // Counts from zero; make_sample adds 1 for the project's line number. The length must follow the
  // front foot landmarks: x from -4 to 4 m is 8000 mm.
  scaleEdge_ = 0;
  scaleLength_ = 8000.0;  // the front wall is 8 m long
  // The ridge corner repeated in a gable adds nothing to the area sum in make_sample, so the
  // triangle's area still comes out right.
  const std::vector<Face> houseFaces = {{{frontLeft, frontRight, eaveFrontRight, eaveFrontLeft}},
                                        {{frontRight, backRight, eaveBackRight, eaveFrontRight}},
                                        {{backLeft, frontLeft, eaveFrontLeft, eaveBackLeft}},
                                        {{eaveFrontLeft, eaveFrontRight, ridgeRight, ridgeLeft}},
                                        {{eaveFrontRight, eaveBackRight, ridgeRight, ridgeRight}},
                                        {{eaveBackLeft, eaveFrontLeft, ridgeLeft, ridgeLeft}}};
  faces_.insert(faces_.begin(), houseFaces.begin(), houseFaces.end());
}

// Returns a zero-based index that stays valid because landmarks are only appended. Names are not
// unique: an opening's four corners share one.
int HouseScene::AddLandmark(const Point3& p, const std::string& name) {
  landmarks_.push_back({p, name});
  return static_cast<int>(landmarks_.size()) - 1;
}

// `along` must be a unit vector for width to be in metres. The left front window starts at x =
// -3.1 with bottom 1.1, so its corners run from (-3.1, 1.1) to (-1.7, 2.4).
void HouseScene::AddOpening(const Point3& origin, const Point3& along, double width, double bottom,
                            double height, Texture texture, const std::string& name) {
  const Point3 up{0, 1, 0};
  const Point3 a = Add(origin, Scale(up, bottom));
  const Point3 b = Add(a, Scale(along, width));
  const Point3 c = Add(b, Scale(up, height));
  const Point3 d = Add(a, Scale(up, height));
  AddQuad(a, b, c, d, texture);
  // A ray may hit either half of the quad, so both triangles need the size.
  for (std::size_t k = triangles_.size() - 2; k < triangles_.size(); ++k) {
    triangles_[k].width = width;
    triangles_[k].height = height;
  }
  const int first = AddLandmark(a, name);
  AddLandmark(b, name);
  AddLandmark(c, name);
  AddLandmark(d, name);
  faces_.push_back({{first, first + 1, first + 2, first + 3}});
  // Relies on the four landmarks having consecutive indices; the modulo closes the outline from
  // the fourth corner to the first.
  for (int k = 0; k < 4; ++k) edges_.push_back({first + k, first + (k + 1) % 4});
}

// Corners must go round the outline in one plane. The quad is split along a-c, and both halves
// share the origin a and the same axes, so the texture continues across the diagonal. The v axis
// is square to a-b and points to d's side.
void HouseScene::AddQuad(const Point3& a, const Point3& b, const Point3& c, const Point3& d,
                         Texture texture) {
  const Point3 u = Normalise(Sub(b, a));
  const Point3 n = Normalise(Cross(Sub(b, a), Sub(d, a)));
  const Point3 v = Cross(n, u);
  triangles_.push_back({a, b, c, texture, a, u, v});
  triangles_.push_back({a, c, d, texture, a, u, v});
}

void HouseScene::AddTriangle(const Point3& a, const Point3& b, const Point3& c, Texture texture) {
  const Point3 u = Normalise(Sub(b, a));
  const Point3 n = Normalise(Cross(Sub(b, a), Sub(c, a)));
  triangles_.push_back({a, b, c, texture, a, u, Cross(n, u)});
}

// The distance counts in lengths of `direction`, which need not be a unit vector: make_sample
// passes the whole vector from camera to landmark, so the landmark itself lies at 1.0. `hit` is
// written only when something is hit, and points into triangles_.
double HouseScene::Cast(const Point3& from, const Point3& direction, const Triangle** hit) const {
  double nearest = -1.0;
  for (const Triangle& t : triangles_) {
    // Moeller-Trumbore.
    const Point3 e1 = Sub(t.b, t.a), e2 = Sub(t.c, t.a);
    const Point3 p = Cross(direction, e2);
    const double det = Dot(e1, p);
    // The ray is parallel to the triangle's plane, and dividing by det would blow up. Either sign
    // of det passes, so faces are hit from both sides.
    if (std::fabs(det) < 1e-12) continue;
    const Point3 s = Sub(from, t.a);
    const double u = Dot(s, p) / det;
    if (u < 0.0 || u > 1.0) continue;
    const Point3 q = Cross(s, e1);
    const double v = Dot(direction, q) / det;
    if (v < 0.0 || u + v > 1.0) continue;
    const double distance = Dot(e2, q) / det;
    // Hits at the ray's own start are ignored. On equal distances the triangle added earlier wins.
    if (distance > 1e-6 && (nearest < 0.0 || distance < nearest)) {
      nearest = distance;
      if (hit != nullptr) *hit = &t;
    }
  }
  return nearest;
}

Rgb HouseScene::Shade(const Point3& from, const Point3& direction) const {
  const Triangle* face = nullptr;
  const double distance = Cast(from, direction, &face);
  if (distance < 0.0) {
    // Rays level or pointing down clamp to the horizon colour; the square root makes the blue
    // deepen quickly just above it.
    const double up = std::clamp(Normalise(direction).y, 0.0, 1.0);
    return Mix({0.78, 0.86, 0.95}, {0.32, 0.52, 0.84}, std::sqrt(up));
  }
  const Point3 p = Add(from, Scale(direction, distance));
  const Point3 local = Sub(p, face->origin);
  const double u = Dot(local, face->uAxis), v = Dot(local, face->vAxis);
  Rgb colour;
  switch (face->texture) {
    case Texture::Brick:
      // Ten metres is 40 whole bricks, so the joints stay put and only the column numbers given to
      // Hash change. On the roof it is 31.25 tiles, which also moves the joints by a quarter tile.
      colour = BrickColour(u + 10.0, v);
      break;
    case Texture::Roof:
      colour = RoofColour(u + 10.0, v);
      break;
    case Texture::Gable:
      colour = GableColour(u, v);
      break;
    case Texture::Lawn:
      // Takes the scene position instead of u and v, because the path is laid out in scene
      // coordinates.
      colour = LawnColour(p);
      break;
    case Texture::Window:
      colour = WindowColour(u, v, face->width, face->height);
      break;
    case Texture::Door:
      colour = DoorColour(u, v, face->width);
      break;
    case Texture::Slab:
      colour = SlabColour(u, v);
      break;
  }
  Point3 normal = Normalise(Cross(Sub(face->b, face->a), Sub(face->c, face->a)));
  // Corner order does not fix which side the normal points to; the front wall's points into the
  // house. Without turning it to the viewer, that wall would get no sunlight.
  if (Dot(normal, direction) > 0.0) normal = Scale(normal, -1.0);
  double light = std::max(0.0, Dot(normal, kSun));
  // The ray starts 0.1 mm off the surface so that the face does not shadow itself. A miss returns
  // -1, so any positive distance means something blocks the sun.
  if (light > 0.0 && Cast(Add(p, Scale(normal, 1e-4)), kSun) > 0.0) light = 0.0;  // in shadow
  // Haze towards the horizon.
  const double haze = std::clamp((distance - 25.0) / 80.0, 0.0, 0.6);
  // Shadowed faces keep 0.48 of their colour, and the sunlit front wall, with light near 0.46,
  // gets about 0.77. Haze starts at distance 25, reaches 0.5 at 65 and stops at 0.6.
  return Mix(Times(colour, 0.48 + 0.62 * light), {0.78, 0.84, 0.92}, haze);
}

}  // namespace korvanel::sample
