/*
 * Holds one calculation's marks, cameras and world points in arrays sized once by the constructor
 * and afterwards overwritten in place. The Put methods fill them, and a mark or world point exists
 * when its stored value differs from NOT_SET, so no separate flags have to be kept in step. Image
 * and point numbers start at 1 and are range-checked before they become indexes.
 */
#include "solver/calc_workspace.h"

#include <algorithm>

namespace korvanel {

namespace {
// 40 photographs times 20000 points gives 800000 entries per coordinate.
constexpr std::size_t kImagePointCount =
    static_cast<std::size_t>(CalcWorkspace::kMaxImages) * CalcWorkspace::kMaxPoints;
}  // namespace

CalcWorkspace::CalcWorkspace(MessagePump* pump, StatusText* status)
    : imageX(kImagePointCount), imageY(kImagePointCount), pump_(pump) {
  // The sizes must be set before Reset, which fills only the elements a vector already has.
  for (std::vector<double>* v : {&worldX, &worldY, &worldZ, &sigmaX, &sigmaY, &sigmaZ})
    v->resize(kMaxPoints);
  progress_.SetSink(status);
  Reset();
}

void CalcWorkspace::Reset() {
  running = false;
  for (std::vector<double>* v :
       {&worldX, &worldY, &worldZ, &sigmaX, &sigmaY, &sigmaZ, &imageX, &imageY})
    std::fill(v->begin(), v->end(), NOT_SET);
  highestPoint = 0;
  highestImage = 0;
  sigma0Squared = NOT_SET;
  sumOfSquares = NOT_SET;
  largestResidual = NOT_SET;
  observationCount = 0;
  fitDoubtful = false;
  suspectMarks.clear();
  heldPoints.clear();
  heldMarks = 0;
  for (CameraRecord& camera : cameras) camera.Clear();
  for (CameraRecord& sigmas : cameraSigmas) sigmas.Clear();
  flags = CalcFlags{};
}

void CalcWorkspace::PutFocalLengthPixels(int image, double c) {
  if (ImageInRange(image)) cameras[image - 1].c = c;
}

void CalcWorkspace::PutImageSize(int image, int width, int height) {
  if (!ImageInRange(image)) return;
  cameras[image - 1].imageWidth = width;
  cameras[image - 1].imageHeight = height;
}

void CalcWorkspace::PutImagePoint(int image, int point, double x, double y) {
  if (!PointInRange(point) || !ImageInRange(image)) return;
  const std::size_t k = ImageIndex(image, point);
  imageX[k] = x;
  imageY[k] = y;
  // The highest numbers only rise here, even when the position stored is NOT_SET, so they bound
  // loops rather than count marks.
  highestPoint = std::max(highestPoint, point);
  highestImage = std::max(highestImage, image);
}

void CalcWorkspace::PutCamera(int image, const CameraRecord& camera) {
  if (ImageInRange(image)) cameras[image - 1] = camera;
}

bool CalcWorkspace::CopyCameraOut(int image, CameraRecord& camera, CameraRecord& sigmas) const {
  if (!ImageInRange(image)) return false;
  camera = cameras[image - 1];
  sigmas = cameraSigmas[image - 1];
  return true;
}

// Only the results part is replaced: marks, highest numbers, flags, running and the pump stay as
// they are.
void CalcWorkspace::RestoreResults(const CalcResults& results) {
  // A vector assigned one of its own size copies into the storage it has.
  CalcResults::operator=(results);
}

bool CalcWorkspace::ReadWorldPoint(int point, WorldPoint& out) const {
  if (!PointInRange(point)) return false;
  const std::size_t k = static_cast<std::size_t>(point - 1);
  out = {worldX[k], worldY[k], worldZ[k], sigmaX[k], sigmaY[k], sigmaZ[k]};
  return true;
}

void CalcWorkspace::PumpMessages() {
  if (pump_ != nullptr) pump_->Pump();
}

bool CalcWorkspace::IsOriented(int image) const {
  return ImageInRange(image) && cameras[image - 1].IsSolved();
}

bool CalcWorkspace::IsWorldPointSet(int point) const {
  // X alone stands for the whole point, so code that places or clears a point must write all three
  // coordinates together.
  return PointInRange(point) && worldX[static_cast<std::size_t>(point - 1)] != NOT_SET;
}

bool CalcWorkspace::IsMarked(int image, int point) const {
  if (!PointInRange(point) || !ImageInRange(image)) return false;
  // Photograph 2, point 3 gives 20000 + 2 = 20002.
  const std::size_t k = ImageIndex(image, point);
  return imageX[k] != NOT_SET && imageY[k] != NOT_SET;
}

}  // namespace korvanel
