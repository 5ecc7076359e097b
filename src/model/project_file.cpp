// The project file: writing and reading its records, the document's save and open hooks, and the
// loading of the photographs a project names.
#include "model/project_file.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "framework/file_open.h"
#include "framework/out_of_memory.h"
#include "framework/path_parts.h"
#include "framework/project_text.h"
#include "framework/replacing_file.h"
#include "framework/save_temporary.h"
#include "framework/window_host.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"

namespace korvanel {
namespace {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, CloseFile>;

// fopen also "opens" directories (and devices and pipes would block or never end): only regular
// files count as found. `elsewise`, when given and still empty, then says what the first path
// that exists but holds no file was: "/p/a.jpg is a folder, not a photograph file".
FilePtr OpenRegularFile(const std::string& path, std::string* elsewise = nullptr) {
  OpenFailure failure;
  FilePtr file(OpenRegularFileForReading(path, &failure));
  if (!file && failure.Elsewise() && elsewise != nullptr && elsewise->empty())
    *elsewise = path + " is " + failure.Reason() + ", not a photograph file";
  return file;
}

// ---- Reading --------------------------------------------------------------------------------

// A code line without a number is a code that no record knows, so its value line is skipped.
constexpr int kNoCode = std::numeric_limits<int>::min();

// Unread fields start as NaN: the document's setters ignore non-finite coordinates, so a record
// that lacks one of them stores nothing.
constexpr double kUnread = std::numeric_limits<double>::quiet_NaN();

class ProjectReader {
 public:
  ProjectReader(CKorvanelDoc& doc, std::FILE* file) : doc_(doc), lines_(file) {}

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
        pushedBack_ = true;
        return;
      }
      std::string_view value;
      if (!lines_.Next(value)) return;
      onPair(code, value);
    }
  }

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
        if (n > doc_.imageCount && n <= MAX_IMAGES) doc_.imageCount = n;
      } else if (code == 5) {
        path.assign(value);
      }
    });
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
    ReadPairs([&](int code, std::string_view value) {
      if (code == 2) ParseInt(value, image);
      if (code == 200) ParseInt(value, point);
      if (code == 10) x = Real(value, x);
      if (code == 20) y = Real(value, y);
    });
    if (image != 0 && point != 0) doc_.SetPoint(image, point, x, y);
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
      if (code >= 200 && code <= 203) ParseInt(value, corners[code - 200]);
    });
    if (image != 0) doc_.AddPolygon(image, corners);
  }

  void ReadCamera() {
    int image = 0;
    CameraRecord camera, sigmas;
    // A value that is not finite would poison every result computed from the camera.
    auto store = [](double& field, std::string_view text) {
      const double value = Real(text, NOT_SET);
      field = std::isfinite(value) ? value : NOT_SET;
    };
    ReadPairs([&](int code, std::string_view value) {
      if (code == 2) {
        ParseInt(value, image);
      } else if (code >= 100 && code <= 117) {
        const int k = (code - 100) / 2;
        store(code % 2 == 0 ? camera.Value(k) : sigmas.Value(k), value);
      } else if (code == 118) {
        store(camera.imageWidth, value);
      } else if (code == 119) {
        store(camera.imageHeight, value);
      }
    });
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
    if (point != 0) doc_.SetWorldPoint(point, x, y, z, sigmaX, sigmaY, sigmaZ);
  }

  void ReadScale() {
    ReadPairs([&](int code, std::string_view value) {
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
      if (code < 310 || code > 313 || !ParseInt(value, number)) return;
      if (code == 310) doc_.SetOriginPoint(number);
      if (code == 311) doc_.SetXAxisLine(number);
      if (code == 312) doc_.SetYAxisLine(number);
      if (code == 313) doc_.SetZAxisLine(number);
    });
  }

  CKorvanelDoc& doc_;
  LineReader lines_;
  bool pushedBack_ = false;
};

// ---- Saving ---------------------------------------------------------------------------------

// The project file replaces the old one as every file the program writes does (replacing_file.h),
// under the save temporary that says whose it is.
template <class Write>
bool ReplaceFile(const std::string& path, Write&& write) {
  ReplacingFile out(path, ReplacingFile::Temporary::kProjectSave);
  if (!out.Open()) return false;
  if (!write(out.Stream())) out.Failed();
  return out.Commit();
}

// The places where a photograph of the project is looked for, in order: its stored path, the
// same without the drive, and its file name beside the project file.
FilePtr FindPhotograph(const std::string& stored, const PathParts& project, std::string& found,
                       std::string& elsewise) {
  const PathParts parts = SplitPath(stored);
  std::string candidates[3];
  candidates[0] = stored;
  if (!parts.drive.empty()) candidates[1] = stored.substr(parts.drive.size());
  // Without a file name that would be the project's folder itself.
  if (!parts.name.empty() || !parts.extension.empty()) {
    candidates[2].append(project.drive).append(project.directory);
    candidates[2].append(parts.name).append(parts.extension);
  }
  for (const std::string& candidate : candidates) {
    if (candidate.empty()) continue;
    if (FilePtr file = OpenRegularFile(candidate, &elsewise)) {
      found = candidate;
      return file;
    }
  }
  return nullptr;
}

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
  void Text(int code, std::string_view text) {
    Code(code);
    Line(text);
  }
  void Line(std::string_view text) {
    out_.Put(text);
    out_.Put("\r\n");
  }
  bool Finish() { return out_.Flush(); }

 private:
  void Code(int code) {
    out_.PutInt(code);
    out_.Put("\r\n");
  }
  TextWriter out_;
};

}  // namespace

bool WriteProjectRecords(const CKorvanelDoc& doc, std::FILE* file) {
  RecordWriter out(file);
  out.Line("1123");
  out.Line("Korvanel file format 1.0");
  for (int i = 1; i <= doc.imageCount; ++i) {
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
      if (cell.x == NOT_SET) continue;
      out.Begin("IMAGEPOINT");
      out.Int(200, p);
      out.Int(2, i);
      out.G(10, cell.x);
      out.G(20, cell.y);
    }
  }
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
    if (!camera.IsSolved()) continue;
    const CameraRecord& sigmas = doc.cameraSigmas[i - 1];
    out.Begin("CAMERA");
    out.Int(2, i);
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
  if (doc.scaleLine != 0) {
    out.Begin("SCALE");
    out.Int(300, doc.scaleLine);
    out.G(301, doc.scaleLength);
  }
  // Older readers skip the record as unknown.
  if (doc.originPoint != 0 || doc.xAxisLine != 0 || doc.yAxisLine != 0 || doc.zAxisLine != 0) {
    out.Begin("FRAME");
    const std::pair<int, int> choices[] = {
        {310, doc.originPoint}, {311, doc.xAxisLine}, {312, doc.yAxisLine}, {313, doc.zAxisLine}};
    for (const auto& [code, number] : choices)
      if (number != 0) out.Int(code, number);
  }
  out.Begin("EOF");
  return out.Finish();
}

std::optional<std::string> ProjectRecordsText(const CKorvanelDoc& doc) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&data, &size);
  if (stream == nullptr) return std::nullopt;
  const bool written = WriteProjectRecords(doc, stream);
  const bool closed = std::fclose(stream) == 0;
  std::optional<std::string> text;
  if (written && closed) text.emplace(data, size);
  std::free(data);
  return text;
}

bool ReadProjectRecordsText(CKorvanelDoc& doc, std::string_view text) {
  // fmemopen takes no empty buffer; an empty text reads as a file without the header.
  static char empty[1] = {'\0'};
  char* data = text.empty() ? empty : const_cast<char*>(text.data());
  std::FILE* stream = fmemopen(data, text.empty() ? 1 : text.size(), "r");
  if (stream == nullptr) return false;
  const bool read = ReadProjectRecords(doc, stream);
  std::fclose(stream);
  return read;
}

bool ReadProjectRecords(CKorvanelDoc& doc, std::FILE* file) {
  if (!ProjectReader(doc, file).Read()) return false;
  // Slots without a photograph hold no marks and no camera, whatever the file said.
  for (int i = doc.imageCount + 1; i <= MAX_IMAGES; ++i) {
    doc.marks.ClearImage(i);
    doc.cameras[i - 1].Clear();
    doc.cameraSigmas[i - 1].Clear();
  }
  doc.SetModifiedFlag(false);
  doc.actionCounter = 0;
  doc.ClearUndo();
  return true;
}

bool CKorvanelDoc::OnSaveDocument(const std::string& path) {
  bool saved = false;
  const bool enoughMemory = GuardOutOfMemory(prompts(), [&] {
    saved = ReplaceFile(path, [this](std::FILE* file) { return WriteProjectRecords(*this, file); });
  });
  if (!enoughMemory) return false;
  if (!saved) {
    prompts().Message("Error while opening output file");
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

bool CKorvanelDoc::OnOpenDocument(const std::string& path) {
  bool loaded = false;
  GuardOutOfMemory(prompts(), [&] {
    FilePtr file = OpenRegularFile(path);
    if (!file) {
      prompts().Message("Error opening input file");
      return;
    }
    SetPathName(path);
    // What killed saves left beside the project is of no use to anyone.
    RemoveStaleSaveTemporaries(path);
    const bool valid = ReadProjectRecords(*this, file.get());
    file.reset();
    if (!valid) {
      prompts().Message("Not a valid Korvanel file");
      return;
    }
    loaded = LoadProjectImages(path);
    services().windows.TileWindows();
    FitImageViews();
    // Fitting retitles the windows through the views' zoom; headless it changes nothing.
    RefreshTitles();
  });
  return loaded;
}

// The photograph by its file name in one of the folders; the folders of photographs the user
// located come first.
static FilePtr FindElsewhere(const std::string& stored, const std::vector<std::string>& folders,
                             std::string& found, std::string& elsewise) {
  const PathParts parts = SplitPath(stored);
  if (parts.name.empty() && parts.extension.empty()) return nullptr;
  for (const std::string& folder : folders) {
    std::string candidate = folder;
    if (!candidate.empty() && candidate.back() != '/') candidate += '/';
    candidate.append(parts.name).append(parts.extension);
    if (FilePtr file = OpenRegularFile(candidate, &elsewise)) {
      found = candidate;
      return file;
    }
  }
  return nullptr;
}

bool CKorvanelDoc::LocatePhotograph(const std::string& stored, const std::string& elsewise,
                                    std::vector<std::string>& folders, std::string& chosen) {
  MessageRequest question;
  question.text = elsewise.empty() ? "Cannot find " + stored : elsewise;
  question.buttons = MessageButtons::LocateCancel;
  question.icon = MessageIcon::Warning;
  // Unanswered (a script, a closed dialog) it stays the refusal it always was.
  question.defaultButton = MessageResult::Cancel;
  if (prompts().ShowMessage(question) != MessageResult::Ok) return false;
  const PathParts parts = SplitPath(stored);
  FileDialogRequest request;
  const std::string name = std::string(parts.name).append(parts.extension);
  request.title = "Locate " + name;
  request.filter = "Image Files (*.bmp,*.jpg,*.png,*.tif)|*.bmp;*.jpg;*.png;*.tif;*.tiff||";
  request.initialName = name;
  request.hideReadOnly = true;
  const std::optional<std::vector<std::string>> paths = prompts().OpenFiles(request);
  if (!paths || paths->empty()) return false;
  chosen = paths->front();
  const PathParts where = SplitPath(chosen);
  folders.insert(folders.begin(), std::string(where.drive).append(where.directory));
  return true;
}

bool CKorvanelDoc::LoadProjectImages(const std::string& projectPath) {
  const PathParts project = SplitPath(projectPath);
  std::vector<std::string> folders = photographFolders;
  bool sizeFailure = false;
  int loading = -1;  // slot whose raster is not complete yet
  try {
    // A project whose photographs cannot fit the budget is refused before any is loaded.
    // Counted: those found without asking, up to the first that is not or cannot be read.
    std::vector<PictureMemory> needed;
    for (int i = 0; i < imageCount; ++i) {
      std::string found, elsewise;
      FilePtr file = FindPhotograph(imagePaths[i], project, found, elsewise);
      if (!file) file = FindElsewhere(imagePaths[i], folders, found, elsewise);
      const std::optional<PictureMemory> picture =
          file ? ProbePictureMemory(file.get()) : std::nullopt;
      if (!picture) break;
      needed.push_back(*picture);
    }
    rasterBudget.CheckFits(needed);
    for (int i = 0; i < imageCount; ++i) {
      loading = i;
      images[i] = std::make_unique<RasterImage>(10, 10, &rasterBudget);
      std::string found;
      std::string elsewise;  // a place that held something other than a photograph file
      FilePtr file = FindPhotograph(imagePaths[i], project, found, elsewise);
      bool moved = false;  // found where the project did not say
      if (!file) file = FindElsewhere(imagePaths[i], folders, found, elsewise);
      if (!file && LocatePhotograph(imagePaths[i], elsewise, folders, found)) {
        elsewise.clear();
        file = OpenRegularFile(found, &elsewise);
        if (!file) prompts().Message(elsewise.empty() ? "Cannot find " + found : elsewise);
      }
      moved = file != nullptr && found != imagePaths[i] &&
              SplitPath(found).directory != project.directory;
      if (!file) {
        images[i].reset();
        return false;
      }
      if (moved) SetModifiedFlag();
      const bool read = images[i]->LoadFromFile(file.get());
      file.reset();
      if (!read) {
        images[i].reset();
        prompts().Message("Error while loading " + imagePaths[i]);
        return false;
      }
      loading = -1;
      if (i >= 1 && !SameSizeRule(images[i]->width(), images[i]->height(), images[0]->width(),
                                  images[0]->height())) {
        images[i].reset();
        sizeFailure = true;
        continue;
      }
      imagePaths[i] = std::move(found);
      // The window opened with the project shows photograph 1.
      if (i >= 1 && !services().windows.OpenWindow(*this, ViewKind::Image)) {
        prompts().Message(kNoWindowMessage);
      }
    }
  } catch (const std::bad_alloc&) {
    if (loading >= 0) images[loading].reset();
    prompts().Message(kOutOfMemoryMessage);
    return false;
  }
  if (sizeFailure) {
    prompts().Message(kDifferentSizesMessage);
    for (int i = imageCount; i >= 1; --i) {
      if (!images[i - 1]) RemoveImage(i);
    }
  }
  return true;
}

}  // namespace korvanel
