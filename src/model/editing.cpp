// Editing operations of the project and their undo.
#include <algorithm>
#include <cmath>

#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

// For these two kinds the record's a is a key into kept_, where the state too large for a record
// lies. Whoever drops such a record for good must erase that entry too, as Push does.
bool KeepsState(const UndoRecord& record) {
  return record.kind == UndoRecord::kSettings || record.kind == UndoRecord::kPhotograph;
}

// A running calculation reads the photographs between its steps: their swaps wait for its end.
template <typename Records>
bool SwapsPhotograph(const Records& records, int action) {
  return std::any_of(records.begin(), records.end(), [action](const UndoRecord& r) {
    return r.action == action && r.kind == UndoRecord::kPhotograph;
  });
}

}  // namespace

// Stamps the record with the current action number and name. Undo takes back neighbouring records
// with the same number together, so edits that belong to one user action must be pushed without
// EndUserAction between them.
void CKorvanelDoc::Push(UndoRecord record) {
  record.action = actionCounter;
  record.name = actionName_;
  undoStack.push_back(record);
  // A new edit makes what was undone unreachable, with the pictures and settings it kept.
  if (!replaying_) {
    for (const std::vector<UndoRecord>& action : redoStack)
      for (const UndoRecord& r : action)
        if (KeepsState(r)) kept_.erase(r.a);
    redoStack.clear();
  }
}

void CKorvanelDoc::ClearUndo() {
  undoStack.clear();
  redoStack.clear();
  kept_.clear();
}

// Looks at the newest action alone, since that is the one Undo would take back; a photograph swap
// further down the stack does not block it.
bool CKorvanelDoc::UndoPossible() const {
  return !undoStack.empty() &&
         !(CalculationOnStack() && SwapsPhotograph(undoStack, undoStack.back().action));
}

bool CKorvanelDoc::RedoPossible() const {
  return !redoStack.empty() && !redoStack.back().empty() &&
         !(CalculationOnStack() &&
           SwapsPhotograph(redoStack.back(), redoStack.back().front().action));
}

std::string CKorvanelDoc::UndoName() const {
  return undoStack.empty() || undoStack.back().name == nullptr ? std::string()
                                                               : undoStack.back().name;
}

std::string CKorvanelDoc::RedoName() const {
  if (redoStack.empty() || redoStack.back().empty()) return {};
  const char* name = redoStack.back().front().name;
  return name == nullptr ? std::string() : name;
}

// Returns the key to store in the record's a. ClearUndo empties the map but leaves the counter
// running, so a later state does not get the key of an earlier one.
int CKorvanelDoc::Keep(KeptState state) {
  kept_[++nextKept_] = std::move(state);
  return nextKept_;
}

// Packs the scale, origin and axis choices into the general fields of a record; the z axis line
// goes into position because a to d are taken. Revert unpacks the same layout, and RecordChange
// compares it field by field, so the three must change together.
UndoRecord CKorvanelDoc::ChoicesRecord() const {
  UndoRecord record;
  record.kind = UndoRecord::kChoices;
  record.a = scaleLine;
  record.x = scaleLength;
  record.b = originPoint;
  record.c = xAxisLine;
  record.d = yAxisLine;
  record.position = zAxisLine;
  return record;
}

// Runs the change between two snapshots and records the old value of whatever came out different,
// so the change itself need not record choices, focal lengths or settings. A change without effect
// on them leaves no record of them. EndUserAction on both sides makes it an action of its own.
// Records keep the name as a pointer, so the text must outlive the undo and redo stacks.
void CKorvanelDoc::RecordChange(const char* name, const std::function<void()>& change) {
  EndUserAction();
  const UndoRecord choices = ChoicesRecord();
  const std::array<double, MAX_IMAGES> focal = focalLengthsMm;
  const std::array<FocalSource, MAX_IMAGES> sources = focalSources;
  const ProjectSettings before = settings;
  // Records the change makes itself (the control set's) carry the action's name too.
  actionName_ = name;
  change();
  const UndoRecord now = ChoicesRecord();
  if (choices.a != now.a || choices.x != now.x || choices.b != now.b || choices.c != now.c ||
      choices.d != now.d || choices.position != now.position)
    Push(choices);
  for (int k = 0; k < MAX_IMAGES; ++k) {
    if (focal[k] == focalLengthsMm[k] && sources[k] == focalSources[k]) continue;
    UndoRecord record;
    record.kind = UndoRecord::kFocalLength;
    // Records count photographs from 1 and the arrays from 0: slot 0 is recorded as image 1, and
    // Revert subtracts the 1 again.
    record.image = k + 1;
    record.x = focal[k];
    record.a = static_cast<int>(sources[k]);
    Push(record);
  }
  if (!(before == settings)) {
    UndoRecord record;
    record.kind = UndoRecord::kSettings;
    record.a = Keep(KeptState{before, {}});
    Push(record);
  }
  actionName_ = nullptr;
  EndUserAction();
}

// The record holds just the photograph and the number, so undoing it deletes the mark. A caller
// that replaces an existing mark must delete it first if undo is to bring the old position back,
// as RenumberPoint does.
void CKorvanelDoc::SetPoint(int image, int point, double x, double y, bool target) {
  // Image numbers are checked against the capacity: the project reader sets points before it
  // has seen every photograph.
  if (image < 1 || image > MAX_IMAGES || point < 1 || point > MAX_POINT_NUMBER) return;
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  UndoRecord record;
  record.kind = UndoRecord::kPointSet;
  record.image = image;
  record.a = point;
  Push(record);
  marks.Set(image, point, ImagePoint{x, y, target});
  // The highest number only rises here, and DeletePoint does not lower it, so AddPointAtNextNumber
  // does not hand out a deleted point's number again.
  if (point > highestPointNumber) highestPointNumber = point;
  SetModifiedFlag();
}

void CKorvanelDoc::DeletePoint(int image, int point) {
  if (image >= 1 && image <= imageCount && point >= 1 && point <= MAX_POINT_NUMBER) {
    // The position and target flag are copied before Clear, because the undo record is then what
    // can restore them.
    const ImagePoint cell = marks.At(image, point);
    UndoRecord record;
    record.kind = UndoRecord::kPointDeleted;
    record.image = image;
    record.a = point;
    record.x = cell.x;
    record.y = cell.y;
    record.target = cell.target;
    Push(record);
    marks.Clear(image, point);
  }
  SetModifiedFlag();
}

void CKorvanelDoc::AddLine(int pointA, int pointB) {
  if (lineCount < MAX_LINES) {
    UndoRecord record;
    record.kind = UndoRecord::kLineAdded;
    record.a = lineCount + 1;
    Push(record);
    lines[lineCount++] = LineRecord{pointA, pointB};
  }
  SetModifiedFlag();
}

void CKorvanelDoc::LineRemoved(int line) {
  for (int* choice : {&scaleLine, &xAxisLine, &yAxisLine, &zAxisLine}) {
    if (*choice == line)
      *choice = 0;
    else if (*choice > line)
      --*choice;
  }
}

void CKorvanelDoc::DeleteLine(int line) {
  if (line >= 1 && line <= lineCount) {
    UndoRecord record;
    record.kind = UndoRecord::kLineDeleted;
    record.a = lines[line - 1].pointA;
    record.b = lines[line - 1].pointB;
    record.position = line;
    const int* const choices[] = {&scaleLine, &xAxisLine, &yAxisLine, &zAxisLine};
    // One bit for each choice that names this line, in the order scale, x, y, z: a line serving as
    // scale and y axis gives 1 + 4 = 5. It must be read before LineRemoved sets those choices to
    // 0, and RestoreLine must use the same order.
    for (int k = 0; k < 4; ++k) record.roles |= *choices[k] == line ? 1 << k : 0;
    Push(record);
    for (int k = line; k < lineCount; ++k) lines[k - 1] = lines[k];
    lines[--lineCount] = LineRecord{};
    LineRemoved(line);
    // Deleting and restoring can shift the numbers of other lines, so both advance the generation;
    // adding at the end shifts none and does not.
    ++numberingGeneration_;
  }
  SetModifiedFlag();
}

void CKorvanelDoc::AddPolygon(int image, const std::array<int, 4>& corners) {
  if (polygonCount < MAX_POLYGONS) {
    UndoRecord record;
    record.kind = UndoRecord::kPolygonAdded;
    record.a = polygonCount + 1;
    Push(record);
    polygons[polygonCount++] = PolygonRecord{image, corners};
  }
  SetModifiedFlag();
}

void CKorvanelDoc::DeletePolygon(int polygon) {
  if (polygon >= 1 && polygon <= polygonCount) {
    // A reference into the array, so its fields must be copied into the record before the shift
    // below overwrites the slot.
    const PolygonRecord& p = polygons[polygon - 1];
    UndoRecord record;
    record.kind = UndoRecord::kPolygonDeleted;
    record.image = p.image;
    record.a = p.corners[0];
    record.b = p.corners[1];
    record.c = p.corners[2];
    record.d = p.corners[3];
    record.position = polygon;
    Push(record);
    for (int k = polygon; k < polygonCount; ++k) polygons[k - 1] = polygons[k];
    polygons[--polygonCount] = PolygonRecord{};
    ++numberingGeneration_;
  }
  SetModifiedFlag();
}

void CKorvanelDoc::RestoreLine(const UndoRecord& r) {
  if (lineCount >= MAX_LINES) return;
  const int at = std::clamp(r.position, 1, lineCount + 1);
  // Like any edit it is recorded: undone, it is the deletion again (what Redo replays).
  UndoRecord added;
  added.kind = UndoRecord::kLineAdded;
  added.a = at;
  Push(added);
  for (int k = lineCount; k >= at; --k) lines[k] = lines[k - 1];
  lines[at - 1] = LineRecord{r.a, r.b};
  ++lineCount;
  int* const choices[] = {&scaleLine, &xAxisLine, &yAxisLine, &zAxisLine};
  for (int k = 0; k < 4; ++k) {
    // Existing choices move up with their lines first, then the restored line takes its roles
    // back. The other way round, a choice just set to this line would be moved on to the next one.
    if (*choices[k] >= at) ++*choices[k];
    if (r.roles & (1 << k)) *choices[k] = at;
  }
  ++numberingGeneration_;
  SetModifiedFlag();
}

void CKorvanelDoc::RestorePolygon(const UndoRecord& r) {
  if (polygonCount >= MAX_POLYGONS) return;
  const int at = std::clamp(r.position, 1, polygonCount + 1);
  UndoRecord added;
  added.kind = UndoRecord::kPolygonAdded;
  added.a = at;
  Push(added);
  // Runs from the end downwards so that each polygon is copied before its slot is overwritten.
  for (int k = polygonCount; k >= at; --k) polygons[k] = polygons[k - 1];
  polygons[at - 1] = PolygonRecord{r.image, {r.a, r.b, r.c, r.d}};
  ++polygonCount;
  ++numberingGeneration_;
  SetModifiedFlag();
}

// On each photograph that has the old number, its mark replaces any mark of the new number there.
// The position is read before the deletion, and both marks are deleted through DeletePoint so that
// undo can restore them.
void CKorvanelDoc::RenumberPoint(int newNumber, int oldNumber) {
  for (int i = 1; i <= imageCount; ++i) {
    if (!IsPointSet(i, oldNumber)) continue;
    double x = NOT_SET, y = NOT_SET;
    GetPoint(i, oldNumber, x, y);
    DeletePoint(i, oldNumber);
    DeletePoint(i, newNumber);
    SetPoint(i, newNumber, x, y);
  }
  SetModifiedFlag();
}

void CKorvanelDoc::PutFocalLength(int image, int count, double millimetres, FocalSource source) {
  const bool all = settings.sameCamera != 0;
  // With one camera for all, slots 0 to count - 1 are filled; otherwise just the photograph's own,
  // so image 3 of 5 writes slot 2. No undo record is made here: a caller that wants one runs the
  // change through RecordChange.
  for (int k = all ? 0 : image - 1; k < (all ? count : image); ++k) {
    focalLengthsMm[k] = millimetres;
    focalSources[k] = source;
  }
}

void CKorvanelDoc::SetFocalLengthMm(int image, double millimetres, FocalSource source) {
  if (image < 1 || image > imageCount) return;
  PutFocalLength(image, imageCount, millimetres, source);
  SetModifiedFlag();
}

int CKorvanelDoc::AddPointAtNextNumber(int image, double x, double y) {
  // SetPoint itself takes any photograph slot, for the project reader.
  if (image < 1 || image > imageCount) return 0;
  const int number = highestPointNumber + 1;
  SetPoint(image, number, x, y);
  // SetPoint gives no result, so success is read back from the mark. When the highest number is
  // already MAX_POINT_NUMBER, SetPoint refuses the next one and the caller gets 0.
  return IsPointSet(image, number) ? number : 0;
}

void CKorvanelDoc::SetScale(int line, std::optional<double> millimetres) {
  // Line and length change together or not at all, so a bad length cannot leave the new line
  // paired with the old length. Undo again relies on RecordChange.
  if (line >= 1 && line <= lineCount && millimetres && std::isfinite(*millimetres) &&
      *millimetres > 0.0) {
    scaleLength = *millimetres;
    scaleLine = line;
  }
  SetModifiedFlag();
}

// Takes one record back by making the opposite edit, which pushes a record of its own. Undo moves
// that record to the redo stack, and Redo leaves it on the undo stack, so one function serves both
// directions.
void CKorvanelDoc::Revert(const UndoRecord& r) {
  switch (r.kind) {
    case UndoRecord::kPointSet:
      DeletePoint(r.image, r.a);
      break;
    case UndoRecord::kPointDeleted:
      SetPoint(r.image, r.a, r.x, r.y, r.target);
      break;
    case UndoRecord::kLineAdded:
      DeleteLine(r.a);
      break;
    case UndoRecord::kLineDeleted:
      RestoreLine(r);
      break;
    case UndoRecord::kPolygonAdded:
      DeletePolygon(r.a);
      break;
    case UndoRecord::kPolygonDeleted:
      RestorePolygon(r);
      break;
    case UndoRecord::kChoices:
      // The present choices are pushed before they are overwritten; they are what the opposite
      // step has to bring back.
      Push(ChoicesRecord());
      scaleLine = r.a;
      scaleLength = r.x;
      originPoint = r.b;
      xAxisLine = r.c;
      yAxisLine = r.d;
      zAxisLine = r.position;
      SetModifiedFlag();
      break;
    case UndoRecord::kFocalLength:
      if (r.image >= 1 && r.image <= MAX_IMAGES) {
        // Copying keeps the kind and the image, the present values replace the old ones, and Push
        // sets the action and name anew.
        UndoRecord record = r;
        record.x = focalLengthsMm[r.image - 1];
        record.a = static_cast<int>(focalSources[r.image - 1]);
        Push(record);
        focalLengthsMm[r.image - 1] = r.x;
        focalSources[r.image - 1] = static_cast<FocalSource>(r.a);
        SetModifiedFlag();
      }
      break;
    case UndoRecord::kSettings:
    case UndoRecord::kPhotograph:
      RevertKept(r);
      break;
    case UndoRecord::kControlChanged:
      SetControl(*r.control);
      break;
    default:
      break;
  }
}

void CKorvanelDoc::Undo() {
  if (!UndoPossible()) return;
  // What was proposed followed from the marks being undone.
  proposals.clear();
  const int action = undoStack.back().action;
  std::vector<UndoRecord> redo;
  replaying_ = true;
  do {
    // A copy, because the stack entry is gone after pop_back while Revert still needs the record
    // and pushes onto the same stack.
    const UndoRecord record = undoStack.back();
    undoStack.pop_back();
    actionName_ = record.name;
    const std::size_t depth = undoStack.size();
    Revert(record);
    // Reverting is an ordinary edit; its own record (if it made one: a full line list makes
    // none, and popping anyway would eat an older action) is what redoes the step.
    redo.insert(redo.end(), undoStack.begin() + static_cast<std::ptrdiff_t>(depth),
                undoStack.end());
    // Cuts the stack back to the older records: with depth 7, a record pushed at index 7 has gone
    // to redo and is removed here. The loop condition then sees the next record of the action
    // being undone, not the one just made.
    if (undoStack.size() > depth) undoStack.resize(depth);
  } while (!undoStack.empty() && undoStack.back().action == action);
  replaying_ = false;
  actionName_ = nullptr;
  if (!redo.empty()) redoStack.push_back(std::move(redo));
  UpdateAllViews(nullptr, 0);
}

void CKorvanelDoc::Redo() {
  if (!RedoPossible()) return;
  // The entry leaves the redo stack before it is replayed; the replaying flag keeps Push from
  // clearing the entries that remain.
  const std::vector<UndoRecord> redo = std::move(redoStack.back());
  redoStack.pop_back();
  // The steps in the order they were first made; their new records are one action to undo.
  replaying_ = true;
  // Undo met the steps last to first, so for an action of A then B the entry holds B's record
  // before A's. Reading it backwards makes A again before B.
  for (auto it = redo.rbegin(); it != redo.rend(); ++it) {
    actionName_ = it->name;
    Revert(*it);
  }
  replaying_ = false;
  actionName_ = nullptr;
  EndUserAction();
  UpdateAllViews(nullptr, 0);
}

}  // namespace korvanel
