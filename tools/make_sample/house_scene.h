// The bundled sample's scene: a gabled house with brick walls, windows, a door and a tiled roof on
// a lawn with a few marker slabs, in solver coordinates (metres, Y up). Faces are triangles with a
// texture each; a ray cast finds the nearest face, so photographs can be rendered and marked
// points tested for visibility with the same geometry.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "solver/camera_model.h"

namespace korvanel::sample {

struct Rgb {
  double r = 0.0, g = 0.0, b = 0.0;
};

enum class Texture { Brick, Roof, Gable, Lawn, Window, Door, Slab };

struct Triangle {
  Point3 a, b, c;
  Texture texture;
  // Texture coordinates in metres along the face: origin + u * uAxis + v * vAxis.
  Point3 origin, uAxis, vAxis;
  double width = 0.0, height = 0.0;  // of a window or door, metres
};

// A named 3D point that the sample marks on the photographs where it is visible.
struct Landmark {
  Point3 position;
  std::string name;
};

// A quadrilateral face of the model, corners as landmark indices (a triangle repeats its last).
struct Face {
  std::array<int, 4> corners;
};

class HouseScene {
 public:
  HouseScene();

  const std::vector<Landmark>& landmarks() const { return landmarks_; }
  // Edges between landmarks (indices), drawn as lines.
  const std::vector<std::array<int, 2>>& edges() const { return edges_; }
  const std::vector<Face>& faces() const { return faces_; }
  // The edge whose length is known (the front wall's foot) and that length in mm.
  int scaleEdge() const { return scaleEdge_; }
  double scaleLength() const { return scaleLength_; }

  // Distance along the ray to the nearest face, or a negative number when it hits nothing.
  double Cast(const Point3& from, const Point3& direction, const Triangle** hit = nullptr) const;
  // The colour seen along a ray: the face's texture lit by the sun, or the sky.
  Rgb Shade(const Point3& from, const Point3& direction) const;

 private:
  void AddQuad(const Point3& a, const Point3& b, const Point3& c, const Point3& d, Texture texture);
  void AddTriangle(const Point3& a, const Point3& b, const Point3& c, Texture texture);
  int AddLandmark(const Point3& p, const std::string& name);
  void AddOpening(const Point3& origin, const Point3& along, double width, double bottom,
                  double height, Texture texture, const std::string& name);

  std::vector<Triangle> triangles_;
  std::vector<Landmark> landmarks_;
  std::vector<std::array<int, 2>> edges_;
  std::vector<Face> faces_;
  int scaleEdge_ = 0;
  double scaleLength_ = 0.0;
};

}  // namespace korvanel::sample
