// Model > Calculate, Stop Calculation and Reset Calculation.
#include <cstdio>
#include <new>
#include <string>

#include "framework/out_of_memory.h"
#include "framework/path_parts.h"
#include "framework/project_text.h"
#include "framework/prompts.h"
#include "framework/status_text.h"
#include "image/raster_image.h"
#include "model/calculation_progress.h"
#include "model/control_points.h"
#include "model/korvanel_doc.h"
#include "solver/calculation_pass.h"
#include "solver/camera_model.h"

namespace korvanel {
namespace {

// Calculate commands on the stack, in every project: the solver is not re-entrant.
int activeCalculations = 0;

// Shared by the message for too many photographs and the question asked before calculating.
constexpr const char* kWarningCaption = "Korvanel warning";

// A failed pass must not hand a diverged focal length or distortion to the next calculation.
struct Intrinsics {
  double c, k1, k2;
};

// Copies every camera slot of the workspace, used or not, so RestoreIntrinsics can put them all
// back without knowing how many photographs the project has.
std::array<Intrinsics, CalcWorkspace::kMaxImages> SaveIntrinsics(const CalcWorkspace& ws) {
  std::array<Intrinsics, CalcWorkspace::kMaxImages> saved;
  for (int i = 0; i < CalcWorkspace::kMaxImages; ++i)
    saved[i] = {ws.cameras[i].c, ws.cameras[i].k1, ws.cameras[i].k2};
  return saved;
}

// Puts back c, k1 and k2 alone. Whatever else a pass changed stays as it is, so going back to an
// earlier model also needs RestoreResults, as in RunPasses.
void RestoreIntrinsics(CalcWorkspace& ws,
                       const std::array<Intrinsics, CalcWorkspace::kMaxImages>& saved) {
  for (int i = 0; i < CalcWorkspace::kMaxImages; ++i) {
    ws.cameras[i].c = saved[i].c;
    ws.cameras[i].k1 = saved[i].k1;
    ws.cameras[i].k2 = saved[i].k2;
  }
}

}  // namespace

// Differs from `calculating`, which StopCalculation clears at once: this stays true until the
// stopped Calculate has really returned, and it answers for every project, not just this one.
bool CKorvanelDoc::AnyCalculationOnStack() {
  return activeCalculations > 0;
}

void CKorvanelDoc::Calculate() {
  // Both tests are needed. `calculating` belongs to this project and is already false after a
  // stop, while the counter still shows that the stopped solver has not returned.
  if (calculating || activeCalculations > 0) return;
  if (imageCount > CalcWorkspace::kMaxImages) {
    prompts().Message(FormatText("Korvanel can calculate a project of at most %d images; this "
                                 "project has %d.",
                                 CalcWorkspace::kMaxImages, imageCount),
                      MessageButtons::Ok, MessageIcon::Warning, kWarningCaption);
    return;
  }
  // The global count holds off Calculate in every project; calculationDepth_ tells when this
  // project's own command has ended and afterCalculation may run.
  ++activeCalculations;
  ++calculationDepth_;
  try {
    RunCalculationCommand();
  } catch (const std::bad_alloc&) {
    // The exception left RunCalculationCommand before anything could clear these flags. If
    // `calculating` stayed set, every later Calculate would return at its first test.
    calculating = false;
    Workspace().running = false;
    prompts().Message(kOutOfMemoryMessage);
  }
  --activeCalculations;
  --calculationDepth_;
  // Last: the callback may release this project.
  if (calculationDepth_ == 0 && afterCalculation) {
    // Moved to a local and cleared in the member first: the call may destroy this object, and a
    // function must not be destroyed while it is running. Nothing may touch a member after
    // release().
    std::function<void()> release = std::move(afterCalculation);
    afterCalculation = nullptr;
    release();
  }
}

// Loads the project into the solver's workspace after a full reset. Photographs and points are
// numbered from 1 here and in the workspace, while the project's arrays start at 0, hence images[i
// - 1].
void CKorvanelDoc::FillWorkspace(CalcWorkspace& ws) {
  ws.Reset();
  for (int i = 1; i <= imageCount; ++i) {
    const int width = images[i - 1] ? images[i - 1]->width() : 0;
    const int height = images[i - 1] ? images[i - 1]->height() : 0;
    // A focal length found by an earlier calculation is the better start and wins; only without
    // one is it derived from the lens's millimetres and the picture's width. A photograph without
    // a raster passes width 0.
    const double c = cameras[i - 1].c != NOT_SET
                         ? cameras[i - 1].c
                         : FocalLengthInPixels(width, focalLengthsMm[i - 1]);
    ws.PutFocalLengthPixels(i, c);
    ws.PutImageSize(i, width, height);
    for (int j = 1; j <= highestPointNumber; ++j) {
      // Point numbers may have gaps, so highestPointNumber only bounds the loop and unmarked
      // numbers are skipped.
      if (!IsPointSet(i, j)) continue;
      const ImagePoint& p = marks.At(i, j);
      ws.PutImagePoint(i, j, p.x, p.y);
    }
  }
}

// Gives one text per photograph, joining its point count and coverage warnings, then those about
// the whole project. `coverage` becomes true only when a coverage warning was written, so the
// caller offers to silence that kind only when it is on show.
std::vector<std::string> CKorvanelDoc::PreCalculationWarnings(bool& coverage) const {
  std::vector<std::string> warnings;
  coverage = false;
  for (int i = 1; i <= imageCount; ++i) {
    int count = 0;
    // -1 means no point seen yet, so the first mark sets all four limits.
    double minX = -1, maxX = -1, minY = -1, maxY = -1;
    for (int j = 1; j <= highestPointNumber; ++j) {
      if (!IsPointSet(i, j)) continue;
      const ImagePoint& p = marks.At(i, j);
      ++count;
      if (p.x < minX || minX == -1) minX = p.x;
      if (p.x > maxX || maxX == -1) maxX = p.x;
      if (p.y < minY || minY == -1) minY = p.y;
      if (p.y > maxY || maxY == -1) maxY = p.y;
    }
    // "C:\photos\front.jpg" or "/photos/front.jpg" -> "front".
    const std::string name(SplitPath(imagePaths[i - 1]).name);
    const char* advice = "It is recommended to use at least 10 referenced points in each image.";
    std::string photograph;
    if (count == 0)
      photograph = FormatText("Warning: %s contains no points. \n%s\n\n", name.c_str(), advice);
    else if (count == 1)
      photograph = FormatText("Warning: %s contains only 1 point. \n%s\n\n", name.c_str(), advice);
    else if (count < 10)
      photograph =
          FormatText("Warning: %s contains only %d points. \n%s\n\n", name.c_str(), count, advice);
    const long long area =
        images[i - 1] ? static_cast<long long>(images[i - 1]->width()) * images[i - 1]->height()
                      : 0;
    // The area is 0 for a photograph without a raster, and testing it here keeps the division
    // below from dividing by zero.
    if (area != 0 && !coverageWarningOff) {
      // Share of the picture inside the box around its marks. In a 4000 x 3000 photograph with
      // marks spanning 1500 x 1000, this is 1 500 000 / 12 000 000 = 0.125, reported as 12.50%.
      // Fewer than two marks have no extent, and the count warning already speaks for them.
      const double covered = (maxX - minX) * (maxY - minY) / static_cast<double>(area);
      if (covered < 0.25 && count >= 2) {
        photograph += FormatText("Warning: the points in %s cover only %.2f%% of the image.\n\n",
                                 name.c_str(), covered * 100);
        coverage = true;
      }
    }
    if (!photograph.empty()) warnings.push_back(std::move(photograph));
  }
  if (imageCount == 2)
    warnings.emplace_back("Warning: using only 2 images may give a low accuracy.\n\n");
  if (imageCount == 1)
    warnings.emplace_back("Warning: 3D information cannot be calculated from 1 image.\n\n");
  return warnings;
}

// Runs pass 1 with default flags, then pass 2 from its model, and leaves the better one in the
// workspace. Every early return hands back a summary whose `second` tells that pass 2 did not run
// or was stopped.
CalculationSummary CKorvanelDoc::RunPasses(CalcWorkspace& ws) {
  CalculationSummary summary;
  ws.SetFlags(CalcFlags{});
  auto intrinsics = SaveIntrinsics(ws);
  const PassSummary& first = summary.first = RunCalculation(ws);
  // A stopped pass hands nothing back, not even camera 1.
  if (first.outcome == Outcome::kStopped) return summary;
  if (!first.Solved()) RestoreIntrinsics(ws, intrinsics);

  // With two photographs the settings are passed over: pass 2 still runs, but with the same flags
  // as pass 1.
  if (imageCount >= 3) {
    CalcFlags flags;
    flags.calcFocalLength = settings.calcFocalLength != 0;
    flags.calcK1 = settings.calcK1 != 0;
    flags.calcK2 = settings.calcK2 != 0;
    flags.sameCamera = settings.sameCamera != 0;
    ws.SetFlags(flags);
  }
  // Done even when pass 1 failed, by then with the intrinsics put back; only a stop skips it.
  ws.CopyCameraOut(1, cameras[0], cameraSigmas[0]);
  if (!first.Solved()) return summary;

  // Pass 2 frees the focal length from pass 1's model and has no second attempt; when it fails or
  // ends worse, the pass-1 model is still a valid result and is kept.
  const CalcResults pass1 = ws.SaveResults();
  // Saved afresh, so that going back from pass 2 gives the intrinsics pass 1 ended with and not
  // those it started from.
  intrinsics = SaveIntrinsics(ws);
  const PassSummary& second = summary.second = RunSecondPass(ws, pass1);
  if (second.outcome == Outcome::kStopped) return summary;
  if (!SecondPassKept(second, ws, pass1)) {
    ws.RestoreResults(pass1);
    RestoreIntrinsics(ws, intrinsics);
    // Only intrinsics that were set free can have failed; when none was, keeping pass 1's model is
    // no failure to report.
    summary.intrinsicsFailed = ws.flags.calcFocalLength || ws.flags.calcK1 || ws.flags.calcK2;
  } else {
    summary.secondKept = true;
  }
  return summary;
}

// The order is fixed: the workspace is filled, the user is asked, and only then is anything run or
// `calculating` set. Cancelling therefore leaves the project as it was, apart from the check box.
void CKorvanelDoc::RunCalculationCommand() {
  CalcWorkspace& ws = Workspace();
  FillWorkspace(ws);
  MessageRequest warnings;
  bool coverage = false;
  warnings.items = PreCalculationWarnings(coverage);
  warnings.itemsName = "photographs";
  for (const std::string& item : warnings.items) warnings.text += item;
  if (!warnings.text.empty()) {
    warnings.question = "Press OK to calculate, press CANCEL to cancel.\n";
    warnings.caption = kWarningCaption;
    warnings.buttons = MessageButtons::OkCancel;
    warnings.icon = MessageIcon::Warning;
    bool quiet = false;
    if (coverage) {
      warnings.checkBox = "Do not warn again for this project";
      warnings.checked = &quiet;
    }
    const MessageResult answer = prompts().ShowMessage(warnings);
    // Asked of this project whatever the answer: it is a setting, not the calculation's.
    if (quiet) {
      coverageWarningOff = true;
      SetModifiedFlag();
    }
    if (answer != MessageResult::Ok) return;
  }
  // Nothing to calculate from fewer than two photographs, whatever the answer.
  if (imageCount < 2) return;

  // Cameras of a model adjusted to control points are in another frame than a free model's.
  if (!adjustedFrame) {
    // Solved cameras go in whole as starting values; the others keep just the focal length and
    // size from FillWorkspace.
    for (int i = 1; i <= imageCount; ++i)
      if (cameras[i - 1].IsSolved()) ws.PutCamera(i, cameras[i - 1]);
  }
  // From here StopCalculation has an effect; before this it returns at once.
  calculating = true;
  // The solver's texts become the steps on the status bar while it runs, with Stop beside them;
  // the report comes after the bar has gone.
  struct ShownProgress {
    CalcWorkspace& ws;
    StatusText& status;
    CalculationProgress progress;
    // A destructor's body runs before its members are destroyed, so the workspace is pointed back
    // at the plain status text while `progress` still exists. Every way out of the block,
    // including an exception, takes this path.
    ~ShownProgress() { ws.SetStatusText(&status); }
  };
  CalculationSummary summary;
  {
    ShownProgress shown{
        ws, services().status, {services().status, imageCount, [this] { StopCalculation(); }}};
    ws.SetStatusText(&shown.progress);
    summary = RunPasses(ws);
    if (summary.Stopped()) return;
    // The new model is in a free frame until an adjustment to control succeeds, so the old frame
    // must not outlive the old model.
    adjustedFrame = std::nullopt;
    if (summary.first.Solved() && settings.adjustToControl != 0) {
      adjustedFrame = AdjustWorkspaceToControl(ws, control);
      // Stopped there: nothing is copied back, as after a stopped pass.
      if (!calculating) return;
    }
  }
  ReportCalculation(summary);
}

// Only asks for the end: it clears the flags and returns, with Calculate still on the stack
// beneath it. RunCalculationCommand finds out from the passes' outcome or, after the control
// adjustment, from `calculating`.
void CKorvanelDoc::StopCalculation() {
  if (!calculating) return;
  Workspace().running = false;
  services().status.SetStatusText("Calculation interrupted");
  calculating = false;
}

// Forgets the results but keeps marks, control points and settings. Cancel is the default answer
// because no undo record is pushed here.
void CKorvanelDoc::ResetCalculation() {
  MessageRequest question;
  question.question = "Recalculating the model may take a long time, are you sure?";
  question.caption = "Reset calculation";
  question.buttons = MessageButtons::OkCancel;
  question.icon = MessageIcon::Warning;
  question.defaultButton = MessageResult::Cancel;
  if (prompts().ShowMessage(question) != MessageResult::Ok) return;
  for (WorldPoint& w : worldPoints) w = WorldPoint{};
  suspectMarks.clear();
  adjustedFrame = std::nullopt;
  // Clears all MAX_IMAGES slots, beyond imageCount too. With c unset, the next FillWorkspace
  // starts again from the focal length in millimetres.
  for (int i = 0; i < MAX_IMAGES; ++i) {
    cameras[i].alpha = cameras[i].c = NOT_SET;
    cameraSigmas[i].alpha = cameraSigmas[i].c = NOT_SET;
  }
  SetModifiedFlag();
}

}  // namespace korvanel
