// A project document for the export tests: photographs as rasters in memory, solved cameras and
// world points set directly, and a temporary folder for the files the exports write.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/headless_services.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"
#include "solver/camera_record.h"
#include "support/camera_at_origin.h"
#include "support/raster.h"
#include "support/temp_dir.h"

namespace korvanel::test {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

class ExportTest : public ::testing::Test {
 protected:
  // A photograph of the project with the given raster; returns its image number.
  int AddPhotograph(RasterImage raster) {
    const int image = ++doc.imageCount;
    doc.images[image - 1] = std::make_unique<RasterImage>(std::move(raster));
    doc.imagePaths[image - 1] = "photo" + std::to_string(image) + ".bmp";
    return image;
  }
  // A photograph with a solved front camera whose blue and green follow x and y.
  int AddSolvedPhotograph(int width = 640, int height = 480, double c = 400.0) {
    const int image = AddPhotograph(FilledRaster(width, height, [](int x, int y, std::uint8_t* p) {
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = 128;
    }));
    doc.cameras[image - 1] = CameraAtOrigin(width, height, c);
    return image;
  }

  // A photograph whose pixels inside the unit square's picture at z = 5 (x 320 .. 400, y 160 ..
  // 240 through the front camera with c = 400) are red and all others blue.
  int AddPhotographOfRedSquare() {
    const int image = AddPhotograph(FilledRaster(640, 480, [](int x, int y, std::uint8_t* p) {
      const bool inside = x >= 318 && x <= 402 && y >= 158 && y <= 242;
      p[0] = inside ? 0 : 200;
      p[2] = inside ? 200 : 0;
    }));
    doc.cameras[image - 1] = CameraAtOrigin(640, 480, 400);
    return image;
  }

  // World point `point` in the model frame, in millimetres, as the table shows it.
  std::array<double, 3> ModelPoint(int point) {
    doc.ComputeModelFrame();
    std::array<double, 3> p{};
    doc.GetWorldPoint(point, p[0], p[1], p[2]);
    doc.ToModelFrame(p[0], p[1], p[2]);
    for (double& c : p) c *= doc.ScaleFactor();
    return p;
  }

  void SetWorld(int point, double x, double y, double z) {
    const double sigma = 0.001;
    doc.SetWorldPoint(point, x, y, z, sigma, sigma, sigma);
    if (point > doc.highestPointNumber) doc.highestPointNumber = point;
  }

  // Lines 1 and 2, which must share their first point, as the model frame's X and Y axes, line 1
  // also the scale line of `millimetres`.
  void UseLinesOneAndTwoAsFrame(double millimetres) {
    doc.SetXAxisLine(1);
    doc.SetYAxisLine(2);
    doc.scaleLine = 1;
    doc.scaleLength = millimetres;
  }

  // The square of corners (0, 0, z), (1, 0, z), (1, 1, z), (0, 1, z) as points first .. first + 3,
  // drawn on `image`; returns its polygon number.
  int AddSquare(int image, int first, double z) {
    SetWorld(first, 0, 0, z);
    SetWorld(first + 1, 1, 0, z);
    SetWorld(first + 2, 1, 1, z);
    SetWorld(first + 3, 0, 1, z);
    doc.AddPolygon(image, {first, first + 1, first + 2, first + 3});
    return doc.polygonCount;
  }

  // Polygons 1 .. 8, of which the model exports write 1, 3 and 8 (textures 0000, 0002, 0007):
  // 2 has an unsolved corner, 4 an owner outside the project, 5 an unsolved camera, 6 no area,
  // and 7 lies in a plane through the origin, which cannot be fitted.
  void AddPolygonsOfEverySkippedKind() {
    const int image = AddSolvedPhotograph();
    AddSquare(image, 1, 5);
    doc.AddPolygon(image, {1, 2, 3, 9});
    AddSquare(image, 11, 6);
    doc.AddPolygon(7, {1, 2, 3, 4});
    const int unsolved = AddSolvedPhotograph();
    doc.cameras[unsolved - 1].alpha = NOT_SET;  // reset: X0 kept, alpha gone
    AddSquare(unsolved, 21, 5);
    SetWorld(31, 0, 0, 5);
    SetWorld(32, 1, 1, 5);
    SetWorld(33, 2, 2, 5);
    doc.AddPolygon(image, {31, 32, 33, 33});
    SetWorld(41, 0, 0, 0);
    SetWorld(42, 1, 0, 0);
    SetWorld(43, 1, 1, 0);
    SetWorld(44, 0, 1, 0);
    doc.AddPolygon(image, {41, 42, 43, 44});
    AddSquare(image, 51, 7);
  }

  HeadlessServices services;
  CKorvanelDoc doc{services.Get()};
  TempDir dir{"korvanel-export"};
};

}  // namespace korvanel::test
