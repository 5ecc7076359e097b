// The project file: a text of group-code / value pairs, two lines each, with CR LF line ends.
// Code 0 starts a record whose value is its name:
//
//   1123                          header, checked
//   Korvanel file format 1.0      any text
//   0 / BITMAP       2 image, 5 path                       one per photograph
//   0 / FOCALLENGTH  2 image, 400 mm ("%lf")               one per photograph
//   0 / IMAGEPOINT   200 point, 2 image, 10 x, 20 y        each marked point; 70 1 when Find
//                                                          Targets placed it
//   0 / LINE         200, 201 end points
//   0 / POLYGON      2 owner image, 200 .. 203 corners
//   0 / CAMERA       2 image, 100 + 2k value k, 101 + 2k its precision (k = 0 .. 8: alpha, beta,
//                    gamma, X0, Y0, Z0, c, k1, k2), 118 imageWidth, 119 imageHeight
//   0 / WORLDPOINT   200 point, 10 x, 11 sigmaX, 20 y, 21 sigmaY, 30 z, 31 sigmaZ
//   0 / SCALE        300 line, 301 length in mm
//   0 / FRAME        310 origin point, 311 .. 313 X, Y, Z axis lines (those set)
//   0 / WARNINGS     320 1: the coverage warning is not given (written only then)
//   0 / CONTROLPOINT, CONTROLDISTANCE, CONTROLSYSTEM   the control set (control_records.h)
//   0 / EOF
//
// Floating values are written with "%g" (the focal length with "%lf") and read with "%lf", in the
// "C" locale whatever the process locale. The reader takes records in any order, skips unknown
// records and unknown codes (with their value lines), and stops at EOF or at the end of the file.
//
// The format only, in three forms: a stream, a text in memory and a path. Opening a project (its
// photographs looked for, its windows) is the document's (document_file.cpp).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace korvanel {

class CKorvanelDoc;

// Reads the records into a freshly constructed document: no photographs are loaded and no window
// opens. Afterwards the document is unmodified, its undo history empty, and the points and
// cameras of slots beyond imageCount are cleared. False when the file does not start with 1123.
bool ReadProjectRecords(CKorvanelDoc& doc, std::FILE* file);

// Writes the whole project text; false when a write fails.
bool WriteProjectRecords(const CKorvanelDoc& doc, std::FILE* file);

// The same in memory: the project text, or nullopt when it could not be made; and the records of
// a text, as ReadProjectRecords reads a file.
std::optional<std::string> ProjectRecordsText(const CKorvanelDoc& doc);
bool ReadProjectRecordsText(CKorvanelDoc& doc, std::string_view text);

// The same for the file at a path: read from a regular file only (never blocking on a pipe), and
// written through the one safe writer (replacing_file.h) under the save temporary that says whose
// it is (save_temporary.h), so that a failed write leaves the previous file.
enum class ProjectFileRead {
  kRead,
  kCannotOpen,   // no regular file that can be opened for reading
  kNotAProject,  // it does not start with 1123
};
ProjectFileRead ReadProjectFile(CKorvanelDoc& doc, const std::string& path);
bool WriteProjectFile(const CKorvanelDoc& doc, const std::string& path);

}  // namespace korvanel
