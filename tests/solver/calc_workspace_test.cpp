/*
 * Checks the fixed-size store a calculation works on: its reset state, its bounds checks, and how
 * image points, cameras and world points go in and come out. Photographs and points are numbered
 * from 1 in the calls but sit at number - 1 in the arrays, so the tests write through the calls
 * and read the arrays directly to tie the two together. ExpectReset serves both as the starting
 * state and as proof that a refused call wrote nothing.
 */
#include "solver/calc_workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "solver/scene_fixture.h"

namespace korvanel {
namespace {

// An empty vector passes too, so the size checks in ExpectReset are needed beside this one. The
// exact comparison works only because NOT_SET equals itself, which a NaN would not.
bool AllUnset(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return x == NOT_SET; });
}

bool AllUnset(const CameraRecord& r) {
  for (int k = 0; k < CameraRecord::kValueCount; ++k)
    if (r.Value(k) != NOT_SET) return false;
  return true;
}

// Everything a Reset promises, element by element.
void ExpectReset(const CalcWorkspace& w) {
  EXPECT_FALSE(w.running);
  EXPECT_EQ(w.worldX.size(), 20000u);
  EXPECT_EQ(w.imageX.size(), 40u * 20000u);
  EXPECT_EQ(w.imageY.size(), 40u * 20000u);
  for (const auto* v :
       {&w.worldX, &w.worldY, &w.worldZ, &w.sigmaX, &w.sigmaY, &w.sigmaZ, &w.imageX, &w.imageY})
    EXPECT_TRUE(AllUnset(*v));
  EXPECT_EQ(w.highestPoint, 0);
  EXPECT_EQ(w.highestImage, 0);
  EXPECT_EQ(w.sigma0Squared, NOT_SET);
  for (int i = 0; i < CalcWorkspace::kMaxImages; ++i) {
    EXPECT_TRUE(AllUnset(w.cameras[i])) << "camera " << i + 1;
    EXPECT_TRUE(AllUnset(w.cameraSigmas[i])) << "precision " << i + 1;
  }
  EXPECT_FALSE(w.flags.calcFocalLength);
  EXPECT_FALSE(w.flags.calcK1);
  EXPECT_FALSE(w.flags.calcK2);
  EXPECT_TRUE(w.flags.sameCamera);
}

// Gives field k the value base + k, so neighbouring fields differ and a swapped or skipped field
// shows up in a comparison: with base 10, Value(3) is 13.
CameraRecord SomeCamera(double base) {
  CameraRecord r;
  for (int k = 0; k < CameraRecord::kValueCount; ++k) r.Value(k) = base + k;
  return r;
}

TEST(CalcWorkspace, StartsResetAndResetClearsEverything) {
  auto w = std::make_unique<CalcWorkspace>();
  ExpectReset(*w);

  w->running = true;
  // The two ends of the image arrays, slots 799999 and 0, so a clear that stops short at either
  // end is caught.
  w->PutImagePoint(40, 20000, 1.0, 2.0);
  w->PutImagePoint(1, 1, 3.0, 4.0);
  for (auto* v : {&w->worldX, &w->worldY, &w->worldZ, &w->sigmaX, &w->sigmaY, &w->sigmaZ})
    (*v)[0] = (*v)[19999] = 0.5;
  w->sigma0Squared = 0.25;
  w->PutCamera(1, SomeCamera(1.0));
  w->PutCamera(40, SomeCamera(2.0));
  w->cameraSigmas[0] = SomeCamera(3.0);
  w->cameraSigmas[39] = SomeCamera(4.0);
  // Each flag gets the opposite of its reset value; one left as it was would prove nothing.
  w->SetFlags({.calcFocalLength = true, .calcK1 = true, .calcK2 = true, .sameCamera = false});

  w->Reset();
  ExpectReset(*w);
}

TEST(CalcWorkspace, PutImagePointStoresItAndRaisesTheHighestNumbers) {
  auto w = std::make_unique<CalcWorkspace>();
  w->PutImagePoint(3, 7, 1.5, 2.5);
  EXPECT_EQ(w->imageX[2 * 20000 + 6], 1.5);
  EXPECT_EQ(w->imageY[2 * 20000 + 6], 2.5);
  // (3 - 1) * 20000 + (7 - 1) = 40006: each photograph owns a run of 20000 slots.
  EXPECT_EQ(CalcWorkspace::ImageIndex(3, 7), 2u * 20000u + 6u);
  EXPECT_TRUE(w->IsMarked(3, 7));
  EXPECT_FALSE(w->IsMarked(2, 7));
  EXPECT_FALSE(w->IsMarked(7, 3));
  EXPECT_EQ(w->highestPoint, 7);
  EXPECT_EQ(w->highestImage, 3);

  w->PutImagePoint(1, 2, 5.0, 6.0);  // lower numbers never lower the highest ones
  EXPECT_EQ(w->highestPoint, 7);
  EXPECT_EQ(w->highestImage, 3);

  w->PutImagePoint(40, 20000, 8.0, 9.0);  // the last slot of both ranges
  EXPECT_EQ(w->imageX.back(), 8.0);
  EXPECT_EQ(w->imageY.back(), 9.0);
  EXPECT_EQ(w->highestPoint, 20000);
  EXPECT_EQ(w->highestImage, 40);

  // Marked means both coordinates set.
  w->imageY[CalcWorkspace::ImageIndex(1, 2)] = NOT_SET;
  // x is still 5.0, so one missing coordinate is enough to unmark the point.
  EXPECT_FALSE(w->IsMarked(1, 2));
}

TEST(CalcWorkspace, OutOfRangeNumbersChangeNothing) {
  auto w = std::make_unique<CalcWorkspace>();
  // Point comes first here but second in PutImagePoint. Point 20001 of image 1 would compute to
  // index 20000, a valid slot that belongs to point 1 of image 2, so a check of the final index
  // alone would let it through.
  const struct {
    int point, image;
  } cases[] = {{20001, 1}, {1, 41}, {0, 1}, {1, 0}, {-1, -1}, {INT_MAX, 1}, {1, INT_MIN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "point " << c.point << " image " << c.image);
    w->PutImagePoint(c.image, c.point, 1.0, 2.0);
    EXPECT_FALSE(w->IsMarked(c.image, c.point));
    EXPECT_FALSE(w->IsWorldPointSet(c.point));
    ExpectReset(*w);
  }
  for (int image : {41, 0, -1, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(testing::Message() << "image " << image);
    w->PutFocalLengthPixels(image, 800.0);
    w->PutImageSize(image, 640, 480);
    w->PutCamera(image, SomeCamera(1.0));
    EXPECT_FALSE(w->IsOriented(image));
    ExpectReset(*w);
  }

  // Filled with known values so that a refused read can be seen to leave the caller's records as
  // they were.
  CameraRecord camera = SomeCamera(5.0), sigmas = SomeCamera(6.0);
  EXPECT_FALSE(w->CopyCameraOut(41, camera, sigmas));
  EXPECT_FALSE(w->CopyCameraOut(0, camera, sigmas));
  EXPECT_EQ(camera.alpha, 5.0);
  EXPECT_EQ(sigmas.alpha, 6.0);
  WorldPoint point{1, 2, 3, 4, 5, 6};
  EXPECT_FALSE(w->ReadWorldPoint(20001, point));
  EXPECT_FALSE(w->ReadWorldPoint(0, point));
  EXPECT_EQ(point.x, 1.0);
  EXPECT_EQ(point.sigmaZ, 6.0);
}

TEST(CalcWorkspace, CamerasGoInAndComeOutWhole) {
  auto w = std::make_unique<CalcWorkspace>();
  w->PutFocalLengthPixels(2, 914.25);
  w->PutImageSize(2, 640, 480);
  EXPECT_EQ(w->cameras[1].c, 914.25);
  EXPECT_EQ(w->cameras[1].imageWidth, 640.0);
  EXPECT_EQ(w->cameras[1].imageHeight, 480.0);
  // A focal length and a picture size alone do not make a camera oriented.
  EXPECT_FALSE(w->IsOriented(2));
  EXPECT_EQ(w->highestImage, 0);  // only image points count

  w->PutCamera(2, SomeCamera(10.0));  // replaces the focal length and size put before
  w->cameraSigmas[1] = SomeCamera(20.0);
  EXPECT_TRUE(w->IsOriented(2));
  CameraRecord camera, sigmas;
  ASSERT_TRUE(w->CopyCameraOut(2, camera, sigmas));
  for (int k = 0; k < CameraRecord::kValueCount; ++k) {
    EXPECT_EQ(camera.Value(k), 10.0 + k);
    EXPECT_EQ(sigmas.Value(k), 20.0 + k);
  }
  EXPECT_FALSE(w->IsOriented(1));
  EXPECT_FALSE(w->IsOriented(3));
}

TEST(CalcWorkspace, WorldPointsReadWithTheirPrecisions) {
  auto w = std::make_unique<CalcWorkspace>();
  EXPECT_FALSE(w->IsWorldPointSet(5));
  w->worldX[4] = 1.0;
  w->worldY[4] = 2.0;
  w->worldZ[4] = 3.0;
  w->sigmaX[4] = 0.1;
  w->sigmaY[4] = 0.2;
  w->sigmaZ[4] = 0.3;
  EXPECT_TRUE(w->IsWorldPointSet(5));
  WorldPoint p;
  ASSERT_TRUE(w->ReadWorldPoint(5, p));
  EXPECT_EQ(p.x, 1.0);
  EXPECT_EQ(p.y, 2.0);
  EXPECT_EQ(p.z, 3.0);
  EXPECT_EQ(p.sigmaX, 0.1);
  EXPECT_EQ(p.sigmaY, 0.2);
  EXPECT_EQ(p.sigmaZ, 0.3);
  // Point 6 is in range but was never set: the read still succeeds and replaces what point 5 left
  // in p with NOT_SET. True therefore means a valid number, not a known position, which is what
  // IsWorldPointSet tells.
  ASSERT_TRUE(w->ReadWorldPoint(6, p));
  EXPECT_EQ(p.x, NOT_SET);
  EXPECT_EQ(p.sigmaX, NOT_SET);
}

TEST(CalcWorkspace, PumpMessagesRunsThePumpBeforeTheCallerTestsRunning) {
  auto w = std::make_unique<CalcWorkspace>();
  w->running = true;
  w->PumpMessages();  // no pump attached: nothing to dispatch
  EXPECT_TRUE(w->running);

  // Stop Calculation arrives as an event dispatched inside the pump.
  CallbackMessagePump pump([&] { w->running = false; });
  w->SetMessagePump(&pump);
  w->PumpMessages();
  EXPECT_EQ(pump.count(), 1);
  EXPECT_FALSE(w->running);

  CallbackMessagePump counting;
  CalcWorkspace attached(&counting);
  attached.PumpMessages();
  attached.PumpMessages();
  EXPECT_EQ(counting.count(), 2);
  // A null pump detaches the old one, so the next call leaves its count at 2.
  attached.SetMessagePump(nullptr);
  attached.PumpMessages();
  EXPECT_EQ(counting.count(), 2);
}

TEST(CalcWorkspace, TakesASyntheticSceneAsCalculateWouldPutIt) {
  const Scene scene = MakeScene({.cameraCount = 3, .pointCount = 12});
  auto w = std::make_unique<CalcWorkspace>();
  // With false the cameras get no orientation, though the focal length is there. The predicate
  // leaves photograph 3 with points 1 to 5, so the highest point, 12, comes from the other two.
  PutScene(scene, *w, false, [](int image, int point) { return image != 3 || point <= 5; });
  EXPECT_EQ(w->highestPoint, 12);
  EXPECT_EQ(w->highestImage, 3);
  EXPECT_TRUE(w->IsMarked(2, 12));
  EXPECT_TRUE(w->IsMarked(3, 5));
  EXPECT_FALSE(w->IsMarked(3, 6));
  EXPECT_EQ(w->imageX[CalcWorkspace::ImageIndex(2, 4)], scene.mark(2, 4).x);
  EXPECT_EQ(w->cameras[2].c, 1000.0);
  EXPECT_FALSE(w->IsOriented(1));

  PutScene(scene, *w, true);
  EXPECT_TRUE(w->IsOriented(3));
  EXPECT_EQ(w->cameras[2].beta, scene.camera(3).beta);
}

}  // namespace
}  // namespace korvanel
