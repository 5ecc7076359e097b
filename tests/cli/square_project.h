// The saved project of the export verbs' tests: one 640 x 480 photograph with a front camera
// (c = 400), the unit square at z = 5 marked on it as polygon 1 and its first edge as line 1.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/photo_fixture.h"
#include "support/camera_at_origin.h"

namespace korvanel::test {

class SquareProjectTest : public PhotoTest {
 protected:
  // The square's world points get the precisions sigma; `more` adds to the project before it is
  // saved.
  void SaveSquareProject(const double (&sigma)[3],
                         const std::function<void(CKorvanelDoc&)>& more = {}) {
    auto doc = NewProject({Photo("a.bmp", 640, 480)});
    ASSERT_NE(doc, nullptr);
    doc->cameras[0] = CameraAtOrigin(640, 480, 400);
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
      doc->SetPoint(1, k + 1, 320 + 80 * corners[k][0], 240 - 80 * corners[k][1]);
      doc->SetWorldPoint(k + 1, corners[k][0], corners[k][1], 5, sigma[0], sigma[1], sigma[2]);
    }
    doc->AddPolygon(1, {1, 2, 3, 4});
    doc->AddLine(1, 2);
    if (more) more(*doc);
    ASSERT_TRUE(doc->OnSaveDocument(project));
  }

  std::string Quoted(const std::string& path) const { return "'" + path + "'"; }

  std::string project = dir.File("house.kpf");
};

}  // namespace korvanel::test
