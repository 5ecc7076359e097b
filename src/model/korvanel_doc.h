// The project document: photographs, image points, lines, polygons, cameras, world points, the
// scale and axis choices, the editing tool, undo history and settings of one project.
//
// The capacities (records.h) are hard limits and every lookup is direct indexing: the lists are
// allocated at full capacity, the marks row by row as they are set. Image numbers are 1-based
// (slot = image - 1); point, line and polygon numbers too; 0 means none wherever one is stored.
// Out-of-range numbers passed to any operation are ignored, never reported.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/document.h"
#include "image/exif_focal.h"
#include "image/raster_budget.h"
#include "model/calculation_summary.h"
#include "model/control_points.h"
#include "model/mark_table.h"
#include "model/project_settings.h"
#include "model/records.h"
#include "solver/calc_workspace.h"
#include "solver/camera_record.h"
#include "solver/fit_summary.h"
#include "solver/matrix.h"
#include "solver/not_set.h"
#include "vision/point_proposal.h"

namespace korvanel {

class RasterImage;

// Editing tools of all image views of a project.
enum Tool {
  kToolPoint = 1,
  kToolLine = 2,
  kToolReference = 3,
  kToolPick = 4,
  kToolMeasure = 5,
  kToolPolygon = 6,
  kToolZoom = 8,
};

// Maps solver coordinates to model coordinates: rotation * (x, y, -z) + translation.
struct ModelFrame {
  ModelFrame();
  Matrix rotation;     // 3x3, identity at first
  Matrix translation;  // 3x1, (1, 1, 1) at first
};

// frame.rotation * (x, y, -z) + frame.translation.
void ToModelFrame(const ModelFrame& frame, double& x, double& y, double& z);

// A photograph Add Images did not add, and why, in the user's words.
struct RefusedPhotograph {
  std::string path;    // as chosen
  std::string reason;  // "not a picture file", "not tried: adding stops at ..."
};

// Distance from (px, py) to the segment a-b; a zero-length segment measures to a.
double DistanceToSegment(double ax, double ay, double bx, double by, double px, double py);

class CKorvanelDoc : public Document {
 public:
  explicit CKorvanelDoc(const Services& services);
  ~CKorvanelDoc() override;

  // --- Queries: none changes the document. --------------------------------------------------

  int GetImageCount() const { return imageCount; }
  int GetHighestPointNumber() const { return highestPointNumber; }
  int GetLineCount() const { return lineCount; }
  int GetPolygonCount() const { return polygonCount; }

  // Image in 1 .. imageCount, point in 1 .. highestPointNumber, and the cell is marked.
  bool IsPointSet(int image, int point) const;
  // The cells of photograph `image` (1 .. MAX_IMAGES) that IsPointSet may report: cell k - 1 is
  // point k, at most highestPointNumber of them, NOT_SET where unmarked.
  std::span<const ImagePoint> MarkRow(int image) const;
  // IsPointSet, and the mark was placed by Find Targets.
  bool IsTargetMark(int image, int point) const {
    return IsPointSet(image, point) && marks.At(image, point).target;
  }
  // Copies the cell (NOT_SET when unmarked); out of range leaves x and y unchanged.
  void GetPoint(int image, int point, double& x, double& y) const;
  // The marked point nearest to (x, y), the lowest number on ties. distance starts at 1e6 and
  // point is written only when something nearer is found.
  void FindNearestPoint(int image, double x, double y, int& point, double& distance) const;
  bool PointInRect(int image, int point, double x1, double y1, double x2, double y2) const;

  void GetLine(int line, int& pointA, int& pointB) const;
  void FindNearestLine(int image, double x, double y, int& line, double& distance) const;
  bool LineInRect(int image, int line, double x1, double y1, double x2, double y2) const;

  void GetPolygon(int polygon, int& image, std::array<int, 4>& corners) const;
  // Even-odd hit test of (x, y) against the polygons owned by `image`; the last hit in list order
  // wins with distance 0. Edges and corners count as inside.
  void FindPolygonAt(int image, double x, double y, int& polygon, double& distance) const;
  bool PolygonInRect(int image, int polygon, double x1, double y1, double x2, double y2) const;

  // Point numbers 1 .. 5000 (not limited by highestPointNumber).
  bool IsWorldPointSet(int point) const;
  void GetWorldPoint(int point, double& x, double& y, double& z) const;
  void GetWorldPointWithSigmas(int point, double& x, double& y, double& z, double& sigmaX,
                               double& sigmaY, double& sigmaZ) const;

  // The solver distance between two world points; absent unless both are set.
  std::optional<double> WorldDistance(int pointA, int pointB) const;
  // Whether the scale line is a line whose two world points are set apart.
  bool HasUsableScaleLine() const;
  // The control frame's scale where control points carry one (FitControl); else the scale
  // distances' (ScaleFromDistances); else scaleLength / (solver distance of the scale line);
  // 1000.0 without a usable scale line.
  double ScaleFactor() const;

  // --- Mutators. -----------------------------------------------------------------------------

  // Stores a solved world point (no undo) and marks the document modified, also when the number
  // is outside 1 .. 5000. Non-finite coordinates are ignored like out-of-range numbers; a
  // non-finite precision is stored as NOT_SET.
  void SetWorldPoint(int point, const double& x, const double& y, const double& z,
                     const double& sigmaX, const double& sigmaY, const double& sigmaZ);

  // Editing operations: each records undo, marks the document modified (also when it changed
  // nothing) and redraws nothing; the calling view does that.
  // `target`: placed by Find Targets (records.h).
  void SetPoint(int image, int point, double x, double y, bool target = false);
  void DeletePoint(int image, int point);
  void AddLine(int pointA, int pointB);
  void DeleteLine(int line);
  void AddPolygon(int image, const std::array<int, 4>& corners);
  void DeletePolygon(int polygon);
  // Gives the physical point oldNumber the number newNumber on every photograph where it is set.
  void RenumberPoint(int newNumber, int oldNumber);
  // Replaces the control points, distances and coordinate system as one undoable step
  // (control_points.cpp).
  void SetControl(ControlSet set);

  // --- What the image views' tools and commands ask of the project. --------------------------

  // ScaleFactor x the solver distance between two world points (millimetres with a usable scale
  // line); absent unless both are set and the length is finite.
  std::optional<double> ModelDistance(int pointA, int pointB) const;
  // SetPoint under the number highestPointNumber + 1. Returns that number, or 0 when no point
  // was set (every number used, no such photograph, coordinates not finite).
  int AddPointAtNextNumber(int image, double x, double y);
  // Set Scale: `line` (1 .. lineCount) is `millimetres` long (finite, above 0). Without a length
  // (the user cancelled), or with either out of range, the choice stays as it was; the project
  // is marked modified all the same. Redraws nothing.
  void SetScale(int line, std::optional<double> millimetres);
  // Replace Image: asks for a picture and puts it in place of photograph `image` when it loads
  // and keeps both size rules (ReplacementFits with the present photograph, SameSizeRule with
  // the others); its marks, camera and focal length stay. Tells the user why not otherwise.
  // Refused while the Calculate command is on the stack. True when replaced; redraws nothing.
  // Undone as one user action, "Replace Image", which reads the former file again.
  bool ReplaceImage(int image);
  // The size test of Replace Image, bounds excluded: the present w x h photograph must lie within
  // 5 % of the new W x H picture.
  static bool ReplacementFits(int newWidth, int newHeight, int width, int height);

  // The 35 mm equivalent focal length (mm) from which the calculation starts for photograph
  // `image`, and where it came from; with the same-camera setting for every photograph. Marks
  // the project modified.
  void SetFocalLengthMm(int image, double millimetres, FocalSource source);
  // Ends one user action: the edits made since the last end undo (and redo) together.
  void EndUserAction() { ++actionCounter; }
  // Reverts the whole latest user action, then redraws every view.
  void Undo();
  // What Undo undid, one user action at a time, until the next edit.
  void Redo();
  void ClearUndo();
  bool CanUndo() const { return !undoStack.empty(); }
  bool CanRedo() const { return !redoStack.empty(); }
  // Whether Undo or Redo would revert anything now: a running calculation holds back the
  // photographs' replacements.
  bool UndoPossible() const;
  bool RedoPossible() const;
  // The name of the action Undo or Redo would revert ("Set Scale"); empty when none or unnamed.
  std::string UndoName() const;
  std::string RedoName() const;
  // Runs `change` as one user action named `name` (a literal): whatever it changes of the scale,
  // origin and axis choices, the focal lengths and the settings is undone together. Nothing
  // changed records nothing.
  void RecordChange(const char* name, const std::function<void()>& change);

  // --- Geometry of the solved project (model_frame.cpp, projection.cpp). --------------------

  // Pixel position of the world point `point` in photograph `image`, with lens distortion;
  // nothing is written for numbers out of range or an unset world point.
  void ProjectPoint(int image, int point, double& x, double& y) const;
  // The line y = slope * x + intercept in photograph `target` on which the match of point n of
  // photograph `source` lies; (NOT_SET, NOT_SET) when either camera is not oriented or the two
  // are the same photograph; nothing is written for numbers out of range.
  void EpipolarLine(int n, int source, int target, double& slope, double& intercept) const;

  // What the reference tool waits for, for the status bar: the point to reference, or where to
  // click it next.
  std::string ReferenceStep() const;
  // The status bar's guidance for the current tool as it starts; empty for tools without one.
  std::string ToolGuidance() const;
  // The line and polygon tools' guidance: from the chain's last point (0 before the first
  // click), and with this many corners collected.
  static std::string LineStep(int startPoint);
  static std::string PolygonStep(int corners);

  // Recomputes modelFrame: the control frame where control points carry one (the origin and axes
  // then play no part). Otherwise from the origin point and the axis lines; keeps it when they give
  // no origin and two axis directions. The origin is originPoint when its world point is set, else
  // the point two axis lines share; it maps to (0, 0, 0) exactly, the first axis line onto its
  // axis and the second into the plane of the two axes.
  void ComputeModelFrame();
  // The frame ComputeModelFrame would store, for readers of a const project (the exports).
  ModelFrame ComputedModelFrame() const;
  // The frame of the origin and the axis lines alone, kept apart from the control frame: a model
  // whose control points are removed goes back to it, not to the control frame's rotation.
  ModelFrame AxisModelFrame() const;
  // rotation * (x, y, -z) + translation: right-handed, as the photographed world.
  void ToModelFrame(double& x, double& y, double& z) const;
  // Store only numbers in 1 .. lineCount (axes) or 1 .. highestPointNumber (origin), and mark the
  // project modified when the choice changes.
  void SetXAxisLine(int line);
  void SetYAxisLine(int line);
  void SetZAxisLine(int line);
  void SetOriginPoint(int point);
  // Set X-, Y- or Z-axis (`axis` 'X', 'Y' or 'Z'), as every front end sets one: a line that is
  // already another axis is refused, and the reason returned ("Line 2 is already the X axis.");
  // empty when the choice was stored as by SetXAxisLine (axis_lines.cpp).
  std::string SetAxisLine(char axis, int line);

  // --- Calculation commands (calculation.cpp, report.cpp). ------------------------------------

  // Model > Calculate: pre-checks and their confirmation, then two solver passes and the report.
  // Does nothing while any calculation is running, in this project or another.
  void Calculate();
  // Model > Stop Calculation: the solver returns at its next residual evaluation.
  void StopCalculation();
  // Model > Reset Calculation: after confirmation every camera and world point is unset.
  void ResetCalculation();
  // Copies the results into the project and tells the user how it went.
  void ReportCalculation(const CalculationSummary& summary = {});
  // The control points' part of the report on a solved model: what they lack or why the model
  // was not adjusted to them, and a blunder; the control summary joins lastModelSummary.
  std::vector<std::string> ControlWarnings();
  // True while this project's Calculate command is on the stack, also after Stop: photographs
  // may then not be added, removed or replaced.
  bool CalculationOnStack() const { return calculationDepth_ > 0; }
  // True while a Calculate command of any project is on the stack.
  static bool AnyCalculationOnStack();
  // Runs once, as the last thing the running Calculate command does: how a project closed during
  // its calculation is released only when nothing refers to it any more.
  std::function<void()> afterCalculation;

  // Incremented whenever line or polygon numbers shift (a deletion from inside a list), so views
  // can drop selections and pending tool state that name numbers.
  int numberingGeneration() const { return numberingGeneration_; }

  // --- Photographs and project file (image_set.cpp, image_search.cpp, document_file.cpp). -----

  // Framework hooks. A new project starts with the Add Images dialog and exists only when a
  // photograph was added; open reads a project file and loads its photographs; save writes the
  // project file without ever losing the previous one.
  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;
  bool OnSaveDocument(const std::string& path) override;
  void OnChangedViewList() override { RefreshTitles(); }

  // Asks for photographs and adds, each with a new image window, those that keep the size rule;
  // adding stops at the first that cannot be read. Refused, like RemoveImage, while the project's
  // Calculate command is on the stack.
  void AddImages();
  // What the last Add Images did not add, in the order the files were chosen, each with why.
  std::vector<RefusedPhotograph> refusedPhotographs;
  // Photograph `image` leaves the project; the later ones move down with their points, cameras,
  // paths, focal lengths and polygons. Empties the undo history (also for a number out of range).
  void RemoveImage(int image);
  // Numbers the image views in list order (the k-th shows photograph k) and titles every window.
  void RefreshTitles();
  void FitImageViews();
  // Loads the photographs named in the project file at projectPath and opens their windows;
  // looks for each at its stored path, without its drive, beside the project file, and in the
  // photographFolders. One still missing is offered to the user to locate; later missing ones
  // are looked for in the folder chosen first. A photograph found elsewhere marks the project
  // modified, so that saving keeps the new path.
  bool LoadProjectImages(const std::string& projectPath);
  // Asks the user for a missing photograph (Locate..., or Cancel); the chosen file's folder goes
  // to the front of folders. The question is "Cannot find STORED" with the places `looked` at,
  // or `elsewise` when a place it was looked for holds something else ("... is a folder, not a
  // photograph file"). False when cancelled.
  bool LocatePhotograph(const std::string& stored, const std::string& elsewise,
                        std::vector<std::string>& folders, std::string& chosen,
                        const std::vector<std::string>& looked = {});

  // The size rule of a project, bounds included: width within [0.95, 1.05] x width1, height
  // likewise, where width1 x height1 is the size of photograph 1.
  static bool SameSizeRule(int width, int height, int width1, int height1);
  static constexpr const char* kDifferentSizesMessage =
      "One or more images could not be loaded because of their different sizes.\n\n"
      "Please make sure that all images have the same size.";
  static constexpr const char* kNoWindowMessage = "Cannot create new window";

  // Add Images, disabled while the Calculate command is on the stack. OnCommand and
  // OnUpdateCommand forward to these.
  bool OnImageSetCommand(int id);
  bool OnUpdateImageSetCommand(int id, CommandState& state);

  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, CommandState& state) override;

  // --- Fields, read directly by views, the calculation and the exports. ----------------------

  // What the photographs may take together; every photograph's raster draws from it (declared
  // before them, so it outlives them).
  RasterBudget rasterBudget;
  std::array<std::unique_ptr<RasterImage>, MAX_IMAGES> images;
  std::array<std::string, MAX_IMAGES> imagePaths;
  int imageCount = 0;
  // Where each focal length came from, for the Focal Length command's note. Not saved: an opened
  // project has every one kNone.
  std::array<FocalSource, MAX_IMAGES> focalSources{};
  // The focal lengths a photograph takes (mm, inclusive), from the Focal Length command or EXIF.
  static constexpr double kMinimumFocalLengthMm = 10.0, kMaximumFocalLengthMm = 500.0;
  std::array<double, MAX_IMAGES> focalLengthsMm;  // 35 mm equivalent; 50.0 at first
  MarkTable marks;  // the image points; read through IsPointSet, or At for checked numbers
  int highestPointNumber = 0;     // largest point number ever set; never decreases
  std::vector<LineRecord> lines;  // MAX_LINES entries, the first lineCount in use
  int lineCount = 0;
  std::vector<PolygonRecord> polygons;  // MAX_POLYGONS entries, the first polygonCount in use
  int polygonCount = 0;
  std::array<CameraRecord, MAX_IMAGES> cameras;       // every field NOT_SET until solved
  std::array<CameraRecord, MAX_IMAGES> cameraSigmas;  // standard deviations, same layout
  std::vector<WorldPoint> worldPoints;                // MAX_POINT_NUMBER entries
  int scaleLine = 0;                                  // line of known length; 0 = no scale
  double scaleLength = 0.0;                           // mm
  int originPoint = 0;
  int xAxisLine = 0, yAxisLine = 0, zAxisLine = 0;
  ModelFrame modelFrame;
  // The user asked not to be warned again of photographs whose points cover little of them.
  bool coverageWarningOff = false;
  // Surveyed points and distances; with three usable control points the model frame is theirs.
  ControlSet control;
  // Set when the last calculation adjusted the model to the control points: its world points and
  // cameras are then in this frame, whatever the control points say now. Cleared by Reset.
  std::optional<AdjustedFrame> adjustedFrame;
  int currentTool = kToolPick;
  int referencePoint = 0;  // first point picked with the reference tool; 0 = none
  // The proposals shown for the point marked or picked last, until accepted or dropped
  // (point_proposals.h); never saved.
  std::vector<Proposal> proposals;
  bool calculating = false;  // a calculation of this project is in progress (Stop clears it)
  // The calculation's private copy, made when a calculation first needs it: it is large (40 x
  // 20 000 slots), and most documents opened (by the batch tool, the file readers) never calculate.
  CalcWorkspace& Workspace();
  // The marks the last calculation found probably wrong, worst first; cleared by Reset.
  std::vector<SuspectMark> suspectMarks;
  // How the last calculation found its model and how well it fits, for the batch tool's line
  // "model: <path>, RMS R px, largest residual L px"; empty when it found none.
  std::string lastModelSummary;
  // Folders to look in for photographs missing from their stored paths (the batch tool's
  // --photo-dir), by file name.
  std::vector<std::string> photographFolders;
  std::vector<UndoRecord> undoStack;  // newest last
  // Per undone action, the records its undo made (reverting them redoes it); newest last.
  std::vector<std::vector<UndoRecord>> redoStack;
  int actionCounter = 0;
  ProjectSettings settings;

 private:
  std::unique_ptr<CalcWorkspace> workspace_;
  void Revert(const UndoRecord& record);
  void Push(UndoRecord record);
  bool replaying_ = false;            // Undo or Redo at work: their records keep the redo list
  const char* actionName_ = nullptr;  // stamped on the records pushed meanwhile
  // What the settings and photograph records keep, by their key `a`. A replaced photograph is
  // kept as its path and read again when undone: the raster budget holds only what is shown.
  struct KeptState {
    ProjectSettings settings;
    std::string path;
  };
  std::map<int, KeptState> kept_;
  int nextKept_ = 0;
  int Keep(KeptState state);
  UndoRecord ChoicesRecord() const;  // of the present scale, origin and axes
  void RevertKept(const UndoRecord& record);
  // Keeps the scale and axis choices on the same lines when `line` leaves the list.
  void LineRemoved(int line);
  // Undo of a deletion: the line or polygon back at its old number, the later ones moved up, and
  // a line's scale and axis roles with it. Nothing (and no record) when the list is full.
  void RestoreLine(const UndoRecord& record);
  void RestorePolygon(const UndoRecord& record);
  // The one camera rule: the focal length of photograph `image` goes to every photograph among
  // 1 .. count that shares its camera, all of them with the same-camera setting, else itself.
  void PutFocalLength(int image, int count, double millimetres, FocalSource source);

  // The steps of Calculate after its re-entry checks: the photographs and marks into the
  // workspace, the warnings before it (the user may cancel), the two passes, the report.
  void RunCalculationCommand();
  void FillWorkspace(CalcWorkspace& ws);
  // One entry per photograph with something to warn of, then the project's own.
  std::vector<std::string> PreCalculationWarnings(bool& coverage) const;
  // Pass 1 with fixed intrinsics, then pass 2 freeing them from pass 1's model, which is kept when
  // pass 2 fails or ends worse.
  CalculationSummary RunPasses(CalcWorkspace& ws);

  int numberingGeneration_ = 0;
  int calculationDepth_ = 0;
  ModelFrame axisFrame_;  // the last frame the origin and axes gave
};

// What the report says about a model's soundness, empty when nothing: "The model may be wrong: ..."
// when a photograph sees too many of its points behind it (`depths`), when the residuals (pixels,
// one per mark) are far larger than the best-fitting half of them suggests, or when the model is
// `unconfirmed` (calc_workspace.h), then one "Probably wrong: ..." line per suspect mark.
std::string ModelDoubts(std::vector<double> residuals, const std::vector<SuspectMark>& suspects,
                        bool unconfirmed = false, const DepthSummary& depths = {});
// "N of the M points of photograph I lie behind it", the doubt of a model with points behind.
std::string PointsBehindText(const DepthSummary& depths);
// One "Point N was not placed: its rays are almost parallel" line per point the model holds
// (calc_workspace.h), empty when none.
std::string HeldPointsText(const std::vector<int>& points);

}  // namespace korvanel
