// Editing operations of the project and their undo.
#include <algorithm>
#include <cmath>

#include "model/korvanel_doc.h"

namespace korvanel {

void CKorvanelDoc::Push(UndoRecord record) {
  record.action = actionCounter;
  undoStack.push_back(record);
  // A new edit makes what was undone unreachable.
  if (!replaying_) redoStack.clear();
}

void CKorvanelDoc::SetPoint(int image, int point, double x, double y) {
  // Image numbers are checked against the capacity: the project reader sets points before it
  // has seen every photograph.
  if (image < 1 || image > MAX_IMAGES || point < 1 || point > MAX_POINT_NUMBER) return;
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  UndoRecord record;
  record.kind = UndoRecord::kPointSet;
  record.image = image;
  record.a = point;
  Push(record);
  marks.Set(image, point, ImagePoint{x, y});
  if (point > highestPointNumber) highestPointNumber = point;
  SetModifiedFlag();
}

void CKorvanelDoc::DeletePoint(int image, int point) {
  if (image >= 1 && image <= imageCount && point >= 1 && point <= MAX_POINT_NUMBER) {
    const ImagePoint cell = marks.At(image, point);
    UndoRecord record;
    record.kind = UndoRecord::kPointDeleted;
    record.image = image;
    record.a = point;
    record.x = cell.x;
    record.y = cell.y;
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
    for (int k = 0; k < 4; ++k) record.roles |= *choices[k] == line ? 1 << k : 0;
    Push(record);
    for (int k = line; k < lineCount; ++k) lines[k - 1] = lines[k];
    lines[--lineCount] = LineRecord{};
    LineRemoved(line);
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
  for (int k = polygonCount; k >= at; --k) polygons[k] = polygons[k - 1];
  polygons[at - 1] = PolygonRecord{r.image, {r.a, r.b, r.c, r.d}};
  ++polygonCount;
  ++numberingGeneration_;
  SetModifiedFlag();
}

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
  return IsPointSet(image, number) ? number : 0;
}

void CKorvanelDoc::SetScale(int line, std::optional<double> millimetres) {
  if (line >= 1 && line <= lineCount && millimetres && std::isfinite(*millimetres) &&
      *millimetres > 0.0) {
    scaleLength = *millimetres;
    scaleLine = line;
  }
  SetModifiedFlag();
}

void CKorvanelDoc::Revert(const UndoRecord& r) {
  switch (r.kind) {
    case UndoRecord::kPointSet:
      DeletePoint(r.image, r.a);
      break;
    case UndoRecord::kPointDeleted:
      SetPoint(r.image, r.a, r.x, r.y);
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
    default:
      break;
  }
}

void CKorvanelDoc::Undo() {
  if (undoStack.empty()) return;
  // What was proposed followed from the marks being undone.
  proposals.clear();
  const int action = undoStack.back().action;
  std::vector<UndoRecord> redo;
  replaying_ = true;
  do {
    const UndoRecord record = undoStack.back();
    undoStack.pop_back();
    const std::size_t depth = undoStack.size();
    Revert(record);
    // Reverting is an ordinary edit; its own record (if it made one: a full line list makes
    // none, and popping anyway would eat an older action) is what redoes the step.
    redo.insert(redo.end(), undoStack.begin() + static_cast<std::ptrdiff_t>(depth),
                undoStack.end());
    if (undoStack.size() > depth) undoStack.resize(depth);
  } while (!undoStack.empty() && undoStack.back().action == action);
  replaying_ = false;
  if (!redo.empty()) redoStack.push_back(std::move(redo));
  UpdateAllViews(nullptr, 0);
}

void CKorvanelDoc::Redo() {
  if (redoStack.empty()) return;
  const std::vector<UndoRecord> redo = std::move(redoStack.back());
  redoStack.pop_back();
  // The steps in the order they were first made; their new records are one action to undo.
  replaying_ = true;
  for (auto it = redo.rbegin(); it != redo.rend(); ++it) Revert(*it);
  replaying_ = false;
  EndUserAction();
  UpdateAllViews(nullptr, 0);
}

}  // namespace korvanel
