/*
 * Writes the solved photographs, their cameras and the points marked on them as COLMAP's text
 * files cameras.txt, images.txt and points3D.txt. ExportColmapToFolder runs WriteColmap inside
 * GuardedExport; WriteColmap first refuses what cannot be exported, then collects the observations
 * once and passes them to the writers. Photograph and point numbers serve as COLMAP's ids. A track
 * names a mark by its place in the photograph's line, so WriteImages must list the marks in the
 * order in which CollectObservations counts them. One commit at the end replaces all three files.
 */
#include "export/colmap_export.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "export/export_frame.h"
#include "export/point_colour.h"
#include "export/rotation_quaternion.h"
#include "framework/prompts.h"
#include "framework/wait_cursor.h"
#include "framework/write_failure.h"
#include "model/korvanel_doc.h"
#include "solver/camera_model.h"

namespace korvanel {
namespace {

constexpr ExportContent kContent = PointExportMissing;

namespace fs = std::filesystem;

using Matrix33 = std::array<std::array<double, 3>, 3>;

// Appends the shortest text that reads back as the same double; to_chars ignores the locale.
void AppendNumber(std::string& out, double value) {
  // The shortest form of a double takes at most 24 characters, as "-2.2250738585072014e-308" does,
  // so the conversion cannot run out of room.
  char text[32];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void AppendInt(std::string& out, long long value) {
  // The longest value, -9223372036854775808, takes 20 characters.
  char text[24];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Normalised so that "/a/./x.jpg" and "/a/x.jpg" compare equal part by part. This works on the
// text alone and does not follow symbolic links. If the absolute path cannot be had, the path is
// used as it stands.
fs::path AbsolutePhotographPath(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return (error ? fs::path(path) : absolute).lexically_normal();
}

// Photograph numbers start at 1 and doc.cameras at 0, hence the i - 1 here and below. The list is
// ascending, and the writers keep its order.
std::vector<int> SolvedImages(const CKorvanelDoc& doc) {
  std::vector<int> images;
  for (int i = 1; i <= doc.GetImageCount(); ++i)
    if (doc.cameras[i - 1].IsSolved()) images.push_back(i);
  return images;
}

// The deepest folder that holds every one of the written photographs.
fs::path CommonFolder(const CKorvanelDoc& doc, const std::vector<int>& images) {
  // Starts as the first photograph's folder and is cut back by each further one. No photographs
  // give an empty path.
  fs::path common;
  bool first = true;
  for (int i : images) {
    const fs::path folder = AbsolutePhotographPath(doc.imagePaths[i - 1]).parent_path();
    if (first) {
      common = folder;
      first = false;
      continue;
    }
    // Whole path parts are compared, not characters: "/a/b/c" and "/a/b/d" give "/a/b", while
    // "/a/pic1" and "/a/pic2" give "/a" and not "/a/pic".
    fs::path shared;
    auto a = common.begin(), b = folder.begin();
    for (; a != common.end() && b != folder.end() && *a == *b; ++a, ++b) shared /= *a;
    common = shared;
  }
  return common;
}

// Per image number (empty for photographs not written), the name images.txt gives it.
std::vector<std::string> ImageNames(const CKorvanelDoc& doc, const std::vector<int>& images) {
  // Names keep the part of the path below the common folder, so "/p/left/1.jpg" and
  // "/p/right/1.jpg" become "left/1.jpg" and "right/1.jpg" and stay distinct.
  const fs::path folder = CommonFolder(doc, images);
  std::vector<std::string> names(static_cast<std::size_t>(doc.GetImageCount()) + 1);
  for (int i : images)
    names[i] = AbsolutePhotographPath(doc.imagePaths[i - 1]).lexically_relative(folder).string();
  return names;
}

// Why the names cannot go into images.txt; empty when they can.
std::string NameProblem(const std::vector<std::string>& names, const std::vector<int>& images) {
  std::map<std::string, int> seen;
  for (int i : images) {
    const std::string& name = names[i];
    if (name.find_first_of(" \t\r\n\v\f") != std::string::npos) {
      return "Photograph " + std::to_string(i) + " cannot be exported for COLMAP: its name '" +
             name + "' holds a space, and COLMAP reads names only up to one.";
    }
    // emplace leaves an existing entry alone, so `at` is the first photograph with this name and
    // the message can give both numbers.
    const auto [at, added] = seen.emplace(name, i);
    if (!added) {
      return "Photographs " + std::to_string(at->second) + " and " + std::to_string(i) +
             " are the same file '" + name + "'; COLMAP tells photographs apart by name.";
    }
  }
  return {};
}

Matrix33 Multiply(const Matrix33& a, const Matrix33& b) {
  Matrix33 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += a[i][k] * b[k][j];
      c[i][j] = sum;
    }
  return c;
}

// (w, x, y, z) of the rotation r, unit length, w >= 0.
std::array<double, 4> Quaternion(const Matrix33& r) {
  // q and -q are the same rotation. Putting the sign into the divisor sets length and sign at
  // once: (-3, 4, 0, 0) has n = -5 and becomes (0.6, -0.8, 0, 0).
  const auto [w, x, y, z] = ShepperdQuaternion(r);
  const double sign = w < 0.0 ? -1.0 : 1.0;
  const double n = sign * std::sqrt(w * w + x * x + y * y + z * z);
  return {w / n, x / n, y / n, z / n};
}

// In the order of images.txt: q as w, x, y, z, then t. WriteImages writes both arrays as they
// stand.
struct ColmapPose {
  std::array<double, 4> q;
  std::array<double, 3> t;
};

// R_colmap = F R M Rm^T and t_colmap = s (F t - R_colmap tm), derived in the header.
ColmapPose PoseOf(const CameraRecord& camera, const ModelFrame& frame, double scale) {
  const Rotation33 r = RotationValues(camera.alpha, camera.beta, camera.gamma);
  // F negates the y row and M the z column, so an entry changes sign when just one of i == 1 and j
  // == 2 holds; at (1, 2) the two cancel. Each is a reflection, and the pair together leaves a
  // proper rotation, which a quaternion needs.
  Matrix33 fRm{};  // F R M
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      fRm[i][j] = (i == 1 ? -1.0 : 1.0) * (j == 2 ? -1.0 : 1.0) * r.m[i * 3 + j];
  // Get counts from 1, and its indices are swapped to transpose.
  Matrix33 frameTransposed{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) frameTransposed[i][j] = frame.rotation.Get(j + 1, i + 1);
  const Matrix33 rotation = Multiply(fRm, frameTransposed);
  // F t: the camera's position terms with y negated.
  const double ft[3] = {camera.X0, -camera.Y0, camera.Z0};
  ColmapPose pose;
  pose.q = Quaternion(rotation);
  for (int i = 0; i < 3; ++i) {
    double turned = 0.0;
    for (int k = 0; k < 3; ++k) turned += rotation[i][k] * frame.translation.Get(k + 1, 1);
    // Only the translation has a length to scale; the rotation stays as it is.
    pose.t[i] = scale * (ft[i] - turned);
  }
  return pose;
}

// NOT_SET is a marker, not a coefficient: an unset term must add no distortion, so it goes out as
// 0.
double LensTerm(double k) {
  return k == NOT_SET ? 0.0 : k;
}

// Which marks of which photographs become observations of which written world point.
struct Observations {
  // Per point number: written, and its (image, index in that image's list) pairs.
  std::vector<bool> written;
  std::vector<std::vector<std::pair<int, int>>> tracks;
};

// A point is written when it has world coordinates and a mark on at least one exported photograph.
// Its track is therefore never empty, which PointError relies on when it divides by the track's
// size.
Observations CollectObservations(const CKorvanelDoc& doc, const std::vector<int>& images) {
  const int highest = doc.GetHighestPointNumber();
  Observations o;
  // One entry more than the highest number, so that point numbers index directly; entry 0 stays
  // false.
  o.written.assign(static_cast<std::size_t>(highest) + 1, false);
  o.tracks.resize(static_cast<std::size_t>(highest) + 1);
  for (int p = 1; p <= highest; ++p) {
    if (!doc.IsWorldPointSet(p)) continue;
    for (int i : images) o.written[p] = o.written[p] || doc.IsPointSet(i, p);
  }
  for (int i : images) {
    int index = 0;
    for (int p = 1; p <= highest; ++p) {
      if (!doc.IsPointSet(i, p)) continue;
      if (o.written[p]) o.tracks[p].emplace_back(i, index);
      // Marks of unwritten points count too, because they also stand in images.txt. With marks of
      // points 2, 5 and 7, and 5 not written, point 2 gets index 0 and point 7 index 2.
      ++index;
    }
  }
  return o;
}

void WriteCameras(const CKorvanelDoc& doc, const std::vector<int>& images, ReplacingFile& out) {
  std::string text =
      "# Camera list with one line of data per camera:\n"
      "#   CAMERA_ID, MODEL, WIDTH, HEIGHT, PARAMS[]\n"
      "# Number of cameras: ";
  AppendInt(text, static_cast<long long>(images.size()));
  text += '\n';
  out.Put(text);
  for (int i : images) {
    const CameraRecord& camera = doc.cameras[i - 1];
    const double c = camera.c;
    const double k1 = LensTerm(camera.k1);
    const double k2 = LensTerm(camera.k2);
    text.clear();
    // Each photograph has a camera of its own, numbered like the photograph.
    AppendInt(text, i);
    text += " RADIAL ";
    AppendInt(text, std::llround(camera.imageWidth));
    text += ' ';
    AppendInt(text, std::llround(camera.imageHeight));
    // RADIAL takes the focal length, the centre and two lens terms. COLMAP applies these to
    // distances divided by the focal length, so k1 is multiplied by c squared and k2 by c to the
    // fourth: with c = 1000, a k1 of 1e-8 becomes 0.01.
    for (const double value :
         {c, camera.imageWidth / 2, camera.imageHeight / 2, k1 * c * c, k2 * (c * c) * (c * c)}) {
      text += ' ';
      AppendNumber(text, value);
    }
    text += '\n';
    out.Put(text);
  }
}

void WriteImages(const CKorvanelDoc& doc, const std::vector<int>& images,
                 const std::vector<std::string>& names, const Observations& o, ReplacingFile& out) {
  const ModelFrame frame = doc.ComputedModelFrame();
  const double scale = doc.ScaleFactor();
  std::string text =
      "# Image list with two lines of data per image:\n"
      "#   IMAGE_ID, QW, QX, QY, QZ, TX, TY, TZ, CAMERA_ID, NAME\n"
      "#   POINTS2D[] as (X, Y, POINT3D_ID)\n"
      "# Number of images: ";
  AppendInt(text, static_cast<long long>(images.size()));
  text += '\n';
  // A line end in the folder's name would end the comment and start a data line.
  if (const std::string folder = ColmapImageFolder(doc);
      folder.find_first_of("\r\n") == std::string::npos) {
    text += "# Names relative to " + folder + "\n";
  }
  out.Put(text);
  for (int i : images) {
    const ColmapPose pose = PoseOf(doc.cameras[i - 1], frame, scale);
    text.clear();
    AppendInt(text, i);
    for (double v : pose.q) {
      text += ' ';
      AppendNumber(text, v);
    }
    for (double v : pose.t) {
      text += ' ';
      AppendNumber(text, v);
    }
    text += ' ';
    // CAMERA_ID, the same number that WriteCameras gave this photograph's camera.
    AppendInt(text, i);
    text += ' ';
    text += names[i];
    text += '\n';
    bool firstMark = true;
    // This loop must visit the marks as CollectObservations does, ascending and with none left
    // out; otherwise the indices in points3D.txt would name other marks.
    for (int p = 1; p <= doc.GetHighestPointNumber(); ++p) {
      if (!doc.IsPointSet(i, p)) continue;
      double x = NOT_SET, y = NOT_SET;
      doc.GetPoint(i, p, x, y);
      if (!firstMark) text += ' ';
      firstMark = false;
      AppendNumber(text, x);
      text += ' ';
      AppendNumber(text, y);
      text += ' ';
      // -1 is COLMAP's sign for a mark without a 3D point.
      AppendInt(text, o.written[p] ? p : -1);
    }
    // COLMAP expects two lines per image, so a photograph without marks still gets its empty
    // second one.
    text += '\n';
    out.Put(text);
  }
}

// The mean distance of the point's marks from its projections (px), COLMAP's reprojection error of
// a track; -1, COLMAP's "no error", when a projection is undefined.
double PointError(const CKorvanelDoc& doc, const std::vector<std::pair<int, int>>& track,
                  int point) {
  double sum = 0.0;
  for (const auto& [image, index] : track) {
    double x = NOT_SET, y = NOT_SET, px = NOT_SET, py = NOT_SET;
    doc.GetPoint(image, point, x, y);
    doc.ProjectPoint(image, point, px, py);
    sum += std::hypot(px - x, py - y);
  }
  // A NaN or infinite distance on one photograph carries through the sum, so a single check after
  // the loop is enough.
  const double mean = sum / static_cast<double>(track.size());
  return std::isfinite(mean) ? mean : -1.0;
}

void WritePoints(const CKorvanelDoc& doc, const Observations& o, ReplacingFile& out) {
  long long count = 0;
  // Counted beforehand, since the header with the number precedes the points.
  for (bool w : o.written) count += w ? 1 : 0;
  std::string text =
      "# 3D point list with one line of data per point:\n"
      "#   POINT3D_ID, X, Y, Z, R, G, B, ERROR, TRACK[] as (IMAGE_ID, POINT2D_IDX)\n"
      "# Number of points: ";
  AppendInt(text, count);
  text += '\n';
  if (!doc.control.coordinateSystem.empty())
    text += "# Coordinate system: " + doc.control.coordinateSystem + "\n";
  out.Put(text);
  // Points and camera poses must share one frame and scale, or the points would not project onto
  // their marks: a change here needs its counterpart in PoseOf.
  const ExportFrame toModel = ExportFrame::Model(doc);
  for (int p = 1; p < static_cast<int>(o.written.size()); ++p) {
    if (!o.written[p]) continue;
    Point3 solver;
    doc.GetWorldPoint(p, solver.x, solver.y, solver.z);
    const Point3 m = toModel(solver);
    text.clear();
    AppendInt(text, p);
    for (double v : {m.x, m.y, m.z}) {
      text += ' ';
      AppendNumber(text, v);
    }
    for (std::uint8_t c : PointColour(doc, p)) {
      text += ' ';
      // Appending the byte to the string directly would add a character; AppendInt writes its
      // number.
      AppendInt(text, c);
    }
    text += ' ';
    AppendNumber(text, PointError(doc, o.tracks[p], p));
    for (const auto& [image, index] : o.tracks[p]) {
      text += ' ';
      AppendInt(text, image);
      text += ' ';
      AppendInt(text, index);
    }
    text += '\n';
    out.Put(text);
  }
}

// `created` tells whether the folder is new, and so this export's alone.
bool MakeFolder(const std::string& folder, bool& created) {
  std::error_code error;
  // Makes the last level only; a missing parent is an error. For a folder that already exists it
  // returns false without an error, so `created` stays false and WriteColmap's clean-up leaves
  // that folder alone.
  created = fs::create_directory(folder, error);
  if (!error && fs::is_directory(folder, error)) return true;
  if (error) {
    NoteWriteFailure(folder, error.value());
  } else {
    NoteWriteFailure(folder, "not a folder");
  }
  return false;
}

// All refusals come before MakeFolder, so a refused export changes nothing on disk.
ExportStatus WriteColmap(const CKorvanelDoc& doc, const std::string& folder) {
  const std::vector<int> images = SolvedImages(doc);
  if (images.empty()) {
    doc.prompts().Message(kNoModelToExportMessage);
    return ExportStatus::kFailed;
  }
  const double scale = doc.ScaleFactor();
  // Written as !(scale > 0.0) so that NaN is refused too; scale <= 0.0 would let it pass.
  if (!(scale > 0.0) || !std::isfinite(scale)) {
    doc.prompts().Message(
        "The model cannot be exported for COLMAP: the length of its scale line is not greater "
        "than 0 mm.");
    return ExportStatus::kFailed;
  }
  const std::vector<std::string> names = ImageNames(doc, images);
  if (const std::string problem = NameProblem(names, images); !problem.empty()) {
    doc.prompts().Message(problem);
    return ExportStatus::kFailed;
  }

  WaitCursor wait(doc.services().wait);
  // "/tmp/x" and "/tmp/x/" both give "/tmp/x/cameras.txt".
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  const std::string paths[] = {base + "cameras.txt", base + "images.txt", base + "points3D.txt"};
  bool created = false;
  bool committed = false;
  {
    // The three files describe one model: they replace the previous ones together or not at all.
    ReplacingFileGroup files;
    // Each step runs only if the one before succeeded, so the first failure leaves `points` null
    // and nothing is committed. The pointers come from the group and are used only inside its
    // block.
    ReplacingFile* cameras = MakeFolder(folder, created) ? files.Open(paths[0]) : nullptr;
    ReplacingFile* imageList = cameras != nullptr ? files.Open(paths[1]) : nullptr;
    ReplacingFile* points = imageList != nullptr ? files.Open(paths[2]) : nullptr;
    if (points != nullptr) {
      const Observations o = CollectObservations(doc, images);
      WriteCameras(doc, images, *cameras);
      WriteImages(doc, images, names, o, *imageList);
      WritePoints(doc, o, *points);
      committed = files.Commit();
    }
  }  // the temporaries of a failed export are gone here
  if (!committed && created) {
    // A folder made for this export holds only what it wrote: a failure leaves no trace.
    for (const std::string& path : paths) unlink(path.c_str());
    // rmdir removes only an empty folder, so it has to follow the unlinking and the end of the
    // group's block. A file that another program put there meanwhile keeps the folder in place.
    rmdir(folder.c_str());
  }
  return ReportExport(doc.prompts(), committed, {});
}

}  // namespace

// The folder to which the names in images.txt are relative, also given in that file's header.
// Empty when no photograph is solved.
std::string ColmapImageFolder(const CKorvanelDoc& doc) {
  return CommonFolder(doc, SolvedImages(doc)).string();
}

ExportStatus ExportColmapToFolder(const CKorvanelDoc& doc, const std::string& folder) {
  return GuardedExport(doc, kContent, [&] { return WriteColmap(doc, folder); });
}

}  // namespace korvanel
