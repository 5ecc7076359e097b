// Photographs on disk for the image-set, project-file and batch-tool tests: 24-bit BMP files of
// any size in a temporary folder of their own, and projects made through the project life of both
// front ends, whose windows hold image views.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/headless_services.h"
#include "model/image_view_base.h"
#include "model/korvanel_doc.h"
#include "model/projects.h"
#include "support/bmp_file.h"
#include "support/temp_dir.h"

namespace korvanel::test {

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A photograph whose blue and green follow x and the file row.
inline void WriteBmp(const std::string& path, int width, int height) {
  WriteBytes(path, BmpBytes(width, height, [height](int x, int y, std::uint8_t* bgr) {
               bgr[0] = static_cast<std::uint8_t>(x);
               bgr[1] = static_cast<std::uint8_t>(height - 1 - y);
               bgr[2] = 0x80;
             }));
}

class PhotoTest : public ::testing::Test {
 protected:
  PhotoTest() { services.windows.SetFactory(MakeHeadlessView); }

  // Writes a photograph into the test's folder and returns its path.
  std::string Photo(const std::string& name, int width, int height) {
    const std::string path = dir.File(name);
    WriteBmp(path, width, height);
    return path;
  }

  // A new project made from these files through File > New.
  CKorvanelDoc* NewProject(const std::vector<std::string>& files) {
    services.prompts.Push(files);
    return projects.NewProject();
  }

  std::vector<ImageViewBase*> ImageViews(const CKorvanelDoc& doc) const {
    std::vector<ImageViewBase*> result;
    for (View* view : doc.GetViews()) {
      if (auto* image = dynamic_cast<ImageViewBase*>(view)) result.push_back(image);
    }
    return result;
  }

  std::vector<std::string> Titles(const CKorvanelDoc& doc) const {
    std::vector<std::string> result;
    for (View* view : doc.GetViews()) result.push_back(view->frameTitle());
    return result;
  }

  TempDir dir;
  HeadlessServices services;
  Projects projects{services.Get()};
};

}  // namespace korvanel::test
