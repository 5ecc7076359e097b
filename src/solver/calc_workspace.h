// The calculation's private copy of a project: marked positions, world points, cameras and their
// precisions, in a numbering of its own (photographs 1 .. 40, points 1 .. 20000). Calculate
// fills it, the solver reads and writes it, the report copies it back.
//
// Layout, all NOT_SET when empty:
//   worldX/Y/Z, sigmaX/Y/Z   [p - 1]                        point number p
//   imageX/Y                 [(i - 1) * kMaxPoints + p - 1]  point p marked in photograph i
//   cameras, cameraSigmas    [i - 1]                        photograph i
//
// The arrays (12.8 MB of marked positions) are allocated once, by the constructor; no operation
// allocates. Out-of-range image and point numbers are ignored by every operation. A mark is named
// (image, point) everywhere, in the document's order.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "framework/message_pump.h"
#include "solver/calc_progress.h"
#include "solver/camera_record.h"
#include "solver/world_point.h"

namespace korvanel {

// Which camera quantities a pass solves for. The defaults are the first pass's (and Reset's).
struct CalcFlags {
  bool calcFocalLength = false;
  bool calcK1 = false;
  bool calcK2 = false;
  bool sameCamera = true;
};

// A mark the adjustment found probably wrong (suspect_marks.h).
struct SuspectMark {
  int point = 0;
  int image = 0;
  double residual = 0.0;   // pixels, the distance of the mark from its projection
  double rmsBefore = 0.0;  // pixels, per mark, of the whole adjustment
  double rmsAfter = 0.0;   // the same without this mark
  bool behind = false;     // its point lies behind the photograph (no residual test then)
};

// Everything a calculation writes into the workspace besides the marks, in one record: kept
// whole while another way to the model is tried, and put back when that one does worse or fails.
struct CalcResults {
  static constexpr int kMaxImages = 40;
  static constexpr int kMaxPoints = 20000;

  std::vector<double> worldX, worldY, worldZ;  // kMaxPoints each
  std::vector<double> sigmaX, sigmaY, sigmaZ;  // kMaxPoints each
  std::array<CameraRecord, kMaxImages> cameras;
  std::array<CameraRecord, kMaxImages> cameraSigmas;
  double sigma0Squared = NOT_SET;         // variance of unit weight of the last adjustment
  double sumOfSquares = NOT_SET;          // Σr² of the last successful attempt
  double largestResidual = NOT_SET;       // its largest residual, pixels
  int observationCount = 0;               // its marks
  bool fitDoubtful = false;               // its residuals say it is probably wrong
  bool pointsBehind = false;              // a photograph sees too many points behind it
  std::vector<SuspectMark> suspectMarks;  // of the last successful attempt, worst first
  // Points left out of the model because their rays are almost parallel, ascending.
  std::vector<int> heldPoints;
  int heldMarks = 0;  // their marks on the oriented photographs
};

class CalcWorkspace : public CalcResults {
 public:
  // Starts reset. The pump and the status text, when given, must outlive the workspace or be
  // replaced first.
  explicit CalcWorkspace(MessagePump* pump = nullptr, StatusText* status = nullptr);
  CalcWorkspace(const CalcWorkspace&) = delete;
  CalcWorkspace& operator=(const CalcWorkspace&) = delete;

  // Everything unset, both highest numbers 0, running off, first-pass flags.
  void Reset();

  // The principal distance c of photograph `image`, in pixels (camera_record.h).
  void PutFocalLengthPixels(int image, double c);
  void PutImageSize(int image, int width, int height);
  // Stores the marked position and raises highestImage / highestPoint to image / point.
  void PutImagePoint(int image, int point, double x, double y);
  void PutCamera(int image, const CameraRecord& camera);
  // Copies camera i and its precision record out; false (nothing written) when out of range.
  bool CopyCameraOut(int image, CameraRecord& camera, CameraRecord& sigmas) const;
  // World point p with its standard deviations; false (nothing written) when out of range.
  bool ReadWorldPoint(int point, WorldPoint& out) const;
  void SetFlags(const CalcFlags& newFlags) { flags = newFlags; }

  // A copy of the results, and the results put back from one (into the storage allocated
  // once: the vectors keep their size and their addresses).
  CalcResults SaveResults() const { return *this; }
  void RestoreResults(const CalcResults& results);

  // Dispatches waiting user-interface events and runs the idle update through the attached pump
  // (nothing without one). Stop Calculation may run in here; the caller tests `running` after.
  void PumpMessages();
  void SetMessagePump(MessagePump* pump) { pump_ = pump; }
  // The progress texts of the calculation on this workspace (calc_progress.h).
  CalcProgress& progress() { return progress_; }
  void SetStatusText(StatusText* status) { progress_.SetSink(status); }

  // False for numbers out of range.
  bool IsOriented(int image) const;
  bool IsWorldPointSet(int point) const;
  bool IsMarked(int image, int point) const;

  // Index in imageX / imageY of the mark of point `point` on photograph `image`; both numbers
  // must be in range.
  static std::size_t ImageIndex(int image, int point) {
    return static_cast<std::size_t>(image - 1) * kMaxPoints + static_cast<std::size_t>(point - 1);
  }
  static bool ImageInRange(int image) { return image >= 1 && image <= kMaxImages; }
  static bool PointInRange(int point) { return point >= 1 && point <= kMaxPoints; }

  bool running = false;                // the calculation may continue; Stop Calculation clears it
  std::vector<double> imageX, imageY;  // kMaxImages * kMaxPoints each, pixels
  int highestPoint = 0;                // highest point number put since Reset
  int highestImage = 0;                // highest image number put since Reset
  CalcFlags flags;

 private:
  MessagePump* pump_ = nullptr;
  CalcProgress progress_;
};

}  // namespace korvanel
