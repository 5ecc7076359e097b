// The 3D viewer on a screen scaled by 2: drawn at the screen's resolution, not at half of it with
// every pixel doubled.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <algorithm>

#include "framework/headless_services.h"
#include "model/korvanel_doc.h"
#include "views/face_before_camera.h"
#include "views/render3d.h"
#include "views/view3d.h"

namespace korvanel {
namespace {

TEST(View3DScaled, DrawsAtTheScreensDevicePixelRatio) {
  HeadlessServices services;
  CKorvanelDoc doc{services.Get()};
  C3DView view;
  doc.AddView(&view);
  // A face at depth 5 before a solved camera at the origin, with its edges as lines.
  test::AddFaceBeforeCamera(doc);
  for (int k = 1; k <= 4; ++k) doc.AddLine(k, k % 4 + 1);
  doc.settings.view3dShowLines = 1;
  view.resize(200, 100);
  view.show();
  ASSERT_EQ(view.devicePixelRatioF(), 2.0);

  const QImage picture = view.Picture();
  EXPECT_EQ(picture.size(), QSize(400, 200));
  // What the window shows is that picture, pixel for pixel.
  const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), picture.size());
  int differing = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != picture.pixel(x, y);
  EXPECT_EQ(differing, 0);
  // The face's edge lines are one device pixel wide: a row across one has a single line pixel
  // where a picture drawn at half resolution and doubled would have two.
  int run = 0, longest = 0;
  for (int x = 0; x < picture.width(); ++x) {
    run = picture.pixel(x, 100) == kViewerLine ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_EQ(longest, 1);
}

}  // namespace
}  // namespace korvanel
