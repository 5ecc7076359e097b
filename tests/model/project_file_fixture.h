// Project texts for the project-file and photograph-search tests: the lines of a text written
// compactly, and a project with one of every record kind, its text, and its records read and
// written through the stream forms.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "model/photo_fixture.h"
#include "model/project_file.h"

namespace korvanel::test {

// The lines of a project text, written "0|LINE|200|1|201|2": a bar between lines, one record or
// a few pairs per argument.
inline std::string Join(std::initializer_list<std::string> lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) {
    for (char c : line) {
      if (c == '|') {
        text += end;
      } else {
        text += c;
      }
    }
    text += end;
  }
  return text;
}

inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

inline std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ProjectFileTest : public PhotoTest {
 protected:
  // Two photographs and one of every record kind.
  CKorvanelDoc* FullProject() {
    auto doc = NewProject({Photo("a.bmp", 16, 12), Photo("b.bmp", 16, 12)});
    if (!doc) return doc;
    doc->focalLengthsMm[1] = 35.5;
    doc->SetPoint(1, 1, 12.5, 7.25);
    doc->SetPoint(1, 3, 1234567.0, -0.000123456);
    doc->SetPoint(2, 1, 1e-5, 100.0);
    doc->AddLine(1, 3);
    doc->AddPolygon(2, {1, 3, 1, 3});
    CameraRecord& camera = doc->cameras[1];
    const double values[] = {1.5, -2.0, 0.1, 1e-7, 0.0, -5.0, 800.0, 0.0, -1e-9};
    for (int k = 0; k < 9; ++k) {
      camera.Value(k) = values[k];
      doc->cameraSigmas[1].Value(k) = 0.01 * (k + 1);
    }
    camera.imageHeight = 12.0;
    camera.imageWidth = 16.0;
    doc->SetWorldPoint(1, 0.5, -1.0, 2.0, 0.001, 0.002, NOT_SET);
    doc->SetWorldPoint(3, 1.0, 2.0, 3.0, 0.0, 0.0, 0.0);
    doc->scaleLine = 1;
    doc->scaleLength = 2.5;
    return doc;
  }

  std::string FullProjectText() const {
    return Join({"1123|Korvanel file format 1.0", "0|BITMAP|2|1|5|" + dir.File("a.bmp"),
                 "0|BITMAP|2|2|5|" + dir.File("b.bmp"), "0|FOCALLENGTH|2|1|400|50.000000",
                 "0|FOCALLENGTH|2|2|400|35.500000", "0|IMAGEPOINT|200|1|2|1|10|12.5|20|7.25",
                 "0|IMAGEPOINT|200|3|2|1|10|1.23457e+06|20|-0.000123456",
                 "0|IMAGEPOINT|200|1|2|2|10|1e-05|20|100", "0|LINE|200|1|201|3",
                 "0|POLYGON|2|2|200|1|201|3|202|1|203|3", "0|CAMERA|2|2",
                 "100|1.5|101|0.01|102|-2|103|0.02|104|0.1|105|0.03|106|1e-07|107|0.04",
                 "108|0|109|0.05|110|-5|111|0.06|112|800|113|0.07|114|0|115|0.08",
                 "116|-1e-09|117|0.09|118|16|119|12",
                 "0|WORLDPOINT|200|1|10|0.5|11|0.001|20|-1|21|0.002|30|2|31|1e+40",
                 "0|WORLDPOINT|200|3|10|1|11|0|20|2|21|0|30|3|31|0", "0|SCALE|300|1|301|2.5",
                 "0|EOF"});
  }

  // The records of a project text in a fresh document, without photographs.
  std::unique_ptr<CKorvanelDoc> Read(const std::string& text, bool* valid = nullptr) {
    const std::string path = dir.File("read.kpf");
    WriteText(path, text);
    auto doc = std::make_unique<CKorvanelDoc>(services.Get());
    std::FILE* file = std::fopen(path.c_str(), "rb");
    const bool ok = ReadProjectRecords(*doc, file);
    std::fclose(file);
    if (valid != nullptr) *valid = ok;
    return doc;
  }

  std::string Written(const CKorvanelDoc& doc) {
    const std::string path = dir.File("written.kpf");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(WriteProjectRecords(doc, file));
    std::fclose(file);
    return ReadText(path);
  }

  std::string Header() const { return Join({"1123|Korvanel file format 1.0"}, "\n"); }
};

}  // namespace korvanel::test
