/*
 * Stores a project as text and reads it back: a number line and a title line, then records that
 * each start with code 0 and a name and go on as pairs of a code line and a value line. On
 * reading, one loop picks the record by name and a small method gathers its pairs until the next
 * 0. Files and in-memory text share the same two stream functions, so both have one format. A
 * successful read ends by resetting the modified flag, the action counter and the undo history.
 */
#include "model/project_file.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "framework/file_open.h"
#include "framework/project_text.h"
#include "framework/replacing_file.h"
#include "model/control_records.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

// A unique_ptr does not call its deleter for a null pointer, so a failed open never reaches
// fclose.
struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, CloseFile>;

// ---- Reading --------------------------------------------------------------------------------

// A code line without a number is a code that no record knows, so its value line is skipped.
constexpr int kNoCode = std::numeric_limits<int>::min();

// Unread fields start as NaN: the document's setters ignore non-finite coordinates, so a record
// that lacks one of them stores nothing.
constexpr double kUnread = std::numeric_limits<double>::quiet_NaN();

// Fills a document from an open stream, for a single call of Read. It holds a reference to the
// document and neither closes the stream nor clears the document first, so what the file does not
// mention keeps its earlier value.
class ProjectReader {
 public:
  ProjectReader(CKorvanelDoc& doc, std::FILE* file) : doc_(doc), lines_(file) {}

  // Only a missing or wrong first line gives false, and that happens before the document is
  // touched. After it, a file that breaks off early still counts as read, with the records met so
  // far.
  bool Read() {
    std::string_view line;
    int header = 0;
    if (!lines_.Next(line) || !ParseInt(line, header) || header != 1123) return false;
    lines_.Next(line);  // "Korvanel file format 1.0", or anything
    int code = 0;
    bool ended = false;
    while (!ended && NextCode(code)) {
      std::string_view value;
      if (!lines_.Next(value)) break;
      // The value line has been consumed by now, so skipping a pair of an unknown record keeps
      // codes and values in step.
      if (code != 0) continue;
      if (value == "EOF") {
        ended = true;
      } else if (value == "BITMAP") {
        ReadBitmap();
      } else if (value == "FOCALLENGTH") {
        ReadFocalLength();
      } else if (value == "IMAGEPOINT") {
        ReadImagePoint();
      } else if (value == "LINE") {
        ReadLine();
      } else if (value == "POLYGON") {
        ReadPolygon();
      } else if (value == "CAMERA") {
        ReadCamera();
      } else if (value == "WORLDPOINT") {
        ReadWorldPoint();
      } else if (value == "SCALE") {
        ReadScale();
      } else if (value == "FRAME") {
        ReadFrame();
      } else if (value == "WARNINGS") {
        ReadWarnings();
      } else if (ControlRecordReader::Knows(value)) {
        ControlRecordReader record(value);
        ReadPairs([&](int code, std::string_view pair) { record.Pair(code, pair); });
        // Runs after the record's last pair, so the record is stored as a whole, even when the
        // file ends inside it.
        record.StoreInto(doc_.control, doc_.adjustedFrame);
      }
      // An unknown record does nothing: its pairs are skipped one by one above.
    }
    return true;
  }

 private:
  // The pushed-back code, when a record reader met the 0 that starts the next record, comes
  // first. False at the end of the file.
  bool NextCode(int& code) {
    if (pushedBack_) {
      pushedBack_ = false;
      code = 0;
      return true;
    }
    std::string_view line;
    if (!lines_.Next(line)) return false;
    if (!ParseInt(line, code)) code = kNoCode;
    return true;
  }

  // Hands every pair of a record to onPair until the 0 of the next record, which is pushed back,
  // or the end of the file.
  template <class OnPair>
  void ReadPairs(OnPair&& onPair) {
    int code = 0;
    while (NextCode(code)) {
      if (code == 0) {
        // The line after this 0 is the next record's name. Read gets the 0 again from NextCode and
        // takes the name as its value; without the push-back it would take the name for a code and
        // lose step.
        pushedBack_ = true;
        return;
      }
      std::string_view value;
      // A last code without a value line is dropped, and the calling method still stores the pairs
      // it already has.
      if (!lines_.Next(value)) return;
      onPair(code, value);
    }
  }

  // Relies on ParseDouble leaving the value alone when it fails. Callers that pass the current
  // value as fallback thus keep an earlier good number when the same code comes again unreadable.
  static double Real(std::string_view text, double fallback) {
    double value = fallback;
    ParseDouble(text, value);
    return value;
  }

  void ReadBitmap() {
    int n = 0;
    std::string path;
    ReadPairs([&](int code, std::string_view value) {
      if (code == 2) {
        ParseInt(value, n);
        // The count is the highest number seen, not the number of records: in a new document,
        // BITMAP records 1 and 3 give 3. It rises even when no path follows.
        if (n > doc_.imageCount && n <= MAX_IMAGES) doc_.imageCount = n;
      } else if (code == 5) {
        path.assign(value);
      }
    });
    // Stored only after the last pair, since the path may come before the number. An empty path
    // leaves the slot as it was.
    if (n >= 1 && n <= MAX_IMAGES && !path.empty()) doc_.imagePaths[n - 1] = std::move(path);
  }

  void ReadFocalLength() {
    int n = 0;
    double millimetres = kUnread;
    ReadPairs([&](int code, std::string_view value) {
      if (code == 2) ParseInt(value, n);
      if (code == 400) millimetres = Real(value, millimetres);
    });
    if (n >= 1 && n <= MAX_IMAGES && std::isfinite(millimetres)) {
      doc_.focalLengthsMm[n - 1] = millimetres;
    }
  }

  void ReadImagePoint() {
    int image = 0, point = 0;
    double x = kUnread, y = kUnread;
    int target = 0;
    ReadPairs([&](int code, std::string_view value) {
      if (code == 2) ParseInt(value, image);
      if (code == 200) ParseInt(value, point);
      if (code == 10) x = Real(value, x);
      if (code == 20) y = Real(value, y);
      if (code == 70) ParseInt(value, target);
    });
    // Zero is the starting value, so a record without a photograph or point number stores nothing.
    // A target code other than 1 counts as a mark made by hand.
    if (image != 0 && point != 0) doc_.SetPoint(image, point, x, y, target == 1);
  }

  void ReadLine() {
    int pointA = 0, pointB = 0;
    ReadPairs([&](int code, std::string_view value) {
      if (code == 200) ParseInt(value, pointA);
      if (code == 201) ParseInt(value, pointB);
    });
    if (pointA != 0 && pointB != 0) doc_.AddLine(pointA, pointB);
  }

  void ReadPolygon() {
    int image = 0;
    std::array<int, 4> corners{};
    ReadPairs([&](int code, std::string_view value) {
      if (code == 2) ParseInt(value, image);
      // The code gives the corner's place: 202 fills corners[2]. The range test keeps the index
      // within 0 to 3, and a corner the file lacks stays 0.
      if (code >= 200 && code <= 203) ParseInt(value, corners[code - 200]);
    });
    if (image != 0) doc_.AddPolygon(image, corners);
  }

  void ReadCamera() {
    int image = 0;
    CameraRecord camera, sigmas;
    // A value that is not finite would poison every result computed from the camera.
    auto store = [](double& field, std::string_view text) {
      // Unreadable text falls back to NOT_SET as well, so a field ends up either finite or not
      // set.
      const double value = Real(text, NOT_SET);
      field = std::isfinite(value) ? value : NOT_SET;
    };
    ReadPairs([&](int code, std::string_view value) {
      if (code == 2) {
        ParseInt(value, image);
      } else if (code >= 100 && code <= 117) {
        // Two codes share one index, the even one for the value and the odd one for its sigma: 106
        // and 107 both give k = 3, and 117 gives k = 8, the last.
        const int k = (code - 100) / 2;
        store(code % 2 == 0 ? camera.Value(k) : sigmas.Value(k), value);
      } else if (code == 118) {
        store(camera.imageWidth, value);
      } else if (code == 119) {
        store(camera.imageHeight, value);
      }
    });
    // Both records are replaced whole, so fields the file leaves out take their defaults and not
    // an older camera's values. Slots beyond the final image count are emptied later, in
    // ReadProjectRecords, because the count may still grow after this record.
    if (image >= 1 && image <= MAX_IMAGES) {
      doc_.cameras[image - 1] = camera;
      doc_.cameraSigmas[image - 1] = sigmas;
    }
  }

  void ReadWorldPoint() {
    int point = 0;
    double x = kUnread, sigmaX = kUnread, y = kUnread, sigmaY = kUnread, z = kUnread,
           sigmaZ = kUnread;
    ReadPairs([&](int code, std::string_view value) {
      switch (code) {
        case 200:
          ParseInt(value, point);
          break;
        case 10:
          x = Real(value, x);
          break;
        case 11:
          sigmaX = Real(value, sigmaX);
          break;
        case 20:
          y = Real(value, y);
          break;
        case 21:
          sigmaY = Real(value, sigmaY);
          break;
        case 30:
          z = Real(value, z);
          break;
        case 31:
          sigmaZ = Real(value, sigmaZ);
          break;
        default:
          break;
      }
    });
    // The file alternates coordinate and sigma, while the setter takes the three coordinates first
    // and then the three sigmas.
    if (point != 0) doc_.SetWorldPoint(point, x, y, z, sigmaX, sigmaY, sigmaZ);
  }

  void ReadScale() {
    ReadPairs([&](int code, std::string_view value) {
      // Pairs go straight into the document, so a record with only one of the two codes leaves the
      // other field alone.
      if (code == 300) ParseInt(value, doc_.scaleLine);
      if (code == 301) {
        const double length = Real(value, kUnread);
        if (std::isfinite(length)) doc_.scaleLength = length;
      }
    });
  }

  // The origin point and the axis lines, after the points and lines they name; numbers out of
  // range are not taken, as when the commands set them.
  void ReadFrame() {
    ReadPairs([&](int code, std::string_view value) {
      int number = 0;
      // Text that is not a number returns here, so the setters see only numbers the file really
      // gave.
      if (code < 310 || code > 313 || !ParseInt(value, number)) return;
      if (code == 310) doc_.SetOriginPoint(number);
      if (code == 311) doc_.SetXAxisLine(number);
      if (code == 312) doc_.SetYAxisLine(number);
      if (code == 313) doc_.SetZAxisLine(number);
    });
  }

  void ReadWarnings() {
    ReadPairs([&](int code, std::string_view value) {
      int off = 0;
      // Any number other than 0 turns the warning off; unreadable text changes nothing.
      if (code == 320 && ParseInt(value, off)) doc_.coverageWarningOff = off != 0;
    });
  }

  CKorvanelDoc& doc_;
  LineReader lines_;
  bool pushedBack_ = false;
};

// ---- Writing --------------------------------------------------------------------------------

// The records' lines: "0" and the record name, then a group code line and a value line per field.
class RecordWriter {
 public:
  explicit RecordWriter(std::FILE* file) : out_(file) {}
  void Begin(std::string_view record) {
    out_.Put("0\r\n");
    Line(record);
  }
  void Int(int code, long long value) {
    Code(code);
    out_.PutInt(value);
    out_.Put("\r\n");
  }
  void G(int code, double value) {
    Code(code);
    out_.PutG(value);
    out_.Put("\r\n");
  }
  void Fixed(int code, double value) {
    Code(code);
    out_.PutFixed(value);
    out_.Put("\r\n");
  }
  // The text must be a single line, because a line break inside it would be read as the end of the
  // value and the start of the next code.
  void Text(int code, std::string_view text) {
    Code(code);
    Line(text);
  }
  void Line(std::string_view text) {
    out_.Put(text);
    out_.Put("\r\n");
  }
  // Has to be called after the last record: the results of the single puts are not looked at, so a
  // failed write is reported here.
  bool Finish() { return out_.Flush(); }

 private:
  void Code(int code) {
    out_.PutInt(code);
    out_.Put("\r\n");
  }
  TextWriter out_;
};

// The warnings the user asked not to be given again; older readers skip the record as unknown.
void WriteWarnings(const CKorvanelDoc& doc, RecordWriter& out) {
  // No record stands for the warning being on, which is why the value written below can be a
  // constant.
  if (!doc.coverageWarningOff) return;
  out.Begin("WARNINGS");
  out.Int(320, 1);
}

}  // namespace

// Writes every record in an order the reader can use: photographs first, and points and lines
// ahead of the FRAME record that names them. The stream stays open and belongs to the caller;
// false means that the final flush failed.
bool WriteProjectRecords(const CKorvanelDoc& doc, std::FILE* file) {
  RecordWriter out(file);
  out.Line("1123");
  out.Line("Korvanel file format 1.0");
  for (int i = 1; i <= doc.imageCount; ++i) {
    // Written even when the path is empty, because the number alone restores the image count on
    // reading.
    out.Begin("BITMAP");
    out.Int(2, i);
    out.Text(5, doc.imagePaths[i - 1]);
  }
  for (int i = 1; i <= doc.imageCount; ++i) {
    out.Begin("FOCALLENGTH");
    out.Int(2, i);
    out.Fixed(400, doc.focalLengthsMm[i - 1]);
  }
  for (int i = 1; i <= doc.imageCount; ++i) {
    const std::span<const ImagePoint> cells = doc.MarkRow(i);
    for (int p = 1; p <= static_cast<int>(cells.size()); ++p) {
      const ImagePoint& cell = cells[p - 1];
      // NOT_SET in x alone marks an empty cell, and an empty cell gets no record.
      if (cell.x == NOT_SET) continue;
      out.Begin("IMAGEPOINT");
      out.Int(200, p);
      out.Int(2, i);
      out.G(10, cell.x);
      out.G(20, cell.y);
      // Older readers skip the code: the mark becomes a hand-made one there.
      if (cell.target) out.Int(70, 1);
    }
  }
  // Lines have no number in the file; their order carries it, and the axis lines in the FRAME
  // record refer to it.
  for (int n = 0; n < doc.lineCount; ++n) {
    out.Begin("LINE");
    out.Int(200, doc.lines[n].pointA);
    out.Int(201, doc.lines[n].pointB);
  }
  for (int n = 0; n < doc.polygonCount; ++n) {
    const PolygonRecord& polygon = doc.polygons[n];
    out.Begin("POLYGON");
    out.Int(2, polygon.image);
    for (int k = 0; k < 4; ++k) out.Int(200 + k, polygon.corners[k]);
  }
  for (int i = 1; i <= doc.imageCount; ++i) {
    const CameraRecord& camera = doc.cameras[i - 1];
    // A camera that is not solved leaves no trace in the file, and neither do its sigmas.
    if (!camera.IsSolved()) continue;
    const CameraRecord& sigmas = doc.cameraSigmas[i - 1];
    out.Begin("CAMERA");
    out.Int(2, i);
    // The counterpart of the index arithmetic in ReadCamera: k = 0 to 8 gives values on 100 to 116
    // and sigmas on 101 to 117, which leaves 118 and 119 for the image size.
    for (int k = 0; k < 9; ++k) {
      out.G(100 + 2 * k, camera.Value(k));
      out.G(101 + 2 * k, sigmas.Value(k));
    }
    out.G(118, camera.imageWidth);
    out.G(119, camera.imageHeight);
  }
  for (int p = 1; p <= doc.highestPointNumber; ++p) {
    const WorldPoint& w = doc.worldPoints[p - 1];
    if (w.x == NOT_SET) continue;
    out.Begin("WORLDPOINT");
    out.Int(200, p);
    out.G(10, w.x);
    out.G(11, w.sigmaX);
    out.G(20, w.y);
    out.G(21, w.sigmaY);
    out.G(30, w.z);
    out.G(31, w.sigmaZ);
  }
  // The length is saved only together with its line; without a scale line neither is written.
  if (doc.scaleLine != 0) {
    out.Begin("SCALE");
    out.Int(300, doc.scaleLine);
    out.G(301, doc.scaleLength);
  }
  // Older readers skip the record as unknown.
  if (doc.originPoint != 0 || doc.xAxisLine != 0 || doc.yAxisLine != 0 || doc.zAxisLine != 0) {
    // Must follow the points and lines: on reading, the setters compare each number with the
    // highest point number and line count reached so far, and ignore one that is too large.
    out.Begin("FRAME");
    const std::pair<int, int> choices[] = {
        {310, doc.originPoint}, {311, doc.xAxisLine}, {312, doc.yAxisLine}, {313, doc.zAxisLine}};
    // Choices of 0 are left out, as the setters accept nothing below 1.
    for (const auto& [code, number] : choices)
      if (number != 0) out.Int(code, number);
  }
  WriteWarnings(doc, out);
  for (const ProjectRecord& record : ControlRecords(doc.control, doc.adjustedFrame)) {
    out.Begin(record.name);
    for (const auto& [code, value] : record.pairs) out.Text(code, value);
  }
  // A record without pairs. The reader stops at its name, so anything after it in the stream is
  // ignored.
  out.Begin("EOF");
  return out.Finish();
}

// Writes the same records into memory; nullopt when the stream cannot be opened, written or
// closed.
std::optional<std::string> ProjectRecordsText(const CKorvanelDoc& doc) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&data, &size);
  if (stream == nullptr) return std::nullopt;
  const bool written = WriteProjectRecords(doc, stream);
  // The buffer pointer and size are settled only once the stream is flushed or closed, so the
  // close must come before the text is copied.
  const bool closed = std::fclose(stream) == 0;
  std::optional<std::string> text;
  if (written && closed) text.emplace(data, size);
  // The buffer of open_memstream belongs to the caller and is freed whether or not the writing
  // worked.
  std::free(data);
  return text;
}

bool ReadProjectRecordsText(CKorvanelDoc& doc, std::string_view text) {
  // fmemopen takes no empty buffer; an empty text reads as a file without the header.
  static char empty[1] = {'\0'};
  // Casting const away is allowed here because the stream is opened for reading only. It reads the
  // caller's text in place, so the text must stay alive until the stream is closed.
  char* data = text.empty() ? empty : const_cast<char*>(text.data());
  std::FILE* stream = fmemopen(data, text.empty() ? 1 : text.size(), "r");
  if (stream == nullptr) return false;
  const bool read = ReadProjectRecords(doc, stream);
  std::fclose(stream);
  return read;
}

// On false the document is as it was, since Read gives up only at the first line. The stream is
// left for the caller to close.
bool ReadProjectRecords(CKorvanelDoc& doc, std::FILE* file) {
  if (!ProjectReader(doc, file).Read()) return false;
  // Slots without a photograph hold no marks and no camera, whatever the file said.
  for (int i = doc.imageCount + 1; i <= MAX_IMAGES; ++i) {
    doc.marks.ClearImage(i);
    doc.cameras[i - 1].Clear();
    doc.cameraSigmas[i - 1].Clear();
  }
  // Has to come after Read, because setters used there, such as SetOriginPoint, flag the document
  // as modified. Clearing the undo history likewise keeps the loading itself from being undone.
  doc.SetModifiedFlag(false);
  doc.actionCounter = 0;
  doc.ClearUndo();
  return true;
}

// Keeps a file that cannot be opened apart from one whose first line is wrong, so that the caller
// can tell the two cases apart.
ProjectFileRead ReadProjectFile(CKorvanelDoc& doc, const std::string& path) {
  FilePtr file(OpenRegularFileForReading(path));
  if (!file) return ProjectFileRead::kCannotOpen;
  return ReadProjectRecords(doc, file.get()) ? ProjectFileRead::kRead
                                             : ProjectFileRead::kNotAProject;
}

bool WriteProjectFile(const CKorvanelDoc& doc, const std::string& path) {
  ReplacingFile out(path, ReplacingFile::Temporary::kProjectSave);
  if (!out.Open()) return false;
  // A failed write is reported to the ReplacingFile before Commit, whose result is what the caller
  // gets in either case.
  if (!WriteProjectRecords(doc, out.Stream())) out.Failed();
  return out.Commit();
}

}  // namespace korvanel
